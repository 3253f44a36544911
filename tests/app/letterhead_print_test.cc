// A letterhead edited and saved in the editor, then printed by the report
// layer as the page header's rich-text view on a printer that writes PDF:
// poppler's pdfimages finds its logo there, and the page's text holds its
// lines in order. Exported through the program's own PDF writer, the same
// page gives poppler's pdftotext those lines in order and pdfimages the logo.
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/letterhead_editor.h"
#include "app/rich_text_bridge.h"
#include <QPrinter>

#include "pdf/pdf_export.h"
#include "platform/report/qt/report_print.h"
#include "platform/report/export_filter.h"
#include "platform/report/report_engine.h"
#include "platform/report/text_export.h"
#include "tests/app/app_fixture.h"
#include "tests/app/letterhead_samples.h"

namespace zetapp {
namespace {

namespace fs = std::filesystem;

class LetterheadPrintTest : public zettest::AppFixture {};

// Every non-empty line of the letterhead appears in `text`, in order.
void ExpectLinesInOrder(const LetterheadSampleData& sample, const std::string& text) {
  std::size_t at = 0;
  for (const std::string& line : sample.lines) {
    if (line.empty()) continue;
    const std::size_t found = text.find(line.substr(line.find_first_not_of(' ')), at);
    EXPECT_NE(found, std::string::npos) << "\"" << line << "\" in order in:\n" << text;
    if (found != std::string::npos) at = found + 1;
  }
}

// poppler's pdfimages lists one image in the PDF, of the logo's pixels.
void ExpectOneImage(const fs::path& pdf, int width, int height) {
  const auto images = zettest::RunCommand({"pdfimages", "-list", pdf.string()});
  ASSERT_EQ(images.exit_code, 0) << images.output;
  std::vector<std::string> rows;
  std::size_t from = 0;
  for (std::size_t eol; (eol = images.output.find('\n', from)) != std::string::npos; from = eol + 1) {
    const std::string row = images.output.substr(from, eol - from);
    if (row.find(" image ") != std::string::npos) rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 1u) << pdf << "\n" << images.output;
  std::istringstream fields(rows[0]);
  std::string page, num, type;
  int w = 0, h = 0;
  fields >> page >> num >> type >> w >> h;
  EXPECT_EQ(w, width) << pdf;
  EXPECT_EQ(h, height) << pdf;
}

// The page header holds the letterhead over the full width, growing with
// its content, as the receipt templates have it.
constexpr const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Kopf">
<page paper="A4" left-margin="15" right-margin="10" top-margin="10" bottom-margin="10">
  <page-header name="Header" height="20" stretch="true">
    <rich name="Briefkopf" left="0" top="0" width="699" height="20" stretch="true" field='dbFirma."Briefkopf"'/>
  </page-header>
</page>
</report>
)";

TEST_F(LetterheadPrintTest, TheEditedLetterheadIsPrintedWithItsLinesAndLogo) {
  for (const int n : {0, 3}) {  // a PNG and a JPEG logo
    SCOPED_TRACE("letterhead " + std::to_string(n));
    const LetterheadSampleData sample = LetterheadSample(n);
    // Edited in the editor and saved by closing it.
    TDBRtfForm editor;
    zettest::WhenModal([&](QWidget*) {
      SetRichDocument(editor.Editor()->document(), sample.doc);
      editor.close();
    });
    editor.exec(&firma_, u"Briefkopf");
    ASSERT_FALSE(Briefkopf()->IsNull());

    zetreport::TrpxDBDataset db_firma{u"dbFirma", &firma_};
    zetreport::TrpxTemplateReport report;
    report.DataSets.Add(u"frep.dbFirma", &db_firma);
    report.LoadFromStream(kTemplate, "Kopf");
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages.Count(), 1);
    // Printed: the report layer's printing, on a printer that writes PDF.
    const fs::path pdf = dir_ / ("kopf" + std::to_string(n) + ".pdf");
    const auto previous = zetreport::SetPrinterFactory([&](const zetgui::PrintJob&) {
      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf.string()));
      return printer;
    });
    const bool printed = zetreport::PrintPreparedPages(report.PreparedPages, zetgui::PrintJob{}, QStringLiteral("Kopf"));
    zetreport::SetPrinterFactory(previous);
    ASSERT_TRUE(printed);

    // The lines in order: the printed page's text, as the report's text
    // export reads it from the same page. (The painter draws glyphs from
    // the font layer, which Qt's PDF output keeps as outlines: no text for
    // pdftotext there.)
    const fs::path txt = dir_ / ("kopf" + std::to_string(n) + ".txt");
    zetreport::TrpxSimpleTextExport text_export;
    text_export.SetFileName(txt.string());
    ASSERT_TRUE(zetreport::ExportReport(report, text_export));
    ExpectLinesInOrder(sample, zettest::ReadFile(txt));
    const auto& logo = *sample.doc.paragraphs[0].items[0].picture->image;
    ExpectOneImage(pdf, logo.width, logo.height);

    // The program's own PDF writer: its page carries the text itself.
    const fs::path own = dir_ / ("kopf" + std::to_string(n) + "-own.pdf");
    zetpdf::TrpxPDFExport pdf_export;
    pdf_export.SetFileName(own.string());
    ASSERT_TRUE(zetreport::ExportReport(report, pdf_export));
    const auto own_text = zettest::RunCommand({"pdftotext", "-layout", own.string(), "-"});
    ASSERT_EQ(own_text.exit_code, 0) << own_text.output;
    ExpectLinesInOrder(sample, own_text.output);
    ExpectOneImage(own, logo.width, logo.height);
  }
}

}  // namespace
}  // namespace zetapp
