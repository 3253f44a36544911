// Search and filter building over every kind of data set: the texts built,
// and under C, German and Swiss settings the rows each built filter selects
// against the rows a Python predicate selects.
#include <gtest/gtest.h>

#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "framework/field_access.h"
#include "framework/search_filter.h"
#include "platform/dataset/client_dataset.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"
#include "platform/text/format_settings.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zettest::AllNr;
using zettest::CurrentNr;

// Builds filters from fields, operators and typed values, applies them to a small table and
// compares both the filter text and the rows left visible. The fixture fills the table from
// kPeople for every test and kind of data set, and Visible reads back the Nr of the rows that
// pass. One test lets Python evaluate matching predicates over the same rows, so the expected rows
// there do not come from the code under test. Record search runs on the same table. Format
// settings are switched by scoped objects, because numbers and dates are typed in the user's
// notation.
zet::TDateTime Date(int year, int month, int day) {
  zet::TDateTime value = 0;
  EXPECT_TRUE(zet::TryEncodeDate(year, month, day, value));
  return value;
}

struct Person {
  int nr;
  const char* name;  // 1252
  double betrag;
  int year, month, day;
  bool aktiv;
  const char* ort;  // nullptr: NULL
};

// The expectations below name these rows by Nr, so a changed or added row means checking their
// lists again. The rows hold what a filter text can trip over: a quote, a percent sign, an
// underscore, plus signs, umlauts, NULL, a leap day and two equal amounts (Nr 2 and 8).
const Person kPeople[] = {
    {1, "Meier", 100, 2024, 1, 1, true, "Bern"},
    {2, "Obermeier", 12.5, 2024, 3, 5, false, "Z\xFCrich"},
    {3, "O'Neil", 1234.56, 2024, 3, 6, true, nullptr},
    {4, "m\xFCller", -3, 2023, 12, 31, false, "Basel"},
    {5, "C++ Team", 12.25, 2024, 3, 5, true, "Bern"},
    {6, "10% Rabatt", 0, 2024, 2, 29, false, "Biel"},
    {7, "a_b", 99999.99, 2025, 1, 1, true, "Bern, Bernstrasse"},
    {8, "Meier-M\xFCller", 12.5, 2024, 3, 4, false, nullptr},
};

class SearchFilterTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    zetfw::ResetDBModForTesting();
    table_ = GetParam().make({{"Nr", zetdb::ftInteger},
                              {"Name", zetdb::ftString, 30},
                              {"Betrag", zetdb::ftFloat},
                              {"Datum", zetdb::ftDate},
                              {"Aktiv", zetdb::ftBoolean},
                              {"Ort", zetdb::ftString, 30}});
    for (const Person& p : kPeople) {
      ds().Append();
      ds().FieldByName("Nr")->SetAsInteger(p.nr);
      ds().FieldByName("Name")->SetAsString(p.name);
      ds().FieldByName("Betrag")->SetAsFloat(p.betrag);
      ds().FieldByName("Datum")->SetAsDateTime(Date(p.year, p.month, p.day));
      ds().FieldByName("Aktiv")->SetAsBoolean(p.aktiv);
      // A field that is not set stays NULL, which the "null" filters rely on.
      if (p.ort != nullptr) ds().FieldByName("Ort")->SetAsString(p.ort);
      ds().Post();
    }
    ds().First();
  }
  void TearDown() override { zetfw::ResetDBModForTesting(); }
  TDataSet& ds() { return table_->DataSet(); }
  // Reading the numbers moves the current record, so the data set goes back to its first visible
  // row afterwards.
  std::vector<int> Visible() {
    std::vector<int> out = AllNr(ds());
    ds().First();
    return out;
  }

  std::unique_ptr<zettest::TestTable> table_;
  // Declared before install_, whose initializer uses it; members are initialized in the order of
  // their declaration.
  std::shared_ptr<zetgui::FakeMessageSeam> fake_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_P(SearchFilterTest, TextsOfTermsAndFilters) {
  zet::ScopedFormatSettings english(zet::CEnglishFormatSettings());
  // An empty term means that no condition could be built: unknown field, missing operator or a
  // value that does not fit the field. A star turns "=" into like, so "Mei*" gives 'Mei%', while
  // "M?ier" under "<>" stays literal. In a number the star is dropped, so "1*2" becomes 12.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an integer must not pass through
  // one.
  struct Term {
    const char16_t* field;
    const char16_t* op;
    const char16_t* value;
    const char16_t* dialect;
    const char16_t* term;
  } terms[] = {
      {u"Name", u"=", u"Mei*", u"", u"[Name] like 'Mei%' "},
      {u"Name", u"=", u"O'Neil", u"", u"[Name] = 'O''Neil' "},
      {u"Name", u"<>", u"M?ier", u"", u"[Name] <> 'M?ier' "},
      {u"Betrag", u">=", u"12.5", u"", u"[Betrag] >= 12.5 "},
      {u"Betrag", u"<", u"1*2", u"", u"[Betrag] < 12 "},
      {u"Betrag", u"=", u"abc", u"", u""},
      {u"Nr", u"=", u"9007199254740993", u"", u"[Nr] = 9007199254740993 "},
      {u"Aktiv", u"=", u"ja", u"", u"[Aktiv] = true "},
      {u"Aktiv", u"=", u"nein", u"", u"[Aktiv] = false "},
      {u"Datum", u">", u"03/05/2024", u"", u"[Datum] > '03/05/2024' "},
      {u"Datum", u"=", u"kein Datum", u"", u""},
      {u"Datum", u"=", u"01/01/1900", u"", u""},  // before 9 April 1900
      {u"Datum", u"=", u"3/5/2024", u"sql", u"[Datum] = '2024-03-05' "},
      {u"Datum", u"=", u"3/5/2024", u"Access", u"[Datum] = #2024-03-05# "},
      {u"Ort", u"=", u"null", u"", u"[Ort] = null "},
      {u"Ort", u"<>", u"NULL", u"mssql", u"[Ort] is not NULL "},
      {u"Zz", u"=", u"1", u"", u""},
      {u"Name", u"", u"x", u"", u""},
  };
  for (const Term& t : terms) {
    SCOPED_TRACE(zet::WideToUtf8(t.field) + " " + zet::WideToUtf8(t.op) + " " + zet::WideToUtf8(t.value));
    EXPECT_EQ(zetfw::FilterTerm(&ds(), t.field, t.op, t.value, t.dialect), t.term);
  }
  zetdb::TClientDataSet cds;
  cds.FieldDefs().Add("F", zetdb::ftBoolean);
  cds.CreateDataSet();
  // The client data set gets -1 for a true Boolean where the tables above get the word true.
  EXPECT_EQ(zetfw::FilterTerm(&cds, u"F", u"=", u"ja"), u"[F] = -1 ");

  // SQL date literals.
  const zet::TDateTime midnight = Date(2025, 3, 3);
  // A date-time counts in days, so 14:05:09 is 50709 seconds divided by 86400, about 0.587 of a
  // day.
  const zet::TDateTime afternoon = midnight + (14 * 3600 + 5 * 60 + 9) / 86400.0;
  // The first argument asks for the time too, but at midnight there is none to write and the
  // literal keeps the date alone.
  EXPECT_EQ(zetfw::SQLDate(true, u"sql", midnight), u"'2025-03-03'");
  EXPECT_EQ(zetfw::SQLDate(true, u"SQL", afternoon), u"'2025-03-03 14:05:09'");
  EXPECT_EQ(zetfw::SQLDate(false, u"access", afternoon), u"#2025-03-03#");
  // When a dialect names both sql and access, the Access form with # wins.
  EXPECT_EQ(zetfw::SQLDate(false, u"sql+access", midnight), u"#2025-03-03#");
  // With "mssql" the date follows the user's short date format, here month first and without
  // leading zeros.
  EXPECT_EQ(zetfw::SQLDate(false, u"mssql", midnight), u"'3/3/2025'");
  EXPECT_EQ(zetfw::SQLDate(false, u"", midnight), u"2025-03-03");
  {
    zet::ScopedFormatSettings german(zet::GermanFormatSettings());
    EXPECT_EQ(zetfw::SQLDate(true, u"sql", afternoon), u"'2025-03-03 14:05:09'");
    // The text is read in the user's notation, day first here, but the literal keeps the
    // year-month-day form.
    EXPECT_EQ(zetfw::SQLDateText(u"3.3.2025", false, u"sql"), u"'2025-03-03'");
  }
  EXPECT_EQ(zetfw::SQLDateText(u"nichts", false, u"sql"), u"");

  // AddFilter keeps an OR inside its condition.
  ds().SetFilter("[Nr] = 1 or [Nr] = 2");
  ds().SetFiltered(true);
  EXPECT_TRUE(zetfw::AddFilter(&ds(), u"[Betrag] > 50 "));
  // And binds tighter than or. Without the inner brackets the filter would let in Nr 2, whose
  // amount is 12.5, through its right-hand side; with them only Nr 1 passes.
  EXPECT_EQ(ds().Filter(), "([Betrag] > 50) and ([Nr] = 1 or [Nr] = 2)");
  EXPECT_EQ(Visible(), std::vector<int>{1});
  EXPECT_TRUE(zetfw::AddFilter(&ds(), u"[Betrag] > 50 "));  // already there: unchanged
  EXPECT_EQ(ds().Filter(), "([Betrag] > 50) and ([Nr] = 1 or [Nr] = 2)");
  ds().SetFiltered(false);
  EXPECT_TRUE(zetfw::AddFilter(&ds(), u"[Aktiv] = true "));  // filtering was off: a new filter
  EXPECT_EQ(ds().Filter(), "[Aktiv] = true ");
  EXPECT_TRUE(zetfw::AddFilter(&ds(), u""));
  EXPECT_EQ(ds().Filter(), "[Aktiv] = true ");
}

