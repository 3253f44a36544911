// The table component's keys, ranges, filters and searches at their edges,
// and the data set's properties and database-use flags.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "platform/dataset/field_numeric.h"
#include "platform/dataset/field_string.h"
#include "platform/dataset/params.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

class TableKeysTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    TZORTable& make = Table();
    DefineZettelon(make);
    make.IndexDefs().Add("ByNameNr", "Name;Nr", 0);
    make.CreateTable();
    TZORTable& fill = Table();
    fill.Open();
    // Names: Anna 1, Bernd 2, Bernd 3, Clara 4, Dora 5, emil 6
    const char* names[] = {"Anna", "Bernd", "Bernd", "Clara", "Dora", "emil"};
    for (int nr = 1; nr <= 6; ++nr) AppendRow(fill, nr, names[nr - 1], nr * 10);
    fill.Close();
  }
  static int Nr(TZORTable& t) { return t.FieldByName("Nr")->AsInteger(); }
};

TEST_F(TableKeysTest, IndexesByNameOrByFields) {
  TZORTable& table = Table();
  table.SetIndexFieldNames("Name;Nr");
  EXPECT_EQ(table.IndexName(), "");
  table.Open();
  table.Last();
  EXPECT_EQ(Nr(table), 6);
  table.SetIndexName("PK");
  EXPECT_EQ(table.IndexFieldNames(), "");
  EXPECT_EQ(Nr(table), 6);  // the record shown stays
  EXPECT_NE(DatabaseErrorOf([&] { table.SetIndexFieldNames("Betrag"); }), "");
  EXPECT_EQ(table.IndexName(), "PK");
}

TEST_F(TableKeysTest, FindKeyGotoNearestAndKeyExclusive) {
  TZORTable& table = Table();
  table.SetIndexName("ByNameNr");
  table.Open();
  // Fewer values than columns: the leading column alone.
  EXPECT_TRUE(table.FindKey({"Bernd"}));
  EXPECT_EQ(Nr(table), 2);
  EXPECT_TRUE(table.FindKey({"Bernd", 3}));
  EXPECT_EQ(Nr(table), 3);
  EXPECT_FALSE(table.FindKey({"Bernd", 4}));
  EXPECT_EQ(Nr(table), 3);  // a failed search does not move
  table.FindNearest({"Bz"});
  EXPECT_EQ(Nr(table), 4);
  // KeyExclusive: the first key greater than the given one.
  table.SetKey();
  table.IndexFields(0)->SetAsString("Clara");
  table.SetKeyFieldCount(1);
  table.SetKeyExclusive(true);
  table.Post();
  table.GotoNearest();
  EXPECT_EQ(Nr(table), 5);
  // Beyond every key: the last record.
  table.FindNearest({"zz"});
  EXPECT_EQ(Nr(table), 6);
  // Key properties belong to the set-key state; other fields too.
  EXPECT_EQ(DatabaseErrorOf([&] { table.KeyFieldCount(); }), "Dataset not in edit or insert mode");
  table.SetKey();
  EXPECT_EQ(CodeOf([&] { table.FieldByName("Betrag")->SetAsFloat(1); }), 20019);
  table.Cancel();
  EXPECT_EQ(table.State(), zetdb::dsBrowse);
  // Without an index there are no keys.
  table.SetIndexName("");
  EXPECT_EQ(DatabaseErrorOf([&] { table.FindKey({1}); }), "No index currently active");
}

