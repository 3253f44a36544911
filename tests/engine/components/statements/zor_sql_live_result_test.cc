// Live SELECT results: a query of one table asked for live is edited on the
// table itself (what it posts, appends and deletes is read back through a
// separate table component); every other query, and the same query not
// asked for live, stays a read-only copy. The live rows and their order
// must agree with the copy's and with SQLite's.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/locks/zor_table_lock_manager.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

// Text in Windows-1252 (\xFC is ü, \xC4 Ä); NULLs and equal values in the
// ordering columns; texts alike beyond the length an index key keeps of
// them.
const char* const kSetup[] = {
    "CREATE TABLE Posten (id INTEGER, a INTEGER, b INTEGER, s VARCHAR(20), f FLOAT)",
    "INSERT INTO Posten VALUES (1, 3, 7, 'M\xFCller', 1.5)",
    "INSERT INTO Posten VALUES (2, NULL, 2, 'Anna', NULL)",
    "INSERT INTO Posten VALUES (3, 3, NULL, 'Zoe', 0.25)",
    "INSERT INTO Posten VALUES (4, -2, 5, '\xC4rger', -3)",
    "INSERT INTO Posten VALUES (5, 10, 10, NULL, 2.5)",
    "INSERT INTO Posten VALUES (6, 3, 7, 'm\xFCller', 1.5)",
    "INSERT INTO Posten VALUES (7, 0, 1, 'Bernd', 100)",
    "INSERT INTO Posten VALUES (8, NULL, NULL, NULL, NULL)",
    "INSERT INTO Posten VALUES (9, 7, 3, 'Mayer', -0.5)",
    "INSERT INTO Posten VALUES (10, 5, 5, 'anna', 8)",
    "CREATE TABLE Texte (id INTEGER, Lang VARCHAR(60))",
    "INSERT INTO Texte VALUES (1, 'Zahlung fuer Rechnung Nummer 2024-0815 B')",
    "INSERT INTO Texte VALUES (2, 'Zahlung fuer Rechnung Nummer 2024-0815 A')",
    "INSERT INTO Texte VALUES (3, 'Zahlung fuer Rechnung Nummer 2024-0815 C')",
    "INSERT INTO Texte VALUES (4, 'Zahlung fuer Rechnung Nummer 2024-0815 A')",
};

class LiveResultTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::string script;
    for (const char* statement : kSetup) script += std::string(statement) + ";";
    Run(script);
  }

  std::unique_ptr<zor::TZORQuery> Open(const std::string& sql, bool live) {
    auto query = std::make_unique<zor::TZORQuery>();
    query->SetDatabaseName("Belege");
    query->RequestLive = live;
    query->SetSQL(sql);
    query->Open();
    return query;
  }

  static std::vector<std::string> Names(zor::TZORQuery& query) {
    std::vector<std::string> names;
    for (int i = 0; i < query.Fields().Count(); ++i) names.push_back(query.Fields()[i]->FieldName());
    return names;
  }
  static void MoveTo(zor::TZORQuery& query, int id) {
    for (query.First(); !query.Eof(); query.Next())
      if (query.FieldByName("id")->AsInteger() == id) return;
    FAIL() << "no row " << id;
  }
  // The table as a table component reads it, ordered by id.
  std::vector<std::string> Table() {
    std::vector<std::string> lines = TableLines("Belege", "Posten", "|");
    std::sort(lines.begin(), lines.end(),
              [](const std::string& x, const std::string& y) { return std::stoi(x) < std::stoi(y); });
    return lines;
  }
};

