// The database file's byte layout: header records, page types, the places of
// the free-space pages and the header search.
#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/file/zor_database_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_file.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;

// Encode writes low byte first and without padding: HeaderSize sits at 16, Version at 18, PageSize
// at 26 and PageCountInExtent at 28. A shifted offset or a changed byte order here would make
// existing database files unreadable, so the test compares raw bytes before it tries Decode.
TEST(DatabaseFormatTest, HeaderRecordsHaveTheirFixedBytes) {
  TZORDBHeader h;
  std::memcpy(h.Signature.data(), kDBSignature, 16);
  h.HeaderSize = 76;
  h.Version = kDBVersion;
  h.PageSize = 4096;
  h.PageCountInExtent = 8;
  h.TotalPageCount = 6;
  h.LastUsedPageNo = -1;
  h.State = 0x01020304;
  h.WriteChangesState = 2;
  h.Encrypted = 0xFF;
  uint8_t b[76];
  h.Encode(b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 16), "ZER0UZODUDEDEZEV");
  const uint8_t version[8] = {0xA4, 0x70, 0x3D, 0x0A, 0xD7, 0xA3, 0x1F, 0x40};
  EXPECT_EQ(0, std::memcmp(b + 18, version, 8));
  EXPECT_EQ(b[16], 76);
  // 4096 is 0x1000, so the low byte 0x00 comes first and 0x10 follows. PageSize takes just these
  // two bytes, as the extent size starts at 28.
  EXPECT_EQ(b[26], 0x00);
  EXPECT_EQ(b[27], 0x10);
  EXPECT_EQ(b[28], 8);
  EXPECT_EQ(b[30], 6);
  EXPECT_EQ(0, std::memcmp(b + 34, "\xFF\xFF\xFF\xFF", 4));
  // Four different bytes in State make a swapped order visible: the lowest, 0x04, must come first.
  // The round trip below covers the other three.
  EXPECT_EQ(b[38], 0x04);
  EXPECT_EQ(b[42], 2);
  EXPECT_EQ(b[43], 0xFF);
  TZORDBHeader back;
  back.Decode(b);
  EXPECT_EQ(back.Version, kDBVersion);
  EXPECT_EQ(back.LastUsedPageNo, -1);
  EXPECT_EQ(back.State, 0x01020304);

  uint8_t page[40] = {};
  InitDiskPageHeader(page);
  const uint8_t want[32] = {'Z', 'O', 'R', 'P', 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                            0,   0,   0,   0,   0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  EXPECT_EQ(0, std::memcmp(page, want, 32));
}

TEST(DatabaseFormatTest, PageTypeNamesAndChecks) {
  EXPECT_EQ(GetPageTypeName(0), "Unknown Page");
  EXPECT_EQ(GetPageTypeName(3), "PFS Page");
  EXPECT_EQ(GetPageTypeName(12), "TableIndex Page");
  try {
    // 12 is the last type with a name, so 13 is the first value that must raise. Type 0 is still
    // accepted and has a name of its own.
    GetPageTypeName(13);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 30382);
    EXPECT_STREQ(e.what(), "Unknown Page Type: (13) - Native error: 30382");
  }
  // The found type comes first, then the expected one. A match returns quietly; on a mismatch the
  // third argument decides which native error is raised.
  CheckPageType(2, 2, err::kFreeSpaceSearchMapPage);
  try {
    CheckPageType(10, 3, err::kFreeSpaceSetBitMapPage);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 30424);
    EXPECT_EQ(e.Message(), "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page' - Native error: 30424");
  }
}

