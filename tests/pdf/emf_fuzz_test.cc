// Mutated metafiles through the converter: each ends in a converted page
// with well-formed content or in the metafile error, never in a crash, a
// hang, another exception or a leak (the sanitizers watch). Every number of
// a converted page is one PDF readers accept, and the page and the images
// it adds stay within a bound proportional to the metafile's size. 2,000
// metafiles by default; ZET_EMF_FUZZ_ITERATIONS sets another count (the
// full run is 20,000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/richtext/emf_writer.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/pdf/support/emf_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using zetpdf_test::EmfBuilder;
using zetpdf_test::EmfBytes;
using namespace zetemf;

// Builds a set of seed metafiles, converts each unchanged, then converts random mutations of them
// and counts how many are converted and how many refused. Iterations gives the number of
// mutations: an unset variable, or one that atoi reads as zero or less, yields the fallback.
// Records finds the record boundaries in a seed, which Mutate uses to aim most of its edits at
// record bodies. One generator runs through the whole loop, so each mutation depends on all draws
// before it.
int Iterations(const char* variable, int fallback) {
  const char* v = std::getenv(variable);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A metafile with most kinds of record the converter draws.
std::string Everything() {
  EmfBuilder b(5000, 5000, 16);
  // Window extent 2 over viewport extent 1 halves the drawing: 100 logical units become 50 device
  // units.
  b.Record(EMR_SetMapMode, {MM_ANISOTROPIC}).Record(EMR_SetWindowExtEx, {2, 2}).Record(EMR_SetViewPortExtEx, {1, 1});
  b.Record(EMR_CreatePen, EmfBytes().U32(1).U32(PS_DASHDOT).I32(3).I32(0).U32(0xFF));
  b.Record(EMR_CreateBrushIndirect, EmfBytes().U32(2).U32(BS_SOLID).U32(0xFF00).U32(0));
  b.Record(EMR_SelectObject, {1}).Record(EMR_SelectObject, {2});
  b.Record(EMR_SaveDC, {}).Record(EMR_IntersectClipRect, {10, 10, 300, 300});
  b.Record(EMR_ExtSelectClipRgn, EmfBytes().U32(48).U32(RGN_OR).U32(32).U32(1).U32(2).U32(32)
                                     .I32(0).I32(0).I32(50).I32(50).I32(0).I32(0).I32(20).I32(20).I32(30).I32(30).I32(50).I32(50));
  b.Record(EMR_Rectangle, {0, 0, 100, 50}).Record(EMR_RoundRect, {10, 10, 90, 60, 20, 20});
  b.Record(EMR_Ellipse, {20, 20, 120, 80}).Record(EMR_Pie, {0, 0, 100, 100, 100, 50, 50, 0});
  b.Record(EMR_Arc, {0, 0, 100, 100, 0, 50, 50, 100}).Record(EMR_Chord, {0, 0, 80, 40, 80, 20, 0, 20});
  b.Record(EMR_MoveToEx, {5, 5}).Record(EMR_AngleArc, EmfBytes().I32(50).I32(50).U32(30).F32(10).F32(200));
  b.Record(EMR_Polygon16, EmfBytes().I32(0).I32(0).I32(0).I32(0).U32(3).U16(1).U16(2).U16(30).U16(4).U16(5).U16(60));
  b.Record(EMR_PolyPolyline, EmfBytes().I32(0).I32(0).I32(0).I32(0).U32(2).U32(4).U32(2).U32(2)
                                 .I32(1).I32(1).I32(9).I32(9).I32(2).I32(8).I32(8).I32(2));
  b.Record(EMR_BeginPath, {}).Record(EMR_MoveToEx, {0, 0}).Record(EMR_LineTo, {40, 0});
  b.Record(EMR_PolyBezierTo, EmfBytes().I32(0).I32(0).I32(0).I32(0).U32(3).I32(50).I32(10).I32(50).I32(30).I32(40).I32(40));
  b.Record(EMR_CloseFigure, {}).Record(EMR_EndPath, {}).Record(EMR_SelectClipPath, {RGN_AND});
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(0.8f).F32(0.6f).F32(-0.6f).F32(0.8f).F32(10).F32(5));
  b.Font(3, -24, u"Liberation Sans", 700, true, 300, true).Record(EMR_SelectObject, {3});
  b.Record(EMR_SetTextAlign, {TA_BASELINE | TA_CENTER});
  // One advance for each of the twelve UTF-16 units: eight letters, the blank with 5, and three
  // umlauts.
  b.TextOutW(50, 50, u"Zettelon \u00e4\u00f6\u00fc", {12, 12, 12, 12, 12, 12, 12, 12, 5, 12, 12, 12}, ETO_OPAQUE);
  // With ETO_GLYPH_INDEX the units are glyph numbers, not characters, so 0 is an entry like the
  // others.
  b.TextOutW(50, 90, std::u16string{36, 72, 0}, {}, ETO_GLYPH_INDEX);
  // Restoring undoes the clipping, world transform and font selected since EMR_SaveDC; the pen and
  // brush were selected before it and stay for what follows.
  b.Record(EMR_RestoreDC, {-1}).Record(EMR_OffsetClipRgn, {3, 3}).Record(EMR_SetMetaRgn, {});
  // A 2 x 2 bitmap, opaque and alpha-blended.
  const std::string info = EmfBytes().U32(40).I32(2).I32(2).U16(1).U16(32).U32(0).U32(16).I32(0).I32(0).U32(0).U32(0).str();
  // Four pixels of 4 bytes make 16. The length is given because the sixth byte is zero, where a
  // string built from the bare literal would end.
  const std::string bits = std::string("\x10\x20\x30\x80\xFF\x00\x00\xFF\x00\xFF\x00\x40\x00\x00\x00\x00", 16);
  EmfBytes sd;
  // Offsets count from the record's start: 8 bytes of type and size plus 72 of fixed fields put
  // the bitmap header at 80, and its 40 bytes put the pixels at 120.
  sd.I32(0).I32(0).I32(0).I32(0).I32(5).I32(5).I32(0).I32(0).I32(2).I32(2).U32(80).U32(40).U32(120).U32(16);
  sd.U32(0).U32(SRCCOPY).I32(40).I32(40).Bytes(info).Bytes(bits);
  b.Record(EMR_StretchDIBits, sd);
  EmfBytes ab;
  ab.I32(0).I32(0).I32(0).I32(0).I32(60).I32(60).I32(30).I32(30).U32(0x01FF0000).I32(0).I32(0);
  // Entries 0 and 3 are the two scale factors, so this writes an identity transform.
  for (int i = 0; i < 6; ++i) ab.F32(i == 0 || i == 3 ? 1 : 0);
  ab.U32(0).U32(0).U32(108).U32(40).U32(148).U32(16).I32(2).I32(2).Bytes(info).Bytes(bits);
  b.Record(EMR_AlphaBlend, ab);
  return b.Finish();
}

