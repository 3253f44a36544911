// Import of delimited text: a round trip of every field kind through an
// export (checked against Python's csv module too), the refused and failed
// records, column mapping, older unquoted files and text encodings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/dataset_command.h"
#include "framework/delimited_text.h"
#include "framework/export_file.h"
#include "framework/field_access.h"
#include "framework/import_text.h"
#include "framework/text_tokens.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/framework_fixture.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zetdb::Variant;
using zettest::W;

// Sends records through the delimited text import on each kind of data set and checks both what
// arrives and what is refused. The round trip fills a table from fixed formulas, exports it,
// imports the file into a second table with the same columns and compares values; the same source
// is then written out as text to match against a Python reading. Other tests pass lines directly
// to the importer. Refusals collect in the error list of the shared DBMod(), so the fixture resets
// it around each test. The reader and the line writer are also tested without a data set.
std::vector<zettest::ColumnSpec> EveryKind() {
  return {
      {"S", zetdb::ftString, 40},   {"WS", zetdb::ftWideString, 20}, {"SI", zetdb::ftSmallint},
      {"I", zetdb::ftInteger},      {"W", zetdb::ftWord},            {"B", zetdb::ftBoolean},
      {"F", zetdb::ftFloat},        {"C", zetdb::ftCurrency},        {"BCD", zetdb::ftBCD, 4},
      {"D", zetdb::ftDate},         {"T", zetdb::ftTime},            {"DT", zetdb::ftDateTime},
      {"TS", zetdb::ftTimeStamp},   {"BL", zetdb::ftBlob},           {"M", zetdb::ftMemo},
      {"WM", zetdb::ftWideMemo},
  };
}

// Row i of the round-trip table; every seventh value of a column is NULL.
void FillRow(TDataSet& ds, int i) {
  // Narrow texts are single code page bytes, such as \xFC for "ü", not UTF-8. The entries aim at
  // the quoting: separators, quotes alone and in pairs, leading blanks, a line break inside a
  // value. \xA6 is the "¦" that older unquoted files use for a line break, so it must come back
  // unchanged.
  static const char* const kTexts[] = {"M\xFCller", "a;b,c", "x\"y\"", "\x80 5", "tab\there", "\xA6", "  lead",
                                       "Zeile\r\n2", "|pipe|", "'", "\"", ";"};
  // Characters the narrow code page lacks, one of them (U+1F600) a surrogate pair in UTF-16.
  static const char16_t* const kWide[] = {u"\u0416\u20AC", u"\U0001F600", u"a;\"b\"", u"\u00A6\r\n"};
  // The salt moves the NULL rows from column to column: salt 0 skips row 0, salt 1 skips row 6.
  // The salts cover 0 to 6, so a row has two or three NULL fields but is never wholly empty. A
  // skipped field is simply left unset in the new record.
  auto set = [&](const char* name, int salt, auto fn) {
    if ((i + salt) % 7 != 0) fn(ds.FieldByName(name));
  };
  set("S", 0, [&](zetdb::TField* f) { f->SetAsString(kTexts[i % 12]); });
  set("WS", 1, [&](zetdb::TField* f) { f->SetAsWideString(kWide[i % 4]); });
  set("SI", 2, [&](zetdb::TField* f) { f->SetAsInteger(i % 65536 - 32768); });
  set("I", 3, [&](zetdb::TField* f) { f->SetAsInteger(i * 30637 - 1000000000); });
  set("W", 4, [&](zetdb::TField* f) { f->SetAsInteger(i * 7 % 65536); });
  set("B", 5, [&](zetdb::TField* f) { f->SetAsBoolean(i % 2 == 0); });
  set("F", 6, [&](zetdb::TField* f) { f->SetAsFloat((i - 35000) / 4.0 + 1e-3 * (i % 3)); });
  set("C", 0, [&](zetdb::TField* f) { f->SetAsFloat((i * 37 % 2000000 - 1000000) / 100.0); });
  set("BCD", 1, [&](zetdb::TField* f) { f->SetAsFloat((i % 100000 - 50000) / 100.0); });
  set("D", 2, [&](zetdb::TField* f) { f->SetAsDateTime(40000 + i % 5000); });
  set("T", 3, [&](zetdb::TField* f) { f->SetAsDateTime((i * 13 % 86400) / 86400.0); });
  set("DT", 4, [&](zetdb::TField* f) { f->SetAsDateTime(45000 + i % 900 + (i * 7 % 86400) / 86400.0); });
  set("TS", 5, [&](zetdb::TField* f) { f->SetAsDateTime(30000 + i % 700 + (i % 86400) / 86400.0); });
  set("BL", 6, [&](zetdb::TField* f) {
    // The explicit length 2 keeps the leading zero byte; without it the string would end before
    // its first character.
    static_cast<zetdb::TBlobField*>(f)->SetBlobBytes(std::string("\x00\xFF", 2) + std::to_string(i));
  });
  set("M", 0, [&](zetdb::TField* f) { f->SetAsString("Zeile 1|" + std::to_string(i) + "\r\n\"zwei\"; \xA6\tdrei"); });
  set("WM", 1, [&](zetdb::TField* f) { f->SetAsWideString(u"\U0001F600\r\n\u20AC" + zet::Utf8ToWide(std::to_string(i))); });
}

