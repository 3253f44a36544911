#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_file_stream.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/base/zor_crc32.h"
#include "tests/engine/storage/compression/compression_samples.h"

namespace {

using storagetest::Bytes;
using zor::acaBZIP;
using zor::acaNone;
using zor::acaPPM;
using zor::acaZLIB;
using zor::EZORException;
using zor::TZORBLOBDescriptor;
using zor::TZORCompressedBLOBStream;
using zor::TZORCompressedStreamBlockHeader;
using zor::TZORCompressionAlgorithm;
using zor::TZORMemoryStream;

// The native code raised by f, 0 when nothing was raised.
template <class F>
int32_t CodeOf(F f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

TZORBLOBDescriptor Descriptor(TZORCompressionAlgorithm algorithm, int mode, int32_t block_size,
                              int64_t start = 0) {
  TZORBLOBDescriptor d;
  d.CompressionAlgorithm = algorithm;
  d.CompressionMode = static_cast<uint8_t>(mode);
  d.BlockSize = block_size;
  d.StartPosition = start;
  return d;
}

Bytes ContainerBytes(TZORMemoryStream& container) {
  const auto* p = static_cast<const uint8_t*>(container.Buffer());
  return p == nullptr ? Bytes() : Bytes(p, p + container.Size());
}

void SetContainerBytes(TZORMemoryStream& container, const Bytes& bytes) {
  container.SetSize(0);
  container.SetPosition(0);
  if (!bytes.empty()) container.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  container.SetPosition(0);
}

Bytes ReadRange(TZORCompressedBLOBStream& s, int64_t position, int64_t count) {
  Bytes out(static_cast<size_t>(count));
  s.SetPosition(position);
  out.resize(static_cast<size_t>(s.Read(out.data(), static_cast<int32_t>(count))));
  return out;
}

Bytes ReadAll(TZORCompressedBLOBStream& s) { return ReadRange(s, 0, s.Size()); }

void WriteAll(TZORCompressedBLOBStream& s, const Bytes& bytes) {
  ASSERT_EQ(s.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
}

// A value written from scratch into a fresh container.
struct Value {
  TZORMemoryStream container;
  std::unique_ptr<TZORCompressedBLOBStream> stream;

  Value(TZORCompressionAlgorithm algorithm, int mode, int32_t block_size, const Bytes& content = {}) {
    stream = std::make_unique<TZORCompressedBLOBStream>(
        container, Descriptor(algorithm, mode, block_size), /*to_create=*/true);
    if (!content.empty()) WriteAll(*stream, content);
  }
  // Opens the stored value again from the container, as its owner would.
  std::unique_ptr<TZORCompressedBLOBStream> Reopen(bool repair = false) {
    return std::make_unique<TZORCompressedBLOBStream>(container, stream->BLOBDescriptor(),
                                                      /*to_create=*/false, repair);
  }
};

TEST(CompressedBLOBStream, DefaultBlockSizes) {
  const int32_t expected[] = {102400, 524288, 524288, 524288, 1048576,
                              1048576, 1048576, 1572864, 1572864, 1572864};
  for (int mode = 0; mode <= 9; ++mode) {
    EXPECT_EQ(zor::GetBlockSizeByCompressionMode(static_cast<uint8_t>(mode)), expected[mode]);
  }
  EXPECT_EQ(zor::GetBlockSizeByCompressionMode(200), 1572864);
  EXPECT_EQ(Value(acaZLIB, 5, 0).stream->BLOBDescriptor().BlockSize, 1048576);
  EXPECT_EQ(Value(acaZLIB, 0, 0).stream->BLOBDescriptor().BlockSize, 102400);
  EXPECT_EQ(Value(acaZLIB, 5, 0).stream->BlockSize(), 1048576);
  EXPECT_EQ(Value(acaZLIB, 5, 777).stream->BLOBDescriptor().BlockSize, 777);
}

// The stored layout, checked from the container's bytes: consecutive block
// records whose offsets, sizes and checksums describe the data.
void ExpectLayout(TZORMemoryStream& container, int64_t start, const Bytes& content,
                  int64_t block_size, int64_t num_blocks) {
  const Bytes bytes = ContainerBytes(container);
  int64_t p = start;
  int64_t covered = 0;
  for (int64_t i = 0; i < num_blocks; ++i) {
    ASSERT_LE(p + 20, static_cast<int64_t>(bytes.size()));
    const auto h = TZORCompressedStreamBlockHeader::Load(bytes.data() + p);
    const int64_t expected_size = std::min<int64_t>(block_size, content.size() - covered);
    EXPECT_EQ(h.UncompressedSize, expected_size) << "block " << i;
    EXPECT_EQ(h.OffsetToNextHeader, h.CompressedSize + 20) << "block " << i;
    EXPECT_EQ(h.Crc32, zor::CalculateCRC32(0, content.data() + covered, expected_size));
    covered += expected_size;
    p += h.OffsetToNextHeader;
  }
  EXPECT_EQ(covered, static_cast<int64_t>(content.size()));
}

TEST(CompressedBLOBStream, BlocksOfAModeZeroValue) {
  Bytes content = storagetest::RandomBytes(250000, 1);
  for (size_t i = 0; i < content.size(); i += 3) content[i] = 'a';  // compressible
  Value v(acaZLIB, 0, 0, content);
  auto& s = *v.stream;
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 3);
  EXPECT_EQ(s.BLOBDescriptor().UncompressedSize, 250000);
  EXPECT_EQ(s.Position(), 250000);
  ExpectLayout(v.container, 0, content, 102400, 3);
  EXPECT_EQ(ReadAll(s), content);

  // Appending rewrites the partial third block in place.
  const int64_t third = s.Headers().Position(2);
  const Bytes more(100, 'z');
  WriteAll(s, more);
  content.insert(content.end(), more.begin(), more.end());
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 3);
  EXPECT_EQ(s.Headers().Item(2).UncompressedSize, 45300);
  EXPECT_EQ(s.Headers().Position(2), third);
  ExpectLayout(v.container, 0, content, 102400, 3);
  EXPECT_EQ(ReadAll(*v.Reopen()), content);

  // Cutting at a block boundary drops blocks without recompressing.
  const Bytes before = ContainerBytes(v.container);
  const auto second = s.Headers().Item(1);
  s.SetSize(204800);
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 2);
  EXPECT_EQ(s.Headers().Item(1), second);
  EXPECT_EQ(ContainerBytes(v.container), before);
  EXPECT_EQ(s.Position(), 204800);

