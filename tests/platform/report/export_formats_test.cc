// The export filters on the full test report, each file read back by a
// reader nobody here wrote: xlrd for the spreadsheet, Python's html.parser
// for HTML, LibreOffice (when installed) for RTF, qpdf for PDF. And the
// mend they share: an export that fails part-way leaves no file behind and
// keeps an existing one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "pdf/pdf_export.h"
#include "platform/report/html_export.h"
#include "platform/report/rtf_export.h"
#include "platform/report/text_export.h"
#include "platform/report/view_rasterizer.h"
#include "platform/report/xls_export.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "report_fixture.h"
#include "tests/support/spreadsheet_cells.h"
#include "tests/support/test_util.h"

namespace zetreport {
namespace {

using testing::FullTemplate;
using testing::MemoText;
using testing::ReportData;
using testing::ViewsNamed;

std::string Tools() { return std::string(ZET_TEST_DATA) + "/tools/"; }

// The page count pdfinfo reports, -1 when it reports none.
int PdfPages(const std::string& path) {
  const auto info = zettest::RunCommand({"pdfinfo", path});
  const std::size_t at = info.output.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.output.substr(at + 6));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ExportFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_.Clock = [] { return 45719.5; };
    data_.Bind(report_);
    report_.LoadFromStream(FullTemplate(), "Full");
    ASSERT_TRUE(report_.PrepareReport());
  }

  std::string Export(TrpxCustomExportFilter& filter, const std::string& name) {
    const auto path = dir_ / name;
    filter.SetFileName(path.string());
    EXPECT_TRUE(ExportReport(report_, filter));
    return path.string();
  }

  zet::ScopedFormatSettings settings_{zet::CEnglishFormatSettings()};
  ReportData data_{300};
  TrpxTemplateReport report_;
  zettest::TempDir dir_;
};

TEST_F(ExportFormatsTest, PlainTextHoldsEveryTextInReadingOrder) {
  TrpxSimpleTextExport filter;
  const std::string text = zettest::ReadFile(Export(filter, "r.txt"));
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(text.substr(start, ff - start));
  }
  pages.push_back(text.substr(start));
  ASSERT_EQ(static_cast<int>(pages.size()), report_.PreparedPages.Count());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::vector<std::string> lines = Lines(pages[p]);
    // Every text of the page appears, and row by row in the page's order:
    // each line's texts are the memos of one band row, left to right.
    std::size_t at = 0;
    auto expect_line = [&](const std::vector<std::string>& parts) {
      while (at < lines.size() && lines[at].find(parts[0]) == std::string::npos) ++at;
      ASSERT_LT(at, lines.size()) << "missing: " << parts[0];
      std::size_t pos = 0;
      for (const std::string& part : parts) {
        const std::size_t found = lines[at].find(part, pos);
        ASSERT_NE(found, std::string::npos) << lines[at] << " lacks " << part;
        pos = found + part.size();
      }
      ++at;
    };
    const TrpxReportPage& page = report_.PreparedPages.Page(static_cast<int>(p));
    expect_line({"Zettelon"});
    expect_line({"Muster AG, Bern"});
    expect_line({"Nr.", "Name", "Betrag"});
    for (const TrpxView* nr : ViewsNamed(page, "Nr")) {
      const std::string n = zet::WideToUtf8(MemoText(nr));
      const std::string amount =
          zet::WideToUtf8(FormatMemoValue(TrpxValue::Number(std::stoi(n) * 1.5L), "%2.2n", false,
                                          zet::CEnglishFormatSettings()));
      expect_line({n, "Kunde " + n, amount});
    }
    // The column footer, then the summary below it (last page only).
    expect_line({zet::WideToUtf8(MemoText(ViewsNamed(page, "PageCount").at(0))),
                 zet::WideToUtf8(MemoText(ViewsNamed(page, "PageSum").at(0))),
                 zet::WideToUtf8(MemoText(ViewsNamed(page, "RunSum").at(0)))});
    if (p + 1 == pages.size()) expect_line({"300", "67,725.00"});
    expect_line({"03/03/2025 12:00:00", "Seite: " + std::to_string(p + 1)});
  }
}

