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
//
// The engine asks whenever it sizes a cache, which is several times for
// every cursor it opens; the answer takes a dozen or more file reads. So
// the process's own figure (FreePhysicalMemory() without sources) goes
// through one MemoryStatus: the group folders are found once per process
// (a process moved to another group later keeps being measured in its first
// one), and the figures are read again only when the last reading is older
// than a second, which is far quicker than caches sized from them change.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zet {

// Where the figures come from; tests point these at files of their own.
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string self_cgroup = "/proc/self/cgroup";
  std::string mountinfo = "/proc/self/mountinfo";
};

class Clock;

// Free physical memory in bytes, as described above: the process's figure,
// remembered for up to a second, and a fresh reading of the given sources.
uint64_t FreePhysicalMemory();
uint64_t FreePhysicalMemory(const MemorySources& sources);

// Remembers where a process's limits are kept and its last figure.
// Thread-safe.
class MemoryStatus {
 public:
  // `clock` (not owned) outlives the status; a reading older than
  // `max_age_ms` is taken again (0: every call reads).
  MemoryStatus(MemorySources sources, Clock& clock, uint64_t max_age_ms);

  uint64_t Free();

 private:
  // The limit and usage files of one group level.
  struct LimitFiles {
    std::string limit;
    std::string usage;
  };

  // Every level of every memory-controlling group of the process.
  static std::vector<LimitFiles> Locate(const MemorySources& sources);
  uint64_t Measure() const;

  const MemorySources sources_;
  Clock& clock_;
  const uint64_t max_age_ms_;
  std::mutex mutex_;
  bool located_ = false;
  std::vector<LimitFiles> limits_;
  bool measured_ = false;
  uint64_t measured_at_ms_ = 0;
  uint64_t free_ = 0;
};

}  // namespace zet