  // Cutting inside a block recompresses that block as the new last one.
  s.SetSize(150000);
  content.resize(150000);
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 2);
  EXPECT_EQ(s.BLOBDescriptor().UncompressedSize, 150000);
  EXPECT_EQ(s.Headers().Item(1).UncompressedSize, 47600);
  EXPECT_EQ(v.container.Size(), s.Headers().Position(1) + 20 + s.Headers().Item(1).CompressedSize);
  ExpectLayout(v.container, 0, content, 102400, 2);
  EXPECT_EQ(ReadAll(*v.Reopen()), content);
}

// The blocks are plain zlib and bzip2 streams that other tools read.
TEST(CompressedBLOBStream, StoredBlocksReadByOtherTools) {
  const Bytes text = storagetest::SampleText();
  struct Tool {
    TZORCompressionAlgorithm algorithm;
    int mode;
    std::vector<std::string> command;
  };
  const Tool tools[] = {{acaZLIB, 6, {"zlib-flate", "-uncompress"}},
                        {acaZLIB, 0, {"zlib-flate", "-uncompress"}},
                        {acaBZIP, 9, {"bzip2", "-d", "-c"}}};
  for (const Tool& tool : tools) {
    if (!zettest::HaveProgram(tool.command[0])) {
      ADD_FAILURE() << tool.command[0] << " not installed";
      continue;
    }
    Value v(tool.algorithm, tool.mode, 5000, text);
    const Bytes container = ContainerBytes(v.container);
    Bytes joined;
    for (int64_t i = 0; i < v.stream->Headers().ItemCount(); ++i) {
      const auto& h = v.stream->Headers().Item(i);
      const auto* data = container.data() + v.stream->Headers().Position(i) + 20;
      const auto result = zettest::RunCommand(
          tool.command, std::string(reinterpret_cast<const char*>(data), h.CompressedSize));
      ASSERT_EQ(result.exit_code, 0) << result.output;
      joined.insert(joined.end(), result.output.begin(), result.output.end());
    }
    EXPECT_EQ(v.stream->Headers().ItemCount(), 4);
    EXPECT_TRUE(joined == text) << tool.command[0] << " mode " << tool.mode;
  }
}

