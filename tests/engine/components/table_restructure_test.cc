// RestructureTable: columns added, dropped, retyped and renamed and indexes
// changed over a filled table, every value checked against the rows it was
// filled from; and the ways a restructure does not finish (a value that
// does not convert, an index over a dropped column, the user's stop, an open
// transaction), each leaving the table under its name with its old
// structure and records and no aside table behind.
//
// The row count is small by default; ZET_RESTRUCTURE_ROWS=50000 runs the
// large table.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/fakes/fake_wait_seam.h"

namespace comptest {
namespace {

using zor::TZORTable;

int RowCount() {
  const char* text = std::getenv("ZET_RESTRUCTURE_ROWS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1500;
}

// Zero-padded, so that the names' order is the numbers' order in any
// collation.
std::string NameOf(int n) {
  std::string digits = std::to_string(n);
  return "Zettel " + std::string(6 - digits.size(), '0') + digits;
}

class RestructureTest : public TableTest {
 protected:
  // Nr integer (PK), Name string 30 (ByName), Betrag float, Code string 10
  // holding digits (ByCode), Datum date.
  TZORTable& Filled(int rows) {
    TZORTable& table = Table();
    table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
    table.FieldDefs().Add("Name", zetdb::ftString, 30);
    table.FieldDefs().Add("Betrag", zetdb::ftFloat);
    table.FieldDefs().Add("Code", zetdb::ftString, 10);
    table.FieldDefs().Add("Datum", zetdb::ftDate);
    table.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
    table.IndexDefs().Add("ByName", "Name", 0);
    table.IndexDefs().Add("ByCode", "Code", 0);
    table.CreateTable();
    table.Open();
    database_->StartTransaction();
    for (int n = 1; n <= rows; ++n) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(n);
      table.FieldByName("Name")->SetAsString(NameOf(n));
      table.FieldByName("Betrag")->SetAsFloat(n * 3);
      table.FieldByName("Code")->SetAsString(std::to_string(n * 7));
      table.FieldByName("Datum")->SetAsDateTime(40000 + n % 1000);
      table.Post();
    }
    database_->Commit();
    table.Close();
    return table;
  }

  std::vector<zet::AnsiString> Tables() {
    std::vector<zet::AnsiString> list;
    database_->GetTablesList(list);
    return list;
  }

  std::vector<zet::AnsiString> FieldNames(TZORTable& table) {
    std::vector<zet::AnsiString> names;
    for (int i = 0; i < table.FieldDefs().Count(); ++i) names.push_back(table.FieldDefs().Items(i).Name());
    return names;
  }

  // The table still has its old columns and every row it was filled with.
  void ExpectUnchanged(TZORTable& table, int rows) {
    EXPECT_EQ(Tables(), std::vector<zet::AnsiString>{"Zettelon"});
    table.SetIndexName("PK");
    table.Open();
    EXPECT_EQ(FieldNames(table), (std::vector<zet::AnsiString>{"Nr", "Name", "Betrag", "Code", "Datum"}));
    int n = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      ++n;
      ASSERT_EQ(table.FieldByName("Nr")->AsInteger(), n);
      ASSERT_EQ(table.FieldByName("Code")->AsString(), std::to_string(n * 7));
    }
    EXPECT_EQ(n, rows);
    table.Close();
  }
};

TEST_F(RestructureTest, AddDropRetypeAndRenameColumnsOverEveryRecord) {
  const int rows = RowCount();
  TZORTable& table = Filled(rows);
  table.Open();
  table.Close();  // the restructure definitions now hold the table's own

  zor::TZORAdvFieldDefs& fields = table.RestructureFieldDefs();
  fields.DeleteFieldDef("Datum");
  fields.Find("Name")->Name = "Kunde";
  fields.Find("Code")->DataType = zor::aftInteger;
  fields.Find("Code")->Size = 0;
  fields.Find("Betrag")->DataType = zor::aftLargeint;
  zor::TZORAdvFieldDef& ort = fields.Add("Ort", zor::aftString, 20, false);
  ort.DefaultValue.SetAsAnsiString("Bern");
  zor::TZORAdvIndexDefs& indexes = table.RestructureIndexDefs();
  indexes.Find("ByName")->Fields = "Kunde";
  indexes.Add("ByOrt", "Ort;Nr", 0);

  int progress_calls = 0;
  int last_percent = -1;
  table.OnRestructureProgress = [&](zetdb::TComponent*, int32_t percent, bool&) {
    ++progress_calls;
    EXPECT_GE(percent, last_percent);
    last_percent = percent;
  };
  zet::AnsiString log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_GT(progress_calls, 0);
  EXPECT_LE(last_percent, 99);
  EXPECT_EQ(table.TableName(), "Zettelon");
  EXPECT_EQ(Tables(), std::vector<zet::AnsiString>{"Zettelon"});

  Reopen();
  table.SetIndexName("PK");
  table.Open();
  EXPECT_EQ(FieldNames(table), (std::vector<zet::AnsiString>{"Nr", "Kunde", "Betrag", "Code", "Ort"}));
  EXPECT_EQ(table.FieldByName("Code")->DataType(), zetdb::ftInteger);
  EXPECT_EQ(table.FieldByName("Betrag")->DataType(), zetdb::ftLargeint);
  int n = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    ++n;
    ASSERT_EQ(table.FieldByName("Nr")->AsInteger(), n);
    ASSERT_EQ(table.FieldByName("Kunde")->AsString(), NameOf(n));
    ASSERT_EQ(table.FieldByName("Betrag")->AsLargeInt(), n * 3);
    ASSERT_EQ(table.FieldByName("Code")->AsInteger(), n * 7);
    ASSERT_EQ(table.FieldByName("Ort")->AsString(), "Bern");
  }
  EXPECT_EQ(n, rows);

