// Pictures: JPEG passed through in its own colour space, other pictures
// encoded, transparency as soft masks without /Matte, one image object per
// picture per document, placement, and damaged pictures. poppler judges the
// files (pdfimages lists the images, pdftoppm draws them).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "pdf/emf_records.h"
#include "pdf/pdf_export.h"
#include "pdf/picture_codecs.h"
#include "platform/richtext/emf_writer.h"
#include "platform/richtext/picture_decoder.h"
#include "platform/report/view_rasterizer.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/pdf/support/picture_fixtures.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

// One row of pdfimages -list.
struct ImageRow {
  int page;
  std::string type, color, enc;
  int width, height, object;
};

std::vector<ImageRow> ListImages(const std::filesystem::path& file, const std::string& password = {}) {
  std::vector<std::string> argv = {"pdfimages", "-list"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  argv.push_back(file.string());
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<ImageRow> rows;
  std::istringstream in(r.output);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    ImageRow row;
    std::string num, comp, bpc, interp, id;
    cells >> row.page >> num >> row.type >> row.width >> row.height >> row.color >> comp >> bpc >>
        row.enc >> interp >> row.object >> id;
    if (cells) rows.push_back(row);
  }
  return rows;
}

TrpxPictureView& AddPicture(TrpxReportPage& page, long double x, long double y, long double w,
                            long double h, TrpxGraphicKind kind, std::string data) {
  auto& view = page.Add<TrpxPictureView>();
  view.ZorLeft = x;
  view.ZorTop = y;
  view.Width = w;
  view.Height = h;
  view.Picture.Kind = kind;
  view.Picture.Data = std::move(data);
  return view;
}

std::filesystem::path Save(const zettest::TempDir& dir, const std::string& name, const std::string& pdf) {
  const std::filesystem::path file = dir / name;
  zettest::WriteFile(file, pdf);
  const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file.string()});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  return file;
}

// A pixel at report coordinates on a page rendered at 72 dpi.
Raster::Pixel At(const Raster& r, long double x, long double y) {
  return r.At(static_cast<int>(x * 0.75L), static_cast<int>(y * 0.75L));
}

TEST(PdfPictures, JpegsPassThroughInTheirOwnColourSpaceOncePerDocument) {
  const std::string gray = JpegOf(MakeRaster(40, 20, [](int, int, std::uint8_t* p) {
    p[0] = p[1] = p[2] = 100;
    p[3] = 255;
  }), true);
  const std::string colour = JpegOf(MakeRaster(40, 20, [](int, int, std::uint8_t* p) {
    p[0] = 200;
    p[1] = 30;
    p[2] = 40;
    p[3] = 255;
  }), false);
  const std::string cmyk = AdobeCmykJpeg(40, 20, 255, 0, 0, 0);  // cyan ink
  TrpxReport report;
  for (int p = 0; p < 2; ++p) {
    TrpxReportPage& page = AddSquarePage(report);
    AddPicture(page, 40, 40, 200, 100, gkJpeg, gray);
    AddPicture(page, 40, 200, 200, 100, gkJpeg, colour);
    AddPicture(page, 40, 360, 200, 100, gkJpeg, cmyk);
    AddPicture(page, 300, 40, 100, 100, gkJpeg, gray).Stretched = false;
  }
  TrpxPDFExport pdf;
  zettest::TempDir dir;
  const std::filesystem::path file = Save(dir, "jpeg.pdf", ExportPages(pdf, report).pdf);
  const std::vector<ImageRow> rows = ListImages(file);
  ASSERT_EQ(rows.size(), 8u);
  std::set<int> objects;
  const char* colours[] = {"gray", "rgb", "cmyk", "gray"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].type, "image");
    EXPECT_EQ(rows[i].enc, "jpeg");
    EXPECT_EQ(rows[i].color, colours[i % 4]) << i;
    objects.insert(rows[i].object);
  }
  EXPECT_EQ(objects.size(), 3u);  // each picture once
  // The JPEG bytes are in the file as they were given.
  const std::string bytes = zettest::ReadFile(file);
  for (const std::string* j : {&gray, &colour, &cmyk}) EXPECT_NE(bytes.find(*j), std::string::npos);

  for (Renderer renderer : {Renderer::Poppler, Renderer::MuPdf}) {
    std::string errors;
    const Raster r = Render(renderer, file, 72, &errors);
    ASSERT_GT(r.width, 0) << errors;
    EXPECT_LE(Raster::Distance(At(r, 140, 90), {100, 100, 100}), 6) << At(r, 140, 90);
    EXPECT_LE(Raster::Distance(At(r, 140, 250), {200, 30, 40}), 8) << At(r, 140, 250);
    // Cyan ink, read with the Adobe inversion undone.
    const Raster::Pixel cyan = At(r, 140, 410);
    EXPECT_LT(cyan.r, 80) << cyan;
    EXPECT_GT(cyan.g, 150) << cyan;
    EXPECT_GT(cyan.b, 200) << cyan;
    // Not stretched: 40 x 20 pixels at the view's top left, nothing below.
    EXPECT_LE(Raster::Distance(At(r, 305, 45), {100, 100, 100}), 6);
    EXPECT_EQ(At(r, 305, 70), (Raster::Pixel{255, 255, 255}));
  }
}