// Random seeks, reads, appends, writes past the end and size changes
// against a plain byte vector, then the value opened again from its
// container. Writes inside a compressed value must be refused and change
// nothing; in pass-through mode they overwrite.
TEST(CompressedBLOBStream, BehavesLikeAByteVector) {
  struct Case {
    TZORCompressionAlgorithm algorithm;
    int mode;
    int32_t block_size;
  };
  const Case cases[] = {
      {acaNone, 0, 16}, {acaZLIB, 6, 37}, {acaZLIB, 0, 64}, {acaBZIP, 1, 100}, {acaPPM, 1, 64}};
  const Bytes prefix = {'h', 'e', 'a', 'd', 'e', 'r', '!'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.algorithm) + "/" + std::to_string(c.block_size));
    std::mt19937 rng(c.algorithm * 100 + c.block_size);
    TZORMemoryStream container;
    container.Write(prefix.data(), static_cast<int32_t>(prefix.size()));
    auto stream = std::make_unique<TZORCompressedBLOBStream>(
        container, Descriptor(c.algorithm, c.mode, c.block_size, 7), true);
    Bytes model;
    int64_t position = 0;
    const bool compressed = c.algorithm != acaNone;
    for (int op = 0; op < 160; ++op) {
      const int64_t size = static_cast<int64_t>(model.size());
      switch (rng() % 6) {
        case 0: {  // seek anywhere, also past the end
          position = static_cast<int64_t>(rng() % (size + 40));
          ASSERT_EQ(stream->Seek(position, zor::soBeginning), position);
          break;
        }
        case 1: {  // read
          const int32_t n = static_cast<int32_t>(rng() % (3 * c.block_size));
          Bytes got(n);
          const int32_t read = stream->Read(got.data(), n);
          const int64_t expected = std::clamp<int64_t>(size - position, 0, n);
          ASSERT_EQ(read, expected) << "op " << op;
          got.resize(read);
          ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + position)) << "op " << op;
          position += read;
          break;
        }
        case 2:
        case 3: {  // write
          const Bytes data = storagetest::RandomBytes(rng() % (2 * c.block_size) + 1, rng());
          if (compressed && position < size) {
            ASSERT_EQ(CodeOf([&] { stream->Write(data.data(), static_cast<int32_t>(data.size())); }),
                      zor::err::kBlobStreamWriteInsideValue.Code);
            break;
          }
          ASSERT_EQ(stream->Write(data.data(), static_cast<int32_t>(data.size())),
                    static_cast<int32_t>(data.size()));
          if (position > size) model.resize(position, 0);
          if (model.size() < position + data.size()) model.resize(position + data.size());
          std::copy(data.begin(), data.end(), model.begin() + position);
          position += static_cast<int64_t>(data.size());
          break;
        }
        case 4: {  // cut
          const int64_t n = size == 0 ? 0 : static_cast<int64_t>(rng() % (size + 1));
          stream->SetSize(n);
          model.resize(n);
          position = std::min(position, n);
          if (!compressed) position = stream->Position();
          break;
        }
        case 5: {  // grow
          const int64_t n = size + static_cast<int64_t>(rng() % (2 * c.block_size)) + 1;
          stream->SetSize(n);
          model.resize(n, 0);
          if (!compressed) position = stream->Position();
          break;
        }
      }
      ASSERT_EQ(stream->Size(), static_cast<int64_t>(model.size())) << "op " << op;
      ASSERT_EQ(stream->Position(), position) << "op " << op;
      ASSERT_EQ(stream->BLOBDescriptor().UncompressedSize, static_cast<int64_t>(model.size()));
    }
    EXPECT_TRUE(ReadAll(*stream) == model);
    const Bytes bytes = ContainerBytes(container);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
    if (compressed) {
      EXPECT_EQ(stream->BLOBDescriptor().NumBlocks,
                (static_cast<int64_t>(model.size()) + c.block_size - 1) / c.block_size);
      ExpectLayout(container, 7, model, c.block_size, stream->BLOBDescriptor().NumBlocks);
    }
    const TZORBLOBDescriptor stored = stream->BLOBDescriptor();
    stream.reset();
    TZORCompressedBLOBStream reopened(container, stored, false);
    EXPECT_EQ(reopened.Size(), static_cast<int64_t>(model.size()));
    EXPECT_TRUE(ReadAll(reopened) == model);
  }
}