TEST_F(ExportFormatsTest, HtmlParsesAndHoldsTheTexts) {
  TrpxHTMLExport filter;
  filter.HeaderLines.push_back("<meta name=\"generator\" content=\"Zettelon (https://example.org)\">");
  filter.Title = "Zettelon_17";
  const std::string path = Export(filter, "r.htm");
  const auto res = zettest::RunCommand({zettest::Python3(), Tools() + "read_html.py", path});
  ASSERT_EQ(res.exit_code, 0) << res.output;
  const std::vector<std::string> texts = Lines(res.output);
  // One embedded logo per page, then the page's texts in drawing order.
  EXPECT_EQ(texts.at(0), "images " + std::to_string(report_.PreparedPages.Count()));
  EXPECT_EQ(texts.at(1), "Zettelon_17");
  std::size_t at = 2;
  for (int p = 0; p < report_.PreparedPages.Count(); ++p) {
    for (const auto& obj : report_.PreparedPages.Page(p).Objects()) {
      const std::string text = zet::WideToUtf8(MemoText(static_cast<const TrpxView*>(obj.get())));
      if (text.find_first_not_of(" \n") == std::string::npos) continue;
      while (at < texts.size() && texts[at].find(text.substr(0, text.find('\n'))) == std::string::npos) ++at;
      ASSERT_LT(at, texts.size()) << "missing on page " << p + 1 << ": " << text;
    }
  }
  const std::string html = zettest::ReadFile(path);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=utf-8\">\n<meta name=\"generator\"", 0),
            0u);
}

TEST_F(ExportFormatsTest, SpreadsheetOpensInXlrd) {
  TrpxXLSExport filter;
  const std::string path = Export(filter, "r.xls");
  const auto res = zettest::RunCommand({zettest::Python3(), Tools() + "read_xls.py", path});
  ASSERT_EQ(res.exit_code, 0) << res.output;
  // Cells per row: the Nr column holds numbers, the names texts, the
  // amounts numbers; the rows come in receipt order.
  std::map<std::string, std::string> by_text;
  int last_nr = 0, nr_cells = 0;
  std::string nr_column;
  for (const std::string& line : Lines(res.output)) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    ASSERT_EQ(f.size(), 4u) << line;
    if (f[2] == "s") by_text[f[3]] = f[0] + "/" + f[1];
    if (f[2] == "s" && f[3].rfind("Kunde ", 0) == 0) {
      const int nr = std::stoi(f[3].substr(6));
      EXPECT_EQ(nr, last_nr + 1);
      last_nr = nr;
    }
    if (f[2] == "n" && f[1] == "0" && f[3].find('.') != std::string::npos) {
      ++nr_cells;
    }
  }
  EXPECT_EQ(last_nr, 300);
  EXPECT_GE(nr_cells, 300);  // receipt numbers (and page counts) are number cells
  EXPECT_TRUE(by_text.count("Muster AG, Bern"));
  EXPECT_TRUE(by_text.count("Seite: 1 / " + std::to_string(report_.PreparedPages.Count())));
}

// A journal longer than a sheet's 65,536 rows (70,000 receipts on 3,044
// pages of 27 rows) goes on in the workbook's next sheet, each page whole
// on one sheet: every receipt's row is there once, with its number (a
// number cell) and name, as xlrd and LibreOffice both read it, and each
// sheet begins with a page's title and ends with a page's footer.
TEST(SpreadsheetExportTest, AJournalPastOneSheetGoesOnInTheNextSheet) {
  zet::ScopedFormatSettings settings{zet::CEnglishFormatSettings()};
  constexpr int kReceipts = 70000, kPerPage = 23;
  TrpxReport journal;
  for (int nr = 1; nr <= kReceipts;) {
    TrpxReportPage& page = journal.PreparedPages.AddPage();
    const auto text = [&page](long double x, long double y, const std::string& t) {
      auto& memo = page.Add<TrpxMemoView>();
      memo.ZorLeft = x;
      memo.ZorTop = y;
      memo.Memo = {zet::Utf8ToWide(t)};
    };
    text(40, 40, "Journal");
    text(40, 70, "Nr");
    text(100, 70, "Name");
    for (int row = 0; row < kPerPage && nr <= kReceipts; ++row, ++nr) {
      text(40, 100 + row * 40, std::to_string(nr));
      text(100, 100 + row * 40, "Kunde " + std::to_string(nr));
    }
    text(40, 1050, "Seite " + std::to_string(journal.PreparedPages.Count()));
  }
  ASSERT_EQ(journal.PreparedPages.Count(), 3044);
  zettest::TempDir dir;
  TrpxXLSExport filter;
  filter.PageBreaks = true;
  filter.SetFileName((dir / "journal.xls").string());
  ASSERT_TRUE(ExportReport(journal, filter));

  const zettest::SpreadsheetCells read = zettest::ReadSpreadsheets({dir / "journal.xls"});
  ASSERT_EQ(read.exit_code, 0) << read.output.substr(0, 4000);
  ASSERT_EQ(read.cells.size(), 2u) << "two sheets";
  std::vector<int> rows_of(kReceipts + 1, 0);  // how often each receipt's row is read
  for (const auto& [sheet, lines] : read.cells) {
    SCOPED_TRACE(sheet);
    std::map<std::pair<int, int>, std::string> cells;  // (row, column): kind and value
    for (const std::string& line : lines) {
      const std::vector<std::string> f = zettest::CellFields(line);
      ASSERT_EQ(f.size(), 4u) << line;
      cells[{std::stoi(f[0]), std::stoi(f[1])}] = f[2] + f[3];
    }
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.begin()->second, "sJournal") << "a sheet begins with a page";
    EXPECT_EQ(cells.rbegin()->second.rfind("sSeite ", 0), 0u) << "and ends with one";
    for (const auto& [at, value] : cells) {
      if (at.second != 1 || value.rfind("sKunde ", 0) != 0) continue;
      const int nr = std::stoi(value.substr(7));
      ASSERT_TRUE(nr >= 1 && nr <= kReceipts) << value;
      ++rows_of[nr];
      EXPECT_EQ(cells[std::pair(at.first, 0)], "n" + std::to_string(nr) + ".0");
    }
  }
  EXPECT_EQ(std::count(rows_of.begin() + 1, rows_of.end(), 1), kReceipts) << "every receipt's row, once";
  if (!read.office) GTEST_SKIP() << "read by xlrd alone: LibreOffice is not installed";
}

