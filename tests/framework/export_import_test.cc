// Exports and the import, read back by readers nobody here wrote: Python's
// csv module, xlrd, html.parser and xml.etree (tools/read_exports.py), and
// a round trip of every field kind through delimited text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "framework/dataset_command.h"
#include "framework/delimited_text.h"
#include "framework/export_delimited.h"
#include "framework/export_file.h"
#include "framework/export_html.h"
#include "framework/export_spreadsheet.h"
#include "framework/export_xml.h"
#include "framework/field_access.h"
#include "framework/import_text.h"
#include "framework/record_listing.h"
#include "platform/report/spreadsheet_file.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/framework_fixture.h"
#include "tests/support/spreadsheet_cells.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zetdb::Variant;
using zettest::W;

// Turns a text into the one-line form the Python reader prints. Each UTF-8 byte is handled once,
// so an added backslash is not escaped again. Bytes of multi-byte characters can't match a case,
// as they are all above 0x7F. A memo "a\r\nb" becomes a\r\nb spelled out in letters, which keeps a
// record on one line.
std::string Esc(std::u16string_view v) {
  std::string out;
  for (char c : zet::WideToUtf8(v)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Joins cells with the unit separator 0x1F and ends the line with LF, so {"Nr", "Name"} gives Nr,
// 0x1F, Name, LF. Commas, semicolons, tabs and bars occur in the test texts and could not mark
// where a cell ends.
std::string Row(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\x1f" : "") + cells[i];
  return line + "\n";
}

// Runs each export on a table of three receipts, once per kind of data set. A test writes a file
// into dir_, lets an independent reader print it with Read, and compares that output with rows
// built by Row and Expected from the same data set.
class ExportTest : public zettest::FrameworkFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    zetfw::ResetDBModForTesting();
    table_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(ds(), 3);
    // Texts that reserve characters in every format.
    const char* names[] = {"M\xFCller & S\xF6hne <GmbH>", "O'Neil \"Jr\"", "a;b,c\t|d \xA6 e"};
    // Counts records alongside the cursor. The names array holds three texts for the three
    // receipts added above, so adding more receipts means adding more names, or the index runs
    // past the array.
    int i = 0;
    for (ds().First(); !ds().Eof(); ds().Next(), ++i) {
      ds().Edit();
      ds().FieldByName("Name")->SetAsString(names[i]);
      // The third record's memo has a euro sign (0x80 in Windows-1252), two line breaks and blanks
      // around "zwei". It is the one value here that shows how a format treats breaks inside a
      // cell.
      if (i == 2) ds().FieldByName("Bezeichnung")->SetAsString("\x80 5\r\n  zwei  \r\ndrei");
      ds().Post();
    }
    // The loop leaves the cursor at the end, so it goes back to the first record, where the tests
    // expect to begin.
    ds().First();
  }
  void TearDown() override {
    zetfw::ResetDBModForTesting();
    FrameworkFixture::TearDown();
  }
  TDataSet& ds() { return table_->DataSet(); }

  // The reader's output for an exported file, or "" when python3 is missing.
  std::string Read(const std::string& kind, const std::filesystem::path& file, const std::string& arg = "") {
    std::vector<std::string> argv = {zettest::Python3(), std::string(ZET_TEST_DATA) + "/tools/read_exports.py", kind,
                                     file.string()};
    // The extra argument is the delimiter for the csv reader. The other kinds are called without
    // it, and then no empty argument is passed on.
    if (!arg.empty()) argv.push_back(arg);
    const auto r = zettest::RunCommand(argv);
    // A failing reader is reported with its own output but doesn't end the test here, since a
    // fatal assertion can't be used in a function that returns a value.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }

  // The export texts of the listed fields, row by row, as the reader prints
  // them.
  std::string Expected(const std::vector<const char16_t*>& fields, bool trimmed) {
    // Walks the whole data set and leaves the cursor at the end. A test that checks where an
    // export left the cursor has to do so before calling this.
    std::string out;
    for (ds().First(); !ds().Eof(); ds().Next()) {
      std::vector<std::string> cells;
      for (const char16_t* f : fields) {
        std::u16string text = zetfw::FldText(&ds(), f);
        // HTML shows each line break as <br>, which reads back as LF.
        if (trimmed) text = zetfw::ReplaceAll(zetfw::TrimText(text), u"\r\n", u"\n");
        // Escaping comes last. Done earlier, it would turn CR LF into visible letters, and the
        // replacement for HTML above would find nothing to replace.
        cells.push_back(Esc(text));
      }
      out += Row(cells);
    }
    return out;
  }

  // Owns the data set that ds() refers to, so references from ds() last only as long as this
  // member.
  std::unique_ptr<zettest::TestTable> table_;
  // Keeps English number and date formats in force for the fixture's whole life, so the exports
  // and the expected texts are formatted alike whatever the machine's settings are.
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

TEST_P(ExportTest, DelimitedTextReadsBackInPythonsCsvModule) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // The delimiter follows from the extension: ";" for .csv and a tab for the rest. A name ending
  // in .html belongs here too and gives tab-delimited text, while .htm gives a page.
  struct Case {
    const char* file;
    const char* delimiter;
  } cases[] = {{"r.csv", ";"}, {"r.txt", "\t"}, {"r.dat", "\t"}, {"r.html", "\t"}, {"r", "\t"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Puts the cursor on record 3, the position that must still hold after the export. From the
    // second round on, Expected has moved it to the end.
    ds().Last();
    // In the field list "*" takes all seven fields, "-Total" takes one out, and "Betrag->Summe"
    // adds Betrag a second time under another heading. That makes the seven columns expected
    // below, the last one with Betrag's values.
    EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / c.file), u"*,-Total,Betrag->Summe", 0), 3);
    EXPECT_EQ(zettest::CurrentNr(ds()), 3);  // delimited exports keep the record
    const std::string expected =
        Row({"Nr", "Datum", "Name", "Bezeichnung", "Betrag", "MwSt", "Summe"}) +
        Expected({u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Betrag"}, false);
    EXPECT_EQ(Read("csv", dir_ / c.file, c.delimiter), expected);
  }
  // An explicit separator wins; lines end in CR LF; no signature.
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.csv"), u"Nr;Name", 0, u","), 3);
  // The raw bytes are compared because a csv reader hides how lines end. Nine bytes cover
  // "Nr,Name" plus CR LF, and a signature in front would shift them.
  const std::string bytes = zettest::ReadFile(dir_ / "r.csv");
  EXPECT_EQ(bytes.substr(0, 9), "Nr,Name\r\n");
  EXPECT_EQ(Read("csv", dir_ / "r.csv", ","), Row({"Nr", "Name"}) + Expected({u"Nr", u"Name"}, false));
}

TEST_P(ExportTest, SpreadsheetFileOpensInXlrd) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // Zz is not a field of the table. It still gets a column, with its name as heading and an empty
  // text in each record.
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.xls"), u"*,-Total,Name->Empf\u00E4nger,Zz", 0), 3);
  std::string expected = "sheets=1\n" + Row({"t:Nr", "t:Datum", "t:Name", "t:Bezeichnung", "t:Betrag", "t:MwSt",
                                            "t:Empf\xC3\xA4nger", "t:Zz"});
  for (ds().First(); !ds().Eof(); ds().Next()) {
    // Spells a number as the reader prints a Python float. A stream writes 1 for 1.0, so whole
    // values get ".0" appended: Nr 1 gives "n:1.0", while 7.7 stays "n:7.7". The stream keeps six
    // significant digits, so test amounts have to stay short.
    auto number = [&](const char16_t* f) {
      std::ostringstream s;
      const double v = zetfw::FldFloat(&ds(), f);
      s << "n:" << v << (v == std::floor(v) ? ".0" : "");
      return s.str();
    };
    const std::string name = "t:" + Esc(zetfw::FldStr(&ds(), u"Name"));
    std::u16string memo = zetfw::FldStr(&ds(), u"Bezeichnung");
    // A line break within a cell is stored as a bare LF, so the expected memo drops its CRs before
    // it is escaped.
    zetfw::ReplaceAllIn(memo, u"\r\n", u"\n");
    // A rate that is NULL is the number 0, never an empty cell.
    expected += Row({number(u"Nr"), "t:" + Esc(zetfw::FldStr(&ds(), u"Datum")), name, "t:" + Esc(memo),
                     number(u"Betrag"), number(u"MwSt"), name, "t:"});
  }
  EXPECT_EQ(Read("xls", dir_ / "r.xls"), expected);
}