TEST(CompressedBLOBStream, EdgeCasesOfTheValue) {
  const Bytes hundred = storagetest::RandomBytes(100, 4);
  Value v(acaZLIB, 6, 32, hundred);
  auto& s = *v.stream;
  EXPECT_GT(v.Reopen()->Size(), 0);

  // A write inside is refused and changes nothing.
  const Bytes before = ContainerBytes(v.container);
  s.Seek(10, zor::soBeginning);
  try {
    s.Write("12345", 5);
    ADD_FAILURE() << "write inside accepted";
  } catch (const EZORException& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot write inside a compressed value. Position = 10, Size = 100 - Native error: "
                 "40101");
  }
  EXPECT_EQ(ContainerBytes(v.container), before);
  EXPECT_EQ(s.Size(), 100);
  EXPECT_EQ(s.Position(), 10);

  // Seeking 50 past the end and writing fills the gap with zeros.
  EXPECT_EQ(s.Seek(50, zor::soEnd), 150);
  s.Write("abc", 3);
  EXPECT_EQ(s.Size(), 153);
  Bytes expected = hundred;
  expected.resize(150, 0);
  expected.insert(expected.end(), {'a', 'b', 'c'});
  EXPECT_EQ(ReadAll(*v.Reopen()), expected);
  EXPECT_EQ(s.Seek(-1000, zor::soCurrent), 0);

  // Growing keeps the position.
  s.SetPosition(20);
  s.SetSize(300);
  EXPECT_EQ(s.Position(), 20);
  EXPECT_EQ(s.Size(), 300);

  // Compression rate: of the compressed bytes, headers not counted.
  EXPECT_GT(s.CompressionRate(), 0.0);
  int64_t compressed = 0;
  for (int64_t i = 0; i < s.Headers().ItemCount(); ++i) compressed += s.Headers().Item(i).CompressedSize;
  EXPECT_DOUBLE_EQ(s.CompressionRate(), (1.0 - compressed / 300.0) * 100.0);
  EXPECT_EQ(s.GetCompressedSize(), v.container.Size());

  // Emptied: no blocks, reads answer 0, rate 0.
  s.SetSize(0);
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.CompressionRate(), 0.0);
  EXPECT_EQ(v.Reopen()->Size(), 0);

  // Pass-through mode has rate 0 too.
  Value plain(acaNone, 0, 0, hundred);
  EXPECT_EQ(plain.stream->CompressionRate(), 0.0);
  EXPECT_EQ(plain.stream->Size(), 100);
  EXPECT_EQ(plain.stream->BLOBDescriptor().UncompressedSize, 100);
}

