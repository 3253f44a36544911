// TrueType parsing and subsetting, judged by fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "pdf/truetype_collection.h"
#include "platform/text/codepage.h"
#include "tests/pdf/font_test_util.h"
#include "tests/support/test_util.h"

namespace {

using zetpdf::ETrueTypeError;
using zetpdf::TrueTypeCollection;
using zetpdf::TrueTypeFont;
using zetpdf_test::FixturePath;
using zetpdf_test::ReadShared;
using zetpdf_test::SystemFontPath;

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETrueTypeError& e) {
    return e.what();
  }
  return "(no error)";
}

std::shared_ptr<const std::string> Bytes(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

std::vector<int> Sorted(std::vector<std::uint16_t> v) {
  std::sort(v.begin(), v.end());
  return std::vector<int>(v.begin(), v.end());
}

// Builds a collection of the given font files with fontTools.
std::string BuildCollection(const zettest::TempDir& dir, const std::vector<std::string>& files) {
  const std::string out = (dir / "pair.ttc").string();
  std::vector<std::string> argv = {zettest::Python3(), "-c",
                                   "import sys\n"
                                   "from fontTools.ttLib import TTFont, TTCollection\n"
                                   "c = TTCollection()\n"
                                   "c.fonts = [TTFont(p) for p in sys.argv[2:]]\n"
                                   "c.save(sys.argv[1])\n",
                                   out};
  argv.insert(argv.end(), files.begin(), files.end());
  const auto r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return out;
}

TEST(TrueTypeCollection, RecognisesFontsCollectionsAndOtherData) {
  TrueTypeCollection c;
  c.Initialize(ReadShared(FixturePath("composite.ttf")));
  EXPECT_EQ(c.FontCollection().size(), 1u);

  // "OTTO": accepted, but no face: nothing to parse, nothing to subset.
  c.Initialize(ReadShared(FixturePath("cff.otf")));
  EXPECT_TRUE(c.FontCollection().empty());
  EXPECT_EQ(c.LoadFont("Zet CFF", false, false), nullptr);
  std::string result = "untouched";
  EXPECT_FALSE(c.PackFont(nullptr, {1}, result));
  EXPECT_EQ(result, "untouched");

  std::string ttc("ttcf\x00\x03\x00\x00\x00\x00\x00\x00", 12);
  EXPECT_EQ(MessageOf([&] { c.Initialize(Bytes(ttc)); }), "Unknown font collection version");
  ttc[5] = 2;  // version 2.0, no faces
  c.Initialize(Bytes(ttc));
  EXPECT_TRUE(c.FontCollection().empty());
  // A face count far beyond the data.
  ttc[8] = '\x7F';
  EXPECT_EQ(MessageOf([&] { c.Initialize(Bytes(ttc)); }), "TrueType font format error");

  for (const std::string& bad : {std::string(), std::string("abc"), std::string("true\0\0\0\0", 8),
                                 std::string("wOFF\0\0\0\0", 8)}) {
    EXPECT_EQ(MessageOf([&] { c.Initialize(Bytes(bad)); }), "TrueType font format error");
  }
}

TEST(TrueTypeCollection, ChoosesTheFaceByFullName) {
  const std::string path = SystemFontPath("Arial");
  TrueTypeCollection c;
  c.Initialize(ReadShared(path));
  TrueTypeFont* f = c.LoadFont("Liberation Sans", false, false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->SubstitutionName().empty());
  EXPECT_EQ(f->FamilyName(), u"Liberation Sans");

  // The platform measured "Arial" bold with this file: no face has that
  // name, so the face measured with is taken and the substitution noted.
  c.Initialize(ReadShared(SystemFontPath("Arial", true)));
  f = c.LoadFont("Arial", true, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SubstitutionName(), u"Arial Bold - Liberation Sans Bold");
  EXPECT_EQ(f->FullName(), u"Liberation Sans Bold");
}

TEST(TrueTypeCollection, SecondFaceOfACollection) {
  zettest::TempDir dir;
  zetpdf_test::WarningRecorder warnings;
  const std::string ttc =
      BuildCollection(dir, {SystemFontPath("Arial"), SystemFontPath("Arial", true)});
  TrueTypeCollection c;
  c.Initialize(ReadShared(ttc));
  ASSERT_EQ(c.FontCollection().size(), 2u);
  TrueTypeFont* bold = c.LoadFont("Liberation Sans", true, false);
  ASSERT_EQ(bold, c.FontCollection()[1].get());
  EXPECT_TRUE(bold->SubstitutionName().empty());
  // The first face was prepared (its checksums checked) on the way.
  EXPECT_TRUE(c.FontCollection()[0]->Prepared());
  EXPECT_TRUE(warnings.texts().empty());

  // Without a name match the face the platform used is taken.
  EXPECT_EQ(c.LoadFont("Arial", true, false, 1), c.FontCollection()[1].get());
  EXPECT_EQ(c.LoadFont("Arial", true, false, 7), c.FontCollection()[0].get());

  // Both faces carry the same unique name ID 3: the first one is found.
  EXPECT_EQ(&c.get_Item(u"Ascender - Liberation Sans"), c.FontCollection()[0].get());
  EXPECT_EQ(MessageOf([&] { c.get_Item(u"No Such Face"); }), "Font not found in collection");

  // Subset of the second face: judged against that face of the collection.
  std::string subset;
  const std::vector<std::uint16_t> used = {36, 68, 3, 1000};
  ASSERT_TRUE(c.PackFont(bold, used, subset));
  zettest::WriteFile(dir / "bold-subset.ttf", subset);
  EXPECT_EQ(zetpdf_test::CheckSubsetWithFontTools(ttc, 1, (dir / "bold-subset.ttf").string(),
                                                  Sorted(bold->KeptIndices())),
            "");
  EXPECT_EQ(Sorted(bold->KeptIndices()), zetpdf_test::ClosureWithFontTools(ttc, 1, {36, 68, 3, 1000}));
}

TEST(TrueTypeFont, CharacterMapAndNamesMatchFontTools) {
  const std::string path = SystemFontPath("Tahoma");
  TrueTypeCollection c;
  c.Initialize(ReadShared(path));
  TrueTypeFont* f = c.LoadFont("DejaVu Sans", false, false);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->cmap_table, nullptr);
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys\nfrom fontTools.ttLib import TTFont\n"
       "f = TTFont(sys.argv[1])\n"
       "order = {n: i for i, n in enumerate(f.getGlyphOrder())}\n"
       "m = f['cmap'].getcmap(3, 1).cmap\n"
       "print(*[order[m[c]] if c in m else 0 for c in range(0x10000)])\n"
       "print(f['name'].getDebugName(1))\n",
       path});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream in(r.output);
  for (int c = 0; c < 0x10000; ++c) {
    int expected = -1;
    in >> expected;
    ASSERT_EQ(f->cmap_table->GetGlyphIndex(static_cast<std::uint16_t>(c)), expected) << c;
  }
  std::string family;
  in >> std::ws;
  std::getline(in, family);
  EXPECT_EQ(f->FamilyName(), zet::Utf8ToWide(family));
}