TEST_P(ExportTest, HtmlPageParsesWithTheSameValues) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // The page title is the data set's name without its leading "a", hence "Zettelon" in the
  // expected title.
  ds().SetName("aZettelon");
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.htm"), u"Nr;Name->Empf\u00E4nger <1>;Bezeichnung;Betrag;Datum", 0), 3);
  EXPECT_TRUE(ds().Eof());  // the page leaves the data set after its last record
  const std::string expected = Row({"title=Zettelon"}) +
                               Row({"Nr", "Empf\xC3\xA4nger <1>", "Bezeichnung", "Betrag", "Datum"}) +
                               Expected({u"Nr", u"Name", u"Bezeichnung", u"Betrag", u"Datum"}, true);
  EXPECT_EQ(Read("html", dir_ / "r.htm"), expected);
  // The parser resolves entities and would accept several spellings, so the page's source is
  // checked too: the charset declaration, the class of number cells, umlauts as named entities and
  // blanks as &nbsp;.
  const std::string page = zettest::ReadFile(dir_ / "r.htm");
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"td_n\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("M&uuml;ller&nbsp;&amp;&nbsp;S&ouml;hne&nbsp;&lt;GmbH&gt;"), std::string::npos);

  // A link column with the key URL-encoded.
  std::vector<std::u16string> lines;
  // The cursor is at the end by now, so a count of 3 also shows that the export goes back to the
  // first record itself. The link column comes ahead of Nr, which puts its blank heading in
  // lines[2] and the first record's link in lines[6].
  EXPECT_EQ(zetfw::ExportHTMLTable(&ds(), lines, u"Nr", u"Name", u"<a href=\"x?n={#}\">x</a>", 0), 3);
  EXPECT_EQ(lines[2], u"  <th>&nbsp;</th>");
  EXPECT_EQ(lines[6], u"  <td><a href=\"x?n=M%FCller+%26+S%F6hne+%3CGmbH%3E\">x</a></td>");
  EXPECT_EQ(lines.back(), u"</table>");
}

