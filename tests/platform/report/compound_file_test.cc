// The compound document read back by xlrd's reader of the format: a stream
// of every size around the container's boundaries (the last sector, a
// second FAT sector, the first and the second DIFAT sector) comes back byte
// for byte, without a word from the reader.
#include "platform/report/compound_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/test_util.h"

namespace zetreport {
namespace {

TEST(CompoundFile, EveryStreamSizeReadsBackWhole) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  zettest::TempDir dir;
  constexpr std::size_t kSector = kCompoundSector;
  // Data sectors one FAT sector covers (itself and the directory's
  // sector beside them); the FAT sectors the header lists; the FAT
  // sectors one DIFAT sector lists.
  constexpr std::size_t kOneFat = 128 - 2, kHeaderFats = 109;
  const std::size_t sizes[] = {
      kCompoundMiniStreamCutoff,
      kCompoundMiniStreamCutoff + 1,
      kOneFat * kSector,
      kOneFat * kSector + 1,
      (kHeaderFats * 128 - kHeaderFats - 1) * kSector,      // the header's FAT sectors full
      (kHeaderFats * 128 - kHeaderFats - 1) * kSector + 1,  // one DIFAT sector
      ((kHeaderFats + 127) * 128 - (kHeaderFats + 127) - 2) * kSector + 1,  // two
  };
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string stream(size, '\0');
    for (std::size_t i = 0; i < size; ++i) stream[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    const std::string file = CompoundFile(u"Workbook", stream);
    EXPECT_EQ(file.size() % kSector, 0u);
    zettest::WriteFile(dir / "doc", file);
    const auto r = zettest::RunCommand({zettest::Python3(), std::string(ZET_TEST_DATA) + "/tools/compound_stream.py",
                                        (dir / "doc").string(), "Workbook", (dir / "stream").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(zettest::ReadFile(dir / "stream") == stream);
  }
}

TEST(CompoundFile, RefusesWhatItCannotHold) {
  const std::string stream(kCompoundMiniStreamCutoff, 'x');
  EXPECT_THROW(CompoundFile(u"Workbook", stream.substr(1)), std::invalid_argument) << "the mini stream's";
  EXPECT_THROW(CompoundFile(u"", stream), std::invalid_argument);
  EXPECT_THROW(CompoundFile(std::u16string(32, u'n'), stream), std::invalid_argument);
  EXPECT_NO_THROW(CompoundFile(std::u16string(31, u'n'), stream));
}

}  // namespace
}  // namespace zetreport