TEST(PdfPictures, AlphaBecomesASoftMaskOverStraightColours) {
  // Red, its alpha falling from opaque on the left to clear on the right.
  const TPdfRaster red = MakeRaster(64, 16, [](int x, int, std::uint8_t* p) {
    p[0] = 255;
    p[1] = p[2] = 0;
    p[3] = static_cast<std::uint8_t>(255 - x * 255 / 63);
  });
  for (bool transparency : {true, false}) {
    SCOPED_TRACE(transparency);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    page.Color = RGB(0, 0, 255);  // a blue page shows what the mask lets through
    for (int p = 0; p < 2; ++p) {
      auto& view = AddPicture(page, 40, 40 + 200 * p, 640, 160, gkPng, PngOf(red, true));
      view.Transparent = true;
      view.KeepAspectRatio = false;
      view.Picture.PngTransparency = ptmPartial;
    }
    TrpxPDFExport pdf;
    pdf.SetBackground(true);
    pdf.SetTransparency(transparency);
    zettest::TempDir dir;
    const std::filesystem::path file = Save(dir, "alpha.pdf", ExportPages(pdf, report).pdf);
    const std::string bytes = zettest::ReadFile(file);
    EXPECT_EQ(bytes.find("/Matte"), std::string::npos);
    const std::vector<ImageRow> rows = ListImages(file);
    std::set<int> objects;
    for (const ImageRow& row : rows) objects.insert(row.object);
    if (transparency) {
      // Two drawings, each listed with its mask (under the image's number).
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(rows[0].type, "image");
      EXPECT_EQ(rows[0].color, "rgb");
      EXPECT_EQ(rows[1].type, "smask");
      EXPECT_EQ(rows[1].color, "gray");
    } else {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].type, "image");
    }
    EXPECT_EQ(objects.size(), 1u);
    for (Renderer renderer : {Renderer::Poppler, Renderer::MuPdf}) {
      std::string errors;
      const Raster r = Render(renderer, file, 72, &errors);
      ASSERT_GT(r.width, 0) << errors;
      // Opaque on the left; half way, half red; on the right the page shows
      // through (with a mask) or the picture's white background does (without).
      EXPECT_LE(Raster::Distance(At(r, 45, 120), {255, 0, 0}), 12) << At(r, 45, 120);
      const Raster::Pixel half = At(r, 360, 120), clear = At(r, 675, 120);
      if (transparency) {
        EXPECT_LE(Raster::Distance(half, {128, 0, 127}), 24) << half;
        EXPECT_LE(Raster::Distance(clear, {0, 0, 255}), 12) << clear;
      } else {
        EXPECT_LE(Raster::Distance(half, {255, 127, 127}), 24) << half;
        EXPECT_LE(Raster::Distance(clear, {255, 255, 255}), 12) << clear;
      }
    }
  }
}