TEST_P(ExportTest, XmlFileIsWellFormedAndDeclaresItsEncoding) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.xml"), u"Nr;Name;Bezeichnung;Betrag->Summe", 0), 3);
  std::string expected = Row({"encoding=UTF-8"}) + Row({"th=Nr", "th=Name", "th=Bezeichnung", "th=Summe"});
  for (ds().First(); !ds().Eof(); ds().Next()) {
    // Elements are named after the field, not its heading: the last column is declared as "Summe"
    // in the headings, yet its values come back under "Betrag".
    expected += Row({"Nr=" + Esc(zetfw::FldText(&ds(), u"Nr")), "Name=" + Esc(zetfw::FldText(&ds(), u"Name")),
                     "Bezeichnung=" + Esc(zetfw::FldText(&ds(), u"Bezeichnung")),
                     "Betrag=" + Esc(zetfw::FldText(&ds(), u"Betrag"))});
  }
  EXPECT_EQ(Read("xml", dir_ / "r.xml"), expected);

  // Field names and texts that XML cannot carry as they are.
  auto odd = GetParam().make({{"1 Name X", zetdb::ftString, 20}, {"Memo", zetdb::ftMemo}});
  odd->DataSet().Append();
  // XML 1.0 has no way to write the control character 0x07, not even as a reference, so it is
  // expected back as U+FFFD, the bytes EF BF BD. The markup characters after it must survive
  // unchanged.
  odd->DataSet().FieldByName("1 Name X")->SetAsString("bell\x07<&>");
  odd->DataSet().FieldByName("Memo")->SetAsString("]]> \"--\"");
  odd->DataSet().Post();
  // An empty field list stands for all fields. The heading keeps "1 Name X" as it is, but an
  // element name may not hold blanks or begin with a digit, so it becomes "_1_Name_X".
  EXPECT_EQ(zetfw::DBExport(&odd->DataSet(), W(dir_ / "o.xml"), u"", 0), 1);
  EXPECT_EQ(Read("xml", dir_ / "o.xml"), Row({"encoding=UTF-8"}) + Row({"th=1 Name X", "th=Memo"}) +
                                             Row({"_1_Name_X=bell\xEF\xBF\xBD<&>", "Memo=]]> \"--\""}));
}

