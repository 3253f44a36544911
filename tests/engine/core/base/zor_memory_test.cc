#include "engine/core/base/zor_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace {

using zor::EZORException;
using zor::TZORMemoryManager;

// Runs f and returns the engine error it raises (code 0 when none).
template <class F>
EZORException Raised(F f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e;
  }
  return EZORException(zor::ZORError{0, "nothing raised"});
}

TEST(MemoryManager, ZeroNegativeAndHugeSizes) {
  TZORMemoryManager mm;
  struct Case {
    int64_t size;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {0, 30286, "Cannot allocate 0 bytes - Native error: 30286"},
      {-1, 30015, "GetMem error: Invalid block size -1 - Native error: 30015"},
      {std::numeric_limits<int64_t>::min(), 30015,
       "GetMem error: Invalid block size -9223372036854775808 - Native error: 30015"},
      {std::numeric_limits<int64_t>::max(), 30015, "GetMem error: Out of memory - Native error: 30015"},
      {std::numeric_limits<int64_t>::max() - 10, 30015, "GetMem error: Out of memory - Native error: 30015"},
      {TZORMemoryManager::kMaxBlockSize + 1, 30015, "GetMem error: Out of memory - Native error: 30015"},
  };
  for (const Case& c : cases) {
    EZORException e = Raised([&] { mm.GetMem(c.size); });
    EXPECT_EQ(e.NativeError(), c.code) << c.size;
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
  }
  // With a limit, a size past it is the limit's error.
  TZORMemoryManager limited(1000);
  EXPECT_EQ(Raised([&] { limited.GetMem(std::numeric_limits<int64_t>::max()); }).NativeError(), 30004);
  EXPECT_EQ(limited.TotalMemAllocated(), 0);
}

TEST(MemoryManager, LimitAndTotals) {
  TZORMemoryManager mm(1000);
  EXPECT_EQ(mm.MaxMemorySize(), 1000);
  void* a = mm.GetMem(990);
  EXPECT_EQ(mm.TotalMemAllocated(), 990);
  void* b = mm.GetMem(10);
  EXPECT_EQ(mm.TotalMemAllocated(), 1000);
  mm.FreeMem(b);
  EZORException e = Raised([&] { mm.GetMem(11); });
  EXPECT_EQ(e.NativeError(), 30004);
  EXPECT_EQ(e.Message(), "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
  EXPECT_EQ(mm.TotalMemAllocated(), 990);
  EXPECT_EQ(mm.GetMemoryBufferSize(a), 990);
  mm.FreeAndNillMem(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryManager, BlocksAreAlignedForAnyType) {
  TZORMemoryManager mm;
  for (int64_t size : {1, 2, 3, 7, 9, 13, 16, 100, 4097}) {
    void* p = mm.GetMem(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    mm.FreeMem(p);
  }
}

TEST(MemoryManager, OverrunIsReportedAfterTheBlockIsReleased) {
  TZORMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(16));
  std::memset(p, 0x5A, 16);
  p[16] = 0;  // one byte past the end: the trailer
  EZORException e = Raised([&] { mm.FreeAndNillMem(p); });
  EXPECT_EQ(e.NativeError(), 30137);
  EXPECT_EQ(e.Message(), "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryManager, InvalidPointers) {
  TZORMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(32));
  const std::string invalid = "Invalid pointer - Native error: ";

  // Not the start of a block's data.
  void* inner = p + 1;
  EXPECT_EQ(Raised([&] { mm.FreeAndNillMem(inner); }).Message(), invalid + "30001");
  EXPECT_EQ(inner, p + 1);
  EXPECT_EQ(Raised([&] { mm.GetMemoryBufferSize(p + 8); }).Message(), invalid + "30005");
  EXPECT_EQ(Raised([&] { mm.ReallocMem(inner, 64); }).Message(), invalid + "30002");

  // A block of another manager, and memory that never was a block.
  TZORMemoryManager other;
  void* foreign = other.GetMem(8);
  EXPECT_EQ(Raised([&] { mm.FreeMem(foreign); }).NativeError(), 30001);
  other.FreeMem(foreign);
  alignas(16) uint8_t stack[64] = {};
  EXPECT_EQ(Raised([&] { mm.FreeMem(stack + 16); }).NativeError(), 30001);

  // A damaged header (a write just before the block): nothing is released.
  const uint8_t saved = p[-1];
  p[-1] = 0;
  EXPECT_EQ(Raised([&] { mm.FreeMem(p); }).NativeError(), 30001);
  EXPECT_EQ(Raised([&] { mm.GetMemoryBufferSize(p); }).NativeError(), 30005);
  void* q = p;
  EXPECT_EQ(Raised([&] { mm.ReallocMem(q, 64); }).NativeError(), 30002);
  EXPECT_EQ(q, p);
  EXPECT_EQ(mm.TotalMemAllocated(), 32);
  p[-1] = saved;
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 32);

  // A double free is caught through the registry of live blocks, without
  // reading the released memory.
  void* copy = p;
  mm.FreeMem(p);
  EXPECT_EQ(Raised([&] { mm.FreeAndNillMem(copy); }).NativeError(), 30001);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);

  // Null: freeing it does nothing, its size is 0.
  void* null = nullptr;
  mm.FreeAndNillMem(null);
  mm.FreeMem(nullptr);
  EXPECT_EQ(mm.GetMemoryBufferSize(nullptr), 0);
}