TEST_F(TableKeysTest, RangesAndTheirEdges) {
  TZORTable& table = Table();
  table.SetIndexName("PK");
  table.Open();
  table.SetRange({2}, {4});
  EXPECT_EQ(NrsOf(table), (std::vector<int>{2, 3, 4}));
  table.Next();
  table.First();
  table.Next();
  EXPECT_EQ(Nr(table), 3);
  // The same range again changes nothing and does not reposition.
  table.SetRange({2}, {4});
  EXPECT_EQ(Nr(table), 3);
  // A start alone; an exclusive start.
  table.SetRangeStart();
  table.IndexFields(0)->SetAsInteger(5);
  table.SetRangeEnd();
  table.ApplyRange();
  EXPECT_EQ(NrsOf(table), (std::vector<int>{5, 6}));
  table.EditRangeStart();
  table.SetKeyExclusive(true);
  table.ApplyRange();
  EXPECT_EQ(NrsOf(table), (std::vector<int>{6}));
  // Editing the next range leaves the one in force alone until applied.
  table.SetRangeStart();
  table.IndexFields(0)->SetAsInteger(1);
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1);
  table.CancelRange();
  EXPECT_EQ(table.RecordCount(), 6);
  EXPECT_EQ(Nr(table), 6);
  // Changing the index drops the range.
  table.SetRange({1}, {2});
  table.SetIndexName("ByName");
  EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(TableKeysTest, FiltersFindAndLocate) {
  TZORTable& table = Table();
  table.Open();
  table.SetFilter("Betrag > 25");
  EXPECT_TRUE(table.FindFirst());
  EXPECT_EQ(Nr(table), 3);
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(table.RecordCount(), 6);
  table.Last();
  EXPECT_FALSE(table.FindNext());
  EXPECT_EQ(Nr(table), 6);
  EXPECT_TRUE(table.FindPrior());
  EXPECT_EQ(Nr(table), 5);

  // Locate: equality, prefixes, case.
  struct Case {
    const char* key;
    zetdb::TLocateOptions options;
    int nr;  // 0: not found
  };
  const Case cases[] = {
      {"Bernd", 0, 2},          {"Bern", 0, 0}, {"Bern", zetdb::loPartialKey, 2}, {"EMIL", 0, 0},
      {"EMIL", zetdb::loCaseInsensitive, 6},   {"cla", zetdb::loCaseInsensitive | zetdb::loPartialKey, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    table.First();
    EXPECT_EQ(table.Locate("Name", c.key, c.options), c.nr != 0);
    EXPECT_EQ(Nr(table), c.nr != 0 ? c.nr : 1);
  }
  EXPECT_TRUE(table.Locate("Name;Nr", zetdb::Variant::Array({"Bernd", 3}), 0));
  EXPECT_EQ(Nr(table), 3);
  // Lookup does not move; a missing key gives Null.
  EXPECT_EQ(table.Lookup("Nr", 5, "Name"), zetdb::Variant("Dora"));
  EXPECT_TRUE(table.Lookup("Nr", 99, "Name").IsNull());
  EXPECT_EQ(Nr(table), 3);

  // Filtered twice: First both times. A handler's exception is reported and
  // does not stop navigation; a handler that leaves Accept accepts.
  table.SetFilter("");
  int reported = 0;
  zetdb::ExceptionHandler previous = zetdb::SetExceptionHandler([&](std::exception_ptr) { ++reported; });
  table.SetOnFilterRecord([](zetdb::TDataSet* ds, bool& accept) {
    if (ds->FieldByName("Nr")->AsInteger() == 4) throw std::runtime_error("handler fails");
    if (ds->FieldByName("Nr")->AsInteger() % 2 == 1) accept = false;
  });
  table.SetFiltered(true);
  EXPECT_EQ(NrsOf(table), (std::vector<int>{2, 4, 6}));
  EXPECT_GT(reported, 0);
  table.Last();
  table.SetFiltered(true);
  EXPECT_EQ(Nr(table), 2);
  zetdb::SetExceptionHandler(previous);
}

TEST_F(TableKeysTest, PropertiesAndDatabaseUseFlags) {
  TZORTable table;
  EXPECT_EQ(table.CurrentVersion(), "7.91 ");
  table.SetInMemory(true);
  EXPECT_EQ(table.DatabaseName(), "MEMORY");
  table.SetDatabaseName("memory");
  EXPECT_TRUE(table.InMemory());
  table.SetDatabaseName("Z");
  EXPECT_FALSE(table.InMemory());
  table.SetTemporary(true);
  EXPECT_EQ(table.DatabaseName(), "TEMP");
  table.SetDatabaseName("");
  table.SetTableName("Zettelon");
  EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "DatabaseName property is blank");
  EXPECT_EQ(table.Database(), nullptr);

  table.SetTemporary(false);
  table.SetDatabaseName("Z");
  table.SetDatabaseUseFlag(zor::dbfTable, true);
  table.SetDatabaseUseFlag(zor::dbfFieldList, true);
  ASSERT_NE(table.Database(), nullptr);
  const int32_t references = table.Database()->RefCount();
  table.SetDatabaseUseFlag(zor::dbfTable, false);
  EXPECT_NE(table.Database(), nullptr);
  EXPECT_EQ(DatabaseErrorOf([&] { table.SetDatabaseName("Other"); }),
            "Cannot perform this operation on an open database");
  table.SetDatabaseUseFlag(zor::dbfFieldList, false);
  EXPECT_EQ(table.Database(), nullptr);
  EXPECT_EQ(database_->RefCount(), references - 1);

  // The record number of a new record is -1.
  table.Open();
  table.Last();
  EXPECT_EQ(table.RecNo(), 6);
  table.Append();
  EXPECT_EQ(table.RecNo(), -1);
  table.Cancel();
  EXPECT_FALSE(Table("Nowhere").Exists());
  EXPECT_FALSE(Table("Zettelon", "NoSuchDatabase").Exists());
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

// Calculated and lookup fields over engine tables, as over the in-memory
// data set: computed on every read and change, kept out of the file, and
// part of Lookup's answer.
TEST_F(TableKeysTest, CalculatedAndLookupFields) {
  TZORTable& names = Table();
  names.SetIndexName("PK");
  names.Open();
  TZORTable& table = Table();
  table.FieldDefs().Update();
  for (int i = 0; i < table.FieldDefs().Count(); ++i) table.FieldDefs()[i].CreateField(&table);
  auto* doubled = new zetdb::TFloatField(&table);
  doubled->SetFieldName("Doppelt");
  doubled->SetFieldKind(zetdb::fkCalculated);
  doubled->SetDataSet(&table);
  auto* next_name = new zetdb::TStringField(&table);
  next_name->SetFieldName("NextName");
  next_name->SetSize(30);
  next_name->SetFieldKind(zetdb::fkLookup);
  next_name->SetLookupDataSet(&names);
  next_name->SetKeyFields("Betrag");  // Betrag is Nr * 10: looks up Nr = Betrag
  next_name->SetLookupKeyFields("Nr");
  next_name->SetLookupResultField("Name");
  next_name->SetDataSet(&table);
  table.OnCalcFields = [](zetdb::TDataSet* ds) {
    ds->FieldByName("Doppelt")->SetAsFloat(ds->FieldByName("Betrag")->AsFloat() * 2);
  };
  table.Open();
  table.First();
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 20);
  EXPECT_TRUE(next_name->IsNull());  // no Nr 10
  table.Edit();
  table.FieldByName("Betrag")->SetAsFloat(4);
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 8);
  EXPECT_EQ(next_name->AsString(), "Clara");
  table.Post();
  const zetdb::Variant found = table.Lookup("Nr", 1, "Doppelt;NextName");
  ASSERT_EQ(found.ArrayLength(), 2u);
  EXPECT_DOUBLE_EQ(found[0].ToDouble(), 8);
  EXPECT_EQ(found[1], zetdb::Variant("Clara"));
  EXPECT_DOUBLE_EQ(table.Lookup("Nr", 6, "Doppelt").ToDouble(), 120);
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 8);  // the record shown did not move
  // A record filter sees no calculated values: the cursor's record has none.
  int nulls = 0;
  table.SetOnFilterRecord([&](zetdb::TDataSet* ds, bool&) { nulls += ds->FieldByName("Doppelt")->IsNull(); });
  table.SetFiltered(true);
  EXPECT_GT(nulls, 0);
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 8);
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

