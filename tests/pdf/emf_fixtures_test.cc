// Metafiles written by another program: LibreOffice's metafiles of small
// drawings (tests/pdf/tools/make_emf_fixtures.py), converted and compared
// with LibreOffice's own rendering of the same metafiles: qpdf accepts the
// document, the text reads the same, each character and word sits within
// 2 points of where LibreOffice put it (MuPDF's character origins,
// poppler's word boxes), and the rendered pages are alike away from the
// text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/pdf/support/emf_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

const std::string kData = std::string(ZET_TEST_DATA) + "/data/emf/";

// A page rendered in shades of grey: pdftoppm's PGM.
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
  int at(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]); }
};

constexpr int kDpi = 50;

Grey Render(const std::string& pdf) {
  zettest::TempDir dir;
  const zettest::CommandResult r = zettest::RunCommand(
      {"pdftoppm", "-gray", "-r", std::to_string(kDpi), "-singlefile", pdf, (dir / "page").string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string pgm = zettest::ReadFile(dir / "page.pgm");
  std::istringstream in(pgm);
  std::string magic;
  int maxval = 0;
  Grey g;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  g.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(g.pixels.size(), static_cast<std::size_t>(g.width) * g.height);
  return g;
}

std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  }
  return out;
}

// The texts of the drawing that run left to right.
std::vector<std::string> SvgTexts(const std::string& svg) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    const std::size_t head_end = svg.find('>', at);
    const std::size_t close = svg.find("</text>", head_end);
    if (head_end == std::string::npos || close == std::string::npos) break;
    if (svg.substr(at, head_end - at).find("rotate") != std::string::npos) continue;
    std::string t = svg.substr(head_end + 1, close - head_end - 1);
    for (std::size_t a = t.find("&amp;"); a != std::string::npos; a = t.find("&amp;", a + 1)) t.replace(a, 5, "&");
    out.push_back(t);
  }
  return out;
}

class LibreOfficeMetafile : public testing::TestWithParam<const char*> {};

TEST_P(LibreOfficeMetafile, ConvertsLikeLibreOfficeRendersIt) {
  const std::string name = GetParam();
  const std::string emf = zettest::ReadFile(kData + name + ".emf");
  const std::string reference = kData + name + ".reference.pdf";
  double left = 0, bottom = 0, width = 0, height = 0;
  std::istringstream(zettest::ReadFile(kData + name + ".rect")) >> left >> bottom >> width >> height;
  ASSERT_GT(width, 0);

  zettest::TempDir dir;
  const std::string ours = (dir / "ours.pdf").string();
  zettest::WriteFile(ours, zetpdf_test::EmfToDocument(emf, {left, bottom + height, left + width, bottom}, {}, 210,
                                                      297, true));
  EXPECT_EQ(zetpdf_test::ContentStructureFault(zetpdf_test::EmfToContent(emf, {0, 100, 100, 0})), "");

  const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", ours});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  // The same text in the same order, and every horizontal text of the
  // drawing as it was written.
  const std::string text = zettest::RunCommand({"pdftotext", ours, "-"}).output;
  EXPECT_EQ(Squeezed(text), Squeezed(zettest::RunCommand({"pdftotext", reference, "-"}).output));
  for (const std::string& t : SvgTexts(zettest::ReadFile(kData + name + ".svg"))) {
    EXPECT_NE(Squeezed(text).find(Squeezed(t)), std::string::npos) << t;
  }

  // Every character on its baseline within 2 points.
  const auto our_chars = zetpdf_test::MuPdfChars(ours);
  const auto ref_chars = zetpdf_test::MuPdfChars(reference);
  ASSERT_EQ(our_chars.size(), ref_chars.size());
  for (std::size_t i = 0; i < our_chars.size(); ++i) {
    SCOPED_TRACE(ref_chars[i].c);
    EXPECT_EQ(our_chars[i].c, ref_chars[i].c);
    EXPECT_NEAR(our_chars[i].x, ref_chars[i].x, 2);
    EXPECT_NEAR(our_chars[i].y, ref_chars[i].y, 2);
  }
  // Every word's box within 2 points across, for the words that run left
  // to right; up and down the boxes depend on the ascent each writer
  // declares for its fonts, so the baselines above stand for them.
  std::string horizontal;
  for (const std::string& t : SvgTexts(zettest::ReadFile(kData + name + ".svg"))) horizontal += " " + t + " ";
  const auto our_words = zetpdf_test::PdfToTextWords(ours);
  const auto ref_words = zetpdf_test::PdfToTextWords(reference);
  ASSERT_EQ(our_words.size(), ref_words.size());
  for (std::size_t i = 0; i < our_words.size(); ++i) {
    SCOPED_TRACE(ref_words[i].text);
    EXPECT_EQ(our_words[i].text, ref_words[i].text);
    if (horizontal.find(" " + ref_words[i].text + " ") == std::string::npos &&
        horizontal.find(ref_words[i].text) == std::string::npos) {
      continue;
    }
    EXPECT_NEAR(our_words[i].x_min, ref_words[i].x_min, 2);
    EXPECT_NEAR(our_words[i].x_max, ref_words[i].x_max, 2);
  }

  // The pages alike away from the text (word boxes grown by 2 points),
  // rendered at 50 dpi: wherever either page has ink (grey below 250) the
  // other has ink within one pixel (0.5 mm), and wherever both pages are
  // evenly coloured over a pixel's neighbourhood (the inside of a fill or a
  // picture) their greys are within 32 levels. At most 0.1 % of the pixels
  // may fail. Ink against ink, not grey against grey, at edges: hairlines
  // are one device pixel here and 0.1 point in LibreOffice's rendering.
  const Grey a = Render(ours), b = Render(reference);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  std::vector<bool> text_pixel(a.pixels.size(), false);
  const double px = kDpi / 72.0;
  for (const auto* words : {&our_words, &ref_words}) {
    for (const auto& w : *words) {
      const int y0 = std::max(0, static_cast<int>((w.y_min - 2) * px));
      const int y1 = std::min(a.height, static_cast<int>((w.y_max + 2) * px) + 1);
      const int x0 = std::max(0, static_cast<int>((w.x_min - 2) * px));
      const int x1 = std::min(a.width, static_cast<int>((w.x_max + 2) * px) + 1);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) text_pixel[static_cast<std::size_t>(y) * a.width + x] = true;
      }
    }
  }
  const auto ink_near = [](const Grey& q, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx >= 0 && yy >= 0 && xx < q.width && yy < q.height && q.at(xx, yy) < 250) return true;
      }
    }
    return false;
  };
  const auto even = [](const Grey& q, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= q.width || yy >= q.height || q.at(xx, yy) != q.at(x, y)) return false;
      }
    }
    return true;
  };
  std::size_t compared = 0, different = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (text_pixel[static_cast<std::size_t>(y) * a.width + x]) continue;
      ++compared;
      const bool ink = (a.at(x, y) < 250 && !ink_near(b, x, y)) || (b.at(x, y) < 250 && !ink_near(a, x, y));
      const bool colour = even(a, x, y) && even(b, x, y) && std::abs(a.at(x, y) - b.at(x, y)) > 32;
      if (ink || colour) ++different;
    }
  }
  EXPECT_LE(different, compared / 1000) << different << " of " << compared << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LibreOfficeMetafile, testing::Values("shapes", "text", "bitmaps", "clipping"));

}  // namespace
}  // namespace zetpdf
