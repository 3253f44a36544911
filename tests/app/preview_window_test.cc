// The preview, print and export window on the offscreen platform with the
// fake dialogs: where templates come from, when they load, the commands,
// the export dialog's extensions, "gehe zu Seite...", keys, printing on the
// selected printer, the editor button and the copying of built-in templates.
#include <QPrinter>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/preview_window.h"
#include "framework/resources.h"
#include "framework/shell.h"
#include "framework/text_scrambler.h"
#include "platform/report/qt/report_print.h"
#include "platform/text/codepage.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/platform/report/report_fixture.h"

namespace zetapp {
namespace {

using zetreport::testing::ReportData;
using zettest::W;

// A receipt template; `mark` tells the copies apart.
std::string Receipt(const std::string& mark, int rows_on_pages = 0) {
  // The mark goes into both the report's name and a page header memo, followed by the current
  // record's number, so a run of Receipt("First") shows "First Nr. 1". Tests read that memo back
  // through Mark() to learn which copy of a template was really used.
  std::string xml = "<?xml version=\"1.0\"?>\n<report name=\"" + mark +
                    "\"><page paper=\"A5\" orientation=\"landscape\">\n"
                    "<page-header height=\"30\"><memo name=\"Mark\" width=\"300\" height=\"20\">" +
                    mark + " Nr. [dbReport.\"Nr\"]</memo></page-header>\n";
  // Despite its name the argument is the height of the data band, not a count of rows. With 100
  // the A5 landscape page takes four records; with the default 0 the template has no data band,
  // just the header.
  if (rows_on_pages > 0) {
    xml += "<master-data dataset=\"frep.dbReport\" height=\"" + std::to_string(rows_on_pages) +
           "\"><memo name=\"Row\" width=\"300\" height=\"20\">[dbReport.\"Name\"]</memo></master-data>\n";
  }
  return xml + "</page></report>\n";
}

// Builds a preview window whose surroundings are all under the test's control: built-in templates
// from strings, a fixed clock, 20 records, fake message, file and print dialogs, and a printer
// that writes a PDF. A test queues the answers to the dialogs first, then calls the window, then
// looks at what the fakes recorded and which files appeared.
class PreviewWindowTest : public zettest::FrameworkFixture {
 protected:
  // The order matters: the application has to exist before a widget is made, and the window has to
  // exist before its path, clock and data can be set.
  void SetUp() override {
    FrameworkFixture::SetUp();
    zettest::TestApp();
    za4_ = Receipt("Resource-ZA4");
    journal_ = Receipt("Journal", 100);  // 20 receipts, 4 per A5 page: 5 pages
    // CodeStr works on wide text, so the template is widened, scrambled and narrowed again to be
    // stored as bytes like the other resources.
    scrambled_ = zet::WideToAnsi(zetfw::CodeStr(zet::AnsiToWide(Receipt("Scrambled")), zetfw::kTemplateKey));
    // A resource is named after its file with an underscore for the dot: "ZA4.rp3" is looked up as
    // "ZA4_RP3". The last entry exists but is only four bytes long, for the test of templates that
    // are too short.
    resources_ = {{"ZA4_RP3", "RCDATA", za4_},
                  {"Journal_RP3", "RCDATA", journal_},
                  {"ZS_RP3", "RCDATA", scrambled_},
                  {"XX_RP3", "RCDATA", "<?xm"}};
    zetfw::InstallResources(resources_);
    window_ = std::make_unique<TFPr>();
    window_->ReportPath = W(report_dir_) + u"/";
    std::filesystem::create_directories(report_dir_);
    // The whole part counts days, the fraction is the time of day: 14:05:09 is 50709 of 86400
    // seconds. A fixed clock makes the proposed export names predictable, here ending in
    // "_20250303_140509".
    window_->Clock = [] { return 45719.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0; };  // 3 March 2025, 14:05:09
    data_.Bind(window_->Report());
    print_seam_->SetSelectedPrinter(u"Büro");
    // Stands in for the real printer: the job is kept for the test to inspect, and the pages go to
    // printed.pdf, which the next print run replaces. The lambda holds this fixture's address, so
    // the factory before it is kept and must be put back in TearDown.
    previous_factory_ = zetreport::SetPrinterFactory([this](const zetgui::PrintJob& job) {
      jobs_.push_back(job);
      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString((dir_ / "printed.pdf").string()));
      return printer;
    });
  }
  // Undoes SetUp in reverse: the window goes first, while the templates and the printer factory it
  // may use are still in place. The base class is torn down last.
  void TearDown() override {
    window_.reset();
    zetreport::SetPrinterFactory(previous_factory_);
    zetfw::RemoveResources(resources_);
    FrameworkFixture::TearDown();
  }

