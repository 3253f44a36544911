// The file transport: documents appear under their name only when saved.
#include "platform/report/io_transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "tests/support/test_util.h"

namespace zetreport {
namespace {

namespace fs = std::filesystem;

std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(FileTransportTest, SavedStreamBecomesTheFile) {
  zettest::TempDir dir;
  const fs::path target = dir / "out.pdf";
  TrpxIOTransportFile t;
  TrpxStream* s = t.GetStream(target.string());
  s->Write("hello ");
  std::string big(200000, 'x');  // larger than the write buffer
  s->Write(big);
  EXPECT_EQ(s->Position(), 6 + big.size());
  EXPECT_FALSE(fs::exists(target));  // not visible while being written
  t.DoFilterSave(s);
  t.FreeStream(s);
  EXPECT_EQ(zettest::ReadFile(target), "hello " + big);
  EXPECT_EQ(Entries(dir.path()), 1u);
  // Created like any new file: readable by its owner, not executable.
  const auto perms = fs::status(target).permissions();
  EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::owner_exec, fs::perms::none);
}

TEST(FileTransportTest, UnsavedStreamLeavesNothingAndKeepsTheOldFile) {
  zettest::TempDir dir;
  const fs::path target = dir / "out.pdf";
  zettest::WriteFile(target, "old");
  {
    TrpxIOTransportFile t;
    TrpxStream* s = t.GetStream(target.string());
    s->Write(std::string(100000, 'n'));
    t.FreeStream(s);
    EXPECT_EQ(Entries(dir.path()), 1u);
    // A stream still held when the transport goes is discarded too.
    t.GetStream(target.string())->Write("partial");
    EXPECT_EQ(Entries(dir.path()), 2u);
  }
  EXPECT_EQ(Entries(dir.path()), 1u);
  EXPECT_EQ(zettest::ReadFile(target), "old");
}

// The pictures of an export's pages: each written whole and closed at once
// (no file descriptor held per file), made files only when saved, with
// what was written; a written stream takes no more writes.
TEST(FileTransportTest, WrittenStreamsHoldNoFileUntilSaved) {
  zettest::TempDir dir;
  const auto open_files = [] { return Entries("/proc/self/fd"); };
  const std::size_t before = open_files();
  constexpr int kFiles = 300;
  std::vector<TrpxStream*> streams;
  {
    TrpxIOTransportFile t;
    for (int i = 0; i < kFiles; ++i) {
      TrpxStream* s = t.GetStream((dir / ("p" + std::to_string(i) + ".jpg")).string());
      s->Write("page " + std::to_string(i));
      t.Written(s);
      streams.push_back(s);
    }
    EXPECT_LE(open_files(), before + 2);
    EXPECT_THROW(streams[0]->Write("more"), EStreamError);
    // Unsaved, they are not there; saved, every one is, with its bytes.
    EXPECT_FALSE(fs::exists(dir / "p0.jpg"));
    for (TrpxStream* s : streams) t.DoFilterSave(s);
    for (TrpxStream* s : streams) t.FreeStream(s);
  }
  EXPECT_EQ(Entries(dir.path()), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(zettest::ReadFile(dir / ("p" + std::to_string(i) + ".jpg")), "page " + std::to_string(i));
  }
  // Written but dropped, they leave the folder as it was.
  zettest::TempDir other;
  zettest::WriteFile(other / "p0.jpg", "old");
  {
    TrpxIOTransportFile t;
    for (int i = 0; i < 3; ++i) {
      TrpxStream* s = t.GetStream((other / ("p" + std::to_string(i) + ".jpg")).string());
      s->Write("new");
      t.Written(s);
      if (i == 1) t.FreeStream(s);
    }
  }
  EXPECT_EQ(Entries(other.path()), 1u);
  EXPECT_EQ(zettest::ReadFile(other / "p0.jpg"), "old");
}

TEST(FileTransportTest, FilesThatCannotBeMadeRaiseTheCreateError) {
  zettest::TempDir dir;
  TrpxIOTransportFile t;
  EXPECT_THROW(t.GetStream(""), EFCreateError);
  EXPECT_THROW(t.GetStream((dir / "missing" / "x.pdf").string()), EFCreateError);
  EXPECT_THROW(t.GetStream(dir.path().string()), EFCreateError);  // a folder
  try {
    t.GetStream((dir / "missing" / "x.pdf").string());
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u) << e.what();
  }
  if (geteuid() != 0) {  // root may write anything
    const fs::path ro = dir / "ro.pdf";
    zettest::WriteFile(ro, "keep");
    chmod(ro.c_str(), 0444);
    EXPECT_THROW(t.GetStream(ro.string()), EFCreateError);
    EXPECT_EQ(zettest::ReadFile(ro), "keep");
  }
  EXPECT_EQ(Entries(dir.path()), geteuid() != 0 ? 1u : 0u);
}

TEST(FileTransportTest, SavingThroughALinkUpdatesTheLinkedFile) {
  zettest::TempDir dir;
  fs::create_directory(dir / "real");
  const fs::path real = dir / "real" / "doc.pdf";
  zettest::WriteFile(real, "old");
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(real, link);
  TrpxIOTransportFile t;
  TrpxStream* s = t.GetStream(link.string());
  s->Write("new");
  t.DoFilterSave(s);
  t.FreeStream(s);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(zettest::ReadFile(real), "new");
  EXPECT_EQ(Entries(dir / "real"), 1u);
}

TEST(FileTransportTest, ForeignAndNullStreamsAreIgnoredOnFree) {
  TrpxIOTransportFile t;
  TrpxMemoryStream other;
  t.FreeStream(nullptr);
  t.FreeStream(&other);
  EXPECT_THROW(t.DoFilterSave(&other), EWriteError);
}

}  // namespace
}  // namespace zetreport