TEST(PdfPictures, PlacementOfPictures) {
  const TPdfRaster pattern = MakeRaster(100, 50, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 2);
    p[1] = static_cast<std::uint8_t>(y * 4);
    p[2] = 128;
    p[3] = 255;
  });
  const std::string bmp = BmpOf(pattern);
  struct Case {
    const char* name;
    bool stretched, keep, center;
    long double w, h;
    const char* cm;
  };
  const Case cases[] = {
      // Own size at the top left: 75 x 37.5 points.
      {"own size", false, false, false, 300, 200, "75.00 0 0 37.50 75.00 487.50 cm"},
      // Twice as wide as the picture's aspect: the height is kept.
      {"aspect", true, true, false, 400, 100, "150.00 0 0 75.00 75.00 450.00 cm"},
      {"stretched", true, false, false, 400, 100, "300.00 0 0 75.00 75.00 450.00 cm"},
      {"centred", false, false, true, 300, 200, "75.00 0 0 37.50 150.00 431.25 cm"},
      // Larger than its view: drawn at its own size and clipped to the view.
      {"clipped", false, false, false, 60, 30, "75 502.5 45 22.5 re\r\nW\r\nn\r\n75.00 0 0 37.50 75.00 487.50 cm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    auto& view = AddPicture(page, 100, 100, c.w, c.h, gkBitmap, bmp);
    view.Stretched = c.stretched;
    view.KeepAspectRatio = c.keep;
    view.Center = c.center;
    TrpxPDFExport pdf;
    const Exported e = ExportPages(pdf, report);
    EXPECT_NE(e.contents[0].find(std::string(c.cm) + "\r\n/Im"), std::string::npos) << e.contents[0];
    zettest::TempDir dir;
    const std::vector<ImageRow> rows = ListImages(Save(dir, "placed.pdf", e.pdf));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].width, 100);  // the picture's own pixels
    EXPECT_EQ(rows[0].color, "rgb");
  }
  // A picture named "_pagebackground" is drawn only with the Background
  // setting.
  for (bool background : {false, true}) {
    TrpxReport report;
    AddPicture(AddSquarePage(report), 0, 0, 800, 800, gkBitmap, bmp).Name = "_pagebackground";
    TrpxPDFExport pdf;
    pdf.SetBackground(background);
    EXPECT_EQ(ExportPages(pdf, report).contents[0].find(" Do\r\n") != std::string::npos, background);
  }
  // Without original images the picture is resampled to the shown size.
  TrpxReport report;
  AddPicture(AddSquarePage(report), 100, 100, 200, 100, gkBitmap, bmp);
  TrpxPDFExport pdf;
  pdf.SetSaveOriginalImages(false);
  zettest::TempDir dir;
  const std::vector<ImageRow> rows = ListImages(Save(dir, "resampled.pdf", ExportPages(pdf, report).pdf));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].width, 200);
  EXPECT_EQ(rows[0].height, 100);
}