  // The text of the first "Mark" memo on the first prepared page, or empty if there is none. It
  // shows which template was really run, independently of the name in the status text.
  std::u16string Mark() const {
    const auto views = zetreport::testing::ViewsNamed(window_->Report().PreparedPages.Page(0), "Mark");
    return views.empty() ? u"" : zetreport::testing::MemoText(views[0]);
  }
  QToolButton* ButtonNamed(const char* name) { return window_->findChild<QToolButton*>(QString::fromLatin1(name)); }
  // Reads the count from pdfinfo's output: 6 is the length of "Pages:", and stoi skips the blanks
  // before the number. Without such a line the result is -1, so the comparison in the test fails
  // instead of stoi throwing.
  int PdfPages(const std::filesystem::path& path) {
    const auto info = zettest::RunCommand({"pdfinfo", path.string()});
    const std::size_t at = info.output.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.output.substr(at + 6));
  }

  // dir_ comes from the base class, which is constructed before this member, so it can be used in
  // the initialiser.
  std::filesystem::path report_dir_ = dir_ / "reports";
  std::string za4_, journal_, scrambled_;
  std::vector<zetfw::BuiltInResource> resources_;
  // Twenty records at four to a page give the Journal template its five pages, a number many tests
  // rely on.
  ReportData data_{20};
  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  std::shared_ptr<zetgui::FakePrintSeam> print_seam_ = std::make_shared<zetgui::FakePrintSeam>();
  // These must stay below the fakes they take: members are initialised in the order of
  // declaration, and an install placed higher would read a pointer not yet constructed. As
  // initialisers run before SetUp, the fakes are in place when the window is made.
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  zetgui::ScopedInstall<zetgui::PrintSeam> install_print_{print_seam_};
  zetreport::TrpxPrinterFactory previous_factory_;
  // One entry for each time the factory was asked for a printer; it stays empty when the print
  // dialog is cancelled.
  std::vector<zetgui::PrintJob> jobs_;
  std::unique_ptr<TFPr> window_;
};

TEST_F(PreviewWindowTest, AFileInTheReportFolderWinsOverTheBuiltInTemplate) {
  zettest::WriteFile(report_dir_ / "ZA4.rp3", Receipt("File-ZA4"));
  window_->exec(u"ZA4", u"v");
  // The suffix tells the source of a freshly loaded template: "(f)" for a file, "(r)" for a
  // built-in resource. A template reused from the run before has no suffix.
  EXPECT_EQ(window_->StatusText(), "ZA4(f)");
  EXPECT_EQ(Mark(), u"File-ZA4 Nr. 1");
  EXPECT_EQ(window_->LastReport, u"ZA4.rp3");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(ButtonNamed("btEdit")->isVisibleTo(window_.get()));  // a file template can be edited
  std::filesystem::remove(report_dir_ / "ZA4.rp3");
  // Running another template in between makes the window look for ZA4 again. Run twice in a row,
  // it would be reused from memory and the removed file would go unnoticed.
  window_->exec(u"Journal", u"v");
  window_->exec(u"za4.RP3", u"v");  // the extension stays; resource names ignore case
  EXPECT_EQ(window_->StatusText(), "za4(r)");
  EXPECT_EQ(Mark(), u"Resource-ZA4 Nr. 1");
  EXPECT_FALSE(ButtonNamed("btEdit")->isVisibleTo(window_.get()));
}

