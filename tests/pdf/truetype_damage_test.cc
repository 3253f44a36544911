// Damaged font data ends in the format error (ETrueTypeError), never in a
// crash, a hang or a read outside the data; the sanitizer build checks the
// last two.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pdf/truetype_collection.h"
#include "tests/pdf/font_test_util.h"
#include "tests/support/test_util.h"

namespace {

using zetpdf::ETrueTypeError;
using zetpdf::TrueTypeCollection;

// Separates the error for malformed data from other ETrueTypeErrors, so each case can state which
// one it expects.
enum class Outcome { kOk, kFormatError, kOtherTrueTypeError };

// Parses, chooses the face and subsets, as the PDF writer does.
Outcome ParseAndSubset(const std::string& bytes, const std::vector<std::uint16_t>& used) {
  try {
    TrueTypeCollection c;
    c.Initialize(std::make_shared<const std::string>(bytes));
    zetpdf::TrueTypeFont* f = c.LoadFont("Zet Composite", false, false);
    std::string subset;
    // A face that is not found is no error here: the subset is skipped and the outcome is still
    // kOk.
    if (f != nullptr) {
      c.PackFont(f, used, subset);
      (void)f->FullName();
    }
    return Outcome::kOk;
  } catch (const ETrueTypeError& e) {
    // Both kinds of fault share one exception type, so the message tells them apart. Any other
    // exception type is not caught and fails the running test.
    return std::strcmp(e.what(), zetpdf::kTrueTypeFormatError) == 0 ? Outcome::kFormatError
                                                                     : Outcome::kOtherTrueTypeError;
  }
}

// Font data is big-endian. Going through uint8_t first keeps a byte of 0x80 or more from being
// sign-extended and spilling ones over the higher bytes.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
// Keeps the low 16 bits of v, and like Put32 overwrites in place, so the file's length and the
// other offsets stay valid.
void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// The directory record of `tag` (to locate what a case damages).
std::size_t Record(const std::string& b, const char* tag) {
  // The table count stands at byte 4. Records follow from byte 12, 16 bytes each: tag, checksum,
  // offset at +8 and length at +12. The cases below damage those last two fields.
  const unsigned n = (std::uint8_t(b[4]) << 8) | std::uint8_t(b[5]);
  for (unsigned i = 0; i < n; ++i) {
    if (b.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
  }
  ADD_FAILURE() << "no table " << tag;
  // Reached only after the failure is recorded; the 0 merely lets the caller finish.
  return 0;
}
std::size_t TableAt(const std::string& b, const char* tag) { return U32(b, Record(b, tag) + 8); }

TEST(TrueTypeDamage, TargetedFaults) {
  zetpdf_test::WarningRecorder warnings;
  const std::string good = zettest::ReadFile(zetpdf_test::FixturePath("composite.ttf"));
  // The undamaged font must pass first; otherwise an error in the cases below would prove nothing
  // about the damage.
  ASSERT_EQ(ParseAndSubset(good, {1, 5}), Outcome::kOk);
  // Both offsets are taken from the good font and used by the lambdas that capture them. They hold
  // for each damaged copy, since no case moves a table.
  const std::size_t glyf = TableAt(good, "glyf");
  const std::size_t loca = TableAt(good, "loca");

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Outcome outcome;
  };
  // The loca cases rely on this font's short format, two bytes per glyph: loca + 2 * 4 is the
  // start of glyph 4. Most faults must give the format error; an unknown loca format and a missing
  // glyf table are expected to raise a different TrueType error.
  const Case cases[] = {
      {"table past the end", [](std::string& b) { Put32(b, Record(b, "name") + 8, 0x7FFFFFF0); },
       Outcome::kFormatError},
      {"table longer than the file", [](std::string& b) { Put32(b, Record(b, "glyf") + 12, 0xFFFFFFFF); },
       Outcome::kFormatError},
      {"directory past the end", [](std::string& b) { Put16(b, 4, 0xFFFF); }, Outcome::kFormatError},
      {"two tables of one tag", [](std::string& b) { b.replace(Record(b, "name"), 4, "post"); },
       Outcome::kFormatError},
      {"locations going backwards", [&](std::string& b) { Put16(b, loca + 2 * 4, 0x0001); },
       Outcome::kFormatError},
      {"location past glyf", [&](std::string& b) { Put16(b, loca + 2 * 6, 0x7FFF); },
       Outcome::kFormatError},
      // C's first component names a glyph the font does not have.
      {"component out of range",
       [&](std::string& b) {
         // Short loca entries hold half the byte offset, hence the doubling. C is glyph 3, so its
         // entry is at loca + 6.
         const std::size_t c = glyf + 2 * ((std::uint8_t(b[loca + 6]) << 8) | std::uint8_t(b[loca + 7]));
         // A composite glyph has a 10-byte header, then the component's flags at +10 and its glyph
         // index at +12.
         Put16(b, c + 12, 999);
       },
       Outcome::kFormatError},
      // D's component record claims another one follows, past the glyph.
      {"component list past the glyph",
       [&](std::string& b) {
         const std::size_t d = glyf + 2 * ((std::uint8_t(b[loca + 8]) << 8) | std::uint8_t(b[loca + 9]));
         // 0x0027 includes bit 0x0020, the flag for more components, so the reader goes on to a
         // record that is not there.
         Put16(b, d + 10, 0x0027);
       },
       Outcome::kFormatError},
      {"no advance records", [](std::string& b) { Put16(b, TableAt(b, "hhea") + 34, 0); },
       Outcome::kFormatError},
      {"more advance records than hmtx holds",
       [](std::string& b) { Put16(b, TableAt(b, "hhea") + 34, 0x4000); }, Outcome::kFormatError},
      {"zero units per em", [](std::string& b) { Put16(b, TableAt(b, "head") + 18, 0); },
       Outcome::kFormatError},
      {"short head", [](std::string& b) { Put32(b, Record(b, "head") + 12, 20); }, Outcome::kFormatError},
      {"short post", [](std::string& b) { Put32(b, Record(b, "post") + 12, 16); }, Outcome::kFormatError},
      {"loca format 2", [](std::string& b) { Put16(b, TableAt(b, "head") + 50, 2); },
       Outcome::kOtherTrueTypeError},
      {"no glyf", [](std::string& b) { b.replace(Record(b, "glyf"), 4, "xxxx"); },
       Outcome::kOtherTrueTypeError},
      {"name records past the table", [](std::string& b) { Put16(b, TableAt(b, "name") + 2, 0x7000); },
       Outcome::kFormatError},
      {"cmap subtable past the table",
       [](std::string& b) {
         const std::size_t cmap = TableAt(b, "cmap");
         // Encoding records are 8 bytes each from cmap + 4: platform, encoding, then the
         // subtable's offset at +4. Only the low bytes of the count and platform are read, which
         // is enough for small values.
         for (std::size_t r = cmap + 4; r < cmap + 4 + 8 * std::uint8_t(b[cmap + 3]); r += 8) {
           if (b[r + 1] == 3) Put32(b, r + 4, 0x00FFFFFF);  // the Windows Unicode subtable
         }
       },
       Outcome::kFormatError},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so damage never adds up and one failing case does not
    // affect the next.
    std::string bad = good;
    c.damage(bad);
    EXPECT_EQ(ParseAndSubset(bad, {1, 5}), c.outcome) << c.what;
  }
}

TEST(TrueTypeDamage, TruncatedFonts) {
  zetpdf_test::WarningRecorder warnings;
  const std::string small = zettest::ReadFile(zetpdf_test::FixturePath("composite.ttf"));
  // Tries every shorter length, from the empty file to one byte short. A cut may never surface as
  // the other TrueType error.
  for (std::size_t n = 0; n < small.size(); ++n) {
    const Outcome o = ParseAndSubset(small.substr(0, n), {1, 5, 30});
    ASSERT_NE(o, Outcome::kOtherTrueTypeError) << n;
    // Only the padding after the last table may go.
    if (n + 3 < small.size()) {
      // For a file of 1000 bytes, lengths up to 996 must fail, while 997 to 999 may also parse.
      ASSERT_EQ(o, Outcome::kFormatError) << n;
    }
  }
  const std::string big = zettest::ReadFile(zetpdf_test::SystemFontPath("Arial"));
  for (std::size_t k = 0; k < 24; ++k) {
    // The large font is only sampled: eight short prefixes of 0 to 259 bytes in steps of 37, to
    // cut near the start, then sixteenths of the file from 0 up to 15/16.
    const std::size_t n = k < 8 ? k * 37 : big.size() / 16 * (k - 8);
    EXPECT_EQ(ParseAndSubset(big.substr(0, n), {36, 68, 104}), Outcome::kFormatError) << n;
  }
}

TEST(TrueTypeDamage, MutatedFonts) {
  zetpdf_test::WarningRecorder warnings;
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated. Adding or
  // reordering rng() calls changes every case after them.
  std::mt19937 rng(20240613);
  const std::string small = zettest::ReadFile(zetpdf_test::FixturePath("composite.ttf"));
  const std::string big = zettest::ReadFile(zetpdf_test::SystemFontPath("Arial"));
  int errors = 0;
  for (int i = 0; i < 600; ++i) {
    // One round in twenty, 30 of the 600, uses the large font, which keeps the run short.
    const bool use_big = i % 20 == 0;
    std::string bad = use_big ? big : small;
    // Damage where parsing happens: the directory and the small tables
    // near the front, or anywhere.
    const std::size_t span = i % 3 == 0 ? bad.size() : std::min<std::size_t>(bad.size(), 700);
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = rng() % span;
      // About a third of the changes write 0xFF, which pushes counts and offsets to extremes that
      // evenly random bytes seldom reach.
      bad[at] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
    }
    const Outcome o = ParseAndSubset(bad, use_big ? std::vector<std::uint16_t>{36, 68, 104}
                                       : std::vector<std::uint16_t>{1, 5, 30});
    // kOk is a valid result here, since a change may hit bytes that parsing does not depend on.
    // Each round mainly has to return at all, without a foreign exception.
    if (o != Outcome::kOk) ++errors;
  }
  EXPECT_GT(errors, 50);  // the damage was seen, and every fault was a TrueType error
}

}  // namespace