// One damaged byte fails the read of its own block only.
// An uncompressed value at StartPosition 8 of a 16-byte container: the
// first 8 bytes belong to the container's owner. Positions and sizes whose
// container offset does not fit are refused and change nothing: a seek
// answers -1, a size raises 41700; a damaged stored size that would pass
// the end raises 10081 at opening.
TEST(CompressedBLOBStream, PassThroughPositionsAndSizesBeyondTheContainer) {
  const Bytes owner = {'o', 'w', 'n', 'e', 'r', '-', '-', '-'};
  const Bytes value = {'v', 'a', 'l', 'u', 'e', '!', '!', '!'};
  Bytes all = owner;
  all.insert(all.end(), value.begin(), value.end());
  TZORMemoryStream container;
  auto open = [&](int64_t stored_size) {
    SetContainerBytes(container, all);
    TZORBLOBDescriptor d = Descriptor(acaNone, 0, 0, 8);
    d.UncompressedSize = stored_size;
    return std::make_unique<TZORCompressedBLOBStream>(container, d, false, false);
  };
  struct SeekCase {
    int64_t offset;
    zor::TSeekOrigin origin;
  };
  const SeekCase seeks[] = {{INT64_MAX - 2, zor::soBeginning}, {INT64_MAX - 7, zor::soBeginning},
                            {INT64_MAX, zor::soCurrent},       {INT64_MAX - 8, zor::soEnd},
                            {INT64_MAX, zor::soEnd}};
  for (const SeekCase& c : seeks) {
    SCOPED_TRACE(c.offset);
    auto s = open(8);
    ASSERT_EQ(s->Seek(3, zor::soBeginning), 3);
    EXPECT_EQ(s->Seek(c.offset, c.origin), -1);
    EXPECT_EQ(s->Position(), 3);
    EXPECT_EQ(ReadRange(*s, 0, 8), value);
    EXPECT_EQ(ContainerBytes(container), all);
  }
  for (int64_t size : {INT64_MAX - 2, INT64_MAX - 8, INT64_MAX, int64_t{INT32_MAX}}) {
    SCOPED_TRACE(size);
    auto s = open(8);
    ASSERT_EQ(s->Seek(5, zor::soBeginning), 5);
    EXPECT_EQ(CodeOf([&] { s->SetSize(size); }), 41700);
    EXPECT_EQ(s->Size(), 8);
    EXPECT_EQ(s->Position(), 5);
    EXPECT_EQ(ContainerBytes(container), all);
  }
  // Sizes within reach still work: a negative one empties the value only.
  auto s = open(8);
  s->SetSize(-5);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(ContainerBytes(container), owner);
  s->SetSize(3);
  EXPECT_EQ(ContainerBytes(container), Bytes({'o', 'w', 'n', 'e', 'r', '-', '-', '-', 0, 0, 0}));
  // A stored size the container cannot hold, also one whose end would not
  // be a number.
  for (int64_t stored : {int64_t{9}, INT64_MAX - 2, INT64_MAX}) {
    EXPECT_EQ(CodeOf([&] { open(stored); }), 10081) << stored;
  }
}