TEST_P(ExportTest, FileKindFollowsTheExtension) {
  // Extensions are matched without regard to case, and shortened ones count: "HT" and even a bare
  // dot give a page, "XM" gives XML. "html" is longer than "htm" and falls through to
  // tab-delimited text.
  struct Case {
    const char* file;
    const char* starts;
  } cases[] = {
      {"r.htm", "<html>\r\n<!-- Zettelon / "}, {"r.HT", "<html>"},        {"r.", "<html>"},
      {"r.html", "Nr\tName\r\n"},               {"r.xml", "<?xml version"}, {"r.XM", "<?xml"},
      {"r.csv", "Nr;Name\r\n"},                 {"r.txt", "Nr\tName"},     {"r.xls", "\xD0\xCF\x11\xE0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / c.file), u"Nr;Name", 0), 3);
    // Only the beginning is compared, over the length strlen finds, so a signature in this table
    // must not contain a zero byte.
    EXPECT_EQ(zettest::ReadFile(dir_ / c.file).substr(0, strlen(c.starts)), c.starts);
  }
  // A relative name lands in the document folder; an empty name exports nothing.
  UseDocuments("Dokumente", true);
  zetfw::AppStart(true);
  ds().First();
  // The last argument limits the number of records: 2 of the 3 are written and counted. The 0 used
  // elsewhere means no limit.
  EXPECT_EQ(zetfw::DBExport(&ds(), u"rel.csv", u"Nr", 2), 2);
  EXPECT_TRUE(std::filesystem::exists(zet::WideToUtf8(zetfw::DocFolder() + u"rel.csv")));
  EXPECT_EQ(zetfw::DBExport(&ds(), u"", u"Nr", 0), 0);
  // A closed data set is answered with 0 and leaves no file behind, not even an empty one.
  ds().Close();
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "closed.csv"), u"Nr", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "closed.csv"));
}

