// BatchMove: each move type against a destination with overlapping keys,
// checked record by record; records that cannot be written are counted and
// logged, and the move does not report success.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

class BatchMoveTest : public TableTest {
 protected:
  // Source keys 1..5 named "neu <n>"; destination keys 3..8 named "alt <n>".
  void Prepare(const std::string& source_name = "Quelle", const std::string& destination_name = "Ziel") {
    TZORTable& source = CreateZettelon("Z", source_name);
    source.Open();
    for (int n = 1; n <= 5; ++n) AppendRow(source, n, "neu " + std::to_string(n), n);
    source.Close();
    TZORTable& destination = CreateZettelon("Z", destination_name);
    destination.Open();
    for (int n = 3; n <= 8; ++n) AppendRow(destination, n, "alt " + std::to_string(n), -n);
    destination.Close();
  }

  std::map<int, std::string> Contents(std::string_view table_name) {
    TZORTable& table = Table(table_name);
    table.SetIndexName("PK");
    table.Open();
    std::map<int, std::string> out;
    for (table.First(); !table.Eof(); table.Next())
      out[table.FieldByName("Nr")->AsInteger()] = table.FieldByName("Name")->AsString();
    table.Close();
    return out;
  }
};

TEST_F(BatchMoveTest, EachMoveTypeByTheDestinationsPrimaryKey) {
  using zor::TZORBatchMoveType;
  const struct {
    TZORBatchMoveType type;
    std::map<int, std::string> expected;
  } cases[] = {
      {zor::bmtAppend, {{1, "neu 1"}, {2, "neu 2"}, {3, "alt 3"}, {4, "alt 4"}, {5, "alt 5"}, {6, "alt 6"},
                        {7, "alt 7"}, {8, "alt 8"}}},
      {zor::bmtUpdate, {{3, "neu 3"}, {4, "neu 4"}, {5, "neu 5"}, {6, "alt 6"}, {7, "alt 7"}, {8, "alt 8"}}},
      {zor::bmtAppendUpdate, {{1, "neu 1"}, {2, "neu 2"}, {3, "neu 3"}, {4, "neu 4"}, {5, "neu 5"}, {6, "alt 6"},
                              {7, "alt 7"}, {8, "alt 8"}}},
      {zor::bmtDelete, {{6, "alt 6"}, {7, "alt 7"}, {8, "alt 8"}}},
      {zor::bmtSynchronize, {{1, "neu 1"}, {2, "neu 2"}, {3, "neu 3"}, {4, "neu 4"}, {5, "neu 5"}}},
      {zor::bmtCopy, {{1, "neu 1"}, {2, "neu 2"}, {3, "neu 3"}, {4, "neu 4"}, {5, "neu 5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const std::string suffix = std::to_string(static_cast<int>(c.type));
    Prepare("Quelle" + suffix, "Ziel" + suffix);
    TZORTable& source = Table("Quelle" + suffix);
    TZORTable& destination = Table("Ziel" + suffix);
    zet::AnsiString log;
    EXPECT_TRUE(destination.BatchMove(source, c.type, {}, log)) << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(Contents("Ziel" + suffix), c.expected);
    EXPECT_EQ(Contents("Quelle" + suffix).size(), 5u);
  }
}

// Synchronising by an index that is not unique: a destination record stays
// when the source has its key, also when no source record was written into
// it; a table source is searched through an index, a query by Locate.
TEST_F(BatchMoveTest, SynchronizingByANonUniqueIndexKeepsEveryKeyTheSourceHas) {
  for (bool query_source : {false, true}) {
    SCOPED_TRACE(query_source ? "query source" : "table source");
    const std::string suffix = query_source ? "Q" : "T";
    TZORTable& source_table = CreateZettelon("Z", "Quelle" + suffix);
    source_table.Open();
    AppendRow(source_table, 10, "A", 10);
    AppendRow(source_table, 30, "B", 30);
    source_table.Close();
    TZORTable& destination = CreateZettelon("Z", "Ziel" + suffix);
    destination.Open();
    AppendRow(destination, 1, "A", 1);
    AppendRow(destination, 2, "A", 2);
    AppendRow(destination, 3, "B", 3);
    AppendRow(destination, 4, "C", 4);
    destination.Close();

    zor::TZORQuery query;
    query.SetDatabaseName("Z");
    query.SetSQL("SELECT * FROM Quelle" + suffix);
    zor::TZORDataSet& source = query_source ? static_cast<zor::TZORDataSet&>(query) : Table("Quelle" + suffix);
    zet::AnsiString log;
    EXPECT_TRUE(destination.BatchMove(source, zor::bmtSynchronize, "ByName", log)) << log;
    EXPECT_EQ(Contents("Ziel" + suffix), (std::map<int, std::string>{{2, "A"}, {10, "A"}, {30, "B"}}));
    EXPECT_EQ(Contents("Quelle" + suffix).size(), 2u);
    EXPECT_EQ(destination.IndexName(), "");
  }
}

TEST_F(BatchMoveTest, RecordsThatCannotBeWrittenAreCountedAndLogged) {
  Prepare();
  // The destination refuses a second "neu 1" or "neu 2": a unique index on Name.
  TZORTable& destination = Table("Ziel");
  destination.AddIndex("NameEindeutig", "Name", zetdb::ixUnique);
  destination.Open();
  AppendRow(destination, 20, "neu 2", 0);
  AppendRow(destination, 40, "neu 1", 0);
  destination.Close();

  TZORTable& source = Table("Quelle");
  zet::AnsiString log;
  EXPECT_FALSE(destination.BatchMove(source, zor::bmtAppend, "PK", log));
  EXPECT_NE(log.find("Record #2 skipped: "), std::string::npos) << log;
  EXPECT_NE(log.find("Record #1 skipped: "), std::string::npos) << log;
  EXPECT_NE(log.find("2 records skipped."), std::string::npos) << log;
  const auto contents = Contents("Ziel");
  EXPECT_EQ(contents.count(1), 0u);
  EXPECT_EQ(contents.count(2), 0u);
  EXPECT_EQ(contents.at(3), "alt 3");
  EXPECT_EQ(contents.size(), 8u);  // 3..8, 20 and 40
}

}  // namespace
}  // namespace comptest
