// Random numbers.
//
// SystemRandomBytes draws from the kernel's generator (getrandom) and is
// meant for values that must not be guessed or repeated: GUIDs, seeds,
// key material. RandomGenerator is a fast pseudo-random source for pauses,
// page change counters and the like; each one is seeded from the kernel
// unless a test gives a fixed seed, and may be shared between threads. The
// process's generator draws a new seed in the child of every fork.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>

namespace zet {

// Fills the buffer from getrandom. Throws OsError when the kernel refuses.
void SystemRandomBytes(void* buffer, size_t count);

class RandomGenerator {
 public:
  RandomGenerator();  // seeded from SystemRandomBytes
  explicit RandomGenerator(uint64_t seed);
  RandomGenerator(const RandomGenerator&) = delete;
  RandomGenerator& operator=(const RandomGenerator&) = delete;

  // Uniform in [0, n); 0 when n is 0.
  uint64_t Below(uint64_t n);
  // Uniform in [low, high], both included; low when high < low.
  int64_t Between(int64_t low, int64_t high);
  // The fork handlers of the process's generator: the forking thread holds
  // the lock across the fork, so the child's copy of the generator is never
  // caught half-drawn by a thread the child does not have; the child draws
  // a new seed from the kernel before it lets go.
  void LockForFork();
  void UnlockInParent();
  void ReseedAndUnlockInChild();

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

// The process's shared generator.
RandomGenerator& ProcessRandom();

}  // namespace zet