TEST_P(ExportTest, ListingsOfRecordsAndFields) {
  std::vector<std::u16string> lines;
  // Labels take 14 characters, so a width of 20 leaves 6 for the text. "Zeile 1" is therefore
  // split into "Zeile " and "1", and continuation lines are indented by 14. The final 1 yields one
  // record without rules, while the 0 below lists all three between dashed lines.
  EXPECT_EQ(zetfw::RecordListing(&ds(), lines, u"Nr;Bezeichnung;MwSt", 20, 1), 0);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Nr:           1", u"Bezeichnung:  Zeile ",
                                                u"              1", u"              Zeile ",
                                                u"              2", u"MwSt:         7.7"}));
  lines.clear();
  zetfw::RecordListing(&ds(), lines, u"Nr", 10, 0);  // too narrow for any text: one character a line
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"----------", u"Nr:           1", u"----------",
                                                u"Nr:           2", u"----------", u"Nr:           3",
                                                u"----------"}));
  lines.clear();
  // The result counts the fields, and each line but the last ends in a comma, so the lines can
  // stand as the column list of a create statement.
  EXPECT_EQ(zetfw::FieldListing(&ds(), lines, u"crea"), 7);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Nr integer not null,", u"Datum date,", u"Name varchar(40),",
                                                u"Bezeichnung memo,", u"Betrag currency,", u"MwSt float,",
                                                u"Total currency"}));
  lines.clear();
  zetfw::FieldListing(&ds(), lines, u"");
  EXPECT_EQ(lines[0], u"1;Nr;Integer;;not null");
  EXPECT_EQ(lines[2], u"3;Name;String;40;");
  lines.clear();
  zetfw::FieldListing(&ds(), lines, u"doc");
  // Fatal, because the indexes below rely on it: four lines of heading and then one for each of
  // the seven fields, which puts field 1 in lines[4] and field 3 in lines[6].
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2].substr(0, 26), u"Nr    Name                ");
  EXPECT_EQ(lines[4], u"1     Nr                  Integer             i                   no");
  EXPECT_EQ(lines[6], u"3     Name                String              40                  yes");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

// The spreadsheet file read back by xlrd and LibreOffice, which must see the
// same cells: texts of every character (past Windows-1252 too), texts cut
// at the cell's limit, more texts than one record holds, the sheet's last
// row, page breaks, and the sheet's limits.
class SpreadsheetLimitTest : public zettest::FrameworkFixture {};

