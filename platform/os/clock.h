// Time as retry loops see it: a monotonic millisecond clock and a way to
// pause. Both are interfaces so that code which waits (lock retries, handle
// reopening) can be handed a fake in tests and be checked by counting its
// pauses instead of by waiting for them (tests/fakes/fake_time.h fakes it).
#pragma once

#include <cstdint>

namespace zet {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic clock with an arbitrary origin; never goes
  // back and does not wrap.
  virtual uint64_t NowMs() = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Pauses the calling thread for `ms` milliseconds (0: returns at once).
  virtual void SleepMs(uint32_t ms) = 0;
  // The clock on which this sleeper's pauses pass: the system's for a real
  // sleeper, a fake's own time for a fake. A wait bounded in time reads
  // it, so that a fake sleeper ends such a wait by its pauses.
  virtual Clock& PauseClock();
};

// The real clock (std::chrono::steady_clock) and sleeper
// (std::this_thread::sleep_for); process-wide, thread-safe, never destroyed.
Clock& SystemClock();
Sleeper& SystemSleeper();

// SystemClock().NowMs(): the tick count.
uint64_t TickCountMs();

}  // namespace zet
