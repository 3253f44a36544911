// A read-only connection writes nothing. A second single-user process gets
// the file read-only (the first holds its single-user connection); a
// database component opened with ReadOnly gets the file read-only too. In
// both every write is refused before anything reaches the file: the table
// component takes the read-only state of its cursor (appends, edits and
// inserts refused by the data-set framework, deletes and posts by the
// data set), the cursor refuses record writes and table maintenance, and
// SQL goes through both. The file's bytes stay as the writer left them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_session_component.h"
#include "platform/os/whole_file.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

using zor::TZORTable;

constexpr int32_t kDatabaseReadOnly = 42600;
constexpr int32_t kTruncateReadOnly = 42650;

// The failure `action` raises: the engine's native code, or -1 for the
// data-set framework's error, with its text; {0, ""} when it wrote.
struct Refusal {
  int32_t code = 0;
  std::string text;
};
template <class F>
Refusal RefusalOf(F action) {
  try {
    action();
  } catch (const zor::EZORException& e) {
    return {e.NativeError(), e.Message()};
  } catch (const zetdb::EDatabaseError& e) {
    return {-1, e.what()};
  }
  return {};
}

class ReadOnlyTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("z.zdb");
    CreateDatabaseFile(path_);
    Side maker(path_, "Maker", {});
    DefineZettelon(*maker.table);
    maker.table->CreateTable();
  }

  // Tries every kind of write through the connection; each must be
  // refused, and the file's bytes must stay as they were.
  void ExpectEveryWriteRefused(Side& side) {
    TZORTable& table = *side.table;
    table.Open();
    EXPECT_TRUE(table.ReadOnly());
    EXPECT_FALSE(table.CanModify());
    const std::string before = zet::ReadWholeFile(path_, 1 << 24);
    const std::string kReadOnlyDataSet = "Cannot modify a read-only dataset";

    EXPECT_EQ(RefusalOf([&] { table.Append(); }).text, kReadOnlyDataSet);
    EXPECT_EQ(RefusalOf([&] { table.Insert(); }).text, kReadOnlyDataSet);
    table.First();
    EXPECT_EQ(RefusalOf([&] { table.Edit(); }).text, kReadOnlyDataSet);
    EXPECT_EQ(RefusalOf([&] { table.Delete(); }).code, 10069);
    EXPECT_EQ(table.State(), zetdb::dsBrowse);

    // Maintenance of tables, through the table component and through SQL.
    EXPECT_EQ(RefusalOf([&] { table.AddIndex("ByBetrag", "Betrag", 0); }).code, kDatabaseReadOnly);
    table.Close();
    for (const auto& maintain : std::vector<std::function<void()>>{
             [&] { table.EmptyTable(); }, [&] { table.DeleteTable(); }, [&] { table.RenameTable("Anders"); },
             [&] { table.RenameField("Betrag", "Summe"); }, [&] { table.DeleteIndex("ByName"); },
             [&] {
               std::unique_ptr<TZORTable> made = side.NewTable("Neu");
               DefineZettelon(*made);
               made->CreateTable();
             }}) {
      EXPECT_EQ(RefusalOf(maintain).code, kDatabaseReadOnly);
    }
    // Each refusal names the read-only state (a statement that merely
    // failed to parse would prove nothing).
    for (const char* sql : {"INSERT INTO Zettelon (Nr, Name) VALUES (99, 'x')", "UPDATE Zettelon SET Betrag = 0",
                            "DELETE FROM Zettelon", "CREATE TABLE Neu (a INTEGER)", "DROP TABLE Zettelon",
                            "ALTER TABLE Zettelon ADD (Extra INTEGER)", "ALTER TABLE Zettelon DROP COLUMN Betrag",
                            "CREATE INDEX ix ON Zettelon (Betrag)", "DROP INDEX Zettelon.ByName",
                            "TRUNCATE TABLE Zettelon", "RENAME TABLE Zettelon TO Anders"}) {
      zor::TZORQuery query;
      query.SetSessionName(side.session->SessionName());
      query.SetDatabaseName("Z");
      query.SetSQL(sql);
      const Refusal refusal = RefusalOf([&] { query.ExecSQL(); });
      EXPECT_TRUE(refusal.text.find("read-only") != std::string::npos ||
                  refusal.text.find("read only") != std::string::npos)
          << sql << ": " << refusal.code << " " << refusal.text;
    }

    // The cursor itself, as the SQL layer and index builds use it.
    {
      TableDriver driver(dynamic_cast<TZORLocalSession&>(*side.database->Handle()));
      zor::TZORLocalCursor& cursor = driver.cursor();
      EXPECT_TRUE(cursor.ReadOnly);
      ASSERT_TRUE(driver.First());
      EXPECT_EQ(RefusalOf([&] { cursor.InternalEdit(); }).code, kDatabaseReadOnly);
      EXPECT_EQ(RefusalOf([&] { cursor.InternalDelete(); }).code, kDatabaseReadOnly);
      EXPECT_EQ(RefusalOf([&] { cursor.InternalPost(true); }).code, kDatabaseReadOnly);
    }

    // Reading is what a read-only connection is for; the temporary indexes
    // of a sort or DISTINCT leave the file alone.
    for (const char* sql : {"SELECT * FROM Zettelon ORDER BY Betrag DESC", "SELECT DISTINCT Betrag FROM Zettelon"}) {
      zor::TZORQuery query;
      query.SetSessionName(side.session->SessionName());
      query.SetDatabaseName("Z");
      query.SetSQL(sql);
      query.Open();
      EXPECT_EQ(query.RecordCount(), 3) << sql;
    }
    EXPECT_TRUE(zet::ReadWholeFile(path_, 1 << 24) == before);
    table.SetIndexName("ByName");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    table.Close();

    // Truncating the file is a write too; it opens the file itself.
    side.database->Close();
    EXPECT_EQ(RefusalOf([&] { side.database->TruncateDatabase(); }).code, kTruncateReadOnly);
    EXPECT_FALSE(side.database->Connected());
    EXPECT_TRUE(zet::ReadWholeFile(path_, 1 << 24) == before);
  }

  std::vector<int> NrsInFile() {
    Side reader(path_, "Leser", {});
    reader.table->SetIndexName("PK");
    reader.table->Open();
    return NrsOf(*reader.table);
  }

  std::string path_;
};