TEST_F(LiveResultTest, EditsAppendsAndDeletesChangeTheTable) {
  auto query = Open("SELECT id, s AS Name, a FROM Posten WHERE a >= 3 ORDER BY a DESC, id", true);
  EXPECT_TRUE(query->CanModify());
  EXPECT_EQ(Names(*query), (std::vector<std::string>{"id", "Name", "a"}));
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"5\t~\t10", "9\tMayer\t7", "10\tanna\t5", "1\tM\xFCller\t3",
                                                     "3\tZoe\t3", "6\tm\xFCller\t3"}));

  MoveTo(*query, 9);
  query->Edit();
  query->FieldByName("Name")->SetAsString("Meier");
  query->Post();
  query->Append();
  query->FieldByName("id")->SetAsInteger(11);
  query->FieldByName("Name")->SetAsString("Xaver");
  query->FieldByName("a")->SetAsInteger(4);
  query->Post();
  MoveTo(*query, 10);
  query->Delete();
  // An edit that takes the row out of the WHERE: the table keeps it, the
  // result no longer shows it once read again.
  MoveTo(*query, 3);
  query->Edit();
  query->FieldByName("a")->SetAsInteger(1);
  query->Post();
  query->Refresh();
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"5\t~\t10", "9\tMeier\t7", "11\tXaver\t4",
                                                     "1\tM\xFCller\t3", "6\tm\xFCller\t3"}));

  // The columns the select list leaves out keep their values (b, f) or
  // start empty (the appended row).
  EXPECT_EQ(Table(), (std::vector<std::string>{"1|3|7|M\xFCller|1.5", "2|~|2|Anna|~", "3|1|~|Zoe|0.25",
                                               "4|-2|5|\xC4rger|-3", "5|10|10|~|2.5", "6|3|7|m\xFCller|1.5",
                                               "7|0|1|Bernd|100", "8|~|~|~|~", "9|7|3|Meier|-0.5",
                                               "11|4|~|Xaver|~"}));
  // Seen through SQL as well, by a statement that ran after the edits.
  EXPECT_EQ(QueryLines("Belege", "SELECT COUNT(*) FROM Posten WHERE s = 'Meier'"), std::vector<std::string>{"1"});
  query->Close();
  // Closed, the query holds nothing of the table any more.
  Run("DROP TABLE Posten");
  EXPECT_FALSE(TableExists("Posten"));
}

TEST_F(LiveResultTest, SelectStarIsTheWholeTable) {
  auto query = Open("SELECT * FROM Posten WHERE id = 4", true);
  EXPECT_TRUE(query->CanModify());
  EXPECT_EQ(Names(*query), (std::vector<std::string>{"id", "a", "b", "s", "f"}));
  query->Edit();
  query->FieldByName("f")->SetAsFloat(6.5);
  query->Post();
  query->Close();
  EXPECT_EQ(QueryLines("Belege", "SELECT f FROM Posten WHERE id = 4"), std::vector<std::string>{"6.5"});
}

// Statements that change the table while the result is shown: a refresh
// shows their rows in the result's order (the order's index follows the
// table), as a copy made now would.
TEST_F(LiveResultTest, ChangesMadeElsewhereShowOnRefresh) {
  const std::string sql = "SELECT id, a FROM Posten WHERE a >= 3 ORDER BY a, id";
  auto query = Open(sql, true);
  Run("UPDATE Posten SET a = 4 WHERE id = 10; UPDATE Posten SET a = 2 WHERE id = 1;"
      "INSERT INTO Posten (id, a) VALUES (12, 3); DELETE FROM Posten WHERE id = 9");
  query->Refresh();
  EXPECT_EQ(RowLines(*query), RowLines(*Open(sql, false)));
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"3\t3", "6\t3", "12\t3", "10\t4", "5\t10"}));
}

// While shown, edited and after, a live result holds no lock on its table
// but the open table's; closed, none at all.
TEST_F(LiveResultTest, TheResultHoldsOnlyTheOpenTablesLock) {
  // Table locks exist between processes only.
  database_->Close();
  database_->MultiUser = true;
  database_->Open();
  auto* session = dynamic_cast<zor::TZORLocalSession*>(database_->Handle());
  ASSERT_NE(session, nullptr);
  const auto locks = [&] {
    const zor::TZORTableLockList& list =
        session->DiskDatabaseData()->TableLockManager()->SessionLocks(session->SessionID);
    std::vector<zor::TZORLockType> types;
    for (int32_t i = 0; i < list.Count(); ++i) types.push_back(list.Item(i).LockType);
    return types;
  };
  ASSERT_TRUE(locks().empty());
  auto query = Open("SELECT id, s FROM Posten WHERE a > 2 ORDER BY s", true);
  EXPECT_EQ(locks(), std::vector<zor::TZORLockType>{zor::ltIS});
  query->Edit();
  query->FieldByName("s")->SetAsString("neu");
  query->Post();
  EXPECT_EQ(locks(), std::vector<zor::TZORLockType>{zor::ltIS});
  query->Close();
  EXPECT_TRUE(locks().empty());
}

// A read-only database cannot take the index an order needs: the query
// falls back to the ordered copy instead of failing. Read-only either way.
TEST_F(LiveResultTest, AReadOnlyDatabaseGivesAReadOnlyResult) {
  database_->Close();
  database_->ReadOnly = true;
  database_->Open();
  auto query = Open("SELECT id FROM Posten WHERE a >= 3 ORDER BY b DESC, id", true);
  EXPECT_FALSE(query->CanModify());
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"5", "1", "6", "10", "9", "3"}));
  EXPECT_EQ(RowLines(*Open("SELECT id FROM Posten WHERE a >= 3", true)).size(), 6u);
  EXPECT_ANY_THROW(query->Edit());
}