// The test picks seeds by iteration number modulo the corpus size, so adding or reordering entries
// changes the mutated metafiles of a run.
std::vector<std::string> Corpus() {
  std::vector<std::string> corpus = {Everything()};
  for (const char* name : {"shapes", "text", "bitmaps", "clipping"}) {
    corpus.push_back(zettest::ReadFile(std::string(ZET_TEST_DATA) + "/data/emf/" + name + ".emf"));
  }
  corpus.push_back(zetrichtext::RichTextToEmf(
      zetrichtext::ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\qr\\f1\\b Zettelon AG\\b0\\par"
                           "\\pard\\f0\\i M\\'fcller \\tab S\\'f6hne\\i0\\par}"),
      300));
  corpus.push_back(zetpdf_test::HugeNumbersEmf());
  corpus.push_back(zetpdf_test::StripRegionEmf(20, 20));
  return corpus;
}

// Where each record of a metafile starts, and its size.
std::vector<std::pair<std::size_t, std::size_t>> Records(const std::string& emf) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    std::uint32_t size = 0;
    // The size is little-endian at offset 4, so the bytes are taken from the highest down.
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(emf[at + 4 + i]);
    // A size of 0 would never advance the loop. Comparing with the bytes left, instead of adding
    // to the position, cannot overflow.
    if (size < 8 || size > emf.size() - at) break;
    out.emplace_back(at, size);
    at += size;
  }
  return out;
}