TEST_F(PreviewWindowTest, TheLastTemplateIsReusedUntilAnotherOneRan) {
  zettest::WriteFile(report_dir_ / "ZA4.rp3", Receipt("First"));
  window_->exec(u"ZA4", u"v");
  // Kept to compare identity, not content: the same template object after the second run proves
  // that nothing was loaded again.
  const auto loaded = window_->Report().Template();
  // Changed on disk: the next run of the same name does not read it.
  zettest::WriteFile(report_dir_ / "ZA4.rp3", Receipt("Second"));
  window_->exec(u"ZA4", u"v");
  EXPECT_EQ(window_->Report().Template(), loaded);
  EXPECT_EQ(window_->StatusText(), "ZA4");
  EXPECT_EQ(Mark(), u"First Nr. 1");
  // The window remembers one template. Journal takes the place of ZA4, so the ZA4 run after it
  // goes back to the disk and finds the second version.
  window_->exec(u"Journal", u"v");
  EXPECT_EQ(window_->StatusText(), "Journal(r)");
  window_->exec(u"ZA4", u"v");
  EXPECT_EQ(Mark(), u"Second Nr. 1");
}

TEST_F(PreviewWindowTest, MissingAndTooShortTemplatesAreNotFound) {
  // Set by hand so that the check after the loop can show that a failed lookup leaves the
  // remembered name alone.
  window_->LastReport = u"ZA4.rp3";
  // "Nix" exists neither as file nor as resource; "XX" is found as a resource but is too short to
  // be a template. Both end in the same message.
  for (const char16_t* name : {u"Nix", u"XX"}) {
    window_->exec(name, u"v");
    EXPECT_EQ(messages_->last_text(), u"Report nicht gefunden!\r\n" + std::u16string(name) + u".rp3");
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  }
  EXPECT_EQ(window_->LastReport, u"ZA4.rp3");
  EXPECT_FALSE(window_->isVisible());
  // Both forms of exec, with a command and with a flag, have to ignore an empty name. The count
  // below stays at the two messages from the loop.
  window_->exec(std::u16string(), u"v");
  window_->exec(std::u16string(), true);
  EXPECT_EQ(messages_->calls().size(), 2u);  // an empty name does nothing
}

TEST_F(PreviewWindowTest, AScrambledBuiltInTemplateIsDecoded) {
  std::string decoded;
  // Decoding is checked by itself first, so a failure further down points at the window's loading
  // and not at the decoder.
  EXPECT_TRUE(TFPr::DecodeRep(scrambled_, decoded));
  EXPECT_EQ(decoded, Receipt("Scrambled"));
  window_->exec(u"ZS", u"v");
  EXPECT_EQ(window_->StatusText(), "ZS(r)");
  EXPECT_EQ(Mark(), u"Scrambled Nr. 1");
}

