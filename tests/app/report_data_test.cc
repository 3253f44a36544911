// The report data and the built-in templates: a receipt printed to PDF and
// read back with qpdf and pdftotext, the page format's choice of template,
// the run's name, the hidden VAT lines of a receipt without rate, the
// journal's rows and totals, and the computed values.
#include "app/report_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/builtin_templates.h"
#include "app/data_module.h"
#include "app/preview_window.h"
#include "framework/field_access.h"
#include "platform/text/format_settings.h"
#include "tests/fakes/memory_receipt_database.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/platform/report/report_fixture.h"

namespace zetapp {
namespace {

using zettest::W;

// Runs the receipt report and the journal on an in-memory database and checks the result both as
// prepared memos and as text read back from the PDF. The data module holds the company record and
// the receipts; the report data reads them, answers the computed values by name and hands a run to
// the preview, which prepares the pages. A test first adds receipts, queues a file dialog answer
// if it exports, then starts the run through Pr or the preview's exec.
class ReportDataTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // Qt needs its application object before the first widget is built, and the preview made below
    // is one.
    zettest::TestApp();
    // The memory database's documents outlive a single fixture, so they are emptied here and again
    // in TearDown; otherwise receipts of one test would shift the numbers of the next.
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
    zetfw::InstallResources(BuiltInTemplates());
    dbm_ = std::make_unique<Tdbm>(std::make_unique<TMemoryReceiptDatabase>());
    SetDbm(dbm_.get());
    dbm_->DataModuleCreate();
    // The company record has to be posted before a report runs: its name, town, VAT number,
    // currency and letterhead are what the PDF test looks for on the page.
    TDataSet* f = dbm_->aFirma();
    f->Append();
    f->FieldByName("Name")->SetAsString("Muster AG");
    f->FieldByName("Ort")->SetAsString("Bern");
    f->FieldByName("Zusatz")->SetAsString("MWST CHE-123.456.789");
    f->FieldByName("Waehrung")->SetAsString("CHF");
    f->FieldByName("MwStArt")->SetAsInteger(0);
    f->FieldByName("Briefkopf")->SetAsString(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Muster AG\\par Hauptgasse 1\\par 3000 Bern\\par}");
    f->Post();
    // Made in the program's order: the report data before the preview.
    frep_ = std::make_unique<Tfrep>(*dbm_);
    preview_ = std::make_unique<TFPr>();
    preview_->ReportPath = W(dir_ / "reports") + u"/";
    // Noon on 3 March 2025, the same day as the receipts' date, so that the pages don't depend on
    // the day the test runs.
    preview_->Clock = [] { return 45719.0 + 0.5; };
    frep_->SetPreview(preview_.get());
  }
  void TearDown() override {
    // Taken down from the user to the used: the report data was built on the data module, so that
    // goes last, and all three are gone before the templates are removed.
    preview_.reset();
    frep_.reset();
    dbm_.reset();
    zetfw::RemoveResources(BuiltInTemplates());
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
    FrameworkFixture::TearDown();
  }

  // Appends a receipt and leaves it as the current record, which is the one Pr prints. The amount
  // includes VAT and the rate is in percent: 100 at 8.1 gives 100 / 1.081 = 92.51 net and 7.49
  // VAT. With nr 0 the number field isn't touched and the database counts by itself, 1 for the
  // first receipt.
  void AddReceipt(double amount, double rate, const char* name, const char* text, int nr = 0) {
    TDataSet* z = dbm_->aZettelon();
    z->Append();
    if (nr != 0) z->FieldByName("Nr")->SetAsInteger(nr);
    z->FieldByName("Datum")->SetAsDateTime(45719);  // 3 March 2025
    z->FieldByName("Betrag")->SetAsFloat(amount);
    z->FieldByName("MwSt")->SetAsFloat(rate);
    // Texts of the document are Windows-1252.
    z->FieldByName("Name")->SetAsString(zet::Utf8ToAnsi(name));
    z->FieldByName("Bezeichnung")->SetAsString(zet::Utf8ToAnsi(text));
    z->Post();
  }