// A row appended through the result fills the columns the select list
// hides as the table does: defaults, NOT NULL and unique keys included.
TEST_F(LiveResultTest, AppendedRowsKeepTheTablesRules) {
  Run("CREATE TABLE Beleg (Nr INTEGER NOT NULL, Text VARCHAR(20) DEFAULT 'offen', Betrag FLOAT DEFAULT 0,"
      " PRIMARY KEY Schluessel (Nr))");
  auto query = Open("SELECT Nr FROM Beleg", true);
  query->Append();
  query->FieldByName("Nr")->SetAsInteger(1);
  query->Post();
  query->Append();
  query->FieldByName("Nr")->SetAsInteger(1);
  EXPECT_ANY_THROW(query->Post());
  query->Cancel();
  query->Close();
  EXPECT_EQ(TableLines("Belege", "Beleg", "|"), std::vector<std::string>{"1|offen|0"});
}

// A BLOB column the projection moves and renames is written where it is
// stored, and the columns around it keep their values.
TEST_F(LiveResultTest, BlobColumnsAreEditedInPlace) {
  Run("CREATE TABLE Notiz (id INTEGER, Text MEMO, Kurz VARCHAR(10), Bild BLOB);"
      "INSERT INTO Notiz VALUES (1, 'alt', 'k', NULL)");
  auto query = Open("SELECT Bild, Text AS Inhalt, id FROM Notiz", true);
  ASSERT_TRUE(query->CanModify());
  EXPECT_EQ(query->FieldByName("Inhalt")->AsString(), "alt");
  query->Edit();
  query->FieldByName("Inhalt")->SetAsString(std::string(3000, 'n'));
  query->FieldByName("Bild")->SetAsString("\x01\x02");
  query->Post();
  query->Close();
  EXPECT_EQ(TableLines("Belege", "Notiz", "|"), std::vector<std::string>{"1|" + std::string(3000, 'n') + "|k|\x01\x02"});
  // An index cannot order by a BLOB: such a query stays a copy.
  EXPECT_FALSE(Open("SELECT id, Text FROM Notiz ORDER BY Text", true)->CanModify());
}

// The result keeps the connection it reads through (a private database
// for another file, the MEMORY database) after the statement is gone.
TEST_F(LiveResultTest, TablesOfOtherDatabasesAreEditedThroughTheirConnection) {
  const std::string other = "\"" + PathOf("andere.vt2") + "\".Fremd";
  comptest::CreateDatabaseFile(PathOf("andere.vt2"));
  for (const std::string& table : {other, std::string("MEMORY Notiz")}) {
    SCOPED_TRACE(table);
    Run("CREATE TABLE " + table + " (a INTEGER, b VARCHAR(10)); INSERT INTO " + table + " VALUES (1, 'x');" +
        "INSERT INTO " + table + " VALUES (2, 'z')");
    auto query = Open("SELECT b AS Text FROM " + table + " WHERE a = 1", true);
    ASSERT_TRUE(query->CanModify());
    query->Edit();
    query->FieldByName("Text")->SetAsString("y");
    query->Post();
    query->Close();
    EXPECT_EQ(QueryLines("Belege", "SELECT a, b FROM " + table + " ORDER BY a"),
              (std::vector<std::string>{"1\ty", "2\tz"}));
    Run("DROP TABLE " + table);
  }
}