TEST_F(PreviewWindowTest, ExportProposesTheRunsNameAndAddsTheFiltersExtension) {
  // A title for a single run: it leads the proposed file name and becomes the PDF's title, and is
  // empty again once the run is over. The next export therefore proposes "Zettelon_..." instead of
  // "Zettelon_17_...".
  window_->TempTitle = u"Zettelon_17";
  const std::u16string dokument = W(dir_ / "dokument");
  // Filter numbers start at 1. The chosen name has no extension, so the filter supplies it: 1
  // makes it dokument.pdf, 4 makes it dokument.htm.
  files_->AnswerSave(dokument, 1);  // PDF Dokument
  window_->exec(u"ZA4", u"e");
  ASSERT_EQ(files_->requests().size(), 1u);
  EXPECT_EQ(files_->requests()[0].file_name, u"Zettelon_17_20250303_140509");
  EXPECT_EQ(files_->requests()[0].filter, std::u16string(TFPr::kSaveFilter));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dokument.pdf"));
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", (dir_ / "dokument.pdf").string()}).exit_code, 0);
  const auto info = zettest::RunCommand({"pdfinfo", (dir_ / "dokument.pdf").string()});
  EXPECT_NE(info.output.find("Zettelon_17"), std::string::npos) << info.output;  // the PDF's title
  EXPECT_EQ(window_->Copies, 0);
  EXPECT_EQ(window_->TempTitle, u"");
  // The same name with the HTML filter: dokument.htm; the next run's name is
  // the window's Title again.
  files_->AnswerSave(dokument, 4);
  window_->exec(u"ZA4", u"e");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dokument.htm"));
  EXPECT_EQ(files_->requests()[1].file_name, u"Zettelon_20250303_140509");
  // An existing file is kept when the question is answered No.
  zettest::WriteFile(dir_ / "dokument.htm", "old");
  files_->AnswerSave(dokument, 4);
  // Answers are queued before the call that asks for them, because exec returns only after its
  // dialogs have been answered.
  messages_->Answer(zetgui::mrNo);
  window_->exec(u"ZA4", u"e");
  EXPECT_EQ(files_->requests()[2].filter_index, 4);  // the dialog keeps the last choice
  EXPECT_EQ(messages_->last_text(), u"Datei überschreiben?");
  EXPECT_EQ(zettest::ReadFile(dir_ / "dokument.htm"), "old");
  files_->AnswerSave(dokument, 4);
  messages_->Answer(zetgui::mrYes);
  window_->exec(u"ZA4", u"e");
  EXPECT_NE(zettest::ReadFile(dir_ / "dokument.htm"), "old");
}

TEST_F(PreviewWindowTest, ExportChoosesTheFilterByExtension) {
  window_->exec(u"Journal", u"v");
  const struct {
    const char* name;
    const char* starts;
  } cases[] = {{"r.html", "<!DOCTYPE html>"}, {"r.HTM", "<!DOCTYPE html>"}, {"r.rtf", "{\\rtf1"},
               {"r.xls", "\xD0\xCF\x11\xE0"}, {"r.txt", "Journal"},         {"r.jpeg", "\xFF\xD8"},
               {"r.gif", "GIF89a"},           {"r.bmp", "BM"},              {"r.pdf", "%PDF-1.7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter stays at 1, the PDF one, for every case, so a correct file shows that an
    // extension typed by the user wins over the filter. "r.HTM" covers upper case.
    files_->AnswerSave(W(dir_ / c.name), 1);
    window_->btSaveClick();
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // a prefix: the first bytes show that the content, not just the name, has the wanted format.
    EXPECT_EQ(zettest::ReadFile(dir_ / c.name).rfind(c.starts, 0), 0u);
  }
  // The generator of the HTML page names the program and its maker.
  EXPECT_NE(zettest::ReadFile(dir_ / "r.html").find("<meta name=\"generator\" content=\"Zettelon (https://www.morvath.de/)\">"),
            std::string::npos);
  // An image export writes one file per page.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "r_5.gif"));
  // An extension without an export format is refused with a message, even though a valid filter is
  // selected, and no file is left behind.
  files_->AnswerSave(W(dir_ / "r.doc"), 1);
  window_->btSaveClick();
  EXPECT_EQ(messages_->last_text(), u"Format nicht definiert (.doc)!");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "r.doc"));
  files_->CancelSave();
  window_->btSaveClick();  // nothing
}

