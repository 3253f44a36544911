// The clock and sleeper seams, the fake that retry loops are tested with,
// and the random sources.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"
#include "platform/os/random.h"

namespace {

// The shape of the engine's retry loops: try, and pause after every failure.
bool TryWithPauses(int tries, uint32_t pause_ms, zet::Sleeper& sleeper, int succeed_at) {
  for (int i = 1; i <= tries; ++i) {
    if (i == succeed_at) return true;
    sleeper.SleepMs(pause_ms);
  }
  return false;
}

TEST(FakeTimeTest, CountsPausesAndAdvancesVirtualTime) {
  zet::FakeTime time(1000);
  zet::Clock& clock = time;
  zet::Sleeper& sleeper = time;

  EXPECT_FALSE(TryWithPauses(4500, 20, sleeper, 0));
  EXPECT_EQ(time.sleep_count(), 4500u);
  EXPECT_EQ(time.total_slept_ms(), 90000u);
  EXPECT_EQ(clock.NowMs(), 91000u);

  time.Advance(5);
  EXPECT_EQ(clock.NowMs(), 91005u);
  EXPECT_EQ(time.sleep_count(), 4500u);

  EXPECT_TRUE(TryWithPauses(10, 7, sleeper, 3));
  std::vector<uint32_t> sleeps = time.sleeps();
  ASSERT_EQ(sleeps.size(), 4502u);
  EXPECT_EQ(sleeps[4500], 7u);
  EXPECT_EQ(sleeps[4501], 7u);

  // Shared by threads, nothing is lost.
  zet::FakeTime shared;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] { TryWithPauses(1000, 1, shared, 0); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.sleep_count(), 4000u);
  EXPECT_EQ(shared.NowMs(), 4000u);
}

TEST(SystemTimeTest, SleepsAndTicksForReal) {
  zet::Clock& clock = zet::SystemClock();
  auto start = std::chrono::steady_clock::now();
  uint64_t before = clock.NowMs();
  zet::SystemSleeper().SleepMs(30);
  uint64_t after = zet::TickCountMs();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(30));
  EXPECT_GE(after - before, 29u);  // both ends are rounded down to whole ms
  zet::SystemSleeper().SleepMs(0);
}

TEST(RandomTest, RangesAreRespectedAndCovered) {
  zet::RandomGenerator random;
  EXPECT_EQ(random.Below(0), 0u);
  EXPECT_EQ(random.Below(1), 0u);
  EXPECT_EQ(random.Between(5, 5), 5);
  EXPECT_EQ(random.Between(9, 3), 9);

  // A lock pause: from half the delay up to one less than the delay.
  std::set<int64_t> seen;
  for (int i = 0; i < 5000; ++i) {
    int64_t pause = static_cast<int64_t>(random.Below(50)) + 50;
    ASSERT_GE(pause, 50);
    ASSERT_LE(pause, 99);
    seen.insert(pause);
  }
  EXPECT_EQ(seen.size(), 50u);

  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    int64_t v = random.Between(kMin, kMax);
    negative |= v < 0;
    positive |= v > 0;
    uint64_t big = random.Below(UINT64_MAX);
    ASSERT_LT(big, UINT64_MAX);
  }
  EXPECT_TRUE(negative && positive);
}

TEST(RandomTest, SeedsAndThreads) {
  zet::RandomGenerator a(42), b(42), c(43);
  std::vector<uint64_t> va, vb, vc;
  for (int i = 0; i < 16; ++i) {
    va.push_back(a.Below(1u << 30));
    vb.push_back(b.Below(1u << 30));
    vc.push_back(c.Below(1u << 30));
  }
  EXPECT_EQ(va, vb);
  EXPECT_NE(va, vc);

  // Kernel-seeded generators differ from each other.
  zet::RandomGenerator d, e;
  EXPECT_NE(d.Below(UINT64_MAX), e.Below(UINT64_MAX));

  std::vector<std::thread> threads;
  std::vector<int> out_of_range(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        if (zet::ProcessRandom().Between(-3, 3) > 3) out_of_range[t]++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(out_of_range, std::vector<int>(4, 0));

  unsigned char bytes[64] = {};
  zet::SystemRandomBytes(bytes, sizeof bytes);
  EXPECT_NE(std::count(bytes, bytes + 64, 0), 64);
}

// Forked children draw numbers of their own: processes forked from one
// parent that pause "at random" must not pause alike.
TEST(RandomTest, ForkedChildrenDrawDifferentNumbers) {
  zet::ProcessRandom().Below(2);  // the generator exists before the forks
  std::set<int> drawn;
  for (int child = 0; child < 4; ++child)
    drawn.insert(zettest::RunInChild([] { return static_cast<int>(zet::ProcessRandom().Below(250)); }));
  EXPECT_GT(drawn.size(), 1u);
}

// A fork while another thread is drawing: the child's generator must not be
// left locked by a thread the child does not have (it would wait forever;
// the alarm ends such a child instead).
TEST(RandomTest, AForkWhileAnotherThreadDrawsLeavesTheChildAGenerator) {
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    while (!stop.load()) zet::ProcessRandom().Below(1000);
  });
  int answered = 0;
  for (int child = 0; child < 100; ++child) {
    answered += zettest::RunInChild([] {
      alarm(10);
      return zet::ProcessRandom().Below(1000) < 1000 ? 1 : 0;
    });
  }
  stop = true;
  drawer.join();
  EXPECT_EQ(answered, 100);
}

}  // namespace
