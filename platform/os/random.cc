#include "platform/os/random.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>

#include "platform/os/os_error.h"

namespace zet {

void SystemRandomBytes(void* buffer, size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = getrandom(out + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OsError("getrandom", "", errno);
    }
    done += static_cast<size_t>(n);
  }
}

namespace {

uint64_t KernelSeed() {
  uint64_t seed = 0;
  SystemRandomBytes(&seed, sizeof seed);
  return seed;
}

}  // namespace

RandomGenerator::RandomGenerator() : engine_(KernelSeed()) {}

RandomGenerator::RandomGenerator(uint64_t seed) : engine_(seed) {}

uint64_t RandomGenerator::Below(uint64_t n) {
  if (n == 0) return 0;
  std::uniform_int_distribution<uint64_t> pick(0, n - 1);
  std::lock_guard<std::mutex> guard(mutex_);
  return pick(engine_);
}

int64_t RandomGenerator::Between(int64_t low, int64_t high) {
  if (high <= low) return low;
  std::uniform_int_distribution<int64_t> pick(low, high);
  std::lock_guard<std::mutex> guard(mutex_);
  return pick(engine_);
}

void RandomGenerator::LockForFork() { mutex_.lock(); }

void RandomGenerator::UnlockInParent() { mutex_.unlock(); }

void RandomGenerator::ReseedAndUnlockInChild() {
  engine_.seed(KernelSeed());
  mutex_.unlock();
}

RandomGenerator& ProcessRandom() {
  static RandomGenerator* generator = [] {
    auto* made = new RandomGenerator;
    // A forked child would otherwise draw what its parent and its siblings
    // draw: processes that pause "at random" after meeting once would meet
    // again.
    pthread_atfork([] { ProcessRandom().LockForFork(); }, [] { ProcessRandom().UnlockInParent(); },
                   [] { ProcessRandom().ReseedAndUnlockInChild(); });
    return made;
  }();
  return *generator;
}

namespace {

// The generator and its fork handlers exist before any thread of the
// program does. Made on first use only, a fork while another thread was
// still making it would leave the child waiting forever on the half-made
// generator (or on its lock, taken before the handlers existed).
[[maybe_unused]] const bool kMadeAtStart = (ProcessRandom(), true);

}  // namespace

}  // namespace zet