// The settings the window gives its exports reach the files: the
// spreadsheet begins a printed page with each report page, and the text
// export closes up the columns no row uses.
TEST_F(PreviewWindowTest, SpreadsheetPageBreaksAndTextWithoutEmptyColumns) {
  zettest::WriteFile(report_dir_ / "Spalten.rp3",
                     "<?xml version=\"1.0\"?>\n<report name=\"Spalten\"><page paper=\"A5\" orientation=\"landscape\">\n"
                     "<page-header height=\"30\"><memo name=\"Kopf\" width=\"100\" height=\"20\">Kopf</memo></page-header>\n"
                     "<master-data dataset=\"frep.dbReport\" height=\"100\">"
                     "<memo name=\"Nr\" width=\"40\" height=\"20\">[dbReport.\"Nr\"]</memo>"
                     "<memo name=\"Name\" left=\"400\" width=\"200\" height=\"20\">[dbReport.\"Name\"]</memo>"
                     "</master-data>\n</page></report>\n");
  window_->exec(u"Spalten", u"v");
  const int pages = window_->Blatt()->PageCount();
  // At least three pages, so that there are two or more breaks to compare and the iterator
  // arithmetic below stays within the list.
  ASSERT_GE(pages, 3);

  files_->AnswerSave(W(dir_ / "s.xls"), 1);
  // A click on the real button also checks that it is connected to the export; other tests call
  // the handler directly.
  QTest::mouseClick(ButtonNamed("btSave"), Qt::LeftButton);
  const auto read = zettest::RunCommand({zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/platform/report/tools/read_xls.py",
                                         "--breaks", (dir_ / "s.xls").string()});
  ASSERT_EQ(read.exit_code, 0) << read.output;
  // Every page begins with its header, and every header but the first
  // begins a printed page.
  std::vector<std::string> header_rows, breaks;
  // The script prints "break", a tab and a row for a page break, and other lines that start with a
  // row number and a tab. A line ending in a tab and "Kopf" is a page header. Both lists hold row
  // numbers as text, so they can be compared directly: with five pages there are five header rows,
  // and the four breaks must equal the last four of them.
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("break\t", 0) == 0) breaks.push_back(line.substr(6));
    if (line.size() > 5 && line.substr(line.size() - 5) == "\tKopf") header_rows.push_back(line.substr(0, line.find('\t')));
  }
  ASSERT_EQ(header_rows.size(), static_cast<std::size_t>(pages)) << read.output;
  EXPECT_EQ(breaks, std::vector<std::string>(header_rows.begin() + 1, header_rows.end())) << read.output;

  files_->AnswerSave(W(dir_ / "s.txt"), 1);
  QTest::mouseClick(ButtonNamed("btSave"), Qt::LeftButton);
  // Pages are separated by form feeds, so the text up to the first one is page one. "Kopf" fills
  // columns 0 to 3 and one blank follows, which puts the names at column 5: "1" and four blanks,
  // then "Kunde 1".
  const std::string text = zettest::ReadFile(dir_ / "s.txt");
  // "Kopf" keeps its four columns; of the blank ones up to the names, one.
  EXPECT_EQ(text.substr(0, text.find('\f')), "Kopf\n1    Kunde 1\n2    Kunde 2\n3    Kunde 3\n4    Kunde 4\n") << text;
}

TEST_F(PreviewWindowTest, GoToPageTakesNumbersOnly) {
  window_->exec(u"Journal", u"v");
  ASSERT_EQ(window_->Blatt()->PageCount(), 5);
  // The cases build on each other and must keep their order: "abc" and the cancelled "2" are
  // expected to stay on page 4, where the case before them went. Numbers outside the report are
  // brought to the nearest page, 0 and -7 to 1 and 99 to 5.
  const struct {
    std::u16string typed;
    zetgui::TModalResult result;
    int page;
  } cases[] = {{u"3", zetgui::mrOk, 3}, {u"0", zetgui::mrOk, 1}, {u"4", zetgui::mrOk, 4},
               {u"abc", zetgui::mrOk, 4}, {u"2", zetgui::mrCancel, 4}, {u"-7", zetgui::mrOk, 1},
               {u"99", zetgui::mrOk, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.typed));
    messages_->AnswerDlgBox(c.result, {c.typed});
    window_->btGoToClick();
    EXPECT_EQ(messages_->calls().back().spec.message, u"Zu welcher Seite?");
    EXPECT_EQ(window_->Blatt()->PageNo(), c.page);
    EXPECT_EQ(ButtonNamed("lPage")->text().toStdString(), std::to_string(c.page) + " / 5");
  }
}