TEST_F(LiveResultTest, OtherQueriesStayReadOnlyCopies) {
  Run("CREATE TABLE Kunde (id INTEGER, Name VARCHAR(20)); INSERT INTO Kunde VALUES (1, 'Erika')");
  struct Case {
    const char* sql;
    bool live;
  };
  const Case cases[] = {
      {"SELECT id, s FROM Posten WHERE a > 2 ORDER BY id", false},
      {"SELECT Posten.id, Kunde.Name FROM Posten JOIN Kunde ON Posten.id = Kunde.id", true},
      {"SELECT Posten.id, Kunde.Name FROM Posten, Kunde WHERE Posten.id = Kunde.id", true},
      {"SELECT a, COUNT(*) FROM Posten GROUP BY a", true},
      {"SELECT COUNT(*) FROM Posten", true},
      {"SELECT id, a + 1 FROM Posten", true},
      {"SELECT TOP 3 id, s FROM Posten ORDER BY id", true},
      {"SELECT id FROM Posten UNION SELECT id FROM Kunde", true},
      {"SELECT id, s FROM (SELECT id, s FROM Posten) x", true},
      {"SELECT id, s, id AS Nr FROM Posten", true},
      // A distinct row stands for several: shown on the table, not editable.
      {"SELECT DISTINCT a FROM Posten ORDER BY a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto query = Open(c.sql, c.live);
    EXPECT_FALSE(query->CanModify());
    query->First();
    EXPECT_ANY_THROW(query->Edit());
    EXPECT_ANY_THROW(query->Append());
  }
  // None of them changed a row.
  EXPECT_EQ(Table().size(), 10u);
}

// Each live result against the copy, and against SQLite where the dialects
// agree: not for text order or LIKE (code page against byte order, case).
TEST_F(LiveResultTest, LiveRowsAgreeWithTheCopyAndSQLite) {
  struct Case {
    const char* sql;
    bool sqlite;
  };
  const Case cases[] = {
      {"SELECT * FROM Posten WHERE a > 2 ORDER BY id", true},
      {"SELECT id, a FROM Posten WHERE a IS NULL OR b < 5 ORDER BY a DESC, id", true},
      {"SELECT id, b FROM Posten ORDER BY b, id", true},
      {"SELECT f, id FROM Posten WHERE f BETWEEN -1 AND 10 ORDER BY f DESC, id", true},
      {"SELECT s, id FROM Posten ORDER BY s, id", false},
      {"SELECT s, id FROM Posten ORDER BY s DESC, id DESC", false},
      {"SELECT id AS Nr, s FROM Posten WHERE s LIKE 'M%' ORDER BY 1 DESC", false},
      {"SELECT P.id, P.s FROM Posten P WHERE P.b >= 5 ORDER BY P.b, P.id", true},
      {"SELECT id, s FROM Posten ORDER BY a, id", true},
      {"SELECT b AS Wert, id FROM Posten ORDER BY Wert DESC, id", true},
      {"SELECT id FROM Posten WHERE id IN (2, 4, 8) OR s = 'Anna'", true},
      {"SELECT id FROM Posten WHERE a IN (SELECT b FROM Posten) ORDER BY id", true},
      {"SELECT id FROM Posten P WHERE a IN (SELECT b FROM Posten Q WHERE Q.id < P.id) ORDER BY id", true},
      {"SELECT id FROM Posten P WHERE a IN (SELECT b FROM Posten WHERE Posten.id > P.id) ORDER BY id", true},
      {"SELECT id FROM Posten WHERE a > 100", true},
      {"SELECT Lang, id FROM Texte ORDER BY Lang DESC, id", true},
      {"SELECT DISTINCT a FROM Posten ORDER BY a DESC", true},
      {"SELECT DISTINCT a, b FROM Posten ORDER BY b, a", true},
      {"SELECT DISTINCT s FROM Posten", false},
  };
  std::ostringstream script;
  for (const char* statement : kSetup) script << "SQL " << statement << "\n";
  for (const Case& c : cases) script << "QUERY " << c.sql << "\n";
  const auto oracle = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/sqlite_oracle.py"}, script.str());
  ASSERT_EQ(oracle.exit_code, 0) << oracle.output;
  std::istringstream oracle_lines(oracle.output);

  for (const Case& c : cases) {
    const std::string sql = c.sql;
    SCOPED_TRACE(sql);
    std::vector<std::string> expected;
    for (std::string line; std::getline(oracle_lines, line) && line != "END";) expected.push_back(line);
    auto live = Open(sql, true);
    std::vector<std::string> live_rows = RowLines(*live);
    auto copy = Open(sql, false);
    std::vector<std::string> copy_rows = RowLines(*copy);
    EXPECT_EQ(Names(*live), Names(*copy));
    if (sql.find("ORDER BY") == std::string::npos) {
      std::sort(live_rows.begin(), live_rows.end());
      std::sort(copy_rows.begin(), copy_rows.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(live_rows, copy_rows);
    if (c.sqlite) {
      EXPECT_EQ(live_rows, expected);
    }
    EXPECT_EQ(live->CanModify(), sql.find("DISTINCT") == std::string::npos);
  }
}

TEST_F(LiveResultTest, SelectIntoAskedForLiveStillWritesTheTable) {
  auto query = std::make_unique<zor::TZORQuery>();
  query->SetDatabaseName("Belege");
  query->RequestLive = true;
  query->SetSQL("SELECT id, s INTO Kopie FROM Posten WHERE a = 3");
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 0);  // a query changes no rows of what it reads
  EXPECT_EQ(QueryLines("Belege", "SELECT id, s FROM Kopie ORDER BY id"),
            (std::vector<std::string>{"1\tM\xFCller", "3\tZoe", "6\tm\xFCller"}));
}

}  // namespace
}  // namespace sqltest