// Puts a value on one line, so that a record with line breaks still compares as a single line. The
// backslash is doubled as well, otherwise a real "\n" in the text and an escaped break would look
// alike. Going byte by byte works because the bytes of a multi-byte UTF-8 character never equal an
// ASCII one.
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

class ImportTest : public zettest::FrameworkFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    zetfw::ResetDBModForTesting();
  }
  void TearDown() override {
    zetfw::ResetDBModForTesting();
    FrameworkFixture::TearDown();
  }
  // As a member it is constructed before SetUp() and destroyed after TearDown(), so export and
  // import within a test run under the same number and date formats.
  zet::ScopedFormatSettings german_{zet::GermanFormatSettings()};
};

TEST_P(ImportTest, EveryFieldKindRoundTripsThroughDelimitedText) {
  // 70,000 rows (past any 16-bit row number) take about 15 s under the
  // sanitizers: ZET_ROUND_TRIP_ROWS=70000 asks for them.
  int rows = 7000;
  // Text that is no number gives 0 from atoi and is raised to one row. At 70,000 rows the largest
  // i * 30637 in FillRow is 2,144,559,363, which still fits a 32-bit int; a much higher count
  // would not.
  if (const char* text = std::getenv("ZET_ROUND_TRIP_ROWS")) rows = std::max(1, std::atoi(text));
  auto source = GetParam().make(EveryKind());
  TDataSet& src = source->DataSet();
  for (int i = 0; i < rows; ++i) {
    src.Append();
    FillRow(src, i);
    src.Post();
  }
  const auto file = dir_ / "all.csv";
  ASSERT_EQ(zetfw::DBExport(&src, W(file), u"", 0), rows);

  auto copy = GetParam().make(EveryKind());
  TDataSet& dst = copy->DataSet();
  ASSERT_EQ(zetfw::DBImportFile(&dst, W(file)), rows);
  EXPECT_TRUE(zetfw::DBMod().DBErrors.empty());
  int mismatches = 0;
  // Stops after about ten differences so that a broken column does not flood the log. The limit is
  // checked per record, so the last record can take the count past ten.
  for (src.First(), dst.First(); !src.Eof() && !dst.Eof() && mismatches < 10; src.Next(), dst.Next()) {
    for (zetdb::TField* f : src.Fields()) {
      const zetdb::TField* g = dst.FieldByName(f->FieldName());
      // NULL is compared before the value, so a NULL that comes back as an empty text counts as a
      // difference.
      if (f->IsNull() != g->IsNull() || (!f->IsNull() && !(f->Value() == g->Value()))) {
        ADD_FAILURE() << "record " << src.RecNo() << " field " << f->FieldName() << ": "
                      << zet::WideToUtf8(f->AsWideString()) << " became " << zet::WideToUtf8(g->AsWideString());
        ++mismatches;
      }
    }
  }
  // The loop above ends with the shorter table, so extra records would go unnoticed without this
  // count.
  EXPECT_EQ(dst.RecordCount(), rows);

  // Python's csv module reads the same values from the file.
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // This text must match the script's output byte for byte: a header line, then a line per record,
  // with 0x1F between fields because that character does not occur in the test data.
  std::string expected;
  {
    std::vector<std::string> header;
    for (zetdb::TField* f : src.Fields()) header.push_back(f->FieldName());
    for (size_t j = 0; j < header.size(); ++j) expected += (j ? "\x1f" : "") + header[j];
    expected += "\n";
  }
  for (src.First(); !src.Eof(); src.Next()) {
    bool first = true;
    for (zetdb::TField* f : src.Fields()) {
      expected += (first ? "" : "\x1f") + Esc(zetfw::FldText(&src, f));
      first = false;
    }
    expected += "\n";
  }
  const auto r = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_TEST_DATA) + "/tools/read_exports.py", "csv", file.string(), ";"});
  // EXPECT_TRUE instead of EXPECT_EQ, so a failure does not print both texts with their thousands
  // of lines.
  EXPECT_TRUE(r.output == expected) << "python's csv module reads other values";
}

