// How much physical memory the process may still use, which sizes the
// engine's caches.
//
// The figure is MemAvailable from /proc/meminfo (the kernel's estimate of
// memory obtainable without swapping), capped by every memory limit of the
// process's control groups: for cgroup v2 memory.max minus memory.current,
// for v1 memory.limit_in_bytes minus memory.usage_in_bytes, at the process's
// own group and each ancestor visible in the mount, since a limit anywhere
// up the tree binds. Control groups are located through
// /proc/self/cgroup and /proc/self/mountinfo, which also covers containers
// and hybrid v1/v2 layouts. Unreadable or malformed files are skipped, never
// fatal: the answer only ever gets smaller from what can be read.
#pragma once

#include <cstdint>
#include <string>

namespace zet {

// Where the figures come from; tests point these at files of their own.
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string self_cgroup = "/proc/self/cgroup";
  std::string mountinfo = "/proc/self/mountinfo";
};

// Free physical memory in bytes, as described above. The first form reads
// the system's files at most every tenth of a second and otherwise gives
// its last answer.
uint64_t FreePhysicalMemory();
uint64_t FreePhysicalMemory(const MemorySources& sources);

}  // namespace zet