TEST_F(PreviewWindowTest, PrintCommandPrintsOneCopyOnTheSelectedPrinterWithoutADialog) {
  window_->exec(u"Journal", u"p");
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].printer, u"Büro");
  // The caller has set no number of copies, and the job still carries one.
  EXPECT_EQ(jobs_[0].copies, 1);
  EXPECT_EQ(print_seam_->print_dialogs(), 0);
  EXPECT_EQ(PdfPages(dir_ / "printed.pdf"), 5);
  EXPECT_EQ(window_->Copies, 0);
  EXPECT_FALSE(window_->isVisible());
  // Copies asked for by the caller, reset afterwards.
  window_->Copies = 2;
  // The form with a flag prints as the command "p" does. Two copies of five pages end up in one
  // file, hence ten pages; the first run's file was replaced, not extended.
  window_->exec(u"Journal", true);
  EXPECT_EQ(jobs_.back().copies, 2);
  EXPECT_EQ(PdfPages(dir_ / "printed.pdf"), 10);
  EXPECT_EQ(window_->Copies, 0);
}

TEST_F(PreviewWindowTest, APrinterThatCannotBeOpenedIsReported) {
  // Replaces the fixture's factory by one whose output folder does not exist, so that printing
  // cannot start. The returned factory is ignored on purpose: TearDown restores the one saved in
  // SetUp, which came before both.
  zetreport::SetPrinterFactory([this](const zetgui::PrintJob&) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString((dir_ / "no" / "such" / "p.pdf").string()));
    return printer;
  });
  window_->exec(u"ZA4", u"p");
  EXPECT_EQ(messages_->last_text(), u"Drucker kann nicht geöffnet werden!");
  // The number of copies is reset after a failed print too, so it cannot leak into the next run.
  EXPECT_EQ(window_->Copies, 0);
}

TEST_F(PreviewWindowTest, PrintButtonAsksAndSetUpChoosesThePrinter) {
  window_->exec(u"Journal", u"v");
  // No answer is queued, which the fake treats as a cancelled dialog. The dialog was still shown,
  // and was told that the report has five pages, but no printer was asked for.
  window_->btPrintClick();  // cancelled
  EXPECT_EQ(print_seam_->dialog_page_counts(), std::vector<int>{5});
  EXPECT_TRUE(jobs_.empty());
  print_seam_->AnswerSetup(u"Labor");
  window_->btSetupClick();
  zetgui::PrintJob job;
  job.printer = u"Labor";
  // The range includes both ends: pages 2 to 3 make the two pages counted in the PDF.
  job.from_page = 2;
  job.to_page = 3;
  print_seam_->AnswerPrint(job);
  window_->btPrintClick();
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].printer, u"Labor");
  EXPECT_EQ(PdfPages(dir_ / "printed.pdf"), 2);
}

