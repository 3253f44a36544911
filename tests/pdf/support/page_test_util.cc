// Page-content test helpers.
#include "tests/pdf/support/page_test_util.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "tests/support/test_util.h"

namespace zetpdf_test {

using namespace zetreport;

TrpxReportPage& AddSquarePage(TrpxReport& report) {
  TrpxReportPage& page = report.PreparedPages.AddPage();
  page.PaperWidth = page.PaperHeight = 800 / kPixelsPerMM;
  page.LeftMargin = page.RightMargin = page.TopMargin = page.BottomMargin = 0;
  return page;
}

Exported ExportPages(zetpdf::TrpxPDFExport& pdf, TrpxReport& report) {
  Exported out;
  TrpxMemoryStream stream;
  pdf.SetStream(&stream);
  pdf.SetCompressed(false);
  pdf.SetReport(&report);
  EXPECT_TRUE(pdf.Start());
  for (int number : ParsePageNumbers(pdf.PageNumbers(), report.PreparedPages.Count())) {
    const int i = number - 1;
    const TrpxReportPage& page = report.PreparedPages.Page(i);
    pdf.StartPage(page, i);
    for (const auto& obj : page.Objects()) pdf.ExportObject(*obj);
    out.contents.push_back(pdf.PageContent().Bytes());
    pdf.FinishPage(page, i);
  }
  pdf.Finish();
  pdf.SetStream(nullptr);
  out.pdf = stream.TakeBytes();
  return out;
}

Raster::Pixel Raster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

int Raster::Distance(Pixel a, Pixel b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::ostream& operator<<(std::ostream& out, Raster::Pixel p) {
  return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

Raster ReadPpm(const std::string& bytes) {
  Raster r;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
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
  const std::filesystem::path out = pdf_file.parent_path() / (pdf_file.stem().string() + "-render");
  std::vector<std::string> argv;
  std::filesystem::path image;
  if (renderer == Renderer::Poppler) {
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
  if (depth != 0) s.balanced = false;
  return s;
}

}  // namespace zetpdf_test
