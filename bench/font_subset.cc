// bench-libs: zetpdf
// Subsetting DejaVu Sans (6,253 glyphs, long loca, composites): the time to
// parse the file, choose the face and write the subset font program, and
// the size of the program, for the alphabet of a receipt, a large document
// and every glyph. Also the cost of shaping a receipt line and registering
// its glyphs.
#include <benchmark/benchmark.h>

#include <numeric>

#include "pdf/pdf_font.h"
#include "pdf/truetype_collection.h"
#include "platform/fonts/font_cache.h"

namespace {

std::shared_ptr<const zetfonts::FontFace> DejaVu() {
  return zetfonts::OpenFont("DejaVu Sans", false, false).face;
}

// The glyphs of the receipt alphabet (letters, digits, punctuation and the
// German and currency characters), or the first `count` glyph indices.
std::vector<std::uint16_t> Alphabet(const zetfonts::FontFace& face, int count) {
  std::vector<std::uint16_t> glyphs;
  if (count == 0) {
    const std::u16string chars =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;-+/'&()%"
        u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u20AC";
    for (char16_t c : chars) glyphs.push_back(face.GlyphIndex(c));
    return glyphs;
  }
  glyphs.resize(static_cast<std::size_t>(count));
  std::iota(glyphs.begin(), glyphs.end(), std::uint16_t{0});
  return glyphs;
}

void BM_SubsetDejaVuSans(benchmark::State& state) {
  const auto face = DejaVu();
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::uint16_t> used =
      Alphabet(*face, count < 0 ? face->num_glyphs() : count);
  std::size_t size = 0;
  for (auto _ : state) {
    zetpdf::TrueTypeCollection collection;
    collection.Initialize(face->file_bytes());
    zetpdf::TrueTypeFont* ttf = collection.LoadFont("DejaVu Sans", false, false);
    std::string subset;
    collection.PackFont(ttf, used, subset);
    size = subset.size();
    benchmark::DoNotOptimize(subset.data());
  }
  state.counters["glyphs_used"] = static_cast<double>(used.size());
  state.counters["font_bytes"] = static_cast<double>(face->file_bytes()->size());
  state.counters["subset_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(face->file_bytes()->size()));
}
// 0: the receipt alphabet; -1: every glyph.
BENCHMARK(BM_SubsetDejaVuSans)->Arg(0)->Arg(600)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_ShapeReceiptLine(benchmark::State& state) {
  zetreport::TrpxFont font;
  font.Name = "Tahoma";
  zetpdf::TrpxPDFFont pdf_font(font);
  const std::u16string line = u"Betrag erhalten f\u00FCr: M\u00FCller & S\u00F6hne, 1'234.50 \u20AC";
  for (auto _ : state) {
    benchmark::DoNotOptimize(pdf_font.SoftRemapString(line, false, false, false));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ShapeReceiptLine);

}  // namespace