TEST(MemoryManager, ReallocMem) {
  TZORMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(10));
  for (int i = 0; i < 10; ++i) p[i] = static_cast<uint8_t>(i + 1);

  mm.ReallocMemAndClearTail(p, 20);
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], i < 10 ? i + 1 : 0) << i;
  EXPECT_EQ(mm.TotalMemAllocated(), 20);

  mm.ReallocMem(p, 10);
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  EXPECT_EQ(mm.TotalMemAllocated(), 10);

  // A failing allocation leaves the block as it was; the inner error keeps
  // its own ending.
  uint8_t* before = p;
  EZORException e = Raised([&] { mm.ReallocMem(p, 0); });
  EXPECT_EQ(e.NativeError(), 30014);
  EXPECT_EQ(e.Message(),
            "ReallocMem error: Cannot allocate 0 bytes - Native error: 30286 - Native error: 30014");
  EXPECT_EQ(p, before);
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 10);

  // An overrun old block: the data has moved, the pointer is the new block.
  p[10] = 0;
  e = Raised([&] { mm.ReallocMem(p, 12); });
  EXPECT_EQ(e.NativeError(), 30014);
  EXPECT_EQ(e.Message(),
            "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014");
  EXPECT_NE(p, before);
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 12);
  EXPECT_EQ(p[9], 10);
  EXPECT_EQ(mm.TotalMemAllocated(), 12);
  mm.FreeAndNillMem(p);

  // Null gets a fresh block; with a cleared tail all of it is zero.
  void* fresh = nullptr;
  mm.ReallocMemAndClearTail(fresh, 8);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::memcmp(fresh, "\0\0\0\0\0\0\0\0", 8), 0);
  mm.FreeAndNillMem(fresh);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryManager, AllocMemClears) {
  TZORMemoryManager mm;
  void* dirty = mm.GetMem(256);
  std::memset(dirty, 0xFF, 256);
  mm.FreeMem(dirty);
  auto* p = static_cast<uint8_t*>(mm.AllocMem(256));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(p[i], 0) << i;
  mm.FreeMem(p);
}

TEST(MemoryManager, ManyLiveBlocksReleasedInAnyOrder) {
  // Enough blocks to grow and shrink the registry several times.
  TZORMemoryManager mm;
  std::mt19937 rng(7);
  std::vector<std::pair<void*, int64_t>> blocks;
  int64_t expected = 0;
  for (int i = 0; i < 20000; ++i) {
    int64_t n = 1 + static_cast<int64_t>(rng() % 300);
    blocks.emplace_back(mm.GetMem(n), n);
    expected += n;
  }
  EXPECT_EQ(mm.TotalMemAllocated(), expected);
  std::shuffle(blocks.begin(), blocks.end(), rng);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 4000 == 0) {  // every remaining block is still known, with its size
      for (size_t j = i; j < blocks.size(); ++j) {
        ASSERT_EQ(mm.GetMemoryBufferSize(blocks[j].first), blocks[j].second);
      }
    }
    mm.FreeMem(blocks[i].first);
    expected -= blocks[i].second;
  }
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
  EXPECT_EQ(Raised([&] { mm.FreeMem(blocks[0].first); }).NativeError(), 30001);
}

TEST(MemoryManager, TotalsStayExactUnderConcurrency) {
  TZORMemoryManager mm;
  constexpr int kThreads = 8;
  constexpr int kBlocks = 2000;
  std::vector<std::vector<void*>> live(kThreads);
  std::vector<int64_t> live_bytes(kThreads, 0);
  std::barrier sync(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::uniform_int_distribution<int64_t> size(1, 4096);
      for (int i = 0; i < kBlocks; ++i) {
        int64_t n = size(rng);
        live[t].push_back(mm.GetMem(n));
        live_bytes[t] += n;
        if (i % 3 == 2) {  // free one in three as we go
          void* p = live[t][live[t].size() / 2];
          live_bytes[t] -= mm.GetMemoryBufferSize(p);
          live[t].erase(live[t].begin() + live[t].size() / 2);
          mm.FreeMem(p);
        }
      }
      sync.arrive_and_wait();  // the main thread checks the total
      sync.arrive_and_wait();
      for (void* p : live[t]) mm.FreeMem(p);
    });
  }
  sync.arrive_and_wait();
  int64_t expected = 0;
  for (int64_t b : live_bytes) expected += b;
  EXPECT_EQ(mm.TotalMemAllocated(), expected);
  sync.arrive_and_wait();
  for (auto& th : threads) th.join();
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

