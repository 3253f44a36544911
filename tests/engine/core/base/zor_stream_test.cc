/*
 * Checks what memory, file and temporary streams do at their edges: sizes, positions, short
 * transfers, block-wise copies between streams, and what is left on disk. Most tests fill a stream
 * with Put or Pattern, act on it, and compare the whole content through All, which leaves the
 * position alone so that position checks can follow. Failures are caught by Raised, and the tests
 * compare the exact code or message. Stream state carries over from one step to the next within a
 * block, so the order of statements matters there. The file tests work in a temporary directory of
 * their own and count both its names and its open files.
 */
#include "engine/core/base/zor_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_file_stream.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/base/zor_temporary_stream.h"
#include "platform/os/environment.h"
#include "platform/os/os_error.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using zor::EZORException;
using zor::TZORFileStream;
using zor::TZORMemoryStream;
using zor::TZORStream;
using zor::TZORTemporaryStream;

// Runs f and hands back a copy of the engine exception, or one with code 0 if f returns normally.
// Any other exception type, such as zet::OsError, passes through and fails the test.
template <class F>
EZORException Raised(F f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e;
  }
  return EZORException(zor::ZORError{0, "nothing raised"});
}

// Bytes follow from index and seed alone, so a test can call this again instead of keeping the
// data. The i >> 8 term shifts the values by one every 256 bytes; without it the content would
// repeat with that period and a block copied to the wrong place could go unnoticed.
std::string Pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return s;
}

