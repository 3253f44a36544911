// The data-set framework's table of event orders, run with the engine's
// table component over a disk table in place of the in-memory data set.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/components/table_test_util.h"
#include "tests/platform/dataset/dataset_event_cases.h"

namespace comptest {
namespace {

class TableEventsTest : public TableTest {
 protected:
  // The receipt columns of the framework's event cases, three records.
  void CreateReceipts() {
    zor::TZORTable& table = Table("Receipts");
    table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
    table.FieldDefs().Add("Name", zetdb::ftString, 20);
    table.FieldDefs().Add("Betrag", zetdb::ftCurrency);
    table.FieldDefs().Add("Datum", zetdb::ftDate);
    table.CreateTable();
    table.Open();
    for (int i = 1; i <= 3; ++i) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(i);
      table.FieldByName("Name")->SetAsString("N" + std::to_string(i));
      table.FieldByName("Betrag")->SetAsFloat(i * 1.5);
      table.FieldByName("Datum")->SetAsDateTime(45292.0 + i);
      table.Post();
    }
    table.Close();
  }
};

TEST_F(TableEventsTest, OrderOfEveryOperation) {
  CreateReceipts();
  for (const zetdb::testing::Case& c : zetdb::testing::DataSetEventCases()) {
    SCOPED_TRACE(c.name);
    // Each case on the same three records.
    database_->StartTransaction();
    {
      zor::TZORTable table;
      table.SetDatabaseName("Z");
      table.SetTableName("Receipts");
      table.Open();
      zetdb::TDataSource source;
      source.SetDataSet(&table);
      c.setup(table);
      zetdb::testing::EventLog log(table, source);
      c.action(table);
      EXPECT_EQ(log.events, c.expected);
      table.Close();  // while the log still listens
    }
    database_->Rollback();
  }
}

}  // namespace
}  // namespace comptest