  // The indexes are built over the new columns.
  table.SetIndexName("ByName");
  table.Last();
  EXPECT_EQ(table.FieldByName("Kunde")->AsString(), NameOf(rows));
  table.SetIndexName("ByCode");
  EXPECT_TRUE(table.FindKey({7 * (rows / 2)}));
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), rows / 2);
  table.SetIndexName("ByOrt");
  table.First();
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 1);
  table.Close();
}

// A column renamed to the name of a dropped one takes its own values, never
// the dropped column's.
TEST_F(RestructureTest, AColumnFollowsItsIdentityNotItsName) {
  TZORTable& table = Filled(40);
  table.Open();
  table.Close();
  zor::TZORAdvFieldDefs& fields = table.RestructureFieldDefs();
  fields.DeleteFieldDef("Code");
  fields.Find("Name")->Name = "Code";  // copied before the old Code would be
  table.RestructureIndexDefs().Find("ByName")->Fields = "Code";
  ASSERT_TRUE(table.RestructureTable());
  table.Open();
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next(), ++rows)
    ASSERT_EQ(table.FieldByName("Code")->AsString(), NameOf(table.FieldByName("Nr")->AsInteger()));
  EXPECT_EQ(rows, 40);
  table.Close();
}

TEST_F(RestructureTest, ARestructureThatDoesNotFinishLeavesTheTableAsItWas) {
  constexpr int kRows = 90;
  struct Case {
    const char* what;
    std::function<void(TZORTable&)> change;
    int32_t raises;            // the engine code raised, 0: none
    const char* raised_text;   // part of a raised non-engine error's message
    const char* log_part;      // part of the log
  };
  const std::vector<Case> cases = {
      {"a text that is no number into a number column",
       [](TZORTable& t) { t.RestructureFieldDefs().Find("Name")->DataType = zor::aftInteger; }, 0,
       "Could not convert variant of type (String)", "field 'Name' was copied with Null value due to error"},
      {"an index over a dropped column",
       [](TZORTable& t) { t.RestructureFieldDefs().DeleteFieldDef("Code"); }, 0, nullptr,
       "Error restructuring table. Cannot create table due to error:"},
      {"a new column that must have a value",
       [](TZORTable& t) { t.RestructureFieldDefs().Add("Pflicht", zor::aftInteger, 0, true); }, 0, "",
       "was not imported due to error"},
      {"stopped by the user",
       [](TZORTable& t) {
         t.RestructureFieldDefs().Add("Neu", zor::aftInteger, 0, false);
         t.OnRestructureProgress = [](zetdb::TComponent*, int32_t, bool& go_on) { go_on = false; };
       },
       0, nullptr, "Terminated by User.\r\n"},
      {"inside a transaction",
       [this](TZORTable& t) {
         t.RestructureFieldDefs().Add("Neu", zor::aftInteger, 0, false);
         database_->StartTransaction();
       },
       20180, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZORTable& table = Filled(kRows);
    table.Open();
    table.Close();
    c.change(table);
    zet::AnsiString log;
    bool result = true;
    int32_t code = 0;
    std::string message;
    try {
      result = table.RestructureTable(log);
    } catch (const zor::EZORException& e) {
      code = e.NativeError();
      message = e.Message();
    } catch (const std::exception& e) {
      code = -1;
      message = e.what();
    }
    if (database_->InTransaction()) database_->Rollback();
    if (c.raises != 0) {
      EXPECT_EQ(code, c.raises) << message;
    } else if (c.raised_text != nullptr) {
      EXPECT_NE(code, 0);
      EXPECT_NE(message.find(c.raised_text), std::string::npos) << message;
    } else {
      EXPECT_EQ(code, 0) << message;
      EXPECT_FALSE(result);
    }
    EXPECT_NE(log.find(c.log_part), std::string::npos) << log;
    EXPECT_EQ(table.TableName(), "Zettelon");
    ExpectUnchanged(table, kRows);
    table.OnRestructureProgress = nullptr;
    table.DeleteTable();
    tables_.clear();
  }
}

// The user presses Abort in the wait window the restructure shows.
TEST_F(RestructureTest, AbortInTheWaitWindowKeepsTheTable) {
  constexpr int kRows = 120;
  TZORTable& table = Filled(kRows);
  table.Open();
  table.Close();
  table.RestructureFieldDefs().DeleteFieldDef("Datum");
  database_->SilentMode = false;
  auto seam = std::make_shared<zetgui::AbortingWaitSeam>(1);
  zetgui::ScopedInstall<zetgui::WaitSeam> install(seam);
  zet::AnsiString log;
  EXPECT_FALSE(table.RestructureTable(log));
  EXPECT_EQ(log, "Terminated by User.\r\n");
  EXPECT_EQ(seam->last_message, u"Restructure Table...");
  EXPECT_TRUE(seam->closed);
  ExpectUnchanged(table, kRows);
}

// However long the table's name, the aside name keeps its unique part and
// still fits in a stored name.
TEST_F(RestructureTest, ATableWithALongNameIsRestructured) {
  const std::string long_name(250, 'Z');
  TZORTable& table = Table(long_name);
  DefineZettelon(table);
  table.CreateTable();
  table.Open();
  AppendRow(table, 1, "Anna", 1);
  table.Close();
  table.RestructureFieldDefs().Add("Neu", zor::aftInteger, 0, false);
  zet::AnsiString log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  EXPECT_EQ(Tables(), std::vector<zet::AnsiString>{long_name});
  table.Open();
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Anna");
  EXPECT_NE(table.FindField("Neu"), nullptr);
  table.Close();
}

}  // namespace
}  // namespace comptest
