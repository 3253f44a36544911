// ImportTable and ExportTable: a table made from an in-memory data set and
// filled from it, and a table exported into another engine table, read
// back record by record; what cannot be imported is logged and the result
// says so.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"
#include "platform/dataset/index_defs.h"
#include "platform/dataset/memory_dataset.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

class ImportExportTest : public TableTest {};

TEST_F(ImportExportTest, ImportFromAnInMemoryDataSetLogsTheSkippedIndex) {
  zetdb::TMemoryDataSet memory;
  memory.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
  memory.FieldDefs().Add("Name", zetdb::ftString, 30);
  memory.FieldDefs().Add("Betrag", zetdb::ftFloat);
  memory.CreateDataSet();
  for (int n = 1; n <= 70; ++n) AppendRow(memory, n, "Zettel " + std::to_string(n), 0);

  zetdb::TIndexDefs indexes(nullptr);
  indexes.Add("", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  indexes.Add("Ohne", "", 0);
  TZORTable& table = Table("Import");
  zet::AnsiString log;
  EXPECT_FALSE(table.ImportTable(memory, log, &indexes));
  EXPECT_EQ(log, "Cannot import index 'Ohne'. Index type is not supported, index skipped");
  table.SetIndexName("idxPrimaryKey");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 70);
  table.Last();
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Zettel 70");
}

// A record the table refuses is logged with its number and the import goes
// on; the caller's log holds one message around all record messages, and
// the import does not report success.
TEST_F(ImportExportTest, ARefusedRecordIsLoggedAndTheImportGoesOn) {
  zetdb::TMemoryDataSet memory;
  memory.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
  memory.FieldDefs().Add("Name", zetdb::ftString, 30);
  memory.FieldDefs().Add("Betrag", zetdb::ftFloat);
  memory.CreateDataSet();
  for (int n : {1, 2, 2, 3, 3, 4}) AppendRow(memory, n, "Zettel " + std::to_string(n), 0);

  zetdb::TIndexDefs indexes(nullptr);
  indexes.Add("", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  TZORTable& table = Table("Import");
  zet::AnsiString log = "vorher\r\n";
  EXPECT_FALSE(table.ImportTable(memory, log, &indexes));
  const std::string prefix = "vorher\r\nError importing table. Cannot copy data due to error: ";
  ASSERT_EQ(log.substr(0, prefix.size()), prefix);
  const std::string records = log.substr(prefix.size());
  for (const char* number : {"#3 ", "#5 "}) {
    const std::string expected = std::string("Error copying table \"Import\". Record ") + number +
                                 "was not imported due to error: ";
    EXPECT_NE(records.find(expected), std::string::npos) << records;
  }
  EXPECT_EQ(records.find("Record #1 "), std::string::npos);
  EXPECT_EQ(records.substr(records.size() - 6), "\r\n\r\n\r\n");
  table.SetIndexName("idxPrimaryKey");
  table.Open();
  EXPECT_EQ(NrsOf(table), (std::vector<int>{1, 2, 3, 4}));
  table.Close();
}

// The source's order changes under the copy: a record edited into the
// first key position brings the loop back over records it has copied.
// Each record arrives once and none is left out.
TEST_F(ImportExportTest, ASourceWhoseOrderChangesUnderTheCopyIsCopiedOnce) {
  TZORTable& source = CreateZettelon();
  source.Open();
  for (int n = 1; n <= 20; ++n) AppendRow(source, n, "Zettel " + std::to_string(100 + n), n);
  source.Close();
  TZORTable& destination = Table("Kopie");
  DefineZettelon(destination);
  destination.CreateTable();
  destination.Open();

  source.SetIndexName("ByName");
  source.Open();
  int calls = 0;
  zet::AnsiString log;
  bool go_on = true;
  const bool copied = TZORTable::CopyTableRecords(
      &source, source, destination, log, go_on, false, false,
      [&](zetdb::TComponent*, int32_t, bool&) {
        if (++calls != 10) return;
        source.Edit();
        source.FieldByName("Name")->SetAsString("Aaa");
        source.Post();
      },
      0, 100);
  EXPECT_TRUE(copied) << log;
  std::vector<int> nrs = NrsOf(destination);
  std::sort(nrs.begin(), nrs.end());
  std::vector<int> all(20);
  for (int n = 1; n <= 20; ++n) all[n - 1] = n;
  EXPECT_EQ(nrs, all);
  source.Close();
  destination.Close();
}

TEST_F(ImportExportTest, ExportIntoAnotherEngineTableCopiesEveryRecord) {
  TZORTable& source = CreateZettelon();
  source.Open();
  for (int n = 1; n <= 45; ++n) AppendRow(source, n, "Zettel " + std::to_string(n), n * 0.5);
  source.Close();

  TZORTable& destination = Table("Export");
  int progress_calls = 0;
  source.OnExportProgress = [&](zetdb::TComponent*, int32_t, bool&) { ++progress_calls; };
  zet::AnsiString log;
  EXPECT_TRUE(source.ExportTable(destination, [&] { destination.CreateTable(); }, log)) << log;
  EXPECT_GT(progress_calls, 0);
  EXPECT_FALSE(source.Active());
  destination.Close();
  // The destination takes the columns only (no indexes).
  destination.Open();
  double sum = 0;
  int count = 0;
  for (destination.First(); !destination.Eof(); destination.Next(), ++count)
    sum += destination.FieldByName("Betrag")->AsFloat() - destination.FieldByName("Nr")->AsInteger() * 0.5;
  EXPECT_EQ(count, 45);
  EXPECT_DOUBLE_EQ(sum, 0);

  // A creation that fails is logged and nothing is copied.
  TZORTable& nowhere = Table("Nirgends");
  zet::AnsiString failed;
  EXPECT_FALSE(source.ExportTable(nowhere, [] { throw std::runtime_error("kein Platz"); }, failed));
  EXPECT_EQ(failed, "Error exporting table. Cannot create table due to error: kein Platz\r\n");
}

}  // namespace
}  // namespace comptest