TEST(PdfPictures, TransparentColourAndProtection) {
  // A white picture with a black square: white is the transparent colour.
  const std::string bmp = BmpOf(MakeRaster(40, 40, [](int x, int y, std::uint8_t* p) {
    const bool ink = x >= 10 && x < 30 && y >= 10 && y < 30;
    p[0] = p[1] = p[2] = ink ? 0 : 255;
    p[3] = 255;
  }));
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& view = AddPicture(page, 100, 100, 400, 400, gkBitmap, bmp);
  view.Transparent = true;
  view.Fill.Brush.BackColor = RGB(0, 255, 0);
  TrpxPDFExport pdf;
  pdf.SetTransparency(true);
  pdf.SetUserPassword("geheim");
  zettest::TempDir dir;
  const std::filesystem::path file = dir / "key.pdf";
  zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  const zettest::CommandResult check =
      zettest::RunCommand({"qpdf", "--password=geheim", "--check", file.string()});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const std::vector<ImageRow> rows = ListImages(file, "geheim");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].color, "gray");  // a black and white picture
  EXPECT_EQ(rows[1].type, "smask");
  for (Renderer renderer : {Renderer::Poppler, Renderer::MuPdf}) {
    std::string errors;
    const Raster r = Render(renderer, file, 72, &errors, "geheim");
    ASSERT_GT(r.width, 0) << errors;
    EXPECT_EQ(At(r, 300, 300), (Raster::Pixel{0, 0, 0}));
    EXPECT_LE(Raster::Distance(At(r, 130, 130), {0, 255, 0}), 8) << At(r, 130, 130);
  }
}

// A metafile picture and the rich-text letterhead are converted into page
// content between their fill and their frame; a damaged metafile stops the
// export with the metafile's error.
TEST(PdfPictures, MetafileAndRichTextViews) {
  const TPdfRaster chart = MakeRaster(20, 10, [](int x, int, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 12);
    p[1] = 90;
    p[2] = 200;
    p[3] = 255;
  });
  zetrichtext::EmfWriter emf(100, 50);
  emf.Picture(zetrichtext::DecodePng(PngOf(chart, false)), 0, 0, 100, 50);
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& metafile = AddPicture(page, 10, 10, 200, 100, gkMetafile, emf.Finish());
  metafile.Fill.Brush.BackColor = RGB(200, 200, 200);
  metafile.Frame.Typ = {ftLeft, ftRight, ftTop, ftBottom};
  auto& rich = page.Add<TrpxRichView>();
  rich.ZorLeft = 10;
  rich.ZorTop = 200;
  rich.Width = 600;
  rich.Height = 30;  // shorter than its two lines: the second is clipped
  rich.RichText = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Zettelon \\b GmbH\\par Zweite Zeile\\par}";
  rich.Frame.Typ = {ftBottom};
  TrpxPDFExport pdf;
  const Exported e = ExportPages(pdf, report);
  const GraphicsStates s = SplitGraphicsStates(e.contents[0]);
  ASSERT_EQ(s.blocks, 2);
  // Fill, the metafile's one balanced block, frame.
  EXPECT_TRUE(s.top_level[0].starts_with("q\r\nq\r\n0.784 0.784 0.784 rg\r\n")) << s.top_level[0];
  EXPECT_NE(s.top_level[0].find(" Do\r\n"), std::string::npos);
  EXPECT_TRUE(s.top_level[0].ends_with("157.50 517.50 m\r\n157.50 592.50 l\r\nS\r\nQ\r\nQ"))
      << s.top_level[0];  // the right side of the frame comes last
  // The letterhead clipped to its view.
  EXPECT_TRUE(s.top_level[1].starts_with("q\r\nq\r\n7.5 427.5 450 22.5 re\r\nW\r\nn\r\n")) << s.top_level[1];
  zettest::TempDir dir;
  const std::filesystem::path file = Save(dir, "emf.pdf", e.pdf);
  const std::vector<ImageRow> rows = ListImages(file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].width, 20);
  const zettest::CommandResult text = zettest::RunCommand({"pdftotext", file.string(), "-"});
  EXPECT_NE(text.output.find("Zettelon GmbH"), std::string::npos) << text.output;
  std::string errors;
  const Raster r = Render(Renderer::Poppler, file, 72, &errors);
  ASSERT_GT(r.width, 0) << errors;
  // The chart fills the view: blue at its middle, not the grey fill.
  EXPECT_LE(Raster::Distance(At(r, 110, 60), {120, 90, 200}), 30) << At(r, 110, 60);

  // In PDF/A the metafile's text keeps its characters (the euro is not cut
  // to the byte AC).
  rich.RichText = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Preis 5 \\u8364?\\par}";
  TrpxPDFExport pdfa;
  pdfa.SetPDFStandard(psPDFA_2b);
  const std::filesystem::path a = Save(dir, "emf-a.pdf", ExportPages(pdfa, report).pdf);
  const zettest::CommandResult euro = zettest::RunCommand({"pdftotext", a.string(), "-"});
  EXPECT_NE(euro.output.find("Preis 5 \xE2\x82\xAC"), std::string::npos) << euro.output;

  auto& broken = AddPicture(page, 300, 10, 50, 50, gkMetafile, std::string("\x01\0\0\0", 4) + " not a metafile");
  (void)broken;
  TrpxPDFExport again;
  TrpxMemoryStream out;
  again.SetStream(&out);
  EXPECT_THROW(ExportReport(report, again), EEmfError);
}