// What the SQL layer asks of a data set: a projection of renamed columns on
// the same cursor, and engine values in and out.
TEST_F(TableKeysTest, ProjectionAndEngineValues) {
  TZORTable& table = Table();
  table.SetIndexName("PK");
  table.Open();
  zor::TZORCursor* cursor = table.Handle();
  table.ApplyProjection({"Name", "Nr"}, {"Wer", "Nummer"});
  EXPECT_EQ(table.Handle(), cursor);
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.Fields()[0]->FieldName(), "Wer");
  table.First();
  EXPECT_EQ(table.FieldByName("Wer")->AsString(), "Anna");
  EXPECT_EQ(table.FieldByName("Nummer")->AsInteger(), 1);
  EXPECT_EQ(CodeOf([&] { table.ApplyProjection({"Nirgends"}, {"X"}); }), 10323);
  table.Close();

  table.Open();
  zor::TZORVariant value;
  table.GetFieldValue(value, 1, false);
  EXPECT_EQ(value.AsAnsiString(), "Anna");
  table.Edit();
  value.SetAsAnsiString("Anne");
  table.SetFieldValue(value, 1, false);
  table.Post();
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Anne");
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

TEST_F(TableKeysTest, ProviderKeysOrderAndParameters) {
  TZORTable& table = Table();
  EXPECT_EQ(table.PSGetKeyFields(), "Nr");
  std::unique_ptr<zetdb::TIndexDef> order = table.PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Name(), "PK");
  table.SetIndexName("ByName");
  EXPECT_EQ(table.PSGetDefaultOrder()->Name(), "ByName");
  EXPECT_EQ(table.PSGetIndexDefs(zetdb::ixPrimary)->Count(), 1);
  EXPECT_EQ(table.PSGetTableName(), "Zettelon");

  // Parameters set a range on the index: here an unnamed one on Name.
  zetdb::TParams params;
  params.Add().SetValue(zetdb::Variant("Bernd"));
  table.PSSetParams(&params);
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(NrsOf(table), (std::vector<int>{2, 3}));
  table.PSSetParams(nullptr);
  EXPECT_EQ(table.RecordCount(), 6);
}

// A provider's statement runs through a query of the table's database: its
// effect is in the database, a faulty statement raises, and no result set
// comes back.
TEST_F(TableKeysTest, ProviderStatementsRunThroughTheTablesDatabase) {
  TZORTable& table = Table();
  const int records = table.RecordCount();
  std::unique_ptr<zetdb::TDataSet> result = std::make_unique<TZORTable>();
  EXPECT_EQ(table.PSExecuteStatement("CREATE TABLE Neu (A INTEGER)", nullptr, &result), 0);
  EXPECT_EQ(result, nullptr);
  TZORTable created;
  created.SetDatabaseName(table.DatabaseName());
  created.SetTableName("Neu");
  EXPECT_TRUE(created.Exists());
  EXPECT_THROW(table.PSExecuteStatement("CREATE TABLE (", nullptr), zor::EZORException);
  EXPECT_EQ(table.RecordCount(), records);
}

}  // namespace
}  // namespace comptest