TEST_P(ImportTest, AFailedAppendStopsAndChangesNoRecord) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  int appended = 0;
  // Set after AddReceipts(), so the counter sees only the importer's appends: 10 and 11 pass, 12
  // is the third and throws.
  ds.BeforeInsert = [&](TDataSet*) {
    if (++appended == 3) throw zetdb::EDatabaseError("Tabelle gesperrt");
  };
  const std::vector<std::u16string> lines = {u"Nr;Name", u"10;zehn", u"11;elf", u"12;zw\u00F6lf", u"13;dreizehn"};
  EXPECT_EQ(zetfw::ImportText(lines, &ds, u"", true), 2);
  // 13 is missing too: a failed append ends the import, while a refused record further below only
  // loses its own line.
  EXPECT_EQ(zettest::AllNr(ds), (std::vector<int>{1, 10, 11}));
  ds.Last();
  EXPECT_EQ(zetfw::FldStr(&ds, u"Name"), u"elf");  // not overwritten by the line that could not be added
  EXPECT_EQ(zetfw::DBMod().DBErrors, (std::vector<std::u16string>{u"Tabelle gesperrt", u"12;zw\u00F6lf"}));
}

TEST_P(ImportTest, RefusedRecordsColumnsAndPostEach) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  // A record without the required Nr is refused and listed; the others come in.
  EXPECT_EQ(zetfw::ImportText({u"Nr;Name;Zz", u";ohne", u"2;zwei;x", u"", u"3;\"drei;3\""}, &ds, u"", true), 2);
  EXPECT_EQ(zettest::AllNr(ds), (std::vector<int>{2, 3}));
  // One refused record makes two entries, the reason and then the line itself.
  ASSERT_EQ(zetfw::DBMod().DBErrors.size(), 2u);
  EXPECT_EQ(zetfw::DBMod().DBErrors[1], u";ohne");
  ds.Last();
  EXPECT_EQ(zetfw::FldStr(&ds, u"Name"), u"drei;3");

  // A field list names the columns; "->" gives the field.
  EXPECT_EQ(zetfw::ImportText({u"a\tb\tc", u"4\tvier\tx"}, &ds, u"Quelle->Nr,Name", true), 1);
  ds.Last();
  // The list goes by position and wins over the header: column "a" fills Nr, "b" fills Name, and
  // "c" has no entry and is left out. The separator here is a tab, taken from the text.
  EXPECT_EQ(zetfw::FldStr(&ds, u"Name"), u"vier");
  // An empty entry leaves its column out, also the last one (a mapping
  // names a column the user left unmapped so).
  EXPECT_EQ(zetfw::ImportText({u"Nr;Name;Betrag", u"8;acht;99"}, &ds, u"Nr->Nr;;", true), 1);
  ds.Last();
  EXPECT_EQ(zetfw::FldStr(&ds, u"Name"), u"");
  EXPECT_TRUE(ds.FieldByName("Betrag")->IsNull());
  // No column names a field: nothing.
  EXPECT_EQ(zetfw::ImportText({u"x;y", u"1;2"}, &ds, u"", true), 0);
  EXPECT_EQ(zetfw::ImportText({}, &ds, u"", true), 0);
  // Without post each, one record is left unposted.
  EXPECT_EQ(zetfw::ImportText({u"Nr|Bezeichnung", u"5|Zeile 1\u00A6Zeile 2", u"6|x"}, &ds, u"", false), 1);
  // The second line is not touched, since moving on would need a post. The returned 1 counts the
  // record still being inserted.
  EXPECT_EQ(ds.State(), zetdb::dsInsert);
  EXPECT_EQ(zetfw::FldInt(&ds, u"Nr"), 5);
  EXPECT_EQ(zetfw::FldStr(&ds, u"Bezeichnung"), u"Zeile 1\r\nZeile 2");  // an old file's "¦"
  // Drops the pending insert so that the table is back in browse state before it turns read-only.
  ds.Cancel();
  table->SetReadOnly(true);
  EXPECT_EQ(zetfw::ImportText({u"Nr", u"7"}, &ds, u"", true), 0);
}