// Eight threads each take a share of 16 KiB in 1 KiB blocks and hold it
// until all have tried (a barrier), so together they ask for twice the
// 64 KiB limit whatever the schedule: at least half the blocks are refused,
// and the total never passes the limit. Then they churn random sizes
// against each other.
TEST(MemoryManager, ConcurrentAllocationsNeverPassTheLimit) {
  constexpr int64_t kLimit = 64 * 1024;
  constexpr int kThreads = 8;
  constexpr int64_t kBlock = 1024;
  constexpr int kBlocksPerThread = 16;
  static_assert(kThreads * kBlocksPerThread * kBlock == 2 * kLimit);
  TZORMemoryManager mm(kLimit);
  std::atomic<int64_t> refused_shares{0};
  std::atomic<int64_t> over{0};
  std::barrier all_tried(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<void*> share;
      for (int i = 0; i < kBlocksPerThread; ++i) {
        try {
          share.push_back(mm.GetMem(kBlock));
        } catch (const EZORException& e) {
          EXPECT_EQ(e.NativeError(), 30004);
          ++refused_shares;
        }
        if (mm.TotalMemAllocated() > kLimit) ++over;
      }
      all_tried.arrive_and_wait();
      for (void* p : share) mm.FreeMem(p);

      std::mt19937 rng(100 + t);
      std::uniform_int_distribution<int64_t> size(1, 2048);
      void* ring[16] = {};
      for (int i = 0; i < 4000; ++i) {
        void*& slot = ring[i % 16];
        mm.FreeMem(slot);
        slot = nullptr;
        try {
          slot = mm.GetMem(size(rng));
        } catch (const EZORException& e) {
          EXPECT_EQ(e.NativeError(), 30004);  // the limit, nothing else
        }
        if (mm.TotalMemAllocated() > kLimit) ++over;
      }
      for (void* p : ring) mm.FreeMem(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GE(refused_shares.load(), kThreads * kBlocksPerThread / 2);
  EXPECT_EQ(over.load(), 0);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryManager, FreeMemorySize) {
  TZORMemoryManager unlimited;
  EXPECT_GT(unlimited.GetFreeMemorySize(), 0);  // the kernel's own count
  unlimited.SetFreeMemoryProbe([]() -> int64_t { return 5000; });
  EXPECT_EQ(unlimited.GetFreeMemorySize(), 5000);
  EXPECT_EQ(unlimited.FreeSystemMemorySize(), 5000);

  TZORMemoryManager limited(1000);
  limited.SetFreeMemoryProbe([]() -> int64_t { return 5000; });
  EXPECT_EQ(limited.GetFreeMemorySize(), 1000);
  EXPECT_EQ(limited.FreeSystemMemorySize(), 5000);
  limited.SetFreeMemoryProbe([]() -> int64_t { return 300; });
  EXPECT_EQ(limited.GetFreeMemorySize(), 300);
}

TEST(MemoryManager, ProcessWideInstance) {
  TZORMemoryManager& mm = zor::MemoryManager();
  EXPECT_EQ(&mm, &zor::MemoryManager());
  EXPECT_EQ(mm.MaxMemorySize(), 0);
  const int64_t before = mm.TotalMemAllocated();
  char* p = static_cast<char*>(mm.GetMem(100));
  EXPECT_EQ(mm.TotalMemAllocated(), before + 100);
  mm.FreeAndNillMem(p);  // the typed overload
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), before);
}

TEST(MoveOverlapped, MatchesAMemoryMoveForEveryOverlap) {
  for (int shift = -6; shift <= 6; ++shift) {
    for (int count = -1; count <= 12; ++count) {
      uint8_t buf[40], expected[40];
      for (int i = 0; i < 40; ++i) buf[i] = expected[i] = static_cast<uint8_t>(i);
      const int src = 14, dst = src + shift;
      if (count > 0) {
        // Reference: through a separate copy, the result of a true move.
        uint8_t tmp[40];
        std::memcpy(tmp, expected + src, count);
        std::memcpy(expected + dst, tmp, count);
      }
      zor::MoveOverlapped(buf + src, buf + dst, count);
      EXPECT_EQ(std::memcmp(buf, expected, 40), 0) << "shift " << shift << " count " << count;
    }
  }
  zor::MoveOverlapped(nullptr, nullptr, 0);
}

}  // namespace