// Writes at the current position, not at the end. A failed ASSERT leaves only this helper; the
// calling test runs on.
void Put(TZORStream& s, std::string_view bytes) {
  ASSERT_EQ(s.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

// Reads everything from offset 0 and then puts the position back, so it can be called in the
// middle of a test. The length goes through int32_t, which bounds the streams it can be used on.
std::string All(TZORStream& s) {
  std::string out(static_cast<size_t>(s.Size()), '\0');
  const int64_t keep = s.Position();
  s.SetPosition(0);
  EXPECT_EQ(s.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
  s.SetPosition(keep);
  return out;
}

// A memory stream that takes at most `limit` bytes in all.
class ShortWriter : public TZORMemoryStream {
 public:
  explicit ShortWriter(int32_t limit) : limit_(limit) {}
  // The limit is measured from the position, not from the bytes taken so far. With limit 6 and
  // position 4, a request for 4 gives min(4, 6 - 4) = 2; at position 6 or later it gives 0.
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = std::min(count, limit_ - static_cast<int32_t>(Position()));
    return n > 0 ? TZORMemoryStream::Write(buffer, n) : 0;
  }

 private:
  int32_t limit_;
};

// Counts names only. A file that is unlinked but still open is missing here, which is why the
// tests pair this with OpenFilesIn.
size_t EntriesIn(const fs::path& dir) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

TEST(MemoryStream, SizesCapacityAndPositions) {
  {
    // A write past the end extends the stream; the gap reads as zeros.
    TZORMemoryStream s;
    s.SetPosition(20);
    Put(s, "0123456789");
    EXPECT_EQ(s.Size(), 30);
    EXPECT_EQ(s.Position(), 30);
    char byte = 'x';
    EXPECT_EQ(s.Read(&byte, 1), 0);
    EXPECT_EQ(All(s), std::string(20, '\0') + "0123456789");
  }
  {
    // Growing doubles the needed capacity; an explicit size on an empty
    // stream is exact.
    TZORMemoryStream s(nullptr, 100);
    // A null buffer with a size reserves capacity only; the stream itself starts empty.
    EXPECT_EQ(s.AllocatedBufferSize(), 100);
    EXPECT_EQ(s.Size(), 0);
    Put(s, Pattern(100));
    EXPECT_EQ(s.AllocatedBufferSize(), 100);
    Put(s, "x");
    // One byte more than fits: 101 bytes are needed, so the new block has 2 * 101 = 202.
    EXPECT_EQ(s.AllocatedBufferSize(), 202);
    EXPECT_EQ(All(s), Pattern(100) + "x");
    s.SetSize(50);  // shrinking keeps the block and moves the position back
    EXPECT_EQ(s.AllocatedBufferSize(), 202);
    EXPECT_EQ(s.Position(), 50);
    s.SetSize(0);
    // Size 0 gives the block up altogether, unlike the shrink to 50, and that is what makes the
    // next SetSize exact: 7, not 14.
    EXPECT_EQ(s.AllocatedBufferSize(), 0);
    EXPECT_EQ(s.Buffer(), nullptr);
    s.SetSize(7);
    EXPECT_EQ(s.AllocatedBufferSize(), 7);
    EXPECT_EQ(s.Size(), 7);
    // Beyond int32 nothing changes (the doubled capacity of a size near
    // INT64_MAX would not even be a number).
    for (int64_t huge : {int64_t{INT32_MAX} + 1, INT64_MAX - 2, INT64_MAX}) {
      // The oversized request is ignored without an exception, so a caller learns of it only by
      // looking at Size.
      s.SetSize(huge);
      EXPECT_EQ(s.Size(), 7);
      EXPECT_EQ(s.AllocatedBufferSize(), 7);
    }
  }
  {
    // Taking over an engine block.
    void* block = zor::MemoryManager().GetMem(5);
    std::memcpy(block, "hello", 5);
    // No length is passed: the 5 comes from the block itself, so the pointer has to be one that
    // GetMem returned. The test does not free it afterwards.
    TZORMemoryStream s(block);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.AllocatedBufferSize(), 5);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(All(s), "hello");
  }
}

TEST(MemoryStream, SeekReadWriteEdges) {
  TZORMemoryStream s;
  Put(s, "abcdef");
  struct Case {
    int64_t offset;
    zor::TSeekOrigin origin;
    int64_t position;
  };
  // The cases run in order on one stream of 6 bytes, each starting where the last one ended: 2, 2
  // + 1 = 3, 6 - 1 = 5, 6 + 10 = 16, 16 - 20 = -4.
  const Case cases[] = {
      {2, zor::soBeginning, 2}, {1, zor::soCurrent, 3}, {-1, zor::soEnd, 5},
      {10, zor::soEnd, 16},  // not clamped
      {-20, zor::soCurrent, -4},
  };
  for (const Case& c : cases) EXPECT_EQ(s.Seek(c.offset, c.origin), c.position);
  EXPECT_EQ(s.Seek(5, static_cast<zor::TSeekOrigin>(7)), 0);  // an unknown origin resets
  // Before the start nothing is read or written.
  s.SetPosition(-3);
  char buf[4];
  // Four bytes from -3 would reach offset 0, yet the read does not deliver even that part.
  EXPECT_EQ(s.Read(buf, 4), 0);
  EXPECT_EQ(s.Write("zz", 2), 0);
  EXPECT_EQ(All(s), "abcdef");
  // Count < 1, and a write that would pass the 32-bit size.
  s.SetPosition(0);
  EXPECT_EQ(s.Read(buf, 0), 0);
  EXPECT_EQ(s.Read(buf, -1), 0);
  EXPECT_EQ(s.Write(buf, 0), 0);
  s.SetPosition(INT32_MAX - 1);
  // The end would be INT32_MAX - 1 + 2, one past the largest int32. The write is refused whole,
  // not cut to the one byte that would fit.
  EXPECT_EQ(s.Write("zz", 2), 0);
  EXPECT_EQ(s.Size(), 6);
  // A short read at the end.
  s.SetPosition(4);
  EXPECT_EQ(s.Read(buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
}

TEST(CheckedStreamOperations, MessagesCarryTheCallersCode) {
  TZORMemoryStream s;
  Put(s, "0123456789");
  s.SetPosition(8);
  char buf[4];
  // The error passed in supplies only the code; the text is built by the function. The message
  // gives position 8, taken before the read, although the stream then stands at 10.
  EZORException e = Raised([&] { zor::ReadStreamBuffer(buf, 4, s, zor::ZORError{12345, {}}); });
  EXPECT_EQ(e.NativeError(), 12345);
  EXPECT_EQ(e.Message(),
            "Cannot read from stream. Position = 8, Stream size = 10, Block size = 4, Bytes Read = 2 - Native error: 12345");
  EXPECT_EQ(s.Position(), 10);  // where the read left it

  s.SetPosition(2);
  // The read moves the position from 2 to 6, so the write below replaces "67" with "ab".
  zor::ReadStreamBuffer(buf, 4, s, zor::ZORError{1, {}});
  EXPECT_EQ(std::string(buf, 4), "2345");
  zor::WriteStreamBuffer("ab", 2, s, zor::ZORError{1, {}});
  zor::SeekStreamPosition(s, zor::ZORError{1, {}}, 0);
  EXPECT_EQ(All(s), "012345ab89");

  zettest::TempDir dir;
  zettest::WriteFile(dir / "ro", "abc");
  TZORFileStream ro((dir / "ro").string(), zor::fmOpenRead | zor::fmShareDenyNone);
  ro.SetPosition(1);
  e = Raised([&] { zor::WriteStreamBuffer("xyz", 3, ro, zor::err::kVariantSaveDataSize); });
  EXPECT_EQ(e.Message(),
            "Cannot write to stream. Position = 1, Stream size = 3, Block size = 3, Bytes Write = 0 - Native error: 10181");
  // The code 777 shows the padding of a formatted message: blanks up to five places, not zeros.
  e = Raised([&] { zor::SeekStreamPosition(ro, zor::ZORError{777, {}}, -5); });
  EXPECT_EQ(e.Message(), "Cannot set stream position to -5. Position = 1, Size = 3 - Native error:   777");
}

TEST(StreamCopy, BlockWiseWithProgress) {
  const std::string data = Pattern(250000);
  TZORMemoryStream src;
  Put(src, data);
  src.SetPosition(1234);
  TZORMemoryStream dst;
  Put(dst, "head");
  std::vector<double> progress;
  src.SetBlockSize(100000);
  src.SetOnProgress([&](TZORStream& sender, double p) {
    EXPECT_EQ(&sender, &src);
    progress.push_back(p);
  });
  // The copy takes the source from its start despite position 1234, and writes at the
  // destination's position 4, so "head" survives.
  src.SaveToStream(dst);
  EXPECT_EQ(All(dst), "head" + data);
  EXPECT_EQ(src.Position(), 1234);  // both positions restored
  EXPECT_EQ(dst.Position(), 4);
  // Three blocks of 250000 bytes give 100000 / 250000 = 40, then 80, then 100 for the short last
  // one. A 0 comes ahead of them and a second 100 closes the copy.
  EXPECT_EQ(progress, (std::vector<double>{0, 40, 80, 100, 100}));

  // A part of the source replaces the whole content.
  TZORMemoryStream ten;
  Put(ten, "0123456789");
  ten.SetPosition(9);
  TZORMemoryStream part;
  Put(part, "old content");
  // Takes 5 bytes from offset 3. The source's own position, 9, plays no part here or in the full
  // load below.
  part.LoadFromStreamWithPosition(ten, 3, 5);
  EXPECT_EQ(All(part), "34567");
  EXPECT_EQ(ten.Position(), 9);
  part.LoadFromStream(ten);
  EXPECT_EQ(All(part), "0123456789");
}

TEST(StreamCopy, Failures) {
  TZORMemoryStream src;
  Put(src, "0123456789");
  TZORMemoryStream dst;
  src.SetBlockSize(0);
  EZORException e = Raised([&] { src.SaveToStream(dst); });
  EXPECT_EQ(e.Message(), "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(dst.Size(), 0);
  dst.SetBlockSize(0);
  // The block size that counts belongs to the stream whose method is called. Here it is dst's; the
  // loads below work with dst at 4 while src is still at 0.
  EXPECT_EQ(Raised([&] { dst.LoadFromStream(src); }).NativeError(), 10419);

  // A source shorter than the range asked for.
  dst.SetBlockSize(4);
  // Offsets 6 to 13 are asked of 10 bytes: the first block of 4 succeeds, the second starts at 10
  // and reads nothing.
  e = Raised([&] { dst.LoadFromStreamWithPosition(src, 6, 8); });
  EXPECT_EQ(e.Message(),
            "Cannot read from stream. Position = 10, Stream size = 10, Block size = 4, Bytes Read = 0 - Native error: 10148");
  EXPECT_EQ(All(dst), "6789");  // what was copied before the failure stays
  e = Raised([&] { dst.LoadFromStreamWithPosition(src, 8, 8); });
  EXPECT_EQ(e.NativeError(), 10148);

  // A destination that refuses writes.
  zettest::TempDir dir;
  zettest::WriteFile(dir / "ro", "");
  TZORFileStream ro((dir / "ro").string(), zor::fmOpenRead);
  src.SetBlockSize(4);
  e = Raised([&] { src.SaveToStream(ro); });
  EXPECT_EQ(e.Message(),
            "Cannot write to stream. Position = 0, Stream size = 0, Block size = 4, Bytes Write = 0 - Native error: 10147");
  // Emptying a read-only file is the system's failure.
  EXPECT_THROW(ro.LoadFromStream(src), zet::OsError);
  // A destination that takes only part of a block.
  ShortWriter short_writer(6);
  short_writer.SetBlockSize(4);
  // The first block of 4 fits under the limit of 6, the second gets only 2 bytes in. A failed
  // write has code 10149 when loading, but 10147 when saving.
  e = Raised([&] { short_writer.LoadFromStream(src); });
  EXPECT_EQ(e.Message(),
            "Cannot write to stream. Position = 4, Stream size = 6, Block size = 4, Bytes Write = 2 - Native error: 10149");
}

TEST(FileStream, CreateOpenAndModes) {
  zettest::TempDir dir;
  const std::string path = (dir / "f.bin").string();
  {
    TZORFileStream f(path, zor::fmCreate);
    EXPECT_EQ(f.FileName(), path);
    EXPECT_EQ(f.Mode(), zor::fmCreate);
    EXPECT_FALSE(f.IsTemporary());
    Put(f, "0123456789");
    // Cutting below the position moves it; extending keeps it.
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    f.SetPosition(2);
    f.SetSize(8);
    EXPECT_EQ(f.Position(), 2);
    EXPECT_EQ(f.Size(), 8);
    // A create while the file is open elsewhere is refused.
    EXPECT_EQ(Raised([&] { TZORFileStream(path, zor::fmCreate); }).NativeError(), 10104);
  }
  // Also shows that the refused create did not empty the file: all 8 bytes are still there, the
  // extension as zeros.
  EXPECT_EQ(zettest::ReadFile(path), std::string("0123") + std::string(4, '\0'));
  {
    TZORFileStream a(path, zor::fmOpenRead | zor::fmShareDenyWrite);
    TZORFileStream b(path, zor::fmOpenRead | zor::fmShareDenyNone);  // sharing opens meet
    EXPECT_EQ(All(b), std::string("0123") + std::string(4, '\0'));
    // An exclusive open fails as long as a and b hold the file. The mode in the message is the
    // combined flags in decimal, 2 + 16 = 18.
    EZORException e = Raised([&] { TZORFileStream(path, zor::fmOpenReadWrite | zor::fmShareExclusive); });
    EXPECT_EQ(e.Message(), "Cannot open file. FileName = " + path + ", Mode = 18 - Native error: 10105");
  }
  {
    // Write-only handles read nothing.
    TZORFileStream w(path, zor::fmOpenWrite | zor::fmShareExclusive);
    char c;
    EXPECT_EQ(w.Read(&c, 1), 0);
    // A file refuses a negative position and stays where it was, whereas a memory stream accepts
    // one.
    EXPECT_EQ(w.Seek(-1, zor::soBeginning), -1);
    EXPECT_EQ(w.Position(), 0);
  }
  EXPECT_EQ(Raised([&] { TZORFileStream((dir / "missing").string(), zor::fmOpenRead); }).Message(),
            "Cannot open file. FileName = " + (dir / "missing").string() + ", Mode = 0 - Native error: 10105");
  EXPECT_EQ(Raised([&] { TZORFileStream((dir / "no" / "such").string(), zor::fmCreate); }).Message(),
            "Cannot create file. FileName = " + (dir / "no" / "such").string() + " - Native error: 10104");
}

TEST(FileStream, LoadAndSaveFiles) {
  zettest::TempDir dir;
  const std::string data = Pattern(300001, 3);
  zettest::WriteFile(dir / "in", data);
  TZORMemoryStream m;
  m.LoadFromFile((dir / "in").string());
  EXPECT_EQ(All(m), data);
  m.SaveToFile((dir / "out").string());
  EXPECT_EQ(zettest::ReadFile(dir / "out"), data);
  EXPECT_EQ(Raised([&] { m.LoadFromFile((dir / "none").string()); }).NativeError(), 10105);
}

TEST(FileStream, TemporaryFilesLeaveNothing) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  {
    auto t = TZORFileStream::CreateTemporary();
    EXPECT_TRUE(t->IsTemporary());
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(t->FileName().rfind((dir / "ZOR").string(), 0), 0u) << t->FileName();
    Put(*t, "data");
    EXPECT_EQ(All(*t), "data");
    EXPECT_EQ(EntriesIn(dir.path()), 0u);  // unlinked from the start
    // The name is gone but the open handle keeps the data alive; closing the stream is what
    // releases it.
    EXPECT_EQ(zettest::OpenFilesIn(dir.path()).size(), 1u);
  }
  EXPECT_TRUE(zettest::OpenFilesIn(dir.path()).empty());
  {
    // The third argument makes a file with a chosen name temporary too, so it also has no
    // directory entry while open.
    TZORFileStream named((dir / "ZORnamed").string(), zor::fmCreate, true);
    Put(named, "x");
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
  }
  EXPECT_TRUE(zettest::OpenFilesIn(dir.path()).empty());
  zettest::ScopedTmpDir missing((dir / "missing").string());
  EXPECT_EQ(Raised([] { TZORFileStream::CreateTemporary(); }).NativeError(), 10104);
}

TEST(TemporaryStream, SpillsToAFilePastItsLimit) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  // Exactly as long as the limit, which still counts as fitting in memory.
  const std::string data = Pattern(TZORTemporaryStream::kDefaultMemoryLimit, 5);
  {
    TZORTemporaryStream t;
    EXPECT_EQ(t.MemoryLimit(), 1048576);
    EXPECT_EQ(t.BlockSize(), 102400);
    Put(t, data);
    EXPECT_TRUE(t.InMemory());
    EXPECT_TRUE(t.FileName().empty());
    // Any write that would take the content past the limit moves it, and
    // the position comes along.
    t.SetPosition(10);
    // These two bytes replace old ones and the size stays 1048576, yet the stream moves to a file.
    // Staying inside the existing content therefore does not keep a full stream in memory.
    Put(t, "AB");
    EXPECT_FALSE(t.InMemory());
    EXPECT_EQ(t.FileName().rfind((dir / "ZOR").string(), 0), 0u) << t.FileName();
    EXPECT_EQ(t.Position(), 12);
    std::string expect = data;
    expect.replace(10, 2, "AB");
    EXPECT_EQ(All(t), expect);
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
    EXPECT_EQ(zettest::OpenFilesIn(dir.path()).size(), 1u);
    t.SetSize(3);
    EXPECT_EQ(t.Size(), 3);
    EXPECT_EQ(t.Position(), 3);
  }
  EXPECT_TRUE(zettest::OpenFilesIn(dir.path()).empty());
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

TEST(TemporaryStream, DisabledFilesAndFailedMoves) {
  zettest::TempDir dir;
  {
    zettest::ScopedTmpDir tmp(dir.path().string());
    // With true the stream never turns to a file, so 100 bytes stay in memory despite the limit of
    // 10.
    TZORTemporaryStream t(true);
    t.SetMemoryLimit(10);
    Put(t, Pattern(100));
    EXPECT_TRUE(t.InMemory());
    EXPECT_EQ(All(t), Pattern(100));
  }
  {
    // No temporary file can be made: the write raises and the content stays.
    zettest::ScopedTmpDir tmp((dir / "missing").string());
    TZORTemporaryStream t;
    t.SetMemoryLimit(10);
    Put(t, "12345");
    // 5 + 8 = 13 passes the limit of 10, so a file is needed and cannot be created. The failure
    // has to come before content or position changes, as the checks below require.
    EXPECT_EQ(Raised([&] { t.Write("abcdefgh", 8); }).NativeError(), 10104);
    EXPECT_TRUE(t.InMemory());
    EXPECT_EQ(All(t), "12345");
    EXPECT_EQ(t.Position(), 5);
  }
}

TEST(TemporaryStream, NothingRemainsWhenTheProcessIsKilled) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  zettest::HoldingChild child([] {
    // Never deleted, so no destructor can do the cleaning up; only the early unlink can.
    auto* t = new TZORTemporaryStream();  // left to the kill
    t->SetMemoryLimit(16);
    const std::string data = Pattern(4096);
    // The child must really have moved to a file, otherwise the empty directory would prove
    // nothing. It returns 1 in that case and the parent's ASSERT stops the test.
    if (t->Write(data.data(), 4096) != 4096 || t->InMemory()) return 1;
    return 0;
  });
  ASSERT_EQ(child.setup_code(), 0);
  // Checked before the kill as well: the name is already gone while the child still holds the
  // file.
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
  child.Kill();
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

}  // namespace