// The subsets of two real fonts with long loca tables, against fontTools.
TEST(TrueTypeFont, SubsetsOfDejaVuAndLiberationPassFontTools) {
  zettest::TempDir dir;
  struct Case {
    const char* family;
    std::vector<std::uint16_t> used;
  };
  const Case cases[] = {
      // "Zettelon Ü€ß" and a few composites (accented capitals are
      // composites in both fonts); glyphs past numberOfHMetrics in DejaVu.
      // Glyph 667 once had a special case that kept it out of every subset.
      {"Tahoma", {61, 72, 87, 79, 82, 81, 3, 133, 667, 2400, 6245, 6252, 0}},
      {"Arial", {61, 72, 87, 79, 82, 81, 3, 104, 118, 667, 2600, 0}},
  };
  for (const Case& c : cases) {
    const std::string path = SystemFontPath(c.family);
    SCOPED_TRACE(path);
    TrueTypeCollection col;
    col.Initialize(ReadShared(path));
    TrueTypeFont* f = col.LoadFont(c.family, false, false);
    ASSERT_NE(f, nullptr);
    std::string subset;
    ASSERT_TRUE(col.PackFont(f, c.used, subset));
    const std::string out = (dir / "subset.ttf").string();
    zettest::WriteFile(out, subset);
    const std::vector<int> closure =
        zetpdf_test::ClosureWithFontTools(path, 0, std::vector<int>(c.used.begin(), c.used.end()));
    EXPECT_EQ(Sorted(f->KeptIndices()), closure);
    EXPECT_EQ(zetpdf_test::CheckSubsetWithFontTools(path, 0, out, closure), "");
    EXPECT_LT(subset.size(), zettest::ReadFile(path).size());
    // Widths: advance x 1000 div unitsPerEm, the last advance past
    // numberOfHMetrics.
    int upem = 0;
    const std::vector<int> advances = zetpdf_test::AdvancesWithFontTools(path, 0, &upem);
    for (int g : closure) {
      EXPECT_EQ(f->get_GlyphWidth(static_cast<std::uint16_t>(g)), advances[static_cast<std::size_t>(g)] * 1000 / upem)
          << "glyph " << g;
    }
    EXPECT_EQ(f->get_GlyphWidth(5), 0);  // not kept
  }
}

