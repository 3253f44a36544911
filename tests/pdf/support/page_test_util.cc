// Page-content test helpers.
#include "tests/pdf/support/page_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <regex>
#include <sstream>

#include "platform/text/codepage.h"

#include "tests/support/test_util.h"

namespace zetpdf_test {

using namespace zetreport;

// Paper sizes are held in millimetres, so the 800 report pixels are divided by kPixelsPerMM. With
// all margins zero, an object's own coordinates are also its page coordinates, which keeps
// expected positions in the tests simple.
TrpxReportPage& AddSquarePage(TrpxReport& report) {
  TrpxReportPage& page = report.PreparedPages.AddPage();
  page.PaperWidth = page.PaperHeight = 800 / kPixelsPerMM;
  page.LeftMargin = page.RightMargin = page.TopMargin = page.BottomMargin = 0;
  return page;
}

// Drives the export filter step by step, because a page's content can only be copied while that
// page is open, between its last object and FinishPage. The caller keeps ownership of both the
// filter and the report.
Exported ExportPages(zetpdf::TrpxPDFExport& pdf, TrpxReport& report) {
  Exported out;
  TrpxMemoryStream stream;
  pdf.SetStream(&stream);
  pdf.SetCompressed(false);
  pdf.SetReport(&report);
  EXPECT_TRUE(pdf.Start());
  // ParsePageNumbers gives page numbers counted from 1, while Page, StartPage and FinishPage take
  // an index from 0. Selecting page 3 alone therefore visits index 2, and its content lands in
  // contents[0].
  for (int number : ParsePageNumbers(pdf.PageNumbers(), report.PreparedPages.Count())) {
    const int i = number - 1;
    const TrpxReportPage& page = report.PreparedPages.Page(i);
    pdf.StartPage(page, i);
    for (const auto& obj : page.Objects()) pdf.ExportObject(*obj);
    // Text lines still held back must be settled before the bytes are copied, or the copy would
    // lack their final form.
    pdf.SettlePageText();
    out.contents.push_back(pdf.PageContent().Bytes());
    pdf.FinishPage(page, i);
  }
  pdf.Finish();
  // The stream is local to this function and the filter outlives it, so the filter must let go of
  // it before returning.
  pdf.SetStream(nullptr);
  out.pdf = stream.TakeBytes();
  return out;
}

// A point outside the raster, or any point of an empty one, gives -1 in each component. No stored
// byte can equal that, so an exact comparison fails instead of reading outside the data.
Raster::Pixel Raster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  // Rows run from the top without padding, three bytes to a pixel: in a raster 10 wide, (2, 1)
  // starts at byte (1 * 10 + 2) * 3 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// Takes the worst component rather than a sum: (10,20,30) and (12,15,30) are 5 apart.
int Raster::Distance(Pixel a, Pixel b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::ostream& operator<<(std::ostream& out, Raster::Pixel p) {
  return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// Any header that does not parse, including one with a comment line, leaves a field at zero or
// mismatched and ends in an empty raster, which callers must check by its width.
Raster ReadPpm(const std::string& bytes) {
  Raster r;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  // Exactly one whitespace byte separates the header from the samples. Skipping more would eat
  // samples whose values happen to look like whitespace.
  in.get();
  if (magic != "P6" || maxval != 255 || r.width <= 0 || r.height <= 0) return {};
  const std::size_t size = static_cast<std::size_t>(r.width) * r.height * 3;
  const std::size_t at = static_cast<std::size_t>(in.tellg());
  if (bytes.size() < at + size) return {};
  r.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return r;
}

Raster Render(Renderer renderer, const std::filesystem::path& pdf_file, int dpi,
              std::string* errors, const std::string& password) {
  // The image is written beside the PDF: a.pdf gives a-render.ppm. Both renderers use that name,
  // so a later render of the same file replaces the earlier image; the raster returned is already
  // in memory.
  const std::filesystem::path out = pdf_file.parent_path() / (pdf_file.stem().string() + "-render");
  std::vector<std::string> argv;
  std::filesystem::path image;
  if (renderer == Renderer::Poppler) {
    // pdftoppm adds ".ppm" to the name it is given, and -singlefile keeps it from adding a page
    // number too. mutool below takes the complete file name and chooses the format by its
    // extension.
    argv = {"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.insert(argv.end(), {pdf_file.string(), out.string()});
    image = out.string() + ".ppm";
  } else {
    image = out.string() + ".ppm";
    argv = {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", image.string()};
    if (!password.empty()) argv.insert(argv.end(), {"-p", password});
    argv.insert(argv.end(), {pdf_file.string(), "1"});
  }
  const zettest::CommandResult r = zettest::RunCommand(argv);
  if (errors != nullptr) *errors = r.exit_code == 0 ? r.output : "exit " + std::to_string(r.exit_code) + ": " + r.output;
  if (r.exit_code != 0) return {};
  return ReadPpm(zettest::ReadFile(image));
}

// The leading space makes the name match whole, so "x" is not found inside "max". The 3 added to
// the name's length covers that space, the equals sign and the opening quote. A missing attribute
// and an empty one both give "".
std::string Attribute(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 3;
  return line.substr(start, line.find('"', start) - start);
}

// A direction is not moved by a translation, so transform[4] and [5] stay out. Upward text (a=0,
// b=1) under {1,0,0,-1,0,792} gives (0,-1), which is up where y runs down. The baseline must not
// have zero length.
std::pair<double, double> TracedGlyph::PageBaseline() const {
  const double u = transform[0] * a + transform[2] * b, v = transform[1] * a + transform[3] * b;
  const double length = std::hypot(u, v);
  return {u / length, v / length};
}

std::vector<TracedGlyph> MuPdfGlyphs(const std::filesystem::path& pdf_file) {
  const zettest::CommandResult r = zettest::RunCommand({"mutool", "trace", pdf_file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<TracedGlyph> out;
  // Carries the state from enclosing elements: fill_text sets the transformation, trm the text
  // matrix, and each glyph entry starts as a copy of both. The trace is read line by line, so the
  // order of lines matters.
  TracedGlyph matrix;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<fill_text ") != std::string::npos) {
      if (const std::string transform = Attribute(line, "transform"); !transform.empty()) {
        std::istringstream values(transform);
        for (double& t : matrix.transform) values >> t;
      }
    }
    if (const std::string trm = Attribute(line, "trm"); !trm.empty()) {
      std::istringstream(trm) >> matrix.a >> matrix.b >> matrix.c >> matrix.d;
    }
    // A glyph that stands for several characters is followed by entries
    // without a glyph, one for each further character.
    if (line.find("<g ") == std::string::npos || Attribute(line, "glyph").empty()) continue;
    TracedGlyph g = matrix;
    try {
      g.glyph = std::stoi(Attribute(line, "glyph"));
    } catch (const std::exception&) {
      g.glyph = -1;  // a glyph known by name only: not an embedded TrueType font
    }
    g.x = std::stod(Attribute(line, "x"));
    g.y = std::stod(Attribute(line, "y"));
    out.push_back(g);
  }
  return out;
}

std::vector<PlacedGlyph> HarfBuzzPlacement(const std::string& font_file, std::u16string_view text) {
  return zettest::HarfBuzzPlacement(font_file, zet::WideToUtf8(text));
}

// Compares steps between neighbours, not positions from the line's start, so the line may begin
// anywhere and rounding does not add up along it. One glyph shifted alone is usually reported
// twice, for the step to it and the step after it.
std::string PlacementFault(const std::vector<TracedGlyph>& drawn, const std::vector<PlacedGlyph>& placed,
                           double tolerance, const std::vector<int>& stretched, double spacing,
                           const std::vector<bool>& spaced) {
  std::ostringstream fault;
  // Steps only mean something when both lists hold the same glyphs in the same order, so a
  // mismatch returns early with both lists printed.
  bool same = drawn.size() == placed.size();
  for (std::size_t k = 0; same && k < drawn.size(); ++k) same = drawn[k].glyph == placed[k].glyph;
  if (!same) {
    fault << "glyphs drawn:";
    for (const TracedGlyph& g : drawn) fault << ' ' << g.glyph;
    fault << "; shaped:";
    for (const PlacedGlyph& g : placed) fault << ' ' << g.glyph;
    return fault.str();
  }
  for (std::size_t k = 1; k < drawn.size(); ++k) {
    if (std::find(stretched.begin(), stretched.end(), placed[k - 1].glyph) != stretched.end()) continue;
    const TracedGlyph& g = drawn[k];
    // HarfBuzz's step in text space (one unit: the text size), onto the page.
    double u = (placed[k - 1].advance + placed[k].x_offset - placed[k - 1].x_offset) / 1000.0;
    // `spacing` is in points but u is in text sizes, hence the division by the baseline vector's
    // length: 3 points at size 12 add 0.25, which the matrix turns back into 3. Positions beyond
    // the end of `spaced` count as unmarked.
    if (k < spaced.size() && spaced[k]) u += spacing / std::hypot(g.a, g.b);
    const double v = (placed[k].y_offset - placed[k - 1].y_offset) / 1000.0;
    // The matrix takes the step into user space from where the previous glyph was really drawn. An
    // advance of 500 at size 12 is u = 0.5, or 6 points along the baseline.
    const double ex = drawn[k - 1].x + g.a * u + g.c * v, ey = drawn[k - 1].y + g.b * u + g.d * v;
    const double off = std::hypot(g.x - ex, g.y - ey);
    if (off > tolerance) {
      fault << "glyph " << k << " (" << g.glyph << ") stands " << off << " pt from its shaped place; ";
    }
  }
  return fault.str();
}

// Only the outermost pairs form groups: "q q Q Q" is one block whose text includes the inner pair.
// Tokens are split at whitespace alone.
GraphicsStates SplitGraphicsStates(const std::string& content) {
  GraphicsStates s;
  int depth = 0;
  std::size_t group_start = 0;
  std::size_t i = 0;
  while (i < content.size()) {
    while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
    const std::size_t start = i;
    while (i < content.size() && !std::isspace(static_cast<unsigned char>(content[i]))) ++i;
    const std::string token = content.substr(start, i - start);
    if (token == "q") {
      if (depth == 0) group_start = start;
      ++depth;
    } else if (token == "Q") {
      // A Q with nothing open leaves depth at zero, so the groups after it are still split
      // correctly.
      if (depth == 0) {
        s.balanced = false;
        continue;
      }
      if (--depth == 0) {
        ++s.blocks;
        s.top_level.push_back(content.substr(group_start, i - group_start));
      }
    } else if (!token.empty() && depth == 0) {
      // An operator outside every group leaks its state.
      s.balanced = false;
    }
  }
  // A group still open at the end makes the content unbalanced and is neither counted nor kept in
  // top_level.
  if (depth != 0) s.balanced = false;
  return s;
}

}  // namespace zetpdf_test
