// Filters (filter text and OnFilterRecord), ordering, and the searches:
// Locate, Lookup, FindFirst / FindNext / FindPrior / FindLast.
#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "platform/dataset/filter_expression.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Runs filters, sort orders and searches over four records and compares the Nr values that come
// out. SetUp fills the data set anew for each test and puts the cursor on the first record, which
// the tests rely on as their start. Filter tests set a text or a handler and collect the result
// through Visible, while the search tests look at the current record after the call. The last
// fixture-free test, FilterText, builds its own rows for wildcards in data, large integers and
// null literals.
class People : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("Nr", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.FieldDefs().Add("Betrag", ftCurrency);
    ds.FieldDefs().Add("Datum", ftDate);
    ds.FieldDefs().Add("Rund5", ftBoolean);
    ds.FieldDefs().Add("Ort", ftString, 20);
    ds.CreateDataSet();
    struct P {
      int nr;
      const char* name;
      double betrag;
      // Day numbers: 45292 is 1 January 2024 and 45356 is 5 March 2024, so the filter '03/05/2024'
      // finds Nr 3 when read month first.
      double datum;
      bool rund;
      const char* ort;
    } people[] = {
        {1, "Meier", 100, 45292, true, "Bern"},
        {2, "Obermeier", 50.5, 45323, false, "Z\xFCrich"},
        {3, "O'Neil", 200, 45356, false, nullptr},
        {4, "m\xFCller", 0, 45357, true, "Basel"},
    };
    for (const P& p : people) {
      ds.Append();
      ds.FieldByName("Nr")->SetAsInteger(p.nr);
      ds.FieldByName("Name")->SetAsString(p.name);
      ds.FieldByName("Betrag")->SetAsFloat(p.betrag);
      ds.FieldByName("Datum")->SetAsDateTime(p.datum);
      ds.FieldByName("Rund5")->SetAsBoolean(p.rund);
      // Nr 3 keeps a null Ort, which the null filters, the sort by Ort and the Locate with a null
      // key depend on.
      if (p.ort != nullptr) ds.FieldByName("Ort")->SetAsString(p.ort);
      ds.Post();
    }
    // Appending leaves the cursor on Nr 4; without this step the tests would start there.
    ds.First();
  }

  // Walks the data set to its end and does not restore the cursor, so a test that cares about the
  // position must set it again afterwards.
  std::vector<int> Visible() {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(testing::Nr(ds));
    return out;
  }

  // Declared before ds, so it is constructed first and destroyed last, and covers the data set's
  // whole life.
  testing::EnglishSettings english;
  TMemoryDataSet ds;
};

TEST_F(People, FilterTextTable) {
  // Equality and like respect case unless foCaseInsensitive is given, yet < follows alphabetical
  // order: 'N' has the lowercase Nr 4 before it. A trailing * in an equality is a prefix match,
  // switched off by foNoPartialCompare. "and" binds tighter than "or": in "[Nr] = 1 or [Nr] = 4
  // and [Rund5] = false" Nr 4 fails its half and only Nr 1 stays.
  struct Case {
    const char* filter;
    TFilterOptions options;
    std::vector<int> nr;
  } cases[] = {
      {"[Nr] = 2", 0, {2}},
      {"Nr > 2", 0, {3, 4}},
      {"Nr <> 2", 0, {1, 3, 4}},
      {"[Name] like 'Mei%' ", 0, {1}},
      {"[Name] like '%meier'", 0, {2}},
      {"[Name] like '_eier'", 0, {1}},
      {"[Name] not like '%eier%'", 0, {3, 4}},
      {"[Name] = 'O''Neil'", 0, {3}},
      {"[Name] = 'Mei*'", 0, {1}},
      {"[Name] = 'Mei*'", foNoPartialCompare, {}},
      {"[Name] = 'MEIER'", foCaseInsensitive, {1}},
      {"[Name] like 'M%'", foCaseInsensitive, {1, 4}},
      {"[Name] < 'N'", 0, {1, 4}},
      {"[Betrag] >= 100", 0, {1, 3}},
      {"[Betrag] = 50.5", 0, {2}},
      {"[Betrag] > -1", 0, {1, 2, 3, 4}},
      {"[Rund5] = -1", 0, {1, 4}},
      {"[Rund5] = true", 0, {1, 4}},
      {"[Rund5] = 0", 0, {2, 3}},
      {"Rund5", 0, {1, 4}},
      {"not Rund5", 0, {2, 3}},
      {"[Ort] = null", 0, {3}},
      {"[Ort] is null", 0, {3}},
      {"[Ort] <> null", 0, {1, 2, 4}},
      {"[Ort] is not null", 0, {1, 2, 4}},
      {"[Ort] = 'Z\xFCrich'", 0, {2}},
      {"[Ort] > 'A'", 0, {1, 2, 4}},
      {"[Datum] = '03/05/2024'", 0, {3}},
      {"[Datum] >= '03/05/2024'", 0, {3, 4}},
      {"[Nr] in (1, 3)", 0, {1, 3}},
      {"[Nr] not in (1,3)", 0, {2, 4}},
      {"[Nr] = 1 or [Nr] = 4 and [Rund5] = false", 0, {1}},
      {"([Nr] = 1 or [Nr] = 4) and [Rund5]", 0, {1, 4}},
      {"[Nr] >= 2 AND [Nr] <= 3", 0, {2, 3}},
      {"(([Nr] = 2))", 0, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // With filtering off, options and text change without the old text running under new options;
    // switching it on then applies the pair.
    ds.SetFiltered(false);
    ds.SetFilterOptions(c.options);
    ds.SetFilter(c.filter);
    ds.SetFiltered(true);
    EXPECT_EQ(Visible(), c.nr);
    // RecordCount counts only the records the filter lets through.
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.nr.size()));
  }
}