TEST(DatabaseFormatTest, FreeSpacePagePositions) {
  // The 4056 bytes left after the 40-byte page header hold one bit per page in a PFS page: 4056 *
  // 8 = 32448. An EAM page covers four extents per byte: 4056 * 4 * 8 = 129792 pages.
  const TZORFreeSpaceGeometry g(4096 - 40, 8);
  EXPECT_EQ(g.PFSPagesAddressed(), 32448);
  EXPECT_EQ(g.EAMPagesAddressed(), 129792);
  for (int32_t group : {0, 1, 2}) EXPECT_EQ(g.PFSPageOfGroup(group), group * 32448);
  // Group 0 of both kinds would start at page 0. The PFS page keeps that place and the EAM page
  // moves up by one. With this geometry every EAM span is four PFS spans, so groups 1 and 2 move
  // too: 129792 becomes 129793.
  EXPECT_EQ(g.EAMPageOfGroup(0), 1);
  EXPECT_EQ(g.EAMPageOfGroup(1), 129793);
  EXPECT_EQ(g.EAMPageOfGroup(2), 259585);
  for (int32_t p : {0, 1, 32448, 64896, 129792, 129793, 259584, 259585}) EXPECT_TRUE(g.IsSystemPage(p)) << p;
  for (int32_t p : {2, 3, 32447, 32449, 32450, 129794, 129791}) EXPECT_FALSE(g.IsSystemPage(p)) << p;
  // Odd extent size: an EAM span that is not a multiple of the PFS span.
  const TZORFreeSpaceGeometry odd(100 - 40, 3);
  // 60 usable bytes give 60 * 8 = 480 pages for a PFS page and 60 * 4 * 3 = 720 for an EAM page,
  // so only every second EAM start meets a PFS position.
  EXPECT_EQ(odd.PFSPagesAddressed(), 480);
  EXPECT_EQ(odd.EAMPagesAddressed(), 720);
  EXPECT_EQ(odd.EAMPageOfGroup(1), 720);  // 720 is no PFS position
  EXPECT_EQ(odd.EAMPageOfGroup(2), 1441);  // 1440 is one
  EXPECT_TRUE(odd.IsSystemPage(1441));
  EXPECT_FALSE(odd.IsSystemPage(721));
  EXPECT_FALSE(TZORFreeSpaceGeometry::IsValid(0, 8));
  EXPECT_FALSE(TZORFreeSpaceGeometry::IsValid(56, 0));
  // This span would be 65495 * 4 * 65535, about 17 billion pages, far beyond the int32_t page
  // numbers.
  EXPECT_FALSE(TZORFreeSpaceGeometry::IsValid(65535 - 40, 65535));
}

// A header written at `offset` of a file of `size` bytes of noise.
std::string FileWithHeaderAt(size_t offset, size_t size) {
  std::string bytes(size, '\0');
  // The noise repeats the first half of the signature, so a search that compares fewer than nine
  // bytes would stop at a false match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("ZER0UZOD"[i % 8]);
  TZORDBHeader h;
  std::memcpy(h.Signature.data(), kDBSignature, 16);
  h.HeaderSize = 76;
  uint8_t b[76];
  h.Encode(b);
  bytes.replace(offset, 76, reinterpret_cast<char*>(b), 76);
  return bytes;
}

TEST(DatabaseFormatTest, SignatureSearchFindsTheHeaderAnywhere) {
  zettest::TempDir dir;
  // Besides the start of the file, the offsets put the header across multiples of 9984 and around
  // byte 10000. At 10000 - 18 the signature and HeaderSize end exactly at 10000; at 10000 - 17 the
  // second byte of HeaderSize lies beyond it. In the last case the file ends with the header.
  struct Case {
    size_t offset, size;
  } cases[] = {{0, 500}, {12345, 40000}, {9984 - 8, 30000}, {10000 - 17, 30000}, {10000 - 18, 30000},
               {9984 * 2 - 3, 30000}, {29000, 29000 + 76}};
  for (const auto& c : cases) {
    const auto path = dir / "db";
    zettest::WriteFile(path, FileWithHeaderAt(c.offset, c.size));
    TZORDatabaseFile file;
    file.OpenFile(path, amReadOnly, smShareDenyNone);
    // Starting from -1 keeps the case with offset 0 from passing when the search leaves the result
    // untouched.
    int64_t found = -1;
    EXPECT_TRUE(file.FindSignature(found)) << c.offset;
    EXPECT_EQ(found, static_cast<int64_t>(c.offset));
    file.CloseFile();
  }
  // A signature whose HeaderSize is not 76 does not count.
  std::string bytes = FileWithHeaderAt(100, 20000);
  // Byte 116 is 100 + 16, the low byte of HeaderSize. The signature itself stays whole.
  bytes[116] = 75;
  zettest::WriteFile(dir / "db", bytes);
  TZORDatabaseFile file;
  file.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
  int64_t found = -1;
  EXPECT_FALSE(file.FindSignature(found));
  // A failed search sets the result to 0, which is also a valid offset, so callers must go by the
  // return value.
  EXPECT_EQ(found, 0);
}

}  // namespace