  const zetreport::TrpxReportPage& Page(int i = 0) { return preview_->Report().PreparedPages.Page(i); }
  // The texts of the prepared memos called `name` on the first page.
  std::vector<std::u16string> Texts(const std::string& name) {
    std::vector<std::u16string> out;
    // A memo left off the page adds no entry, while one printed empty adds an empty string; the
    // tests rely on that difference.
    for (const auto* v : zetreport::testing::ViewsNamed(Page(), name)) out.push_back(zetreport::testing::MemoText(v));
    return out;
  }
  std::string PdfText(const std::filesystem::path& pdf) {
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", pdf.string()}).exit_code, 0);
    return zettest::RunCommand({"pdftotext", "-layout", pdf.string(), "-"}).output;
  }
  // Only queues the answer of the save dialog, so call it before the run. The answer has no
  // extension; the returned path has the .pdf that the program is expected to add.
  std::filesystem::path Export(const char* file) {
    files_->AnswerSave(W(dir_ / file), 1);
    return dir_ / (std::string(file) + ".pdf");
  }

  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  // The installs are built from the two seams above, so they must stay declared after them.
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  std::unique_ptr<Tdbm> dbm_;
  std::unique_ptr<TFPr> preview_;
  std::unique_ptr<Tfrep> frep_;
};

