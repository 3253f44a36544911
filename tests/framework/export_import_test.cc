// Exports and the import, read back by readers nobody here wrote: Python's
// csv module, xlrd, html.parser and xml.etree (tools/read_exports.py), and
// a round trip of every field kind through delimited text.
#include <gtest/gtest.h>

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
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zetdb::Variant;
using zettest::W;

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

std::string Row(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\x1f" : "") + cells[i];
  return line + "\n";
}

class ExportTest : public zettest::FrameworkFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    zetfw::ResetDBModForTesting();
    table_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(ds(), 3);
    // Texts that reserve characters in every format.
    const char* names[] = {"M\xFCller & S\xF6hne <GmbH>", "O'Neil \"Jr\"", "a;b,c\t|d \xA6 e"};
    int i = 0;
    for (ds().First(); !ds().Eof(); ds().Next(), ++i) {
      ds().Edit();
      ds().FieldByName("Name")->SetAsString(names[i]);
      if (i == 2) ds().FieldByName("Bezeichnung")->SetAsString("\x80 5\r\n  zwei  \r\ndrei");
      ds().Post();
    }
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
    if (!arg.empty()) argv.push_back(arg);
    const auto r = zettest::RunCommand(argv);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }

  // The export texts of the listed fields, row by row, as the reader prints
  // them.
  std::string Expected(const std::vector<const char16_t*>& fields, bool trimmed) {
    std::string out;
    for (ds().First(); !ds().Eof(); ds().Next()) {
      std::vector<std::string> cells;
      for (const char16_t* f : fields) {
        std::u16string text = zetfw::FldText(&ds(), f);
        // HTML shows each line break as <br>, which reads back as LF.
        if (trimmed) text = zetfw::ReplaceAll(zetfw::TrimText(text), u"\r\n", u"\n");
        cells.push_back(Esc(text));
      }
      out += Row(cells);
    }
    return out;
  }

  std::unique_ptr<zettest::TestTable> table_;
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

TEST_P(ExportTest, DelimitedTextReadsBackInPythonsCsvModule) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  struct Case {
    const char* file;
    const char* delimiter;
  } cases[] = {{"r.csv", ";"}, {"r.txt", "\t"}, {"r.dat", "\t"}, {"r.html", "\t"}, {"r", "\t"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ds().Last();
    EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / c.file), u"*,-Total,Betrag->Summe", 0), 3);
    EXPECT_EQ(zettest::CurrentNr(ds()), 3);  // delimited exports keep the record
    const std::string expected =
        Row({"Nr", "Datum", "Name", "Bezeichnung", "Betrag", "MwSt", "Summe"}) +
        Expected({u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Betrag"}, false);
    EXPECT_EQ(Read("csv", dir_ / c.file, c.delimiter), expected);
  }
  // An explicit separator wins; lines end in CR LF; no signature.
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.csv"), u"Nr;Name", 0, u","), 3);
  const std::string bytes = zettest::ReadFile(dir_ / "r.csv");
  EXPECT_EQ(bytes.substr(0, 9), "Nr,Name\r\n");
  EXPECT_EQ(Read("csv", dir_ / "r.csv", ","), Row({"Nr", "Name"}) + Expected({u"Nr", u"Name"}, false));
}

TEST_P(ExportTest, SpreadsheetFileOpensInXlrd) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.xls"), u"*,-Total,Name->Empf\u00E4nger,Zz", 0), 3);
  std::string expected = "sheets=1\n" + Row({"t:Nr", "t:Datum", "t:Name", "t:Bezeichnung", "t:Betrag", "t:MwSt",
                                            "t:Empf\xC3\xA4nger", "t:Zz"});
  for (ds().First(); !ds().Eof(); ds().Next()) {
    auto number = [&](const char16_t* f) {
      std::ostringstream s;
      const double v = zetfw::FldFloat(&ds(), f);
      s << "n:" << v << (v == std::floor(v) ? ".0" : "");
      return s.str();
    };
    const std::string name = "t:" + Esc(zetfw::FldStr(&ds(), u"Name"));
    std::u16string memo = zetfw::FldStr(&ds(), u"Bezeichnung");
    zetfw::ReplaceAllIn(memo, u"\r\n", u"\n");
    // A rate that is NULL is the number 0, never an empty cell.
    expected += Row({number(u"Nr"), "t:" + Esc(zetfw::FldStr(&ds(), u"Datum")), name, "t:" + Esc(memo),
                     number(u"Betrag"), number(u"MwSt"), name, "t:"});
  }
  EXPECT_EQ(Read("xls", dir_ / "r.xls"), expected);
}