TEST_F(PreviewWindowTest, KeysOfTheWindow) {
  window_->exec(u"Journal", u"v");
  QWidget* w = window_.get();
  EXPECT_EQ(window_->ZoomField(), 100);
  // Each key changes the zoom by 5 percent: "+" and ">" take it from 100 to 110, and "-" then back
  // to 105. The page view holds the same value as a factor, 1.1 for 110.
  QTest::keyClick(w, Qt::Key_Plus, Qt::NoModifier);
  QTest::keyClick(w, '>');
  EXPECT_EQ(window_->ZoomField(), 110);
  EXPECT_NEAR(window_->Blatt()->Zoom(), 1.1, 1e-9);
  QTest::keyClick(window_->findChild<QSpinBox*>("eZoom"), '-');  // also from inside the zoom field
  EXPECT_EQ(window_->ZoomField(), 105);
  // Pages count from 1, so two steps down from the first reach page 3.
  QTest::keyClick(w, Qt::Key_PageDown);
  QTest::keyClick(w, Qt::Key_PageDown);
  EXPECT_EQ(window_->Blatt()->PageNo(), 3);
  QTest::keyClick(w, Qt::Key_End);
  EXPECT_EQ(window_->Blatt()->PageNo(), 5);
  QTest::keyClick(w, Qt::Key_PageUp);
  EXPECT_EQ(window_->Blatt()->PageNo(), 4);
  QTest::keyClick(w, Qt::Key_Home);
  EXPECT_EQ(window_->Blatt()->PageNo(), 1);
  // Has to be queued before the key is sent, as "G" opens the page question and waits for its
  // answer.
  messages_->AnswerDlgBox(zetgui::mrOk, {u"2"});
  QTest::keyClick(w, 'G');
  EXPECT_EQ(window_->Blatt()->PageNo(), 2);
  QTest::keyClick(w, 'd');  // the print button: its dialog
  EXPECT_EQ(print_seam_->print_dialogs(), 1);
  QTest::keyClick(w, 's');  // the export button: the save dialog
  EXPECT_EQ(files_->requests().size(), 1u);
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(PreviewWindowTest, ModalPreviewBlocksUntilClosed) {
  bool modal_inside = false;
  // Registered before exec, which does not return while the preview is open. The callback must
  // close the window, or the test would never go on. The flag starts as false, so the test also
  // fails if no modal window ever appears.
  zettest::WhenModal([&](QWidget* modal) {
    modal_inside = modal == window_.get() && window_->Modal;
    modal->close();
  });
  window_->exec(u"ZA4", u"m");
  EXPECT_TRUE(modal_inside);
  EXPECT_FALSE(window_->Modal);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(PreviewWindowTest, TheEditButtonOpensTheTemplateFileAndForgetsIt) {
  std::vector<std::u16string> opened;
  // Records what would be opened instead of starting a program. The lambda refers to a local list,
  // so the previous opener has to be put back before the test ends.
  const zetfw::ShellOpener previous = zetfw::SetShellOpener([&](const std::u16string& target, const std::u16string&) {
    opened.push_back(target);
    return 1;
  });
  zettest::WriteFile(report_dir_ / "ZA4.rp3", Receipt("File-ZA4"));
  window_->exec(u"ZA4", u"v");
  window_->btEditClick();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], W(report_dir_ / "ZA4.rp3"));
  // An empty remembered name is what makes the next run load the file again; otherwise the reuse
  // of the last template would hide the user's changes.
  EXPECT_EQ(window_->LastReport, u"");
  // The changed file is read by the next run.
  zettest::WriteFile(report_dir_ / "ZA4.rp3", Receipt("Edited"));
  window_->exec(u"ZA4", u"v");
  EXPECT_EQ(Mark(), u"Edited Nr. 1");
  // A built-in template has no file.
  window_->exec(u"Journal", u"v");
  // The message appears and the opener is not called, so the count of opened files stays at one.
  window_->btEditClick();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(messages_->last_text(), u"Report nicht gefunden!");
  zetfw::SetShellOpener(previous);
}

