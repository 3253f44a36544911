// Helpers of the page-content tests: a square test page, the content stream
// of one exported page, and pages rendered by poppler (pdftoppm) or MuPDF
// (mutool draw) into pixels the tests can inspect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdf_export.h"
#include "platform/report/report_page.h"
#include "tests/support/test_util.h"

namespace zetpdf_test {

// A page of 800 by 800 report pixels (600 by 600 points) without margins:
// x maps to 0.75 x points, y to 600 - 0.75 y.
zetreport::TrpxReportPage& AddSquarePage(zetreport::TrpxReport& report);

struct Exported {
  std::vector<std::string> contents;  // each page's content stream, uncompressed
  std::string pdf;                    // the whole document
};

// Exports the pages of `report` that the filter's PageNumbers select
// through `pdf` (its stream is set here; compression is switched off) and
// keeps each page's content as the writers left it (its told lines settled,
// TrpxPDFExport::SettlePageText).
Exported ExportPages(zetpdf::TrpxPDFExport& pdf, zetreport::TrpxReport& report);

// An RGB raster.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
  };
  Pixel At(int x, int y) const;
  // The largest difference of one colour component.
  static int Distance(Pixel a, Pixel b);
};
std::ostream& operator<<(std::ostream& out, Raster::Pixel p);

// Reads a binary PPM (P6, maxval 255).
Raster ReadPpm(const std::string& bytes);

enum class Renderer { Poppler, MuPdf };
// Renders page 1 of `pdf_file` at `dpi`; `errors` gets what the renderer
// printed (empty when all went well). The raster is empty on failure.
Raster Render(Renderer renderer, const std::filesystem::path& pdf_file, int dpi,
              std::string* errors = nullptr, const std::string& password = {});

// One glyph as MuPDF draws it (mutool trace): its index (the CID of an
// Identity-H font), its origin, and the text rendering matrix's linear part
// (a b: the baseline's direction, c d: the up direction, each one text size
// long), all in the page's user space.
struct TracedGlyph {
  int glyph = 0;
  double x = 0, y = 0;
  double a = 1, b = 0, c = 0, d = 1;
  // The transformation from that space to the page's device space (y down
  // from the page's top edge, in points): the "cm" matrices the text is
  // drawn under.
  double transform[6] = {1, 0, 0, 1, 0, 0};
  // The origin on the page, and the baseline's direction there (one unit
  // long).
  double PageX() const { return transform[0] * x + transform[2] * y + transform[4]; }
  double PageY() const { return transform[1] * x + transform[3] * y + transform[5]; }
  std::pair<double, double> PageBaseline() const;
};
std::vector<TracedGlyph> MuPdfGlyphs(const std::filesystem::path& pdf_file);

// The value of attribute `name` in one line of XML (mutool trace), or "".
std::string Attribute(const std::string& line, const std::string& name);

// HarfBuzz's glyphs for `text` in `font_file` as its command-line shaper
// (hb-shape) places them (zettest::HarfBuzzPlacement).
using zettest::PlacedGlyph;
std::vector<PlacedGlyph> HarfBuzzPlacement(const std::string& font_file, std::u16string_view text);

// Where the glyphs of one line as `drawn` stand otherwise than `placed`
// puts them, or "" when none does: each glyph's step from the glyph drawn
// before it, taken in the line's own text space (so in rotated text too),
// against HarfBuzz's step (the advance and the change of offsets, and
// `spacing` points more before each glyph that `spaced` marks: character
// spacing, zettest::SpacedBetweenGraphemes), within `tolerance` points.
// Steps from a glyph of `stretched` (the spaces of a justified line) are
// not compared.
std::string PlacementFault(const std::vector<TracedGlyph>& drawn, const std::vector<PlacedGlyph>& placed,
                           double tolerance, const std::vector<int>& stretched = {}, double spacing = 0,
                           const std::vector<bool>& spaced = {});

// Counts of "q" and "Q" operators and whether q/Q nest properly, reading
// the content token by token (strings and inline data are not expected).
struct GraphicsStates {
  int blocks = 0;     // top-level q ... Q groups
  bool balanced = true;
  std::vector<std::string> top_level;  // the text of each top-level group
};
GraphicsStates SplitGraphicsStates(const std::string& content);

}  // namespace zetpdf_test