TEST_P(ExportTest, HtmlPageParsesWithTheSameValues) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  ds().SetName("aZettelon");
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "r.htm"), u"Nr;Name->Empf\u00E4nger <1>;Bezeichnung;Betrag;Datum", 0), 3);
  EXPECT_TRUE(ds().Eof());  // the page leaves the data set after its last record
  const std::string expected = Row({"title=Zettelon"}) +
                               Row({"Nr", "Empf\xC3\xA4nger <1>", "Bezeichnung", "Betrag", "Datum"}) +
                               Expected({u"Nr", u"Name", u"Bezeichnung", u"Betrag", u"Datum"}, true);
  EXPECT_EQ(Read("html", dir_ / "r.htm"), expected);
  const std::string page = zettest::ReadFile(dir_ / "r.htm");
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"td_n\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("M&uuml;ller&nbsp;&amp;&nbsp;S&ouml;hne&nbsp;&lt;GmbH&gt;"), std::string::npos);

  // A link column with the key URL-encoded.
  std::vector<std::u16string> lines;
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
    expected += Row({"Nr=" + Esc(zetfw::FldText(&ds(), u"Nr")), "Name=" + Esc(zetfw::FldText(&ds(), u"Name")),
                     "Bezeichnung=" + Esc(zetfw::FldText(&ds(), u"Bezeichnung")),
                     "Betrag=" + Esc(zetfw::FldText(&ds(), u"Betrag"))});
  }
  EXPECT_EQ(Read("xml", dir_ / "r.xml"), expected);

  // Field names and texts that XML cannot carry as they are.
  auto odd = GetParam().make({{"1 Name X", zetdb::ftString, 20}, {"Memo", zetdb::ftMemo}});
  odd->DataSet().Append();
  odd->DataSet().FieldByName("1 Name X")->SetAsString("bell\x07<&>");
  odd->DataSet().FieldByName("Memo")->SetAsString("]]> \"--\"");
  odd->DataSet().Post();
  EXPECT_EQ(zetfw::DBExport(&odd->DataSet(), W(dir_ / "o.xml"), u"", 0), 1);
  EXPECT_EQ(Read("xml", dir_ / "o.xml"), Row({"encoding=UTF-8"}) + Row({"th=1 Name X", "th=Memo"}) +
                                             Row({"_1_Name_X=bell\xEF\xBF\xBD<&>", "Memo=]]> \"--\""}));
}

TEST_P(ExportTest, FileKindFollowsTheExtension) {
  struct Case {
    const char* file;
    const char* starts;
  } cases[] = {
      {"r.htm", "<html>\r\n<!-- Zettelon / "}, {"r.HT", "<html>"},        {"r.", "<html>"},
      {"r.html", "Nr\tName\r\n"},               {"r.xml", "<?xml version"}, {"r.XM", "<?xml"},
      {"r.csv", "Nr;Name\r\n"},                 {"r.txt", "Nr\tName"},     {"r.xls", "\x09\x08\x08\x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / c.file), u"Nr;Name", 0), 3);
    EXPECT_EQ(zettest::ReadFile(dir_ / c.file).substr(0, strlen(c.starts)), c.starts);
  }
  // A relative name lands in the document folder; an empty name exports nothing.
  UseDocuments("Dokumente", true);
  zetfw::AppStart(true);
  ds().First();
  EXPECT_EQ(zetfw::DBExport(&ds(), u"rel.csv", u"Nr", 2), 2);
  EXPECT_TRUE(std::filesystem::exists(zet::WideToUtf8(zetfw::DocFolder() + u"rel.csv")));
  EXPECT_EQ(zetfw::DBExport(&ds(), u"", u"Nr", 0), 0);
  ds().Close();
  EXPECT_EQ(zetfw::DBExport(&ds(), W(dir_ / "closed.csv"), u"Nr", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "closed.csv"));
}

TEST_P(ExportTest, ListingsOfRecordsAndFields) {
  std::vector<std::u16string> lines;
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
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2].substr(0, 26), u"Nr    Name                ");
  EXPECT_EQ(lines[4], u"1     Nr                  Integer             i                   no");
  EXPECT_EQ(lines[6], u"3     Name                String              40                  yes");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