TEST_F(PreviewWindowTest, AFailedRunDoesNotLeaveTheOldNameOnTheNewTemplate) {
  window_->exec(u"ZA4", u"v");
  // Journal loads, then its export fails (the folder does not exist).
  files_->AnswerSave(W(dir_ / "no" / "such" / "r.pdf"), 1);
  // exec passes the error on to its caller. By then Journal is already the loaded template; were
  // "ZA4.rp3" still remembered as the last name, the next ZA4 run would reuse Journal under the
  // wrong name.
  EXPECT_ANY_THROW(window_->exec(u"Journal", u"e"));
  // The next ZA4 run must not print the Journal template as ZA4.
  window_->exec(u"ZA4", u"v");
  EXPECT_EQ(Mark(), u"Resource-ZA4 Nr. 1");
}

TEST_F(PreviewWindowTest, ButtonsShowErrorsInsteadOfThrowing) {
  window_->exec(u"ZA4", u"v");
  files_->AnswerSave(W(dir_ / "no" / "such" / "r.pdf"), 1);
  // Goes through the button because an exception must not escape from a Qt event handler: the same
  // failure that exec throws has to end in an error message here.
  QTest::mouseClick(ButtonNamed("btSave"), Qt::LeftButton);
  EXPECT_NE(messages_->last_text().find(u"Cannot create file"), std::u16string::npos);
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
}

TEST_F(PreviewWindowTest, CopyingBuiltInTemplatesOut) {
  // A pattern is not a template name and is refused, even though it would fit existing templates.
  EXPECT_FALSE(window_->SaveRep(u"Z*.rp3"));
  EXPECT_TRUE(window_->SaveRep(u"ZA4.rp3"));
  EXPECT_EQ(zettest::ReadFile(report_dir_ / "ZA4.rp3"), za4_);
  // The second argument names the copy. It may be written in the resource form: "Copy_rp3" becomes
  // the file Copy.rp3.
  EXPECT_TRUE(window_->SaveRep(u"Journal.rp3", u"Copy_rp3"));
  EXPECT_EQ(zettest::ReadFile(report_dir_ / "Copy.rp3"), journal_);
  EXPECT_FALSE(window_->SaveRep(u"Nix.rp3"));
  // Without a "_reports" list there is nothing to copy.
  EXPECT_EQ(window_->SaveAllRep(u"all", 2), 0);
  // Five lines, but just two usable names: the comment, the blank line and the pattern are passed
  // over, so the first full copy returns 2.
  const std::string list = "ZA4.rp3\n; a comment\nJournal.rp3\n  \nZ*.rp3\n";
  const std::vector<zetfw::BuiltInResource> with_list = {{"_reports", "RCDATA", list}};
  zetfw::InstallResources(with_list);
  EXPECT_EQ(window_->SaveAllRep(u"all", 0), 2);
  EXPECT_EQ(window_->SaveAllRep(u"all", 0), 0);                 // existing files skipped
  // The number says what happens to existing files: 0 skips them, 1 asks, 2 overwrites without a
  // question. The result counts the files written.
  EXPECT_EQ(window_->SaveAllRep(u"all", 2, u"Journal.rp3"), 1);  // only the listed name
  // One answer for each file in the order of the list: ZA4 is kept and Journal overwritten, which
  // gives 1.
  messages_->Answer(zetgui::mrNo);
  messages_->Answer(zetgui::mrYes);
  EXPECT_EQ(window_->SaveAllRep(u"all", 1), 1);
  // A single answer covers the remaining files as well, so both are written after one question.
  messages_->Answer(zetgui::mrYesToAll);
  EXPECT_EQ(window_->SaveAllRep(u"all", 1), 2);
  // Cancel ends the whole copy at the first question. The last message still names ZA4, which
  // shows that Journal was not asked about.
  messages_->Answer(zetgui::mrCancel);
  EXPECT_EQ(window_->SaveAllRep(u"all", 1), 0);
  EXPECT_EQ(messages_->last_text(), u"Report überschreiben?\r\n" + W(report_dir_ / "all" / "ZA4.rp3"));
  zetfw::RemoveResources(with_list);
}

}  // namespace
}  // namespace zetapp