// A seek or size change to where the container cannot hold the value is
// refused before any work in every coding: a seek answers -1 and moves
// nothing, a size change raises and changes nothing. (Taken, the next write
// or the size change itself would fill the gap with zeros without end.)
// Within reach the gap is filled as ever.
TEST(CompressedBLOBStream, PositionsAndSizesTheContainerCannotHoldAreRefusedBeforeAnyWork) {
  const Bytes content = storagetest::SampleText();
  for (TZORCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    Value v(algorithm, 1, 4096, content);
    const int64_t size = v.stream->Size();
    const Bytes stored = ContainerBytes(v.container);
    ASSERT_EQ(v.stream->Seek(7, zor::soBeginning), 7);
    // The memory container holds int32 sizes.
    for (int64_t position : {INT64_MAX - 2, int64_t{1} << 40, int64_t{INT32_MAX} + 1}) {
      EXPECT_EQ(v.stream->Seek(position, zor::soBeginning), -1) << position;
      EXPECT_EQ(v.stream->Seek(position - size, zor::soEnd), -1) << position;
      EXPECT_EQ(v.stream->Position(), 7);
    }
    for (int64_t new_size : {INT64_MAX, int64_t{1} << 40, int64_t{INT32_MAX} + 1}) {
      EXPECT_EQ(CodeOf([&] { v.stream->SetSize(new_size); }), zor::err::kBlobStreamSizeBeyondContainer.Code) << new_size;
    }
    EXPECT_EQ(v.stream->Size(), size);
    EXPECT_EQ(v.stream->Position(), 7);
    EXPECT_EQ(ContainerBytes(v.container), stored);
    EXPECT_EQ(ReadAll(*v.stream), content);

    ASSERT_EQ(v.stream->Seek(size + 5000, zor::soBeginning), size + 5000);
    WriteAll(*v.stream, {'!'});
    Bytes expected = content;
    expected.resize(static_cast<size_t>(size + 5000), 0);
    expected.push_back('!');
    EXPECT_EQ(ReadAll(*v.Reopen()), expected);
  }
  // A file container holds what its file system has room for, in either
  // mode.
  for (TZORCompressionAlgorithm algorithm : {acaNone, acaZLIB}) {
    SCOPED_TRACE(int(algorithm));
    std::unique_ptr<zor::TZORFileStream> file = zor::TZORFileStream::CreateTemporary();
    TZORCompressedBLOBStream s(*file, Descriptor(algorithm, 1, 4096), /*to_create=*/true);
    WriteAll(s, content);
    const int64_t room = file->MaxSize();
    ASSERT_LT(room, INT64_MAX / 2);
    const int64_t beyond = room + 1;
    EXPECT_EQ(s.Seek(beyond, zor::soBeginning), -1);
    EXPECT_NE(CodeOf([&] { s.SetSize(beyond); }), 0);
    EXPECT_EQ(s.Size(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(ReadAll(s), content);
  }
}

TEST(CompressedBLOBStream, DamagedBlockFailsAlone) {
  const Bytes text = storagetest::SampleText();
  const std::set<int32_t> damage_codes = {10087, 10088, 10089};
  for (TZORCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    Value v(algorithm, 3, 6000, text);
    const Bytes good = ContainerBytes(v.container);
    const int64_t blocks = v.stream->Headers().ItemCount();
    ASSERT_EQ(blocks, 3);
    for (int64_t damaged = 0; damaged < blocks; ++damaged) {
      for (double where : {0.3, 0.5}) {
        Bytes bad = good;
        const auto& h = v.stream->Headers().Item(damaged);
        const int64_t at = v.stream->Headers().Position(damaged) + 20 +
                           static_cast<int64_t>(h.CompressedSize * where);
        bad[static_cast<size_t>(at)] ^= 0x24;
        SetContainerBytes(v.container, bad);
        auto s = v.Reopen();
        for (int64_t block = 0; block < blocks; ++block) {
          const int64_t from = block * 6000;
          const int64_t n = std::min<int64_t>(6000, text.size() - from);
          if (block == damaged) {
            const int32_t code = CodeOf([&] { ReadRange(*s, from, n); });
            EXPECT_TRUE(damage_codes.count(code))
                << int(algorithm) << " block " << block << " code " << code;
          } else {
            EXPECT_TRUE(ReadRange(*s, from, n) == Bytes(text.begin() + from, text.begin() + from + n));
          }
        }
      }
    }
    // A wrong checksum in the header is caught as such.
    Bytes bad = good;
    bad[v.stream->Headers().Position(1) + 8] ^= 1;
    SetContainerBytes(v.container, bad);
    EXPECT_EQ(CodeOf([&] { ReadRange(*v.Reopen(), 6000, 10); }), 10089);
    SetContainerBytes(v.container, good);
  }
}

// Headers are checked against the container when the value is opened,
// before anything is allocated from their sizes.
TEST(CompressedBLOBStream, HeadersThatDoNotFitAreRefused) {
  const Bytes text = storagetest::SampleText();
  Value v(acaZLIB, 6, 6000, text);
  const Bytes good = ContainerBytes(v.container);
  const int64_t second = v.stream->Headers().Position(1);
  const int32_t second_size = v.stream->Headers().Item(1).CompressedSize;
  struct Case {
    const char* what;
    int64_t offset;  // within the second header
    int64_t value;
    int width;
    int32_t code;
  };
  const Case cases[] = {
      {"compressed size beyond the container", 0, 0x7FFFFFF0, 4, 10082},
      {"negative compressed size", 0, -20, 4, 10083},
      {"next header elsewhere", 12, second_size + 21, 8, 10083},
      {"huge next header", 12, INT64_MAX, 8, 10083},
      {"more than a block", 4, 6001, 4, 10088},
      {"short block in the middle", 4, 5999, 4, 10088},
      {"empty block", 4, 0, 4, 10088},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    for (int i = 0; i < c.width; ++i) {
      bad[second + c.offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(c.value) >> (8 * i));
    }
    if (c.offset == 0) {
      // Keep the next-header offset in step so only the size is wrong.
      const int64_t next = c.value + 20;
      for (int i = 0; i < 8; ++i) bad[second + 12 + i] = static_cast<uint8_t>(static_cast<uint64_t>(next) >> (8 * i));
    }
    SetContainerBytes(v.container, bad);
    EXPECT_EQ(CodeOf([&] { v.Reopen(); }), c.code) << c.what;
    EXPECT_EQ(CodeOf([&] { v.Reopen(/*repair=*/true); }), c.code == 10082 ? 0 : c.code) << c.what;
  }

  // A descriptor that promises more blocks than the container holds.
  SetContainerBytes(v.container, good);
  TZORBLOBDescriptor d = v.stream->BLOBDescriptor();
  d.NumBlocks = 1000000;
  EXPECT_EQ(CodeOf([&] { TZORCompressedBLOBStream(v.container, d, false); }), 10082);
  TZORCompressedBLOBStream repaired(v.container, d, false, true);
  EXPECT_EQ(repaired.BLOBDescriptor().NumBlocks, 3);
  EXPECT_TRUE(ReadAll(repaired) == text);

  // A compressed value needs a block size; the start must be reachable.
  d = v.stream->BLOBDescriptor();
  d.BlockSize = 0;
  EXPECT_EQ(CodeOf([&] { TZORCompressedBLOBStream(v.container, d, false); }), zor::err::kBlobStreamZeroBlockSize.Code);
  d = v.stream->BLOBDescriptor();
  d.StartPosition = -1;
  EXPECT_EQ(CodeOf([&] { TZORCompressedBLOBStream(v.container, d, false); }), 10103);
}

// A container that accepts only so many more bytes (a full disk).
class FillingContainer : public TZORMemoryStream {
 public:
  int64_t budget = INT64_MAX;
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(budget, 0, count));
    budget -= n;
    return n == 0 ? 0 : TZORMemoryStream::Write(buffer, n);
  }
};

