// Plain-text printing to a PDF file, read back with pdftotext and pdfinfo.
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/folders.h"
#include "framework/gui/print_lines.h"
#include "tests/fakes/fake_message_seam.h"
#include "platform/text/codepage.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/test_util.h"

namespace {

class PrintLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zettest::TestApp();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
    // these programs reports a skip and not a failure.
    if (!zettest::HaveProgram("pdftotext") || !zettest::HaveProgram("pdfinfo")) {
      GTEST_SKIP() << "poppler-utils missing";
    }
    zetfw::ResetLibraryForTesting();
    zetfw::SetApplicationTitle(u"Zettelon");
  }
  void TearDown() override { zetfw::ResetLibraryForTesting(); }

  // Output format, file and page size are set before PrintLines gets the printer, since they have
  // to be settled when printing begins. Each call writes to the same pdf_, which Text and Info
  // then read.
  bool Print(const std::vector<std::u16string>& lines, std::u16string_view header,
             std::u16string_view font, int width) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf_.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    return zetfw::PrintLines(printer, lines, header, font, width, 2);
  }
  std::string Text(int page) {
    // Giving the same number as first and last page limits the output to that page, counted from
    // 1; the final "-" sends the text to standard output.
    auto r = zettest::RunCommand({"pdftotext", "-layout", "-f", std::to_string(page), "-l",
                                  std::to_string(page), pdf_.string(), "-"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }
  // One field of pdfinfo's report, without the blanks around it.
  std::string Info(const std::string& field) {
    // The leading newline lets the search for newline, name and colon find the first line too,
    // while a name inside a longer word does not match. For "Pages" found at 0, the value is
    // looked for from 0 + 5 + 2 = 7, just behind the colon.
    std::string info = "\n";
    info += zettest::RunCommand({"pdfinfo", pdf_.string()}).output;
    const size_t at = info.find("\n" + field + ":");
    if (at == std::string::npos) return "(missing)";
    const size_t start = info.find_first_not_of(' ', at + field.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
  }

  zettest::TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ must stay above pdf_, and
  // fake_ above install_.
  std::filesystem::path pdf_ = dir_ / "lines.pdf";
  std::shared_ptr<zetgui::FakeMessageSeam> fake_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_F(PrintLinesTest, HeaderOnEveryPageAndFormFeeds) {
  std::vector<std::u16string> lines;
  for (int i = 1; i <= 75; ++i) lines.push_back(u"Zeile " + zet::Utf8ToWide(std::to_string(i)) + u" \u00E4\u00F6\u00FC");
  // "#p" in the header stands for the page number, and the width of 20 shows up as a rule of
  // dashes below.
  ASSERT_TRUE(Print(lines, u"Memo Seite #p", u"c", 20));
  EXPECT_EQ(Info("Pages"), "2");
  EXPECT_EQ(Info("Title"), "Zettelon");
  const std::string page1 = Text(1), page2 = Text(2);
  EXPECT_NE(page1.find("Memo Seite 1"), std::string::npos) << page1;
  EXPECT_NE(page1.find("--------------------"), std::string::npos);
  EXPECT_NE(page1.find("Zeile 1 \xC3\xA4\xC3\xB6\xC3\xBC"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Zeile 70 "), std::string::npos);
  EXPECT_EQ(page1.find("Zeile 71 "), std::string::npos);
  EXPECT_NE(page2.find("Memo Seite 2"), std::string::npos) << page2;
  EXPECT_NE(page2.find("Zeile 75 "), std::string::npos);
  // The closing message goes to the fake seam, so no dialog opens that would wait for an answer.
  EXPECT_EQ(fake_->last_text(), u"Druck beendet");
  EXPECT_EQ(fake_->calls().back().dlg.type, zetgui::TMsgDlgType::mtInformation);
}

TEST_F(PrintLinesTest, WithoutHeaderTheDeviceBreaksFullPages) {
  std::vector<std::u16string> lines;
  for (int i = 1; i <= 150; ++i) lines.push_back(u"Zeile " + zet::Utf8ToWide(std::to_string(i)));
  ASSERT_TRUE(Print(lines, u"", u"", 10));
  // Only a lower bound is checked here, because without a header the break depends on how many
  // lines fit the page.
  EXPECT_GT(std::stoi(Info("Pages")), 1);  // more than one page
  const std::string page1 = Text(1);
  EXPECT_NE(page1.find("Zeile 1\n"), std::string::npos) << page1;
  EXPECT_EQ(page1.find("Seite"), std::string::npos);
  EXPECT_EQ(page1.find("Zeile 150"), std::string::npos);
}

TEST_F(PrintLinesTest, PrinterThatCannotOpenIsAnError) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The folder "no" is never created, so the output file cannot be opened. PrintLines must then
  // return false and report an error in place of the closing message.
  printer.setOutputFileName(QString::fromStdString((dir_ / "no" / "such" / "x.pdf").string()));
  EXPECT_FALSE(zetfw::PrintLines(printer, {u"x"}, u"", u"", 0, 0));
  EXPECT_EQ(fake_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_NE(fake_->last_text(), u"Druck beendet");
}

}  // namespace