TEST_F(People, FilterErrors) {
  for (const char* bad : {"[Nr] =", "[Nr] = 'x", "[Nr] = 1)", "[Nr", "= 1", "[Nr] ! 1", "[Nr] is 1", "[Nr] in 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ds.SetFilter(bad), EDatabaseError);
  }
  // A text refused for its syntax is not kept; the filter stays as it was, here empty.
  EXPECT_EQ(ds.Filter(), "");
  ds.SetFilter("[Zz] = 1");  // unknown fields show when the filter runs
  try {
    ds.SetFiltered(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Zz' not found");
  }
  ds.SetFiltered(false);
  EXPECT_EQ(Visible().size(), 4u);
  // This parses, because the field's type is not consulted yet; 'abc' fails as a number only when
  // the filter runs.
  ds.SetFilter("[Nr] = 'abc'");
  EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
  ds.SetFiltered(false);

  // Nesting is bounded; long flat chains are fine.
  EXPECT_THROW(TFilterExpression(std::string(300, '(') + "Nr = 1" + std::string(300, ')')), EDatabaseError);
  std::string chain = "Nr = 1";
  for (int i = 0; i < 5000; ++i) chain += " and Nr = 1";
  ds.SetFilter(chain);
  ds.SetFiltered(true);
  EXPECT_EQ(Visible(), std::vector<int>{1});
}

// Texts holding "%", integers beyond the double's 53 bits, a NULL literal
// on the left and a doubled "=": each was once misread.
TEST(FilterText, WildcardsInDataBigIntegersNullLiteralsAndUnknownOperators) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("Nr", ftInteger);
  ds.FieldDefs().Add("Name", ftString, 20);
  ds.FieldDefs().Add("Big", ftLargeint);
  ds.CreateDataSet();
  struct Row {
    int nr;
    const char* name;
    // 9007199254740992 is 2 to the 53rd. The next integer has no double of its own and would round
    // down to it, so a comparison through double would make Nr 1 and Nr 2 equal.
    int64_t big;
  } rows[] = {
      {1, "%xb", 9007199254740993LL},
      {2, "a%_", 9007199254740992LL},
      {3, "10% Rabatt", INT64_MAX},
      {4, "ab", INT64_MAX - 1},
      {5, nullptr, -9007199254740993LL},
  };
  for (const Row& r : rows) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(r.nr);
    if (r.name != nullptr) ds.FieldByName("Name")->SetAsString(r.name);
    ds.FieldByName("Big")->SetAsLargeInt(r.big);
    ds.Post();
  }
  auto visible = [&](const char* filter) {
    ds.SetFiltered(false);
    ds.SetFilter(filter);
    ds.SetFiltered(true);
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(testing::Nr(ds));
    return out;
  };
  struct Case {
    // A % in the data is an ordinary character; only the pattern's % is a wildcard. '%%_' asks for
    // at least one character, '_%_' for at least two, and the null name of Nr 5 matches neither.
    const char* filter;
    // Null compares as a value here, unlike in SQL: "NULL = null" holds for all five rows, and the
    // literal may stand on either side.
    std::vector<int> nr;
  } cases[] = {
      {"[Name] like '%b'", {1, 4}},
      {"[Name] like 'a%'", {2, 4}},
      {"[Name] like '10%'", {3}},
      {"[Name] like '%x%'", {1}},
      {"[Name] like '%%_'", {1, 2, 3, 4}},
      {"[Name] like '_%_'", {1, 2, 3, 4}},
      {"[Big] = 9007199254740993", {1}},
      {"[Big] = 9007199254740992", {2}},
      {"[Big] > 9007199254740992", {1, 3, 4}},
      {"[Big] < -9007199254740992", {5}},
      {"[Big] = 9223372036854775807", {3}},
      {"[Big] in (9223372036854775806, 9007199254740993)", {1, 4}},
      {"null = [Name]", {5}},
      {"null <> [Name]", {1, 2, 3, 4}},
      {"[Name] = null", {5}},
      {"NULL = null", {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(visible(c.filter), c.nr);
  }
  ds.SetFiltered(false);
  // An operator must be refused as a whole, not read as its valid first part with a stray sign
  // behind it.
  for (const char* bad : {"[Nr] == 2", "[Nr] =< 2", "[Nr] => 2", "[Nr] <<2", "[Nr] <>= 2", "[Nr] !== 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ds.SetFilter(bad), EDatabaseError);
  }
}

TEST_F(People, FilterRecordHandler) {
  ds.SetFiltered(true);  // nothing to filter with yet
  EXPECT_EQ(Visible().size(), 4u);
  int scrolls = 0;
  ds.BeforeScroll = [&](TDataSet*) { ++scrolls; };
  // A handler assigned on an open, filtered data set works at once.
  ds.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Nr")->AsInteger() > 2; });
  // Visible had left the cursor on Nr 4. Assigning the handler moves it to the first accepted
  // record, with one scroll event.
  EXPECT_EQ(testing::Nr(ds), 3);
  // Detached before Visible runs, whose moves would raise the count as well.
  ds.BeforeScroll = nullptr;
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(Visible(), (std::vector<int>{3, 4}));
  // Filter text and handler both apply.
  ds.SetFilter("[Rund5]");
  // The text passes Nr 1 and 4, the handler 3 and 4; only 4 passes both.
  EXPECT_EQ(Visible(), (std::vector<int>{4}));
  ds.SetFilter("");

  // A handler that never answers accepts; one that raises is reported and
  // navigation goes on with its answer so far.
  ds.SetOnFilterRecord([](TDataSet*, bool&) {});
  EXPECT_EQ(Visible().size(), 4u);
  int reported = 0;
  // The previous handler is kept and put back below, because this one refers to a local counter.
  ExceptionHandler previous = SetExceptionHandler([&](std::exception_ptr) { ++reported; });
  ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
    accept = d->FieldByName("Nr")->AsInteger() != 2;
    if (d->FieldByName("Nr")->AsInteger() == 1) throw EDatabaseError("handler failed");
  });
  EXPECT_EQ(Visible(), (std::vector<int>{1, 3, 4}));
  // A lower bound, since the handler may be called for Nr 1 more than once during a pass.
  EXPECT_GE(reported, 1);
  SetExceptionHandler(previous);

  // Setting Filtered to True again goes to the first record again.
  ds.Last();
  ds.SetFiltered(true);
  EXPECT_EQ(testing::Nr(ds), 1);
}

TEST_F(People, OrderByIndexFieldNames) {
  ds.SetIndexFieldNames("Name");
  // Case does not decide the order: byte order would put the lowercase Nr 4 last. The apostrophe
  // sorts before letters, so O'Neil precedes Obermeier.
  EXPECT_EQ(Visible(), (std::vector<int>{1, 4, 3, 2}));
  ds.SetIndexFieldNames("Betrag");
  EXPECT_EQ(Visible(), (std::vector<int>{4, 2, 1, 3}));
  ds.SetIndexFieldNames("Rund5;Nr");
  // False sorts before true, and Nr orders the records within each group.
  EXPECT_EQ(Visible(), (std::vector<int>{2, 3, 1, 4}));
  ds.SetIndexFieldNames("Ort");
  EXPECT_EQ(Visible(), (std::vector<int>{3, 4, 1, 2}));  // null first
  EXPECT_THROW(ds.SetIndexFieldNames("Zz"), EDatabaseError);
  // A refused field name leaves the previous order in force.
  EXPECT_EQ(ds.IndexFieldNames(), "Ort");
  // The current record survives a change of order.
  ds.Locate("Nr", Variant(2), 0);
  ds.SetIndexFieldNames("");
  EXPECT_EQ(testing::Nr(ds), 2);
  // Nr 2 was last in the order by Ort; without an index it is back at its place of entry, the
  // second.
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(People, Locate) {
  struct Case {
    const char* fields;
    // A key is converted to the field's type, so the text "3" finds the integer 3. Several fields
    // take an array with one value per field, and all must match.
    Variant keys;
    TLocateOptions options;
    int nr;  // 0: not found
  } cases[] = {
      {"Name", Variant("Obermeier"), 0, 2},
      {"Name", Variant("obermeier"), 0, 0},
      {"Name", Variant("obermeier"), loCaseInsensitive, 2},
      {"Name", Variant("Ober"), 0, 0},
      {"Name", Variant("Ober"), loPartialKey, 2},
      {"Name", Variant("M"), loPartialKey | loCaseInsensitive, 1},
      {"Nr", Variant("3"), 0, 3},
      {"Betrag", Variant(50.5), 0, 2},
      {"Datum", Variant::Date(45356), 0, 3},
      {"Ort", Variant::Null(), 0, 3},
      {"Rund5;Nr", Variant::Array({Variant(true), Variant(4)}), 0, 4},
      {"Rund5;Nr", Variant::Array({Variant(false), Variant(4)}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Gives each search the same start, so that Nr 1 after a miss shows the cursor stayed.
    ds.First();
    const bool found = ds.Locate(c.fields, c.keys, c.options);
    EXPECT_EQ(found, c.nr != 0);
    EXPECT_EQ(testing::Nr(ds), c.nr != 0 ? c.nr : 1);  // a miss does not move
  }
  EXPECT_THROW(ds.Locate("Zz", Variant(1), 0), EDatabaseError);
}

TEST_F(People, LookupLeavesTheCurrentRecord) {
  // Moves off the first record, so that a Lookup which failed to return would show.
  ds.Next();
  // Several result fields come back as an array in the order named, a single one as a plain value,
  // and a miss as null.
  EXPECT_EQ(ds.Lookup("Name", Variant("O'Neil"), "Nr;Betrag"), Variant::Array({Variant(3), Variant(200.0)}));
  EXPECT_EQ(ds.Lookup("Nr", Variant(4), "Name"), Variant("m\xFCller"));
  EXPECT_TRUE(ds.Lookup("Nr", Variant(9), "Name").IsNull());
  EXPECT_EQ(testing::Nr(ds), 2);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(People, FindWithTheFilterOfAnUnfilteredDataSet) {
  ds.SetFilter("[Betrag] >= 100");
  // The search uses the filter text although Filtered is off, and it hides nothing: the record
  // count below is still 4.
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(testing::Nr(ds), 1);
  EXPECT_FALSE(ds.Filtered());
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(testing::Nr(ds), 3);
  EXPECT_FALSE(ds.FindNext());
  EXPECT_FALSE(ds.Found());
  EXPECT_EQ(testing::Nr(ds), 3);  // no further match: stays
  EXPECT_TRUE(ds.FindPrior());
  EXPECT_EQ(testing::Nr(ds), 1);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(testing::Nr(ds), 3);
  EXPECT_EQ(ds.RecordCount(), 4);

  // With OnFilterRecord as the search condition.
  ds.SetFilter("");
  ds.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Rund5")->AsBoolean(); });
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(testing::Nr(ds), 1);
  EXPECT_TRUE(ds.FindNext());
  // Nr 4 has a Betrag of 0, so it is reached only because the earlier filter text was cleared.
  EXPECT_EQ(testing::Nr(ds), 4);
}

}  // namespace
}  // namespace zetdb
