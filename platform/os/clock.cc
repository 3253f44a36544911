/*
 * Backs the process-wide clock and sleeper with the standard library's steady clock and thread
 * sleep, each object built on first use by a function-local static, whose initialisation is
 * thread-safe.
 */
#include "platform/os/clock.h"

#include <chrono>
#include <thread>

namespace zet {

namespace {

class SteadyClock final : public Clock {
 public:
  uint64_t NowMs() override { return TickCountMs(); }
};

class ThreadSleeper final : public Sleeper {
 public:
  void SleepMs(uint32_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

uint64_t TickCountMs() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast drops the fraction: 1,999,999 ns reads as 1 ms.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Leaked on purpose: callers may sleep from threads that outlive static
// destruction.
Clock& SystemClock() {
  static Clock* clock = new SteadyClock;
  return *clock;
}

// A sleeper that does not override this has its pauses measured in real time.
Clock& Sleeper::PauseClock() { return SystemClock(); }

Sleeper& SystemSleeper() {
  static Sleeper* sleeper = new ThreadSleeper;
  return *sleeper;
}

}  // namespace zet