TEST(CompressedBLOBStream, FailedWriteKeepsTheValueConsistent) {
  const Bytes text = storagetest::SampleText();
  FillingContainer container;
  TZORCompressedBLOBStream s(container, Descriptor(acaZLIB, 6, 4000), true);
  WriteAll(s, Bytes(text.begin(), text.begin() + 2000));

  // Nothing more fits: the partial block cannot be rewritten, the value
  // keeps its size and bytes.
  container.budget = 0;
  EXPECT_EQ(CodeOf([&] { s.Write(text.data() + 2000, 9000); }), 10100);
  EXPECT_EQ(s.Size(), 2000);
  EXPECT_TRUE(ReadAll(s) == Bytes(text.begin(), text.begin() + 2000));

  // Room for two more blocks: the first fills the partial one, the second
  // is new, the third does not fit. What was written completely stays.
  s.Seek(0, zor::soEnd);
  container.budget = 4000;  // two blocks of about 1500 compressed bytes, not three
  const int32_t code = CodeOf([&] { s.Write(text.data() + 2000, 10000); });
  EXPECT_TRUE(code == 10100 || code == 10101) << code;
  EXPECT_EQ(s.Size(), 8000);
  EXPECT_EQ(s.BLOBDescriptor().NumBlocks, s.Size() / 4000);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_TRUE(ReadAll(s) == Bytes(text.begin(), text.begin() + s.Size()));
  container.budget = INT64_MAX;
  TZORCompressedBLOBStream reopened(container, s.BLOBDescriptor(), false);
  EXPECT_TRUE(ReadAll(reopened) == Bytes(text.begin(), text.begin() + s.Size()));
}