// The spreadsheet file's records byte for byte, and the sheet's end.
class SpreadsheetLimitTest : public zettest::FrameworkFixture {};

TEST_F(SpreadsheetLimitTest, RecordsAndTheLastRowOfTheSheet) {
  std::string out;
  zetreport::XlsWriteBofEof(out, u"BOF");
  zetreport::XlsWriteLabel(out, 2, 1, "a\r\nb\rc");
  zetreport::XlsWriteNumber(out, 0, 16383, 1.5);
  zetreport::XlsWriteBofEof(out, u"end");
  zetreport::XlsWriteBofEof(out, u"other");
  EXPECT_EQ(out, std::string("\x09\x08\x08\x00\x00\x00\x10\x00\x00\x00\x00\x00"  // BOF
                             "\x42\x00\x02\x00\xE4\x04"                        // CODEPAGE 1252
                             "\x04\x02\x0D\x00\x01\x00\x02\x00\x00\x00\x05\x00" "a\nb\rc"
                             "\x03\x02\x0E\x00\xFF\x3F\x00\x00\x00\x00"
                             "\x00\x00\x00\x00\x00\x00\xF8\x3F"
                             "\x0A\x00\x00\x00",
                             12 + 6 + 17 + 18 + 4));
  EXPECT_THROW(zetreport::XlsWriteNumber(out, 0, 16384, 1), zetreport::XlsRowError);
  EXPECT_THROW(zetreport::XlsWriteLabel(out, 256, 0, "x"), zetreport::XlsRowError);
  EXPECT_THROW(zetreport::XlsWriteLabel(out, 0, -1, "x"), zetreport::XlsRowError);
  std::string big;
  zetreport::XlsWriteLabel(big, 0, 0, std::string(70000, 'x'));
  EXPECT_EQ(big.size(), 4u + 0xFFFF);

  // Page breaks: sorted, once each, none before row 0 or beyond the sheet,
  // and no more than the readers hold.
  std::string breaks;
  zetreport::XlsWritePageBreaks(breaks, {12, 0, 5, 12, -3, 16384});
  EXPECT_EQ(breaks, std::string("\x1B\x00\x06\x00\x02\x00\x05\x00\x0C\x00", 10));
  breaks.clear();
  zetreport::XlsWritePageBreaks(breaks, {0});
  EXPECT_EQ(breaks, "");
  std::vector<int> many(2000);
  for (int i = 0; i < 2000; ++i) many[i] = i + 1;
  zetreport::XlsWritePageBreaks(breaks, many);
  EXPECT_EQ(breaks.size(), 4u + 2 + 2 * zetreport::kXlsMaxPageBreaks);

  // A table of more records than the sheet holds is refused before any
  // file is written; one that fills the sheet exactly is written.
  zetdb::TMemoryDataSet ds;
  ds.FieldDefs().Add("Nr", zetdb::ftInteger);
  ds.CreateDataSet();
  for (int i = 1; i <= zetreport::kXlsMaxRows; ++i) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(i);
    ds.Post();
  }
  zettest::WriteFile(dir_ / "old.xls", "old");
  EXPECT_THROW(zetfw::ExportXLS(&ds, W(dir_ / "old.xls"), u"", 0), zetdb::Exception);
  EXPECT_EQ(zettest::ReadFile(dir_ / "old.xls"), "old");
  ds.First();
  EXPECT_THROW(zetfw::ExportXLS(&ds, W(dir_ / "new.xls"), u"", zetreport::kXlsMaxRows), zetdb::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.xls"));
  ds.Last();
  ds.Delete();
  EXPECT_EQ(zetfw::ExportXLS(&ds, W(dir_ / "full.xls"), u"", 0), zetreport::kXlsMaxRows - 1);
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys,xlrd;s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);print(s.nrows,s.cell_value(s.nrows-1,0))",
       (dir_ / "full.xls").string()});
  EXPECT_EQ(r.output, "16384 16383.0\n");
}

}  // namespace