// Mostly changes inside records' bodies, which keep the metafile's framing
// and reach the drawing code; sometimes damage to the framing itself.
std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string s = seed;
  const auto records = Records(seed);
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    std::size_t at = rng() % s.size();
    const unsigned kind = rng() % 10;
    if (kind < 7 && records.size() > 1) {
      // Index 0 is skipped to leave the header record alone in these edits.
      const auto [start, size] = records[1 + rng() % (records.size() - 1)];
      // Adding 8 passes over type and size. The offsets come from the unedited seed, and earlier
      // edits may have shortened the text, hence the clamp to its last byte.
      if (size > 8) at = std::min(s.size() - 1, start + 8 + rng() % (size - 8));
    }
    switch (kind) {
      case 0: case 1: s[at] = static_cast<char>(rng()); break;
      case 2: case 3: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
      case 4: case 5: case 6: {
        // An interesting 32-bit value at a word boundary.
        static const std::uint32_t kValues[] = {0, 1, 2, 3, 5, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x80000005,
                                                8, 16, 0xFFFF, 0x10000, 100000, 0x3F800000, 0x7FC00000};
        const std::uint32_t v = kValues[rng() % std::size(kValues)];
        // Rounds down to a multiple of four, so position 10 writes bytes 8 to 11; the loop below
        // stops early if the text ends first.
        const std::size_t w = at & ~std::size_t{3};
        for (int i = 0; i < 4 && w + i < s.size(); ++i) s[w + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        break;
      }
      // A cut at position 0 leaves nothing, and the loop condition then ends the edits, which
      // keeps the modulo above from dividing by zero.
      case 7: s.resize(at); break;
      case 8: {
        // A piece of the metafile repeated.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 64, s.size() - at);
        s.insert(at & ~std::size_t{3}, s.substr(at, n));
        break;
      }
      default: {
        const std::size_t n = std::min<std::size_t>(1 + rng() % 32, s.size() - at);
        s.erase(at, n);
        break;
      }
    }
  }
  return s;
}

// What a metafile of `size` bytes may add to a document at most.
std::size_t SizeBound(std::size_t size) { return 64 * size + (4u << 20); }

TEST(EmfFuzz, MutatedMetafilesConvertOrFailCleanly) {
  const std::vector<std::string> corpus = Corpus();
  for (const std::string& seed : corpus) {
    // Nothing catches an exception here, so every unchanged seed has to convert.
    const std::string content = zetpdf_test::EmfToContent(seed, {0, 300, 300, 0});
    EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "");
    EXPECT_EQ(zetpdf_test::ContentNumberFault(content), "");
  }
  const int n = Iterations("ZET_EMF_FUZZ_ITERATIONS", 2000);
  // The fixed seed makes a run repeatable: the same corpus and iteration number give the same
  // metafile.
  std::mt19937 rng(20240501);
  int converted = 0, refused = 0;
  for (int i = 0; i < n; ++i) {
    const std::string emf = Mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], rng);
    try {
      std::string objects;
      const std::string content = zetpdf_test::EmfToContent(
          emf, {0, 300, 300, 0}, [&](TEMFtoPDFExport& c) { c.SetTransparency(i % 2 == 0); }, &objects);
      ASSERT_EQ(zetpdf_test::ContentStructureFault(content), "") << "iteration " << i;
      ASSERT_EQ(zetpdf_test::ContentNumberFault(content), "") << "iteration " << i;
      ASSERT_LE(content.size() + objects.size(), SizeBound(emf.size())) << "iteration " << i;
      ++converted;
    } catch (const EEmfError&) {
      // Only the metafile error counts as a refusal; another exception type leaves the loop and
      // fails the test.
      ++refused;
    }
  }
  RecordProperty("converted", converted);
  RecordProperty("refused", refused);
  // Both outcomes must occur, or the mutations would be too harsh or too mild to exercise both
  // paths.
  EXPECT_GT(converted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zetpdf
