// The table component over disk tables: opening, navigation, editing to
// the file and back, the cursor brought to the record shown before every
// write, and refusals that leave the data set as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

TEST_F(TableTest, RecordsReachTheFileAndComeBack) {
  CreateZettelon();
  TZORTable& table = Table();
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  AppendRow(table, 1, "Anna", 1.5);
  AppendRow(table, 2, "Bernd", 2.5);
  AppendRow(table, 3, "Clara", 3.5);
  ASSERT_TRUE(table.Locate("Nr", 2, 0));
  table.Edit();
  table.FieldByName("Name")->SetAsString("Berta");
  table.FieldByName("Datum")->SetAsDateTime(45292.0);  // 2024-01-01
  table.Post();
  ASSERT_TRUE(table.Locate("Nr", 3, 0));
  table.Delete();
  table.Close();
  Reopen();

  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(NrsOf(table), (std::vector<int>{1, 2}));
  table.Last();
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Berta");
  EXPECT_DOUBLE_EQ(table.FieldByName("Betrag")->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(table.FieldByName("Datum")->AsDateTime(), 45292.0);
  EXPECT_EQ(table.RecNo(), 2);
  table.Prior();
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 1);
  EXPECT_TRUE(table.FieldByName("Datum")->IsNull());
  table.Prior();
  EXPECT_TRUE(table.Bof());
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

// Names of the file's records by Nr, through a fresh table component.
std::vector<std::string> NamesInFile(TableTest& test, zor::TZORTable& table) {
  std::vector<std::string> names;
  table.Open();
  for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name")->AsString());
  table.Close();
  return names;
}

class TableWriteTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateZettelon();
    TZORTable& filler = Table();
    filler.Open();
    for (int nr = 1; nr <= 4; ++nr) AppendRow(filler, nr, "N" + std::to_string(nr), nr);
    filler.Close();
  }
};

TEST_F(TableWriteTest, EditsAndDeletesLandOnTheRecordShown) {
  TZORTable& mine = Table();
  TZORTable& other = Table();
  mine.Open();
  other.Open();
  other.Last();  // another data set on the same table stands elsewhere
  mine.First();
  // Lookup, Locate of a missing key and a bookmark check all move the
  // cursor away from the record the data set shows.
  EXPECT_EQ(mine.Lookup("Nr", 3, "Name"), zetdb::Variant("N3"));
  EXPECT_FALSE(mine.BookmarkValid({}));
  EXPECT_EQ(mine.FieldByName("Nr")->AsInteger(), 1);
  mine.Edit();
  mine.FieldByName("Name")->SetAsString("eins");
  mine.Post();
  EXPECT_EQ(mine.FieldByName("Nr")->AsInteger(), 1);
  mine.Next();
  EXPECT_EQ(mine.Lookup("Nr", 4, "Name"), zetdb::Variant("N4"));
  mine.Delete();  // record 2
  other.Refresh();
  EXPECT_EQ(NrsOf(other), (std::vector<int>{1, 3, 4}));
  TZORTable& check = Table();
  EXPECT_EQ(NamesInFile(*this, check), (std::vector<std::string>{"eins", "N3", "N4"}));
}

TEST_F(TableWriteTest, ARefusedWriteKeepsTheStateAndTheValues) {
  TZORTable& mine = Table();
  TZORTable& other = Table();
  mine.Open();
  other.Open();
  ASSERT_TRUE(mine.Locate("Nr", 2, 0));
  ASSERT_TRUE(other.Locate("Nr", 2, 0));
  mine.Edit();
  mine.FieldByName("Name")->SetAsString("mine");
  other.Edit();
  other.FieldByName("Name")->SetAsString("other");
  int post_errors = 0;
  mine.OnPostError = [&](zetdb::TDataSet*, const std::exception&, zetdb::TDataAction&) { ++post_errors; };
  other.Post();
  // The record changed under the edit: refused once, still editing, the
  // user's value kept, the cursor still on record 2.
  try {
    mine.Post();
    FAIL() << "the post was not refused";
  } catch (const zor::EZOREngineError& e) {
    EXPECT_EQ(e.ErrorCode(), zor::NativeCode(zor::TZORCursorError::UpdateRecordModified));
  }
  EXPECT_EQ(post_errors, 1);
  EXPECT_EQ(mine.State(), zetdb::dsEdit);
  EXPECT_EQ(mine.FieldByName("Name")->AsString(), "mine");
  mine.Cancel();
  EXPECT_EQ(mine.FieldByName("Nr")->AsInteger(), 2);
  EXPECT_EQ(mine.FieldByName("Name")->AsString(), "other");

  // A record another data set deleted: the delete is refused, the data set
  // browses on, and the next read no longer finds it.
  ASSERT_TRUE(mine.Locate("Nr", 3, 0));
  ASSERT_TRUE(other.Locate("Nr", 3, 0));
  other.Delete();
  try {
    mine.Delete();
    FAIL() << "the delete was not refused";
  } catch (const zor::EZOREngineError& e) {
    EXPECT_EQ(e.ErrorCode(), zor::NativeCode(zor::TZORCursorError::DeleteRecordDeleted));
  }
  EXPECT_EQ(mine.State(), zetdb::dsBrowse);
  mine.Refresh();
  EXPECT_EQ(NrsOf(mine), (std::vector<int>{1, 2, 4}));
}

}  // namespace
}  // namespace comptest