// Which cell texts become number cells: grouped and plain numbers do;
// dates, codes with a leading zero and words stay text, so the sheet shows
// each as the report did.
TEST(SpreadsheetCellTest, NumbersAreTheTextsAReaderTakesForNumbers) {
  const zet::FormatSettings german = zet::GermanFormatSettings();
  const struct {
    const char16_t* text;
    bool number;
    double value;
  } cases[] = {
      {u"1.234,50", true, 1234.5}, {u"17", true, 17},          {u"-3,20", true, -3.2},   {u"0,5", true, 0.5},
      {u"0", true, 0},             {u"14.12.2026", false, 0},  {u"01067", false, 0},     {u"-007", false, 0},
      {u"00,5", false, 0},         {u"Kunde 7", false, 0},     {u"", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(CellNumber(c.text, german, value), c.number) << zet::WideToUtf8(c.text);
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value) << zet::WideToUtf8(c.text);
    }
  }
}

TEST_F(ExportFormatsTest, RtfOpensInLibreOffice) {
  if (!zettest::HaveProgram("soffice") || !zettest::HaveProgram("pdftotext")) {
    GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }
  TrpxRTFExport filter;
  filter.Creator = "Zettelon (https://example.org)";
  const std::string path = Export(filter, "r.rtf");
  const auto res = zettest::RunCommand(
      {"soffice", "-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless", "--convert-to",
       "pdf", "--outdir", dir_.path().string(), path});
  ASSERT_EQ(res.exit_code, 0) << res.output;
  const auto text = zettest::RunCommand({"pdftotext", (dir_ / "r.pdf").string(), "-"});
  ASSERT_EQ(text.exit_code, 0) << text.output;
  for (const char* expected : {"Zettelon", "Muster AG, Bern", "Hauptgasse 1", "Kunde 1", "Kunde 150",
                               "Kunde 300", "Hälfte", "67,725.00", "Seite: 1 /"}) {
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected;
  }
  // One word-processor page per report page.
  EXPECT_EQ(PdfPages((dir_ / "r.pdf").string()), report_.PreparedPages.Count());
}

// A rasterizer that answers every picture with `Png` (or throws without
// one) and draws no bitmap.
class PngRasterizer : public TrpxViewRasterizer {
 public:
  explicit PngRasterizer(std::function<std::string(const TrpxView&, double)> png) : png_(std::move(png)) {}
  TrpxBitmap DrawClipped(const TrpxView&, int, int, double, double, double) const override { return {}; }
  std::string DrawPng(const TrpxView& view, double dpi) const override {
    if (!png_) throw std::runtime_error("no painter");
    return png_(view, dpi);
  }

 private:
  std::function<std::string(const TrpxView&, double)> png_;
};

