// bench-libs: zetpdf zetrichtext
// Metafiles converted into PDF page content, in records per second: the
// rich-text letterhead (as the metafile writer draws it) and a metafile of
// 2,000 records of shapes, text and state changes. And the letterhead's own
// way there: RTF read, laid out and drawn as a metafile.
//
// Then metafiles of some 300 KB crafted against the converter's limits,
// each converted or refused (the counter "refused" is 1) in well under a
// second and a few MB of content ("content", bytes):
//   - a clip region of 3,000 rectangles, then saved states each drawing a
//     rectangle: the region is written once;
//   - 4,096 strips XOR 4,096 strips: a region of 16 million rectangles,
//     refused at its cap;
//   - a region of 8,000 rectangles, then exclusions of one pixel each:
//     refused when its region work is spent;
//   - a region of 3,000 rectangles, and saved states that select another
//     region not within it and draw: refused when the clip groups written
//     reach their bound.
// The smoke run (ZET_BENCH_SMOKE) makes them some 30 KB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdf/emf_to_pdf.h"
#include "platform/richtext/emf_writer.h"
#include "platform/richtext/rtf_reader.h"

namespace {

using namespace zetemf;

constexpr const char* kLogoPng =
    "89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a0000000e49444154789c63f8cfc000420d"
    "000f7a037e77e97f970000000049454e44ae426082";

std::string LetterheadRtf() {
  return std::string(
             "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman "
             "Times New Roman;}}{\\colortbl ;\\red0\\green64\\blue128;}\\pard\\qr{\\pict\\pngblip\\picwgoal1440"
             "\\pichgoal720 ") +
         kLogoPng +
         "}\\f1\\fs36\\b  Zettelon Handels AG\\b0\\par\\pard\\sa120\\f0\\fs20\\cf1 Musterstra\\'dfe 12, 8000 "
         "Z\\'fcrich, Telefon 044 123 45 67\\cf0\\par\\pard\\f0\\fs22\\i Wir danken Ihnen f\\'fcr Ihren Auftrag "
         "und best\\'e4tigen den Empfang des Betrags mit diesem Zettelon. Bei Fragen erreichen Sie uns jederzeit "
         "unter der oben genannten Nummer.\\i0\\par}";
}

std::size_t CountRecords(const std::string& emf) {
  std::size_t n = 0;
  for (std::size_t at = 0; at + 8 <= emf.size(); ++n) {
    std::uint32_t size;
    std::memcpy(&size, emf.data() + at + 4, 4);
    if (size < 8) break;
    at += size;
  }
  return n;
}

// Records appended little-endian.
class Builder {
 public:
  // A header of a 1000 x 1000 pixel frame on a reference device of 96 dpi,
  // with `handles` object slots.
  void Header(std::uint32_t handles) {
    Put(EMR_Header);
    Put(108);
    for (std::int32_t v : {0, 0, 999, 999, 0, 0, 26458, 26458}) Put(static_cast<std::uint32_t>(v));
    Put(kHeaderSignature);
    Put(0x10000);
    Put(0);
    Put(0);
    Put(handles);
    Put(0);
    Put(0);
    Put(0);
    for (std::int32_t v : {1000, 1000, 264, 264, 0, 0, 0, 264583, 264583}) Put(static_cast<std::uint32_t>(v));
    count = 1;
  }
  void Record(std::uint32_t type, std::initializer_list<std::int32_t> words) {
    Put(type);
    Put(static_cast<std::uint32_t>(8 + 4 * words.size()));
    for (std::int32_t w : words) Put(static_cast<std::uint32_t>(w));
    ++count;
  }
  void Put(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // The end record appended; the metafile's bytes.
  std::string Finish() {
    Record(EMR_EoF, {0, 16, 20});
    return std::move(bytes);
  }
  std::string bytes;
  int count = 0;
};

// 2,000 records: a header, pens, brushes and a font, then rounds of saved
// states, shapes, lines and text, and the end record.
std::string ManyRecords() {
  Builder b;
  b.Header(16);
  b.Record(EMR_CreatePen, {1, PS_SOLID, 2, 0, 0x800000});
  b.Record(EMR_CreateBrushIndirect, {2, BS_SOLID, 0x00C0FF, 0});
  // EMR_EXTCREATEFONTINDIRECTW: Liberation Sans, 20 pixels.
  b.Put(EMR_ExtCreateFontIndirectW);
  b.Put(332);
  b.Put(3);
  b.Put(static_cast<std::uint32_t>(-20));
  for (int i = 0; i < 3; ++i) b.Put(0);
  b.Put(400);
  b.Put(0);
  b.Put(0);
  const char16_t face[] = u"Liberation Sans";
  for (int i = 0; i < 32; i += 2) {
    b.Put(static_cast<std::uint32_t>(face[i < 15 ? i : 15]) | (static_cast<std::uint32_t>(i + 1 < 15 ? face[i + 1] : 0) << 16));
  }
  for (int i = 0; i < (332 - 104) / 4; ++i) b.Put(0);  // the rest of the extended logical font
  ++b.count;
  b.Record(EMR_SelectObject, {1});
  b.Record(EMR_SelectObject, {2});
  b.Record(EMR_SelectObject, {3});
  b.Record(EMR_SetTextAlign, {TA_BASELINE});
  for (int i = 0; b.count < 1999 - 9; ++i) {
    const std::int32_t x = (i * 37) % 900, y = (i * 53) % 900;
    b.Record(EMR_SaveDC, {});
    b.Record(EMR_Rectangle, {x, y, x + 40, y + 20});
    b.Record(EMR_MoveToEx, {x, y});
    b.Record(EMR_LineTo, {x + 50, y + 30});
    b.Record(EMR_Ellipse, {x, y, x + 30, y + 30});
    // "Zettelon" with advances.
    b.Put(EMR_ExtTextOutW);
    b.Put(76 + 16 + 32);
    for (std::int32_t v : {0, 0, 0, 0}) b.Put(static_cast<std::uint32_t>(v));
    b.Put(1);
    b.Put(0);
    b.Put(0);
    b.Put(static_cast<std::uint32_t>(x));
    b.Put(static_cast<std::uint32_t>(y + 40));
    b.Put(8);
    b.Put(76);
    b.Put(0);
    for (int k = 0; k < 4; ++k) b.Put(0);
    b.Put(92);
    const char16_t text[] = u"Zettelon";
    for (int k = 0; k < 8; k += 2) b.Put(text[k] | (static_cast<std::uint32_t>(text[k + 1]) << 16));
    for (int k = 0; k < 8; ++k) b.Put(11);
    ++b.count;
    b.Record(EMR_SetTextColor, {i * 4099 % 0xFFFFFF});
    b.Record(EMR_RestoreDC, {-1});
  }
  return b.Finish();
}

// --- crafted metafiles ---

std::size_t CraftedSize() { return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 30000 : 300000; }

// EMR_EXTSELECTCLIPRGN of the rectangles (left, top, right, bottom each).
void Region(Builder& b, std::uint32_t mode, const std::vector<std::int32_t>& rects) {
  const auto n = static_cast<std::uint32_t>(rects.size() / 4);
  b.Put(EMR_ExtSelectClipRgn);
  b.Put(16 + 32 + 16 * n);
  b.Put(32 + 16 * n);
  b.Put(mode);
  for (std::uint32_t v : {32u, 1u, n, 16 * n, 0u, 0u, 1000u, 1000u}) b.Put(v);
  for (std::int32_t v : rects) b.Put(static_cast<std::uint32_t>(v));
  ++b.count;
}

// `strips` vertical strips one pixel wide, XOR as many horizontal ones.
void StripRegion(Builder& b, int strips) {
  std::vector<std::int32_t> vertical, horizontal;
  for (int i = 0; i < strips; ++i) {
    vertical.insert(vertical.end(), {2 * i, 0, 2 * i + 1, 2 * strips});
    horizontal.insert(horizontal.end(), {0, 2 * i, 2 * strips, 2 * i + 1});
  }
  Region(b, RGN_COPY, vertical);
  Region(b, RGN_XOR, horizontal);
}

// A metafile of a strip region (StripRegion) and the records `body` adds.
template <typename Body>
std::string Crafted(int strips, Body body) {
  Builder b;
  b.Header(8);
  StripRegion(b, strips);
  body(b);
  return b.Finish();
}

std::string SavedStatesUnderABigClip() {
  return Crafted(39, [](Builder& b) {
    while (b.bytes.size() < CraftedSize()) {
      b.Record(EMR_SaveDC, {});
      b.Record(EMR_Rectangle, {0, 0, 10, 10});
      b.Record(EMR_RestoreDC, {-1});
    }
  });
}

std::string StripsXorStrips() {
  return Crafted(static_cast<int>(CraftedSize() / 80), [](Builder& b) { b.Record(EMR_Rectangle, {0, 0, 10, 10}); });
}

std::string ExclusionsFromABigClip() {
  return Crafted(63, [](Builder& b) {
    for (int i = 0; b.bytes.size() < CraftedSize(); ++i) {
      const std::int32_t x = i % 126, y = (i / 126) % 126;
      b.Record(EMR_ExcludeClipRect, {x, y, x + 1, y + 1});
    }
    b.Record(EMR_Rectangle, {0, 0, 10, 10});
  });
}

std::string RegionsSwappedInSavedStates() {
  return Crafted(39, [](Builder& b) {
    while (b.bytes.size() < CraftedSize()) {
      b.Record(EMR_SaveDC, {});
      Region(b, RGN_COPY, {500, 500, 600, 600});
      b.Record(EMR_Rectangle, {0, 0, 900, 900});
      b.Record(EMR_RestoreDC, {-1});
      b.Record(EMR_Rectangle, {0, 0, 10, 10});
    }
  });
}

void ConvertCrafted(benchmark::State& state, const std::string& emf) {
  zetreport::TrpxMemoryStream file, content;
  zetpdf::TPDFObjectsHelper poh;
  poh.SetPdfStream(&file);
  bool refused = false;
  for (auto _ : state) {
    content.Clear();
    file.Clear();
    zetpdf::TEMFtoPDFExport conv(emf, false, poh, {0, 800, 500, 300}, content);
    try {
      conv.PlayMetaFile();
    } catch (const zetpdf::EEmfError&) {
      refused = true;
    }
    benchmark::DoNotOptimize(content.Bytes().data());
  }
  state.counters["input"] = static_cast<double>(emf.size());
  state.counters["content"] = static_cast<double>(content.Bytes().size());
  state.counters["refused"] = refused ? 1 : 0;
}

void BM_SavedStatesUnderABigClip(benchmark::State& state) { ConvertCrafted(state, SavedStatesUnderABigClip()); }
BENCHMARK(BM_SavedStatesUnderABigClip)->Unit(benchmark::kMillisecond);

void BM_StripsXorStrips(benchmark::State& state) { ConvertCrafted(state, StripsXorStrips()); }
BENCHMARK(BM_StripsXorStrips)->Unit(benchmark::kMillisecond);

void BM_ExclusionsFromABigClip(benchmark::State& state) { ConvertCrafted(state, ExclusionsFromABigClip()); }
BENCHMARK(BM_ExclusionsFromABigClip)->Unit(benchmark::kMillisecond);

void BM_RegionsSwappedInSavedStates(benchmark::State& state) { ConvertCrafted(state, RegionsSwappedInSavedStates()); }
BENCHMARK(BM_RegionsSwappedInSavedStates)->Unit(benchmark::kMillisecond);

void Convert(benchmark::State& state, const std::string& emf, const zetreport::TrpxRect& rect) {
  zetreport::TrpxMemoryStream file, content;
  zetpdf::TPDFObjectsHelper poh;
  poh.SetPdfStream(&file);
  for (auto _ : state) {
    content.Clear();
    file.Clear();
    poh.ClearXObject();
    poh.ClearUsedXObjects();
    zetpdf::TEMFtoPDFExport conv(emf, false, poh, rect, content);
    conv.SetTransparency(true);
    conv.PlayMetaFile();
    benchmark::DoNotOptimize(content.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CountRecords(emf)));
  state.counters["records"] = static_cast<double>(CountRecords(emf));
}

void BM_LetterheadMetafileToPdf(benchmark::State& state) {
  const zetrichtext::RichLayout layout = zetrichtext::LayoutRichText(zetrichtext::ReadRtf(LetterheadRtf()), 560);
  const std::string emf = zetrichtext::DrawLayoutAsEmf(layout);
  Convert(state, emf, {40, 800, 40 + 420, 800 - layout.height * 0.75});
}
BENCHMARK(BM_LetterheadMetafileToPdf);

void BM_TwoThousandRecordsToPdf(benchmark::State& state) {
  Convert(state, ManyRecords(), {0, 800, 500, 300});
}
BENCHMARK(BM_TwoThousandRecordsToPdf);

void BM_LetterheadRtfToMetafile(benchmark::State& state) {
  const std::string rtf = LetterheadRtf();
  for (auto _ : state) {
    const std::string emf = zetrichtext::RichTextToEmf(zetrichtext::ReadRtf(rtf), 560);
    benchmark::DoNotOptimize(emf.data());
  }
}
BENCHMARK(BM_LetterheadRtfToMetafile);

}  // namespace