TEST(CompressedBLOBStream, RepairOpensTheCompleteBlocks) {
  const Bytes text = storagetest::SampleText();
  Value v(acaBZIP, 1, 6000, text);
  const Bytes good = ContainerBytes(v.container);
  const int64_t third = v.stream->Headers().Position(2);
  for (int64_t cut : {third + 10, third + 25}) {  // inside the header, inside the data
    SetContainerBytes(v.container, Bytes(good.begin(), good.begin() + cut));
    try {
      v.Reopen();
      ADD_FAILURE() << "opened a cut container";
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), 10082);
      const int64_t needed = cut < third + 20 ? third + 20
                                              : third + 20 + v.stream->Headers().Item(2).CompressedSize;
      EXPECT_EQ(e.Message(), "Stream size = " + std::to_string(cut) +
                                 " too small. Should be at least = " + std::to_string(needed) +
                                 " - Native error: 10082");
    }
    auto repaired = v.Reopen(/*repair=*/true);
    EXPECT_EQ(repaired->BLOBDescriptor().NumBlocks, 2);
    EXPECT_EQ(repaired->Size(), 12000);
    EXPECT_TRUE(ReadAll(*repaired) == Bytes(text.begin(), text.begin() + 12000));
  }

  // Pass-through: a container shorter than the value.
  TZORMemoryStream container;
  container.Write("abcdef", 6);
  TZORBLOBDescriptor d = Descriptor(acaNone, 0, 0, 2);
  d.UncompressedSize = 10;
  EXPECT_EQ(CodeOf([&] { TZORCompressedBLOBStream(container, d, false); }), 10081);
  TZORCompressedBLOBStream plain(container, d, false, true);
  EXPECT_EQ(plain.Size(), 4);
}

TEST(CompressedBLOBStreamHeaders, GrowthAndSearch) {
  zor::TZORCompressedStreamBlockHeadersArray a;
  struct Step {
    int64_t new_size, alloc_item_count, alloc_by;
  };
  // Growth steps double from 10 (20, 40, ...) or jump to the size needed.
  const Step steps[] = {{1, 20, 20}, {20, 20, 20}, {21, 60, 40}, {500, 500, 80}, {501, 660, 160}};
  for (const Step& s : steps) {
    a.SetSize(s.new_size);
    EXPECT_EQ(a.ItemCount(), s.new_size);
    EXPECT_EQ(a.AllocItemCount(), s.alloc_item_count) << s.new_size;
    EXPECT_EQ(a.AllocBy(), s.alloc_by) << s.new_size;
  }
  a.SetSize(655);  // within the storage
  a.SetSize(652);  // less than DeAllocBy below it: storage kept
  EXPECT_EQ(a.AllocItemCount(), 660);
  EXPECT_EQ(a.DeAllocBy(), 10);
  a.SetSize(600);  // more than DeAllocBy below: storage cut, step doubled
  EXPECT_EQ(a.AllocItemCount(), 600);
  EXPECT_EQ(a.DeAllocBy(), 20);
  a.SetSize(0);
  EXPECT_EQ(a.AllocItemCount(), 0);

  EXPECT_EQ(a.FindPosition(100), 0);
  for (int64_t p : {10, 50, 90}) a.AppendItem(TZORCompressedStreamBlockHeader{}, p);
  const std::pair<int64_t, int32_t> finds[] = {{0, 0},  {10, 0}, {49, 0},  {50, 1},
                                               {89, 1}, {90, 2}, {1000, 2}};
  for (const auto& [position, index] : finds) EXPECT_EQ(a.FindPosition(position), index) << position;
  EXPECT_EQ(a.Position(1), 50);
  // Entries that become current again start from zero.
  a.Item(2).CompressedSize = 9;
  a.SetSize(2);
  a.SetSize(3);
  EXPECT_EQ(a.Item(2).CompressedSize, 0);
}

}  // namespace