// With a view rasterizer installed, the RTF and HTML files hold the
// letterhead as the PNG it draws, at each format's resolution; without one,
// or when it fails, they hold the letterhead's text.
TEST_F(ExportFormatsTest, TheLetterheadIsAPictureWhereAViewRendererIsInstalled) {
  // Two red pixels.
  static const std::string kPng(
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01"
      "\x08\x06\x00\x00\x00\xF4\x22\x7F\x8A\x00\x00\x00\x0E\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\xF0"
      "\x1F\x84\x01\x11\xF7\x03\xFD\xE3\xC5\xF5\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
      71);
  std::map<double, int> asked;
  const std::shared_ptr<const TrpxViewRasterizer> previous =
      InstallViewRasterizer(std::make_shared<PngRasterizer>([&](const TrpxView& view, double dpi) {
        EXPECT_EQ(view.Name, "Letter");
        ++asked[dpi];
        return kPng;
      }));
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const int pages = report_.PreparedPages.Count();
  TrpxRTFExport rtf;
  const std::string with_picture = zettest::ReadFile(Export(rtf, "p.rtf"));
  EXPECT_EQ(count(with_picture, "\\pngblip\\picw2\\pich1\\picwgoal4200\\pichgoal600"), pages);
  EXPECT_EQ(count(with_picture, "Hauptgasse"), 0);
  TrpxHTMLExport html;
  const std::string page = zettest::ReadFile(Export(html, "p.htm"));
  EXPECT_EQ(count(page, "<img class=\"v\" alt=\"Muster AG Hauptgasse 1 3000 Bern\" style=\"left:"), pages);
  EXPECT_EQ(count(page, "width:280px;height:40px;object-fit:fill\" src=\"data:image/png;base64," +
                            zet::Base64Encode(kPng) + "\">"),
            pages);
  // Every page holds the picture, drawn once: the letterhead of every page
  // paints the same.
  EXPECT_EQ(asked, (std::map<double, int>{{TrpxHTMLExport::kPictureDpi, 1}, {TrpxRTFExport::kPictureDpi, 1}}));

  InstallViewRasterizer(std::make_shared<PngRasterizer>(nullptr));
  const std::string with_text = zettest::ReadFile(Export(rtf, "t.rtf"));
  EXPECT_EQ(count(with_text, "\\picw2\\pich1"), 0);
  EXPECT_EQ(count(with_text, "Hauptgasse 1"), pages);
  InstallViewRasterizer(nullptr);
  const std::string without = zettest::ReadFile(Export(rtf, "n.rtf"));
  EXPECT_EQ(count(without, "Hauptgasse 1"), pages);
  InstallViewRasterizer(previous);
}

TEST_F(ExportFormatsTest, PdfPassesQpdf) {
  zetpdf::TrpxPDFExport filter;
  const std::string path = Export(filter, "r.pdf");
  const auto res = zettest::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(res.exit_code, 0) << res.output;
  EXPECT_EQ(PdfPages(path), report_.PreparedPages.Count());
}

// A transport whose streams fail after a number of bytes, standing for a
// full disk; otherwise the file transport.
class FailingTransport : public TrpxIOTransport {
 public:
  explicit FailingTransport(std::uint64_t fail_after) : fail_after_(fail_after) {}
  TrpxStream* GetStream(const std::string& name) override {
    inner_ = file_.GetStream(name);
    wrapper_ = std::make_unique<Wrapper>(*inner_, fail_after_);
    return wrapper_.get();
  }
  void DoFilterSave(TrpxStream*) override { file_.DoFilterSave(inner_); }
  void FreeStream(TrpxStream*) noexcept override {
    file_.FreeStream(inner_);
    wrapper_.reset();
  }

 private:
  class Wrapper : public TrpxStream {
   public:
    Wrapper(TrpxStream& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
    void Write(const void* data, std::size_t size) override {
      if (inner_.Position() + size > limit_) throw EWriteError("Stream write error. No space left on device");
      inner_.Write(data, size);
    }
    std::uint64_t Position() const override { return inner_.Position(); }

   private:
    TrpxStream& inner_;
    std::uint64_t limit_;
  };
  TrpxIOTransportFile file_;
  TrpxStream* inner_ = nullptr;
  std::unique_ptr<Wrapper> wrapper_;
  std::uint64_t fail_after_;
};

TEST_F(ExportFormatsTest, AFailedExportKeepsTheOldFileAndLeavesNoOther) {
  TrpxSimpleTextExport text;
  TrpxHTMLExport html;
  TrpxRTFExport rtf;
  TrpxXLSExport xls;
  zetpdf::TrpxPDFExport pdf;
  const std::pair<TrpxCustomExportFilter*, const char*> filters[] = {
      {&text, "r.txt"}, {&html, "r.htm"}, {&rtf, "r.rtf"}, {&xls, "r.xls"}, {&pdf, "r.pdf"}};
  for (const auto& [filter, name] : filters) {
    SCOPED_TRACE(name);
    const auto path = dir_ / name;
    zettest::WriteFile(path, "the old file");
    FailingTransport transport(1000);
    filter->SetIOTransport(&transport);
    filter->SetFileName(path.string());
    EXPECT_THROW(ExportReport(report_, *filter), EStreamError);
    filter->SetIOTransport(nullptr);
    EXPECT_EQ(zettest::ReadFile(path), "the old file");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary file left
    std::filesystem::remove(path);
    // Without a failure the same filter then writes the file.
    filter->SetFileName(path.string());
    EXPECT_TRUE(ExportReport(report_, *filter));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace zetreport
