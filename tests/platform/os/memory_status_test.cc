// Free physical memory: /proc/meminfo capped by control-group limits, read
// from fake /proc and cgroup trees laid out the way kernels and container
// runtimes lay them out, plus a plausibility check on the real system.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/memory_status.h"
#include "tests/support/test_util.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

class MemoryStatusTest : public ::testing::Test {
 protected:
  MemoryStatusTest() {
    sources_.meminfo = (dir_ / "meminfo").string();
    sources_.self_cgroup = (dir_ / "cgroup").string();
    sources_.mountinfo = (dir_ / "mountinfo").string();
    // 8 GiB available unless a test says otherwise.
    Write("meminfo", "MemTotal:       16777216 kB\nMemFree:         1048576 kB\n"
                     "MemAvailable:    8388608 kB\nBuffers:           12345 kB\n");
  }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    zettest::WriteFile(p, text);
  }
  // A mountinfo line for a cgroup mount at dir_/<where> showing `root`.
  std::string Mount(const std::string& root, const std::string& where, bool v2) {
    std::string point = (dir_ / where).string();
    std::filesystem::create_directories(point);
    return "35 31 0:32 " + root + " " + point + " rw,relatime - " +
           (v2 ? "cgroup2 cgroup2 rw" : "cgroup cgroup rw,memory") + "\n";
  }
  uint64_t Free() { return zet::FreePhysicalMemory(sources_); }

  zettest::TempDir dir_;
  zet::MemorySources sources_;
};

TEST_F(MemoryStatusTest, MeminfoAloneAndItsFallbacks) {
  EXPECT_EQ(Free(), 8 * kGiB);  // no cgroup files at all

  Write("meminfo", "MemFree: 1024 kB\nBuffers: 1 kB\nCached: 3 kB\n");  // before 3.14
  EXPECT_EQ(Free(), 1028u * 1024);
  // Garbage falls back to the C library's figure, which is never zero here.
  Write("meminfo", "MemAvailable: lots kB\n");
  EXPECT_GT(Free(), 0u);
  Write("meminfo", "MemAvailable: 99999999999999999999999 kB\n");
  EXPECT_GT(Free(), 0u);
  Write("meminfo", "MemAvailable: 18014398509481984 kB\n");  // 2^54 kB overflows bytes
  EXPECT_LT(Free(), uint64_t{1} << 63);
}

TEST_F(MemoryStatusTest, CgroupV2LimitsOfTheGroupAndItsAncestors) {
  Write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda rw\n" + Mount("/", "v2", true));
  Write("cgroup", "0::/user.slice/app.scope\n");

  Write("v2/user.slice/app.scope/memory.max", "max\n");
  Write("v2/user.slice/app.scope/memory.current", "1000\n");
  EXPECT_EQ(Free(), 8 * kGiB);  // "max" is no limit

  Write("v2/user.slice/app.scope/memory.max", std::to_string(2 * kGiB) + "\n");
  Write("v2/user.slice/app.scope/memory.current", std::to_string(kGiB / 2) + "\n");
  EXPECT_EQ(Free(), 2 * kGiB - kGiB / 2);

  // A tighter limit higher up binds too.
  Write("v2/user.slice/memory.max", std::to_string(kGiB));
  Write("v2/user.slice/memory.current", std::to_string(kGiB - 4096));
  EXPECT_EQ(Free(), 4096u);

  // Usage above the limit leaves nothing, not a wrapped-around huge number.
  Write("v2/user.slice/memory.current", std::to_string(2 * kGiB));
  EXPECT_EQ(Free(), 0u);
}

TEST_F(MemoryStatusTest, CgroupV1AndHybridLayouts) {
  // As this very build machine shows it: v1 memory controller beside an
  // empty v2 hierarchy.
  Write("mountinfo", Mount("/", "v1", false) + Mount("/", "unified", true));
  Write("cgroup", "4:memory:/jobs/a1950dc7\n1:cpu:/\n0::/\n");
  Write("v1/jobs/a1950dc7/memory.limit_in_bytes", "9223372036854771712\n");
  Write("v1/jobs/a1950dc7/memory.usage_in_bytes", "5173248\n");
  EXPECT_EQ(Free(), 8 * kGiB);  // v1's "unlimited" is just a huge limit

  Write("v1/jobs/a1950dc7/memory.limit_in_bytes", std::to_string(3 * kGiB));
  Write("v1/jobs/a1950dc7/memory.usage_in_bytes", std::to_string(kGiB));
  EXPECT_EQ(Free(), 2 * kGiB);
}

