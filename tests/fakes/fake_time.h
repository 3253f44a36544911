// A clock and sleeper for tests: sleeping returns at once and moves a
// virtual clock forward, and every pause is recorded, so a retry loop can be
// checked by its number of pauses and their lengths in no time at all.
// Thread-safe, so loops that pause on several threads can share one.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"

namespace zet {

class FakeTime final : public Clock, public Sleeper {
 public:
  explicit FakeTime(uint64_t start_ms = 0) : now_ms_(start_ms) {}

  // Clock: the virtual time.
  uint64_t NowMs() override;
  // Sleeper: records the pause and advances the virtual time by `ms` (and
  // the latency, see below). Its pauses pass on this clock.
  void SleepMs(uint32_t ms) override;
  Clock& PauseClock() override { return *this; }

  // Moves the virtual time on without counting a pause.
  void Advance(uint64_t ms);
  // Every later pause moves the time this much further than it asks, as
  // on a loaded machine that wakes a sleeper late.
  void SetLatency(uint32_t ms);

  size_t sleep_count() const;
  uint64_t total_slept_ms() const;
  // Every pause in order.
  std::vector<uint32_t> sleeps() const;

 private:
  mutable std::mutex mutex_;
  uint64_t now_ms_;
  uint64_t slept_ms_ = 0;
  uint32_t latency_ms_ = 0;
  std::vector<uint32_t> sleeps_;
};

}  // namespace zet
