// Definitions kept with the table component: a MEMORY or TEMP table is
// made from them when it is opened and does not exist (and only from
// definitions the user gave, never from ones read at an earlier open);
// definitions that cannot make a table leave none behind; StoreDefs follows
// changes made from outside only; the process's design-mode flag reaches
// the cursor.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_engine_error.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

TEST_F(TableTest, OpeningAMissingProcessTableMakesItFromTheKeptDefinitions) {
  for (const char* database : {"MEMORY", "TEMP"}) {
    SCOPED_TRACE(database);
    TZORTable& kept = Table("Kept", database);
    DefineZettelon(kept);
    EXPECT_TRUE(kept.StoreDefs());
    EXPECT_FALSE(kept.Exists());
    kept.Open();
    AppendRow(kept, 2, "Bernd", 2);
    AppendRow(kept, 1, "Anna", 1);
    AppendRow(kept, 3, "Aaron", 3);
    kept.SetIndexName("PK");
    EXPECT_EQ(NrsOf(kept), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(kept.FindKey({zetdb::Variant(2)}));
    EXPECT_EQ(kept.FieldByName("Name")->AsString(), "Bernd");
    kept.Close();

    // Every other component sees that table, its columns and indexes.
    TZORTable& plain = Table("Kept", database);
    plain.SetIndexFieldNames("Name");
    plain.Open();
    EXPECT_EQ(NrsOf(plain), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(plain.FieldByName("Name")->Size(), 30);
    EXPECT_TRUE(plain.FieldByName("Nr")->Required());
    EXPECT_FALSE(plain.StoreDefs());  // it read them, nobody gave them
    if (std::string(database) == "MEMORY") {
      // The primary index is the table's key, as CreateTable makes it.
      plain.Append();
      plain.FieldByName("Nr")->SetAsInteger(1);
      EXPECT_THROW(plain.Post(), zor::EZOREngineError);
      plain.Cancel();
    }
    plain.Close();
    // Opening with the kept definitions again opens the table there is.
    kept.Open();
    EXPECT_EQ(kept.RecordCount(), 3);
    kept.Close();

    // Deleted, it comes back only through definitions someone gave.
    plain.DeleteTable();
    EXPECT_EQ(CodeOf([&] { plain.Open(); }), 10028);
    EXPECT_FALSE(plain.Active());
    kept.Open();
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_EQ(kept.FieldCount(), 4);
    kept.Close();
    kept.DeleteTable();
  }
}

TEST_F(TableTest, DefinitionsThatCannotMakeATableLeaveNone) {
  // Checked as CreateTable checks them: a text column without size.
  TZORTable& bad = Table("Bad", "MEMORY");
  bad.FieldDefs().Add("Nr", zetdb::ftInteger);
  bad.FieldDefs().Add("Name", zetdb::ftString, 0);
  EXPECT_EQ(CodeOf([&] { bad.Open(); }), 30453);
  EXPECT_FALSE(bad.Active());
  EXPECT_FALSE(bad.Exists());

  // Refused by the engine while the table is made: an index over a column
  // the table does not have. Nothing half made stays in the database.
  auto memory = std::make_unique<TZORLocalSession>();
  memory->DatabaseName = "MEMORY";
  memory->SetConnected(true);
  zor::TZORAdvFieldDefs adv;
  adv.Add("Nr", zor::aftInteger, 0, true);
  zor::TZORAdvIndexDefs adv_indexes;
  adv_indexes.Add("Lost", "Gibtsnicht", 0);
  zetdb::TFieldDefs elsewhere(nullptr);
  elsewhere.Add("Gibtsnicht", zetdb::ftInteger);
  zor::TZORIndexDefs indexes;
  zor::AdvIndexDefsToEngineIndexDefs(adv_indexes, elsewhere, indexes);
  zor::TZORFieldDefs fields;
  zor::TZORConstraintDefs constraints;
  zor::AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  TZORLocalCursor cursor;
  cursor.Session = memory.get();
  cursor.TableName = "HalfMade";
  EXPECT_ANY_THROW(cursor.OpenTableByFieldDefs(fields, indexes, constraints));
  EXPECT_FALSE(memory->TableExists("HalfMade"));

  // A disk table is never made by opening it.
  TZORTable& disk = Table("NotThere");
  DefineZettelon(disk);
  EXPECT_ANY_THROW(disk.Open());
  EXPECT_FALSE(disk.Exists());
}

TEST_F(TableTest, StoreDefsFollowsDefinitionsGivenFromOutsideOnly) {
  CreateZettelon();
  TZORTable& table = Table();
  // Reading the definitions, with and without an open cursor, and opening.
  table.FieldDefs().Update();
  table.IndexDefs().Update();
  table.Open();
  table.IndexDefs().Update();
  table.Close();
  EXPECT_FALSE(table.StoreDefs());
  EXPECT_FALSE(table.IsFieldDefsStored());
  EXPECT_EQ(table.FieldDefs().Count(), 4);

  table.IndexDefs().Add("ByBetrag", "Betrag", 0);
  EXPECT_TRUE(table.StoreDefs());
  EXPECT_TRUE(table.IsFieldDefsStored());
  EXPECT_TRUE(table.IsIndexDefsStored());
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  EXPECT_FALSE(table.IsFieldDefsStored());
  EXPECT_FALSE(table.IsIndexDefsStored());

  // Making a table from declared definitions rebuilds FieldDefs from them;
  // that is the component's own writing.
  TZORTable& declared = Table("Declared");
  declared.AdvFieldDefs().Add("Nr", zor::aftInteger, 0, true);
  declared.CreateTable();
  EXPECT_FALSE(declared.StoreDefs());
  EXPECT_EQ(declared.FieldDefs().Count(), 1);
}

TEST_F(TableTest, TheProcessDesignFlagReachesTheCursorUnlessIgnored) {
  CreateZettelon();
  struct Reset {
    ~Reset() { zor::SetComponentsDesignMode(false); }
  } reset;
  EXPECT_FALSE(zor::ComponentsDesignMode());
  TZORTable& table = Table();
  table.Open();
  EXPECT_FALSE(table.Handle()->IsDesignMode);
  table.Close();
  zor::SetComponentsDesignMode(true);
  table.Open();
  EXPECT_TRUE(table.Handle()->IsDesignMode);
  table.Close();
  table.SetIgnoreDesignMode(true);
  table.Open();
  EXPECT_FALSE(table.Handle()->IsDesignMode);
  table.Close();
}

}  // namespace
}  // namespace comptest