// Damaged pictures end in the picture error, whatever is wrong with them.
TEST(PdfPictures, DamagedPicturesAreRefused) {
  const TPdfRaster raster = MakeRaster(16, 8, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 16);
    p[1] = static_cast<std::uint8_t>(y * 32);
    p[2] = 7;
    p[3] = static_cast<std::uint8_t>(x * 16);
  });
  struct Format {
    const char* name;
    std::string bytes;
    TPdfRaster (*decode)(std::string_view);
  };
  const Format formats[] = {{"jpeg", JpegOf(raster, false), DecodeJpeg},
                            {"png", PngOf(raster, true), DecodePng},
                            {"bmp", BmpOf(raster), DecodeBmp}};
  std::mt19937 random(29);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const TPdfRaster whole = f.decode(f.bytes);
    EXPECT_EQ(whole.Width, 16);
    EXPECT_EQ(whole.Height, 8);
    for (std::size_t cut = 0; cut < f.bytes.size(); ++cut) {
      try {
        // libjpeg finishes a picture whose last scans are cut (grey fill),
        // libpng one whose end chunk is cut: whole pictures all the same.
        const TPdfRaster r = f.decode(std::string_view(f.bytes).substr(0, cut));
        EXPECT_EQ(r.Rgba.size(), 16u * 8 * 4) << cut;
        EXPECT_NE(std::string(f.name), "bmp") << cut;
      } catch (const EPictureError&) {
      }
    }
    for (int round = 0; round < 300; ++round) {
      std::string damaged = f.bytes;
      for (int k = 0; k < 4; ++k) {
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
      try {
        const TPdfRaster r = f.decode(damaged);
        EXPECT_EQ(r.Rgba.size(), static_cast<std::size_t>(r.Width) * r.Height * 4);
      } catch (const EPictureError&) {
      }
    }
  }
  // Sizes beyond the limit are refused before anything is allocated.
  std::string huge = BmpOf(raster);
  huge[18] = huge[19] = huge[20] = '\x7F';  // width 0x7F7F7F10
  EXPECT_THROW(DecodeBmp(huge), EPictureError);
  std::string tall_jpeg = JpegOf(raster, false);
  const std::size_t sof = tall_jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  tall_jpeg[sof + 5] = tall_jpeg[sof + 6] = '\xFF';
  tall_jpeg[sof + 7] = tall_jpeg[sof + 8] = '\xFF';
  EXPECT_THROW(DecodeJpeg(tall_jpeg), EPictureError);

  // In a report the export stops with the picture's error.
  TrpxReport report;
  AddPicture(AddSquarePage(report), 10, 10, 50, 50, gkPng, "\x89PNG\r\n\x1A\n broken");
  TrpxPDFExport pdf;
  TrpxMemoryStream out;
  pdf.SetStream(&out);
  EXPECT_THROW(ExportReport(report, pdf), EPictureError);
}