TEST_P(SearchFilterTest, OneFieldFilterFromWhatTheUserTyped) {
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  // The cases run in order on one data set, and a value starting with "+" extends the filter the
  // case before it left. "<05.03.2024" leaves 1, 4, 6 and 8; "+>=5" on Nr cuts that to 6 and 8; "+
  // > 0" on Betrag drops Nr 6, whose amount is 0. Moving a case therefore changes the expected
  // filters after it. Decimal commas are typed, but the filter text holds a point.
  struct Case {
    const char16_t* field;
    const char16_t* value;
    bool result;
    const char* filter;  // nullptr: filtering off
    std::vector<int> rows;
  } cases[] = {
      {u"Betrag", u">=100", true, "[Betrag] >= 100", {1, 3, 7}},
      {u"Betrag", u"12,5", true, "[Betrag] = 12.5", {2, 8}},
      {u"Betrag", u"<> 12,5", true, "[Betrag] <> 12.5", {1, 3, 4, 5, 6, 7}},
      {u"Name", u"Mei", true, "[Name] like 'Mei%'", {1, 8}},
      {u"Name", u"O'N", true, "[Name] like 'O''N%'", {3}},
      {u"Name", u"C++", true, "[Name] like 'C++%'", {5}},
      {u"Name", u"=*", true, "[Name] like '%'", {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Ort", u"null", true, "[Ort] = null", {3, 8}},
      {u"Ort", u"Bern", true, "[Ort] like 'Bern%'", {1, 5, 7}},
      {u"Name", u"Ober", true, "[Name] like 'Ober%'", {2}},
      {u"Ort", u"+Z\u00FCrich", true, "([Name] like 'Ober%') and ([Ort] like 'Z\xFCrich%')", {2}},
      {u"Datum", u"<05.03.2024", true, "[Datum] < '05.03.2024'", {1, 4, 6, 8}},
      {u"Nr", u"+>=5", true, "([Datum] < '05.03.2024') and ([Nr] >= 5)", {6, 8}},
      {u"Betrag", u"+ > 0", true, "(([Datum] < '05.03.2024') and ([Nr] >= 5)) and ([Betrag] > 0)", {8}},
      {u"Nr", u"", true, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Nr", u"*", true, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Zz", u"1", false, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.field) + " " + zet::WideToUtf8(c.value));
    EXPECT_EQ(zetfw::FilterField(&ds(), c.field, c.value), c.result);
    if (c.filter == nullptr) {
      // Only the switch is checked here, as the filter text does not matter while filtering is
      // off.
      EXPECT_FALSE(ds().Filtered());
    } else {
      EXPECT_TRUE(ds().Filtered());
      EXPECT_EQ(ds().Filter(), c.filter);
    }
    EXPECT_EQ(Visible(), c.rows);
  }
  // A value that cannot be a filter puts the previous filter back.
  ASSERT_TRUE(zetfw::FilterField(&ds(), u"Nr", u"<3"));
  // The "+" would extend "[Nr] < 3", so a half-finished change would show in the text or in the
  // rows.
  EXPECT_FALSE(zetfw::FilterField(&ds(), u"Betrag", u"+>zwei"));
  EXPECT_FALSE(zetfw::FilterField(&ds(), u"Datum", u"+kein Datum"));
  EXPECT_EQ(ds().Filter(), "[Nr] < 3");
  EXPECT_TRUE(ds().Filtered());
  EXPECT_EQ(Visible(), (std::vector<int>{1, 2}));

  // "?" asks; cancelling changes nothing.
  fake_->AnswerDlgBox(zetgui::mrOk, {u"Ober"});
  EXPECT_TRUE(zetfw::FilterField(&ds(), u"Name", u"?"));
  EXPECT_EQ(ds().Filter(), "[Name] like 'Ober%'");
  const auto calls = fake_->calls();
  // No earlier case in this test may have opened a dialog, or the count would be higher.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].spec.caption, u"Datensatz filtern: (Name)");
  EXPECT_EQ(calls[0].spec.message,
            u"Feld: Name\r\n= , < , > , <= , >= , <>  (Vergleich und Wert)\r\n\r\nleer  (Filter aufheben)\r\n"
            u"+     (Filter erweitern)");
  fake_->AnswerDlgBox(zetgui::mrCancel, {u"x"});
  EXPECT_FALSE(zetfw::FilterField(&ds(), u"Name", u"?"));
  EXPECT_EQ(ds().Filter(), "[Name] like 'Ober%'");
}

// Each filter built under C, German and Swiss settings selects the rows
// that a Python predicate over the same rows selects.
TEST_P(SearchFilterTest, BuiltFiltersSelectWhatPythonSelects) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  struct Case {
    // A "field" case puts `text` in front of the number, so 12.25 with ">=" is typed ">=12,25"
    // under German settings. A number of 0 there means that `text` stands alone.
    const char* how;  // "term" (FilterTerm + AddFilter) or "field" (FilterField)
    const char16_t* field;
    const char16_t* op;    // for terms
    double number;         // typed in the user's notation when `text` is empty
    const char16_t* text;  // typed as it stands
    // The predicate must say what the filter means, not what was typed: the percent sign in "10%"
    // works as a wildcard, so Python tests for names starting with "10".
    const char* python;    // the predicate over nr, name, betrag, datum, aktiv, ort
  } cases[] = {
      {"term", u"Betrag", u">=", 12.5, nullptr, "betrag >= 12.5"},
      {"term", u"Betrag", u"<", 1234.56, nullptr, "betrag < 1234.56"},
      {"term", u"Betrag", u"=", 99999.99, nullptr, "betrag == 99999.99"},
      {"term", u"Betrag", u"<>", -3, nullptr, "betrag != -3"},
      {"term", u"Name", u"=", 0, u"Mei*", "name.startswith('Mei')"},
      {"term", u"Name", u"=", 0, u"O'Neil", "name == \"O'Neil\""},
      {"term", u"Aktiv", u"=", 0, u"ja", "aktiv"},
      {"term", u"Ort", u"=", 0, u"null", "ort is None"},
      {"term", u"Datum", u">=", 0, u"date:2024-03-05", "datum >= date(2024, 3, 5)"},
      {"field", u"Betrag", nullptr, 12.25, u">=", "betrag >= 12.25"},
      {"field", u"Betrag", nullptr, 0.5, u">", "betrag > 0.5"},
      {"field", u"Name", nullptr, 0, u"C++", "name.startswith('C++')"},
      {"field", u"Name", nullptr, 0, u"10%", "name.startswith('10')"},
      {"field", u"Name", nullptr, 0, u"O'N", "name.startswith(\"O'N\")"},
      {"field", u"Ort", nullptr, 0, u"Bern", "ort is not None and ort.startswith('Bern')"},
      {"field", u"Nr", nullptr, 4, u"<=", "nr <= 4"},
  };
  const zet::FormatSettings settings[] = {zet::CEnglishFormatSettings(), zet::GermanFormatSettings(),
                                          zet::SwissGermanFormatSettings()};
  // The rows and predicates for Python; each case is tried alone and added
  // to "[Nr] = 2 or [Nr] = 3 or [Aktiv]" (its OR must stay inside).
  // Texts go to Python as escapes, predicates one per line on its input.
  auto py = [](const char* ansi) {
    std::string out = "'";
    // A backslash, the u, four hex digits and the closing zero take 7 of the 8 bytes.
    char buf[8];
    for (char16_t u : zet::AnsiToWide(ansi)) {
      snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
    return out + "'";
  };
  std::string script = "import sys\nfrom datetime import date\nrows = [\n";
  for (const Person& p : kPeople) {
    // std::to_string writes six decimals. The amounts have at most two, so 1234.56 arrives as
    // 1234.560000 and Python reads the same double.
    script += "  dict(nr=" + std::to_string(p.nr) + ", name=" + py(p.name) + ", betrag=" + std::to_string(p.betrag) +
              ", datum=date(" + std::to_string(p.year) + "," + std::to_string(p.month) + "," + std::to_string(p.day) +
              "), aktiv=" + (p.aktiv ? "True" : "False") + ", ort=" + (p.ort ? py(p.ort) : std::string("None")) + "),\n";
  }
  // Prints one line for each predicate, with the Nr of the matching rows separated by blanks. The
  // columns are passed as local names, along with date for the predicates that compare dates.
  script += "]\nfor pred in sys.stdin.read().splitlines():\n"
            "  print(' '.join(str(r['nr']) for r in rows if eval(pred, {}, dict(r, date=date))))\n";
  std::string predicates;
  for (const Case& c : cases) {
    predicates += std::string(c.python) + "\n";
    predicates += "(" + std::string(c.python) + ") and (nr == 2 or nr == 3 or aktiv)\n";
  }
  const auto oracle = zettest::RunCommand({zettest::Python3(), "-c", script}, predicates);
  ASSERT_EQ(oracle.exit_code, 0) << oracle.output;
  std::vector<std::string> expected;
  {
    std::string line;
    // Split by hand so that an empty line survives: it stands for a predicate that selects no row,
    // and losing it would shift the results after it.
    for (char ch : oracle.output) {
      if (ch == '\n') {
        expected.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
  }
  // Must hold before the loops below index into the lines.
  ASSERT_EQ(expected.size(), 2 * std::size(cases));

  for (const zet::FormatSettings& fs : settings) {
    zet::ScopedFormatSettings scope(fs);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      std::u16string value;
      // "date:" only marks the case. The date typed is the fixed one here, written in the short
      // format of the current settings; the rest of the marker is not read, so a case with another
      // date needs a change here too.
      if (c.text != nullptr && std::u16string_view(c.text).starts_with(u"date:")) {
        value = zetfw::FormatDateTime(u"ddddd", Date(2024, 3, 5), fs);
      } else if (c.text == nullptr || (std::string(c.how) == "field" && c.number != 0)) {
        value = zet::AnsiToWide(zet::FloatToStr(c.number, fs));
        if (c.text != nullptr) value = c.text + value;
      } else {
        value = c.text;
      }
      SCOPED_TRACE(std::string(1, fs.DecimalSeparator) + " " + c.python + " typed " + zet::WideToUtf8(value));
      for (int with_or = 0; with_or < 2; ++with_or) {
        // Each round starts from a known filter, so nothing carries over from the case before.
        // Filtering goes off before the text changes and comes on only when there is a base filter
        // to extend.
        ds().SetFiltered(false);
        ds().SetFilter(with_or ? "[Nr] = 2 or [Nr] = 3 or [Aktiv]" : "");
        ds().SetFiltered(with_or != 0);
        if (std::string(c.how) == "term") {
          const std::u16string term = zetfw::FilterTerm(&ds(), c.field, c.op, value);
          ASSERT_FALSE(term.empty());
          ASSERT_TRUE(zetfw::AddFilter(&ds(), term));
        } else {
          // The "+" makes FilterField extend the base filter; without it the base would be
          // replaced and the second predicate would not match.
          ASSERT_TRUE(zetfw::FilterField(&ds(), c.field, (with_or ? u"+" : u"") + value));
        }
        std::string got;
        // Joined like the Python output, in table order, so the two texts can be compared
        // directly.
        for (int nr : Visible()) got += (got.empty() ? "" : " ") + std::to_string(nr);
        EXPECT_EQ(got, expected[2 * i + with_or]) << ds().Filter();
      }
    }
  }
}

TEST_P(SearchFilterTest, FindRecSearchesFieldsInBothDirections) {
  struct Case {
    int start;
    const char16_t* text;
    int direction;
    bool whole;
    int found;  // Nr of the record found; 0: none (the record stays)
  } cases[] = {
      {1, u"meier", 0, false, 1},
      {1, u"meier", 1, false, 2},
      {2, u"meier", 1, false, 8},
      {1, u"meier", 0, true, 1},
      {2, u"meier", 1, true, 0},
      {8, u"meier", -1, false, 2},
      {2, u"meier", -1, false, 1},
      {1, u"meier", -1, false, 0},
      {3, u"Name=bern", 0, false, 0},
      {3, u"Ort=bern", 1, false, 5},
      {1, u"Nr;Ort=\"BIEL\"", 0, true, 6},
      {1, u"1234.56", 0, true, 3},
      {1, u"z\u00FCrich", 0, true, 2},
      {1, u"", 0, false, 0},
  };
  zet::ScopedFormatSettings english(zet::CEnglishFormatSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text) + " from " + std::to_string(c.start));
    // The loop ends only at the wanted record, so `start` must be a Nr from kPeople.
    for (ds().First(); CurrentNr(ds()) != c.start;) ds().Next();
    EXPECT_EQ(zetfw::FindRec(&ds(), c.text, c.direction, c.whole), c.found != 0);
    EXPECT_EQ(CurrentNr(ds()), c.found != 0 ? c.found : c.start);
  }
  ds().Close();
  EXPECT_FALSE(zetfw::FindRec(&ds(), u"meier", 0, false));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SearchFilterTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