// A value the field refuses (a character outside the code page, an amount
// that is no number) refuses its line, listed after the reason, so the
// user sees what to mend.
TEST_P(ImportTest, ARefusedValueListsItsReasonBeforeItsLine) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  zetfw::DBMod().DBErrors.clear();
  EXPECT_EQ(zetfw::ImportText({u"Nr;Name;Betrag", u"1;Gr\u0151f;5", u"2;Graf;zehn", u"3;Roth;5"}, &ds, u"", true), 1);
  EXPECT_EQ(zettest::AllNr(ds), (std::vector<int>{3}));
  const std::vector<std::u16string>& errors = zetfw::DBMod().DBErrors;
  // Two refused lines with two entries each; the good third line adds none and is still imported
  // after them.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find(u"U+0151"), std::u16string::npos) << zet::WideToUtf8(errors[0]);
  EXPECT_EQ(errors[1], u"1;Gr\u0151f;5");
  EXPECT_NE(errors[2].find(u"\u201Ezehn\u201C"), std::u16string::npos) << zet::WideToUtf8(errors[2]);
  EXPECT_EQ(errors[3], u"2;Graf;zehn");
}

TEST_P(ImportTest, FilesInEveryEncoding) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  struct Case {
    const char* what;
    // A std::string because the UTF-16 case contains zero bytes and needs its length given: 2
    // bytes of signature, 16 for the header line, 20 for the ten characters after it, 38 in all.
    // Its literal is split before the "1", since "\01" would be read as one octal escape.
    std::string bytes;
  } cases[] = {
      {"UTF-8", "Nr;Name\r\n1;M\xC3\xBCller \xE2\x82\xAC\r\n"},
      {"UTF-8 signature", "\xEF\xBB\xBFNr;Name\n1;M\xC3\xBCller \xE2\x82\xAC\n"},
      {"1252", "Nr;Name\r\n1;M\xFCller \x80"},
      {"UTF-16", std::string("\xFF\xFEN\0r\0;\0N\0a\0m\0e\0\n\0" "1\0;\0M\0\xFC\0l\0l\0e\0r\0 \0\xAC\x20", 38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zettest::WriteFile(dir_ / "in.txt", c.bytes);
    // Each pass adds one more record to the same table, so Last() below finds the one just read.
    EXPECT_EQ(zetfw::DBImportFile(&ds, W(dir_ / "in.txt")), 1);
    ds.Last();
    EXPECT_EQ(zetfw::FldStr(&ds, u"Name"), u"M\u00FCller \u20AC");
  }
  EXPECT_EQ(zetfw::DBImportFile(&ds, W(dir_ / "missing.txt")), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

// The reader of delimited text on its own: quotes across lines, stray
// quotes and empty lines.
TEST(DelimitedReaderTest, QuotedValuesAndOlderFiles) {
  struct Case {
    const char16_t* text;
    // What the cases pin down: a quote has meaning only at the start of a value, and only if a
    // closing one follows. So 5" Zoll keeps its quote, and "open;end splits at the separator. Text
    // after a closing quote is appended, giving qtail. A separator at the end of a line adds one
    // more empty value, and blank lines make no record.
    std::vector<std::vector<std::u16string>> records;
  } cases[] = {
      {u"a;b\r\nc;d", {{u"a", u"b"}, {u"c", u"d"}}},
      {u"\"x;y\";\"say \"\"hi\"\"\"\n", {{u"x;y", u"say \"hi\""}}},
      {u"\"two\r\nlines\";z\n\nlast;", {{u"two\r\nlines", u"z"}, {u"last", u""}}},
      {u"5\" Zoll;ok\n\"open;end", {{u"5\" Zoll", u"ok"}, {u"\"open", u"end"}}},
      {u"\"q\"tail;;\r", {{u"qtail", u"", u""}}},
      {u"\n\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Esc(c.text));
    zetfw::DelimitedReader reader(c.text, u";");
    std::vector<zetfw::DelimitedValue> record;
    std::vector<std::vector<std::u16string>> got;
    while (reader.Next(record)) {
      got.emplace_back();
      for (const auto& v : record) got.back().push_back(v.text);
    }
    EXPECT_EQ(got, c.records);
  }
  // Values are quoted only where reading would go wrong otherwise: for the separator, a quote
  // (then doubled), a line break, or "¦", which the import would turn into a line break if it
  // stood unquoted.
  EXPECT_EQ(zetfw::DelimitedLine({u"a", u"b;c", u"d\"e", u"f\ng", u"\u00A6", u""}, u";"),
            u"a;\"b;c\";\"d\"\"e\";\"f\ng\";\"\u00A6\";");
  // A separator may be longer than one character; it is matched as a whole.
  EXPECT_EQ(zetfw::DelimitedLine({u"a<br>b", u"c"}, u"<br>"), u"\"a<br>b\"<br>c");
}

}  // namespace
