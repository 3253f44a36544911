/*
 * Keeps a virtual millisecond clock that moves only through SleepMs and Advance.
 */
#include "tests/fakes/fake_time.h"

namespace zet {

uint64_t FakeTime::NowMs() {
  std::lock_guard<std::mutex> guard(mutex_);
  return now_ms_;
}

void FakeTime::SleepMs(uint32_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  sleeps_.push_back(ms);
  slept_ms_ += ms;
  // With a latency of 20, SleepMs(100) moves the clock by 120 but records 100. Widening `ms` first
  // keeps the sum from wrapping at 32 bits.
  now_ms_ += uint64_t{ms} + latency_ms_;
}

void FakeTime::SetLatency(uint32_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  latency_ms_ = ms;
}

void FakeTime::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  now_ms_ += ms;
}

size_t FakeTime::sleep_count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return sleeps_.size();
}

uint64_t FakeTime::total_slept_ms() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return slept_ms_;
}

std::vector<uint32_t> FakeTime::sleeps() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return sleeps_;
}

}  // namespace zet
