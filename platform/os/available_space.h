// The room a file system still offers an unprivileged writer, from its
// statvfs record: f_bavail blocks of f_frsize bytes. A product beyond 64 bits
// saturates at UINT64_MAX instead of wrapping to a small number, so a caller
// asking "is there room?" never hears "no" for a vast file system.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>

namespace zet {

inline uint64_t AvailableBytes(const struct statvfs& vfs) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(vfs.f_bavail), static_cast<uint64_t>(vfs.f_frsize), &bytes))
    return UINT64_MAX;
  return bytes;
}

}  // namespace zet