// A transparent PNG drawn with its transparency is made at the size it is
// shown plus one pixel, three times that plus three when optimised for
// print (the picture itself is 64 x 16).
TEST(PdfPictures, TransparentPngsAreMadeAtTheirShownSize) {
  const TPdfRaster red = MakeRaster(64, 16, [](int x, int, std::uint8_t* p) {
    p[0] = 255;
    p[1] = p[2] = 0;
    p[3] = static_cast<std::uint8_t>(255 - x * 4);
  });
  for (bool optimised : {false, true}) {
    SCOPED_TRACE(optimised);
    TrpxReport report;
    auto& view = AddPicture(AddSquarePage(report), 40, 40, 320, 80, gkPng, PngOf(red, true));
    view.Transparent = true;
    view.Picture.PngTransparency = ptmPartial;
    TrpxPDFExport pdf;
    pdf.SetTransparency(true);
    pdf.SetPrintOptimized(optimised);
    zettest::TempDir dir;
    const std::vector<ImageRow> rows = ListImages(Save(dir, "png.pdf", ExportPages(pdf, report).pdf));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].width, optimised ? 963 : 321);
    EXPECT_EQ(rows[0].height, optimised ? 243 : 81);
    EXPECT_EQ(rows[1].type, "smask");
  }
}

// --- the raster fallback --------------------------------------------------------

// A view of a kind the writer does not know, which paints 10 pixels past
// its box on the left and on the right.
class TrpxOddView : public TrpxView {
 public:
  std::string ClassName() const override { return kind; }
  TrpxRect GetRealBounds() const override { return {ZorLeft - 10, ZorTop, ZorLeft + Width + 10, ZorTop + Height}; }
  std::string kind = "TrpxOddView";
};

// A rasterizer that paints the area a view really paints in red, with a
// half-transparent stripe down its middle, and remembers what it was
// asked.
class StripeRasterizer : public TrpxViewRasterizer {
 public:
  struct Call {
    int width, height;
    double scale, x, y;
  };
  mutable std::vector<Call> calls;

  TrpxBitmap DrawClipped(const TrpxView& view, int width, int height, double scale, double x,
                         double y) const override {
    calls.push_back({width, height, scale, x, y});
    const TrpxRect real = view.GetRealBounds();
    const double mid = static_cast<double>(real.Left + real.Right) / 2;
    TrpxBitmap b{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) {
        const double rx = (px + 0.5 - x) / scale;
        std::uint8_t* p = &b.Rgba[4 * (static_cast<std::size_t>(py) * width + px)];
        p[0] = 255;
        p[3] = std::fabs(rx - mid) < 5 ? 128 : 255;
      }
    }
    return b;
  }

  std::string DrawPng(const TrpxView&, double) const override { return {}; }
};

struct InstalledRasterizer {
  explicit InstalledRasterizer(std::shared_ptr<const TrpxViewRasterizer> r)
      : previous(InstallViewRasterizer(std::move(r))) {}
  ~InstalledRasterizer() { InstallViewRasterizer(previous); }
  std::shared_ptr<const TrpxViewRasterizer> previous;
};