TEST_F(ReportDataTest, AReceiptExportedAsPdfShowsItsNumberNamesAmountsWordsAndLetterhead) {
  AddReceipt(100, 8.1, "Hans Meier", "Miete März", 17);
  const auto pdf = Export("beleg");
  frep_->Pr(u"e");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // Twelve characters are the title, the number and the second underscore; what the program adds
  // after that is left open.
  EXPECT_EQ(files_->requests().at(0).file_name.substr(0, 12), u"Zettelon_17_");
  const std::string text = PdfText(pdf);
  for (const char* expected : {"Zettelon Nr. 17", "Hans Meier", "Miete März", "Betrag CHF", "92.51", "7.49",
                               "100.00", "8.1%", "** eins-null-null **", "Betrag in Worten (Cent wie oben)",
                               "Muster AG", "Hauptgasse 1", "3000 Bern", "Bern, ", "2025",
                               "MWST CHE-123.456.789", "Unterschrift"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  const auto info = zettest::RunCommand({"pdfinfo", pdf.string()});
  // The line break in the search text makes the title end at the number, unlike the suggested file
  // name, which goes on after it.
  EXPECT_NE(info.output.find("Zettelon_17\n"), std::string::npos) << info.output;  // the title
  EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
  // The name belongs to that run only.
  preview_->exec(u"ZA4", u"v");
  EXPECT_EQ(preview_->Report().ReportName, u"Zettelon");
}

TEST_F(ReportDataTest, PageFormatOneIsA5LandscapeAnythingElseA4) {
  AddReceipt(20, 8.1, "A", "B");
  preview_->Title = u"Zettelon";
  struct Case {
    int format;
    const char16_t* status;
    double width_mm;
  } cases[] = {{0, u"ZA4(r)", 210}, {1, u"ZA5(r)", 210}, {-1, u"ZA4(r)", 210}, {2, u"ZA4(r)", 210}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Emptied for each case, so that the choice can't rest on the report of the case before.
    preview_->LastReport.clear();
    frep_->FormatIndex = [&c] { return c.format; };
    frep_->Pr(u"v");
    EXPECT_EQ(preview_->StatusText().toStdU16String(), c.status);
    EXPECT_EQ(preview_->Report().ReportName, u"Zettelon_1");
    const bool a5 = c.format == 1;
    EXPECT_DOUBLE_EQ(static_cast<double>(Page().PaperWidth), c.width_mm);
    // A5 landscape and A4 are both 210 mm wide; only the height tells them apart.
    EXPECT_DOUBLE_EQ(static_cast<double>(Page().PaperHeight), a5 ? 148 : 297);
    // Still one page on the fourth run: a new run replaces the prepared pages instead of adding to
    // them.
    EXPECT_EQ(preview_->Report().PreparedPages.Count(), 1);
    EXPECT_EQ(Texts("Titel"), std::vector<std::u16string>{u"Zettelon Nr. 1"});
  }
}

TEST_F(ReportDataTest, VatAndTotalLinesShowOnlyWithARate) {
  // The rate 0.0004 would round to zero in print, yet it counts as a rate: only an exact 0 hides
  // the lines.
  struct Case {
    double rate;
    bool vat_lines;
  } cases[] = {{8.1, true}, {0, false}, {0.0004, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Each round prints the receipt it has just added, so the check after the loop reads the page
    // of the last case; the integer part of 21.62 gives the digits two and one.
    AddReceipt(21.62, c.rate, "A", "B");
    frep_->Pr(u"v");
    for (const char* name : {"MwStText", "MwStSatz", "MwSt", "TotalText", "Total"}) {
      EXPECT_EQ(Texts(name).size(), c.vat_lines ? 1u : 0u) << name;
    }
    EXPECT_EQ(Texts("Betrag").size(), 1u);
  }
  // Without rate the amount in words is the amount's.
  EXPECT_EQ(Texts("TotalWort"), std::vector<std::u16string>{u"** zwei-eins **"});
}

TEST_F(ReportDataTest, TheJournalListsEveryReceiptWithItsOwnAmountsAndTheirSums) {
  AddReceipt(100, 8.1, "Hans Meier", "Miete");
  AddReceipt(20, 0, "Eva Huber", "Spende");
  AddReceipt(54.05, 8.1, "Ida Roth", "Kurs");
  dbm_->aZettelon()->First();  // the grid's position survives the report
  const auto pdf = Export("journal");
  preview_->exec(u"Journal", u"e");
  EXPECT_EQ(Texts("Nr"), (std::vector<std::u16string>{u"1", u"2", u"3"}));
  // Each row uses its own rate: 54.05 / 1.081 = 50.00, while the receipt without rate keeps 20.00.
  // The net total is 92.51 + 20.00 + 50.00 = 162.51.
  EXPECT_EQ(Texts("Netto"), (std::vector<std::u16string>{u"92.51", u"20.00", u"50.00"}));
  EXPECT_EQ(Texts("Brutto"), (std::vector<std::u16string>{u"100.00", u"20.00", u"54.05"}));
  EXPECT_EQ(Texts("Satz"), (std::vector<std::u16string>{u"8.1%", u"0%", u"8.1%"}));
  EXPECT_EQ(Texts("TotalNetto"), std::vector<std::u16string>{u"162.51"});
  EXPECT_EQ(Texts("TotalBrutto"), std::vector<std::u16string>{u"174.05"});
  // The memo is on the page but empty, as its computed value is Null.
  EXPECT_EQ(Texts("DatVonBis"), std::vector<std::u16string>{u""});
  // Without the First() above, the current record would be the last receipt, and a report that
  // stayed at the end of the table would go unnoticed.
  EXPECT_EQ(zetfw::FldInt(dbm_->aZettelon(), u"Nr"), 1);
  const std::string text = PdfText(pdf);
  for (const char* expected : {"Zettelonen", "Hans Meier", "Eva Huber", "Ida Roth", "Spende", "162.51", "174.05",
                               "Seite: 1", "Name/ Bezeichnung", "Hauptgasse 1"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST_F(ReportDataTest, ComputedValuesByName) {
  AddReceipt(1234.50, 0, "A", "B");
  // No report is run here, so the totals are worked out by hand before the values are read.
  dbm_->CalcTotal();
  struct Case {
    const char16_t* name;
    zetreport::TrpxValue expected;
  } cases[] = {
      {u"Titel", zetreport::TrpxValue::Text(u"Zettelon")},
      {u"Netto", zetreport::TrpxValue::Number(1234.50)},
      {u"MwSt", zetreport::TrpxValue::Number(0)},
      {u"Brutto", zetreport::TrpxValue::Number(1234.50)},
      {u"TotalWort", zetreport::TrpxValue::Text(u"** eins-zwei-drei-vier **")},
      {u"Zebra", zetreport::TrpxValue::Null()},
      {u"DatVonBis", zetreport::TrpxValue::Null()},
      {u"titel", zetreport::TrpxValue::Null()},
  };
  // An unknown name gives Null instead of an error, and case matters: "Titel" has a value, "titel"
  // has none.
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.name));
    const zetreport::TrpxValue v = frep_->dbVar.Value(c.name);
    EXPECT_EQ(v.kind, c.expected.kind);
    EXPECT_EQ(v.text, c.expected.text);
    EXPECT_DOUBLE_EQ(static_cast<double>(v.number), static_cast<double>(c.expected.number));
  }
  // The words are those of the integer part whatever the user's decimal
  // and thousands separators.
  for (const zet::FormatSettings& fs : {zet::GermanFormatSettings(), zet::CEnglishFormatSettings()}) {
    // The amount is 1.234,50 in German and 1,234.50 in English format. Words cut from such a text
    // at the wrong separator would stop after "eins".
    zet::ScopedFormatSettings scope(fs);
    EXPECT_EQ(frep_->dbVar.Value(u"TotalWort").text, u"** eins-zwei-drei-vier **");
  }
}

}  // namespace
}  // namespace zetapp