TEST_F(ReadOnlyTest, ASecondSingleUserProcessWritesNothing) {
  // The first process writes three records and keeps its connection.
  zettest::HoldingChild writer([&] {
    static Side* first = new Side(path_, "Erster", {});
    first->table->Open();
    for (int nr = 1; nr <= 3; ++nr) AppendRow(*first->table, nr, "Zettel " + std::to_string(nr), nr);
    return first->database->ReadOnly ? 3 : 0;
  });
  ASSERT_EQ(writer.setup_code(), 0);
  {
    Side second(path_, "Zweiter", {});
    EXPECT_TRUE(second.database->ReadOnly);
    ExpectEveryWriteRefused(second);
  }
  writer.Release();
  EXPECT_EQ(NrsInFile(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ReadOnlyTest, ADatabaseOpenedReadOnlyWritesNothing) {
  {
    Side writer(path_, "Schreiber", {});
    writer.table->Open();
    for (int nr = 1; nr <= 3; ++nr) AppendRow(*writer.table, nr, "Zettel " + std::to_string(nr), nr);
  }
  {
    Side reader(path_, "Leser", {.read_only = true});
    ExpectEveryWriteRefused(reader);
  }
  EXPECT_EQ(NrsInFile(), (std::vector<int>{1, 2, 3}));
}

// The data set's own refusals, which the framework's checks normally
// forestall: a post or an added record on a read-only table, and an added
// record outside the insert state.
class ProbeTable : public TZORTable {
 public:
  using TZORTable::ActiveBuffer;
  using TZORTable::InternalAddRecord;
  using TZORTable::InternalPost;
  void ForceState(zetdb::TDataSetState state) { SetState(state); }
};

TEST_F(ReadOnlyTest, TheDataSetsOwnRefusals) {
  {
    Side writer(path_, "Schreiber", {});
    writer.table->Open();
    AppendRow(*writer.table, 1, "Zettel 1", 1);
  }
  Side side(path_, "Pruefer", {});
  ProbeTable table;
  table.SetSessionName(side.session->SessionName());
  table.SetDatabaseName("Z");
  table.SetTableName("Zettelon");
  table.Open();
  EXPECT_EQ(RefusalOf([&] { table.InternalAddRecord(table.ActiveBuffer(), true); }).code, 10076);
  table.Close();
  table.SetReadOnly(true);
  table.Open();
  table.ForceState(zetdb::dsInsert);
  EXPECT_EQ(RefusalOf([&] { table.InternalPost(); }).code, 10032);
  EXPECT_EQ(RefusalOf([&] { table.InternalAddRecord(table.ActiveBuffer(), true); }).code, 10077);
  table.ForceState(zetdb::dsBrowse);
  table.Close();
  EXPECT_EQ(NrsInFile(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace comptest