// Views without a drawing of their own are painted by the installed
// rasterizer into a bitmap of the area they really paint: one pixel per
// report pixel, three for a memo on a plain background or when optimised
// for print, two shifted by two for a bar code; the bitmap sits where the
// area is, between fill and frame, with its transparency as a soft mask
// when the view has no colour and the export allows transparency.
TEST(PdfRasterFallback, ViewsWithoutADrawingBecomePictures) {
  struct Case {
    const char* name;
    std::string kind;  // "memo": an HTML memo, else the odd view's class name
    bool optimised, transparency;
    TBrushStyle brush;
    int width, height;  // pixels of the bitmap
    double scale, x, y;
    bool mask;
  };
  // The odd view is 200 x 50 at (100, 100), painting 220 x 50 from 90.
  const Case cases[] = {
      {"odd", "TrpxOddView", false, false, bsSolid, 220, 50, 1, -90, -100, false},
      {"odd, transparent", "TrpxOddView", false, true, bsSolid, 220, 50, 1, -90, -100, true},
      {"odd, for print", "TrpxOddView", true, false, bsSolid, 660, 150, 3, -270, -300, false},
      {"odd, hatched, for print", "TrpxOddView", true, false, bsCross, 220, 50, 1, -90, -100, false},
      {"bar code", "TrpxBarCodeView", false, false, bsSolid, 440, 100, 2, -178, -200, false},
      {"memo", "memo", false, false, bsSolid, 600, 150, 3, -300, -300, false},
      {"memo, hatched", "memo", false, false, bsCross, 200, 50, 1, -100, -100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    TrpxView* view;
    if (c.kind == "memo") {
      auto& memo = page.Add<TrpxMemoView>();
      memo.AllowHTMLTags = true;
      memo.Memo = {u"<b>Zettelon</b>"};
      view = &memo;
    } else {
      auto& odd = page.Add<TrpxOddView>();
      odd.kind = c.kind;
      view = &odd;
    }
    view->ZorLeft = 100;
    view->ZorTop = 100;
    view->Width = 200;
    view->Height = 50;
    view->Fill.Brush.Style = c.brush;
    view->Frame.Typ = {ftBottom};
    const auto rasterizer = std::make_shared<StripeRasterizer>();
    const InstalledRasterizer installed(rasterizer);
    TrpxPDFExport pdf;
    pdf.SetPrintOptimized(c.optimised);
    pdf.SetTransparency(c.transparency);
    const Exported e = ExportPages(pdf, report);
    ASSERT_EQ(rasterizer->calls.size(), 1u);
    const StripeRasterizer::Call& call = rasterizer->calls[0];
    EXPECT_EQ(call.width, c.width);
    EXPECT_EQ(call.height, c.height);
    EXPECT_DOUBLE_EQ(call.scale, c.scale);
    EXPECT_DOUBLE_EQ(call.x, c.x);
    EXPECT_DOUBLE_EQ(call.y, c.y);
    // Placed over the area it paints, before the frame.
    const std::string at = c.kind == "memo" ? "150.00 0 0 37.50 75.00 487.50 cm" : "165.00 0 0 37.50 67.50 487.50 cm";
    const std::size_t image = e.contents[0].find(at + "\r\n/Im");
    EXPECT_NE(image, std::string::npos) << e.contents[0];
    EXPECT_LT(image, e.contents[0].rfind(" l\r\nS\r\n"));  // the frame
    zettest::TempDir dir;
    const std::vector<ImageRow> rows = ListImages(Save(dir, "raster.pdf", e.pdf));
    ASSERT_EQ(rows.size(), c.mask ? 2u : 1u);
    EXPECT_EQ(rows[0].width, c.width);
    EXPECT_EQ(rows[0].height, c.height);
    if (c.mask) {
      EXPECT_EQ(rows[1].type, "smask");
    }
  }
  // Without a rasterizer such views get their fill and frame only; so does
  // a rich view without text.
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  for (TrpxView* view : std::initializer_list<TrpxView*>{&page.Add<TrpxOddView>(), &page.Add<TrpxRichView>()}) {
    view->Width = 200;
    view->Height = 50;
    view->Fill.Brush.BackColor = RGB(0, 128, 0);
  }
  TrpxPDFExport pdf;
  EXPECT_EQ(ExportPages(pdf, report).contents[0].find(" Do\r\n"), std::string::npos);
  const auto rasterizer = std::make_shared<StripeRasterizer>();
  const InstalledRasterizer installed(rasterizer);
  TrpxPDFExport with;
  EXPECT_NE(ExportPages(with, report).contents[0].find(" Do\r\n"), std::string::npos);
  EXPECT_EQ(rasterizer->calls.size(), 1u);
}

}  // namespace
}  // namespace zetpdf