TEST(TrueTypeFont, NestedCompositesShortLocaAndSharedAdvances) {
  zettest::TempDir dir;
  const std::string path = FixturePath("composite.ttf");
  TrueTypeCollection c;
  c.Initialize(ReadShared(path));
  TrueTypeFont* f = c.LoadFont("Zet Composite", false, false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->index_to_location->indexToLocFormat, 0);
  // E (5) draws on D (4) and A (1); D on C (3); C on A and B (2): three
  // levels deep. The keep list also holds a filler past numberOfHMetrics.
  std::string subset;
  ASSERT_TRUE(c.PackFont(f, {30, 5}, subset));
  EXPECT_EQ(f->KeptIndices(), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 30}));
  EXPECT_EQ(f->Widths(), (std::vector<int>{600, 650, 700, 720, 740, 500}));
  EXPECT_EQ(f->get_Glyph(0), 1);
  EXPECT_EQ(f->get_GlyphWidth(30), 500);
  zettest::WriteFile(dir / "s.ttf", subset);
  EXPECT_EQ(zetpdf_test::CheckSubsetWithFontTools(path, 0, (dir / "s.ttf").string(), {1, 2, 3, 4, 5, 30}),
            "");

  // Nothing used: every glyph empty, the tables still whole.
  TrueTypeCollection empty;
  empty.Initialize(ReadShared(path));
  ASSERT_TRUE(empty.PackFont(empty.LoadFont("Zet Composite", false, false), {}, subset));
  zettest::WriteFile(dir / "e.ttf", subset);
  EXPECT_EQ(zetpdf_test::CheckSubsetWithFontTools(path, 0, (dir / "e.ttf").string(), {}), "");

  EXPECT_EQ(MessageOf([&] { f->SetUsedGlyphs({1, 0x10000}); }), "Format error");
  EXPECT_EQ(MessageOf([&] { f->SetUsedGlyphs({-1}); }), "Format error");
  // A glyph index the font does not have.
  f->SetUsedGlyphs({32});
  EXPECT_EQ(MessageOf([&] { f->PackFont(); }), "TrueType font format error");
}