// Fills one workbook with edge cases, checks the errors raised while writing, and then reads the
// file back. Writers take the column before the row, but the reader prints the row first, so a
// label written at (2, 1) is looked up below as "1\t2".
TEST_F(SpreadsheetLimitTest, CellsTextsAndTheLastRowOfTheSheet) {
  using zetreport::XlsSheet;
  XlsSheet sheet;
  EXPECT_THROW(zetreport::XlsWriteNumber(sheet, 0, 0, 1), std::logic_error) << "before the BOF";
  EXPECT_THROW(zetreport::XlsNextSheet(sheet), std::logic_error) << "before the BOF";
  zetreport::XlsWriteBofEof(sheet, u"BOF");
  zetreport::XlsWriteLabel(sheet, 2, 1, u"a\r\nb\r\nc");
  // Rows count from 0, so the last one is kXlsMaxRows - 1, read back as 65535.
  zetreport::XlsWriteNumber(sheet, 0, zetreport::kXlsMaxRows - 1, 1.5);
  zetreport::XlsWriteLabel(sheet, 1, 0, u"\u0141\u00F3d\u017A \u20AC \U0001F600");
  // Cut at the cell's limit, a surrogate pair that would be split left out.
  zetreport::XlsWriteLabel(sheet, 3, 2, std::u16string(70000, u'x'));
  // The emoji takes two UTF-16 units, which makes this text one unit too long. Cutting right at
  // the limit would keep half of the pair, so the expected cell holds the y characters alone, one
  // short of the limit.
  zetreport::XlsWriteLabel(sheet, 3, 3, std::u16string(zetreport::kXlsMaxTextLength - 1, u'y') + u"\U0001F600");
  // Texts of 8-bit and of 16-bit characters across the record boundaries.
  zetreport::XlsWriteLabel(sheet, 5, 3, std::u16string(9000, u'\u20AC'));
  // The texts differ from each other, so sharing equal ones can't shrink the table. They fill rows
  // 3 to 3002, and the check of "Text 2999" in row 3002 proves the last one arrived.
  for (int i = 0; i < 3000; ++i) zetreport::XlsWriteLabel(sheet, 4, 3 + i, u"Text " + zettest::W(std::to_string(i)));
  // The later of two values in a cell, a value no cell holds as a number.
  zetreport::XlsWriteLabel(sheet, 6, 0, u"alt");
  zetreport::XlsWriteNumber(sheet, 6, 0, -7.25);
  // NaN can't be stored as a number cell and comes back as the text "NAN".
  zetreport::XlsWriteNumber(sheet, 7, 0, std::nan(""));
  zetreport::XlsWritePageBreaks(sheet, {12, 0, 5, 12, -3, zetreport::kXlsMaxRows});
  EXPECT_THROW(zetreport::XlsWriteNumber(sheet, 0, zetreport::kXlsMaxRows, 1), zetreport::XlsRowError);
  // A column out of range raises the same error type as a row out of range.
  EXPECT_THROW(zetreport::XlsWriteLabel(sheet, zetreport::kXlsMaxColumns, 0, u"x"), zetreport::XlsRowError);
  EXPECT_THROW(zetreport::XlsWriteLabel(sheet, 0, -1, u"x"), zetreport::XlsRowError);
  // A second sheet, from its row 0, sharing a text with the first.
  EXPECT_EQ(zetreport::XlsNextSheet(sheet), 1);
  zetreport::XlsWriteLabel(sheet, 0, 0, u"Text 7");
  zetreport::XlsWriteNumber(sheet, 1, zetreport::kXlsMaxRows - 1, 2.5);
  EXPECT_THROW(sheet.FileBytes(), std::logic_error) << "before the EOF";
  // Neither "end" nor "other" is the word EOF, yet the sheet is closed afterwards: writing throws
  // and FileBytes delivers. The second call shows that closing again is harmless.
  zetreport::XlsWriteBofEof(sheet, u"end");
  zetreport::XlsWriteBofEof(sheet, u"other");
  EXPECT_THROW(zetreport::XlsWriteNumber(sheet, 0, 0, 1), std::logic_error) << "after the EOF";
  const std::string bytes = sheet.FileBytes();
  EXPECT_EQ(bytes.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") << "a compound document";
  zettest::WriteFile(dir_ / "cells.xls", bytes);

  // The skip comes after the checks on writing, so those run on machines without Python as well.
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // Page breaks: sorted, once each, none before row 0 or beyond the sheet,
  // and no more than the readers hold.
  const auto breaks = [&](std::vector<int> rows) {
    XlsSheet s;
    zetreport::XlsWriteBofEof(s, u"bof");
    zetreport::XlsWriteLabel(s, 0, 0, u"x");
    zetreport::XlsWritePageBreaks(s, std::move(rows));
    zetreport::XlsWriteBofEof(s, u"eof");
    zettest::WriteFile(dir_ / "breaks.xls", s.FileBytes());
    const auto r = zettest::RunCommand({zettest::Python3(), std::string(ZET_SOURCE_DIR) +
                                        "/tests/platform/report/tools/read_xls.py", "--breaks", (dir_ / "breaks.xls").string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    int count = 0;
    std::string first;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      // Rows of page breaks are printed as "break", a tab and the row number. Other lines are
      // passed over, and substr(6) drops the word and its tab.
      if (line.rfind("break\t", 0) != 0) continue;
      // Counts all breaks but keeps just the first three rows, so the result for 2000 breaks stays
      // short while still showing which end of the list was kept.
      if (count++ < 3) first += line.substr(6) + ",";
    }
    return std::to_string(count) + ":" + first;
  };
  // Of the six values, 0, -3 and the row past the sheet are dropped and the second 12 is merged,
  // leaving 5 and 12.
  EXPECT_EQ(breaks({12, 0, 5, 12, -3, zetreport::kXlsMaxRows}), "2:5,12,");
  EXPECT_EQ(breaks({0}), "0:");
  std::vector<int> many(2000);
  for (int i = 0; i < 2000; ++i) many[i] = i + 1;
  EXPECT_EQ(breaks(many), std::to_string(zetreport::kXlsMaxPageBreaks) + ":1,2,3,");

  const zettest::SpreadsheetCells read = zettest::ReadSpreadsheets({dir_ / "cells.xls"});
  ASSERT_EQ(read.exit_code, 0) << read.output.substr(0, 4000);
  // Two entries, one per sheet: the first under the file's name alone, the second with its sheet
  // name appended. Both checks are fatal because at() below would throw on a missing key.
  ASSERT_EQ(read.cells.size(), 2u) << read.output.substr(0, 4000);
  EXPECT_EQ(read.cells.at("cells.xls:Tabelle2"), (std::vector<std::string>{"0\t0\ts\tText 7", "65535\t1\tn\t2.5"}));
  const std::vector<std::string>& cells = read.cells.at("cells.xls");
  const auto has = [&](const std::string& line) { return std::find(cells.begin(), cells.end(), line) != cells.end(); };
  EXPECT_TRUE(has("1\t2\ts\ta\\nb\\nc"));
  EXPECT_TRUE(has("65535\t0\tn\t1.5"));
  // The literal is split before "d" because that letter is a hex digit and would otherwise be read
  // as part of the escape \xB3.
  EXPECT_TRUE(has("0\t1\ts\t\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_TRUE(has("2\t3\ts\t" + std::string(zetreport::kXlsMaxTextLength, 'x')));
  EXPECT_TRUE(has("3\t3\ts\t" + std::string(zetreport::kXlsMaxTextLength - 1, 'y')));
  std::string euros;
  for (int i = 0; i < 9000; ++i) euros += "\xE2\x82\xAC";
  EXPECT_TRUE(has("3\t5\ts\t" + euros));
  EXPECT_TRUE(has("3002\t4\ts\tText 2999"));
  EXPECT_TRUE(has("0\t6\tn\t-7.25"));
  EXPECT_TRUE(has("0\t7\ts\tNAN"));
  if (!read.office) GTEST_SKIP() << "read by xlrd alone: LibreOffice is not installed";
}

// A table of more records than the sheet holds is refused before any file
// is written; one that fills the sheet exactly is written.
TEST_F(SpreadsheetLimitTest, ATableLargerThanTheSheetLeavesNoFile) {
  zetdb::TMemoryDataSet ds;
  ds.FieldDefs().Add("Nr", zetdb::ftInteger);
  ds.CreateDataSet();
  // The heading takes row 0, so kXlsMaxRows records are exactly one too many.
  for (int i = 1; i <= zetreport::kXlsMaxRows; ++i) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(i);
    ds.Post();
  }
  // An existing file shows that a refused export doesn't overwrite its target, and the second
  // attempt below shows that it doesn't create one either.
  zettest::WriteFile(dir_ / "old.xls", "old");
  EXPECT_THROW(zetfw::ExportXLS(&ds, W(dir_ / "old.xls"), u"", 0), zetdb::Exception);
  EXPECT_EQ(zettest::ReadFile(dir_ / "old.xls"), "old");
  ds.First();
  // The limit equals the number of records and so doesn't help: with the heading there would still
  // be one row too many.
  EXPECT_THROW(zetfw::ExportXLS(&ds, W(dir_ / "new.xls"), u"", zetreport::kXlsMaxRows), zetdb::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.xls"));
  ds.Last();
  // Removing the last record leaves 65535, which together with the heading fill all 65536 rows.
  // The last cell must then read 65535.
  ds.Delete();
  EXPECT_EQ(zetfw::ExportXLS(&ds, W(dir_ / "full.xls"), u"", 0), zetreport::kXlsMaxRows - 1);
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys,xlrd;s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);print(s.nrows,s.cell_value(s.nrows-1,0))",
       (dir_ / "full.xls").string()});
  EXPECT_EQ(r.output, "65536 65535.0\n");
}

}  // namespace
