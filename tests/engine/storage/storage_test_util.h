// Helpers shared by the storage tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "tests/support/test_util.h"

namespace storagetest {

// The native code of the engine error the action raises; 0 when it raises
// none.
inline int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const zor::EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

// Makes the engine see only `bytes` of free memory for the scope: the
// spill limits of temporary record and page managers made meanwhile are a
// tenth of it.
class ScopedFreeMemory {
 public:
  explicit ScopedFreeMemory(int64_t bytes) : old_(zor::MemoryManager().GetFreeMemoryProbe()) {
    bytes_ = bytes;
    zor::MemoryManager().SetFreeMemoryProbe([]() -> int64_t { return bytes_; });
  }
  ~ScopedFreeMemory() { zor::MemoryManager().SetFreeMemoryProbe(old_); }
  ScopedFreeMemory(const ScopedFreeMemory&) = delete;
  ScopedFreeMemory& operator=(const ScopedFreeMemory&) = delete;

 private:
  static inline int64_t bytes_ = 0;
  zor::TZORMemoryManager::FreeMemoryProbe old_;
};

// The bytes of this process's open temporary "ZOR" files in `dir`, read
// through their descriptors (the files have no name any more).
inline std::vector<std::string> SpillFiles(const std::filesystem::path& dir) {
  std::vector<std::string> files;
  for (const auto& [fd, target] : zettest::OpenDescriptorsIn(dir)) {
    if (target.find("/ZOR") == std::string::npos || target.find("(deleted)") == std::string::npos) continue;
    files.push_back(zettest::ReadFile("/proc/self/fd/" + std::to_string(fd)));
  }
  return files;
}

}  // namespace storagetest