// Tables that only make sense for the whole font (a signature, device
// metrics, bitmaps) are dropped, so the directory shrinks and its search
// fields must be worked out again.
TEST(TrueTypeFont, DroppedTablesLeaveAValidDirectory) {
  zettest::TempDir dir;
  const std::string signed_font = (dir / "signed.ttf").string();
  const auto made = zettest::RunCommand({zettest::Python3(), "-c",
                                         "import sys\n"
                                         "from fontTools.ttLib import TTFont, newTable\n"
                                         "f = TTFont(sys.argv[1])\n"
                                         "d = newTable('DSIG')\n"
                                         "d.ulVersion, d.usFlag, d.usNumSigs = 1, 0, 0\n"
                                         "d.signatureRecords = []\n"
                                         "f['DSIG'] = d\n"
                                         "f.save(sys.argv[2])\n",
                                         FixturePath("composite.ttf"), signed_font});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  TrueTypeCollection c;
  c.Initialize(ReadShared(signed_font));
  TrueTypeFont* f = c.LoadFont("Zet Composite", false, false);
  ASSERT_NE(f, nullptr);
  std::string subset;
  ASSERT_TRUE(c.PackFont(f, {5}, subset));
  zettest::WriteFile(dir / "s.ttf", subset);
  EXPECT_EQ(zetpdf_test::CheckSubsetWithFontTools(signed_font, 0, (dir / "s.ttf").string(), {1, 2, 3, 4, 5}), "");
}

TEST(TrueTypeFont, ACycleOfComponentsEnds) {
  zettest::TempDir dir;
  const std::string path = FixturePath("cycle.ttf");
  TrueTypeCollection c;
  c.Initialize(ReadShared(path));
  TrueTypeFont* f = c.LoadFont("Zet Composite", false, false);
  std::string subset;
  ASSERT_TRUE(c.PackFont(f, {5}, subset));
  // E -> D -> E, and E -> A.
  EXPECT_EQ(Sorted(f->KeptIndices()), (std::vector<int>{1, 4, 5}));
  zettest::WriteFile(dir / "s.ttf", subset);
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys\nfrom fontTools.ttLib import TTFont\n"
       "f = TTFont(sys.argv[1], checkChecksums=2)\nprint(f['maxp'].numGlyphs)\n",
       (dir / "s.ttf").string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(TrueTypeFont, ChecksumFaults) {
  const std::string path = FixturePath("bad_checksum.ttf");
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.ttLib.sfnt import calcChecksum\n"
       "f = TTFont(sys.argv[1])\nprint(calcChecksum(f.reader['post']), f.reader.tables['post'].checkSum)\n",
       path});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream in(r.output);
  unsigned long computed = 0, stored = 0;
  in >> computed >> stored;
  const std::string expected = "Table ID \"post\" checksum error." + std::to_string(computed) +
                               " " + std::to_string(stored);
  {
    // Warned, and the work goes on.
    zetpdf_test::WarningRecorder warnings;
    TrueTypeCollection c;
    c.Initialize(ReadShared(path));
    TrueTypeFont* f = c.LoadFont("Zet Composite", false, false);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(warnings.texts(), std::vector<std::string>{expected});
    EXPECT_EQ(warnings.captions(), std::vector<std::string>{"Font table checksum error"});
    std::string subset;
    EXPECT_TRUE(c.PackFont(f, {1}, subset));
  }
  {
    zetpdf_test::WarningRecorder warnings;
    TrueTypeFont strict(ReadShared(path), 0);
    strict.checksum_action = zetpdf::ChecksumFaultAction_ThrowException;
    EXPECT_EQ(MessageOf([&] { strict.PrepareFont(); }), expected);
    TrueTypeFont lax(ReadShared(path), 0);
    lax.checksum_action = zetpdf::ChecksumFaultAction_IgnoreChecksum;
    lax.PrepareFont();
    // The family "Roboto Cn" is never checked.
    TrueTypeCollection roboto;
    roboto.Initialize(ReadShared(FixturePath("roboto_cn.ttf")));
    ASSERT_NE(roboto.LoadFont("Roboto Cn", false, false), nullptr);
    EXPECT_TRUE(warnings.texts().empty());
  }
}

}  // namespace