TEST_F(MemoryStatusTest, ContainerMountsShowOnlyTheirSubtree) {
  // The mount's root is the container's own group: the limit sits at the
  // mount point itself.
  Write("mountinfo", Mount("/docker/abc", "v2", true));
  Write("cgroup", "0::/docker/abc\n");
  Write("v2/memory.max", std::to_string(kGiB));
  Write("v2/memory.current", "0");
  EXPECT_EQ(Free(), kGiB);

  // A group path the mount cannot show falls back to the mount's top.
  Write("cgroup", "0::/elsewhere/xyz\n");
  EXPECT_EQ(Free(), kGiB);

  // Mount points with escaped spaces.
  std::filesystem::create_directories(dir_ / "with space");
  Write("mountinfo", "35 31 0:32 / " + (dir_ / "with\\040space").string() +
                         " rw - cgroup2 cgroup2 rw\n");
  Write("cgroup", "0::/\n");
  Write("with space/memory.max", std::to_string(kGiB / 4));
  Write("with space/memory.current", "0");
  EXPECT_EQ(Free(), kGiB / 4);
}

TEST_F(MemoryStatusTest, MalformedFilesAreIgnored) {
  Write("mountinfo", "garbage\n\n- - -\n35 31 0:32 / " + (dir_ / "v2").string() +
                         " rw - cgroup2 cgroup2 rw\n");
  Write("cgroup", "nonsense\n0::relative\n::\n0::/g\n");
  for (const char* limit : {"", "-5", "12abc", "0x100", "1e9", "max extra"}) {
    Write("v2/g/memory.max", limit);
    Write("v2/g/memory.current", "0");
    EXPECT_EQ(Free(), 8 * kGiB) << limit;
  }
  Write("v2/g/memory.max", " 4096 \n");
  EXPECT_EQ(Free(), 4096u);
}

// The process's figure is remembered: where the limits are kept is found on
// the first call only, the figures are read again once the last reading is
// older than the given age.
TEST_F(MemoryStatusTest, ARememberedFigureIsReadAgainOnlyWhenOld) {
  struct StepClock : zet::Clock {
    uint64_t NowMs() override { return now; }
    uint64_t now = 5000;
  } clock;
  Write("mountinfo", Mount("/", "v2", true));
  Write("cgroup", "0::/g\n");
  Write("v2/g/memory.max", std::to_string(kGiB));
  Write("v2/g/memory.current", "0");
  zet::MemoryStatus status(sources_, clock, 1000);
  EXPECT_EQ(status.Free(), kGiB);

  Write("v2/g/memory.current", std::to_string(kGiB / 2));
  clock.now += 999;
  EXPECT_EQ(status.Free(), kGiB);  // still the remembered figure
  clock.now += 1;
  EXPECT_EQ(status.Free(), kGiB / 2);

  // The group found first is kept; a tighter group named later is not read.
  Write("cgroup", "0::/h\n");
  Write("v2/h/memory.max", "4096");
  Write("v2/h/memory.current", "0");
  clock.now += 1000;
  EXPECT_EQ(status.Free(), kGiB / 2);
  EXPECT_EQ(Free(), 4096u);  // a fresh reading of the sources finds it

  // Age 0 reads every time.
  zet::MemoryStatus always(sources_, clock, 0);
  EXPECT_EQ(always.Free(), 4096u);
  Write("v2/h/memory.current", "1024");
  EXPECT_EQ(always.Free(), 3072u);
}

TEST(RealMemoryStatusTest, PlausibleOnThisMachine) {
  uint64_t free = zet::FreePhysicalMemory();
  EXPECT_GT(free, 0u);
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  uint64_t total_kb = 0;
  while (meminfo >> key >> total_kb >> unit && key != "MemTotal:") {}
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_LE(free, total_kb * 1024);
}

}  // namespace
