// DROP, TRUNCATE, ALTER and RENAME TABLE, CREATE and DROP INDEX, and the
// transaction statements, run on a table with records and checked by
// reopening the file: what the statements change, what they keep (the
// records across a restructure), and what they refuse.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_ddl_alter.h"
#include "engine/components/statements/zor_sql_transaction.h"
#include "engine/components/zor_local_session.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

using comptest::Row;

// Runs the remaining table, index and transaction statements against Zettelon, a table that SetUp
// creates and fills with kRows before each test. Definitions are checked through Reopened, and
// records through a TableDriver on the component's own session or through Column, which returns
// one field as text. Refusals go through RunFails and are followed by checks that the table is
// unchanged. Two tests parse statements without running them and inspect the resulting command
// object.
std::vector<zet::AnsiString> Names(const zor::TZORAdvFieldDefs& fields) {
  std::vector<zet::AnsiString> names;
  for (int32_t i = 0; i < fields.Count(); ++i) names.push_back(fields.Defs(i).Name);
  return names;
}

// Each test starts from the same three records, so a test may drop, rename or restructure Zettelon
// without affecting another one.
class OtherStatementsTest : public SqlTest {
 protected:
  // The base SetUp has to come first, because the statement and the session below work on the
  // database it prepares.
  void SetUp() override {
    SqlTest::SetUp();
    Run("CREATE TABLE Zettelon (Nr INTEGER NOT NULL, Name VARCHAR(30), Betrag FLOAT, PRIMARY KEY (Nr),"
        " INDEX NachName (Name))");
    comptest::TableDriver table(Session());
    for (const Row& row : kRows) ASSERT_EQ(table.Insert(row), 0);
  }
  // Requires the component's handle to be a local session, since the cast result is dereferenced
  // unchecked. The tests call this anew for each driver and do not keep the reference, as Reopened
  // works with a freshly opened component.
  zor::TZORLocalSession& Session() { return *dynamic_cast<zor::TZORLocalSession*>(database_->Handle()); }
  // Column `field` of every record, as text ("" for NULL).
  std::vector<std::string> Column(std::string_view table_name, int32_t field) {
    comptest::TableDriver table(Session(), table_name);
    std::vector<std::string> values;
    // An empty table makes First return false and yields an empty list.
    for (bool ok = table.First(); ok; ok = table.Next()) {
      zor::TZORVariant value;
      table.cursor().GetFieldValue(value, field, true);
      // NULL and an empty string both come out as "", so the callers can tell them apart only by
      // knowing the data.
      values.push_back(value.IsNull() ? "" : value.AsAnsiString());
    }
    return values;
  }

  // Declared after its users, yet ready in time: members are initialised by the constructor, and
  // the test framework calls SetUp afterwards.
  const std::vector<Row> kRows = {{1, "Anna", 10.5}, {2, "Bert", 20.25}, {3, "Cleo", 0}};
};

TEST_F(OtherStatementsTest, DropAndTruncate) {
  Run("DROP TABLE Fehlt");  // a missing table is no error
  Run("DROP TABLE IF EXISTS Fehlt");
  Run("TRUNCATE TABLE Zettelon");
  // The driver is a temporary and is gone at the end of this statement, before the table is
  // dropped.
  EXPECT_TRUE(comptest::TableDriver(Session()).ReadAll().empty());
  Run("DROP TABLE Zettelon");
  EXPECT_FALSE(TableExists("Zettelon"));
  EXPECT_EQ(RunFails("TRUNCATE Zettelon").code, 30491);
}

TEST_F(OtherStatementsTest, AddModifyAndDropColumnsKeepTheRecords) {
  // Existing records receive the default of a new column: Ort becomes Bern in the three rows,
  // while Anzahl, which has no default, stays NULL and shows as "".
  Run("ALTER TABLE Zettelon ADD (Ort VARCHAR(20) DEFAULT 'Bern', Anzahl INTEGER, UNIQUE INDEX (Name))");
  auto defs = Reopened("Zettelon");
  EXPECT_EQ(Names(defs->fields), (std::vector<zet::AnsiString>{"Nr", "Name", "Betrag", "Ort", "Anzahl"}));
  EXPECT_NE(defs->indexes.Find("C_Unique$Name"), nullptr);
  EXPECT_NE(defs->indexes.Find("NachName"), nullptr);
  EXPECT_EQ(Column("Zettelon", 1), (std::vector<std::string>{"Anna", "Bert", "Cleo"}));
  EXPECT_EQ(Column("Zettelon", 3), (std::vector<std::string>{"Bern", "Bern", "Bern"}));
  EXPECT_EQ(Column("Zettelon", 4), (std::vector<std::string>{"", "", ""}));

  // NOT NULL can be added to Name because the three records have a value there;
  // AlterRefusalsChangeNothing shows the case where they have none.
  Run("ALTER TABLE Zettelon MODIFY (Name VARCHAR(50) NOT NULL, Anzahl LARGEINT DEFAULT 1)");
  defs = Reopened("Zettelon");
  const zor::TZORAdvFieldDef* name = defs->fields.Find("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Size, 50);
  EXPECT_TRUE(name->Required);
  EXPECT_EQ(defs->fields.Find("Anzahl")->DataType, zor::aftLargeint);
  EXPECT_EQ(defs->fields.Find("Anzahl")->DefaultValue.AsInt64(), 1);
  // The rows in kRows hold Nr, Name and Betrag, so this comparison covers the original columns and
  // not the two added ones.
  EXPECT_EQ(comptest::TableDriver(Session()).ReadAll(), kRows);

  // DROP with COLUMN, with parentheses and with the names alone.
  Run("ALTER TABLE Zettelon DROP COLUMN Anzahl");
  Run("ALTER TABLE Zettelon DROP (Ort)");
  Run("ALTER TABLE Zettelon DROP Betrag");
  defs = Reopened("Zettelon");
  EXPECT_EQ(Names(defs->fields), (std::vector<zet::AnsiString>{"Nr", "Name"}));
  EXPECT_EQ(Column("Zettelon", 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column("Zettelon", 1), (std::vector<std::string>{"Anna", "Bert", "Cleo"}));
  // No table of this name may be left over once the restructuring statements are done.
  EXPECT_FALSE(TableExists("TmpRestructure_"));
}

// An index cannot outlive one of its columns: dropping the column drops
// every index over it, alone or beside others, and keeps the rest.
TEST_F(OtherStatementsTest, DroppingAnIndexedColumnDropsItsIndexes) {
  // Beide covers the dropped column together with one that stays, and NachBetrag covers only the
  // one that stays; together with NachName from SetUp they give one index for each situation.
  Run("CREATE INDEX Beide ON Zettelon (Betrag, Name)");
  Run("CREATE INDEX NachBetrag ON Zettelon (Betrag)");
  Run("ALTER TABLE Zettelon DROP COLUMN Name");
  auto defs = Reopened("Zettelon");
  EXPECT_EQ(Names(defs->fields), (std::vector<zet::AnsiString>{"Nr", "Betrag"}));
  EXPECT_EQ(defs->indexes.Find("NachName"), nullptr);
  EXPECT_EQ(defs->indexes.Find("Beide"), nullptr);
  EXPECT_NE(defs->indexes.Find("NachBetrag"), nullptr);
  // Four indexes existed before the drop: the primary key, NachName, Beide and NachBetrag. Two of
  // them cover Name, which leaves two.
  EXPECT_EQ(defs->indexes.Count(), 2);  // and the primary key
  EXPECT_EQ(Column("Zettelon", 0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(OtherStatementsTest, AlterATableOfAnotherDatabaseFile) {
  const std::string other = PathOf("andere.vt2");
  comptest::CreateDatabaseFile(other);
  // NachB is created over b so that the later DROP COLUMN b also has an index to deal with in the
  // other file.
  Run("CREATE TABLE \"" + other + "\".Fremd (a INTEGER, b VARCHAR(10), INDEX NachB (b))");
  Run("ALTER TABLE \"" + other + "\".Fremd ADD (c INTEGER)");
  Run("ALTER TABLE \"" + other + "\".Fremd DROP COLUMN b");
  EXPECT_FALSE(TableExists("Fremd"));
  auto session = comptest::Connect(other);
  comptest::TableDriver table(*session, "Fremd");
  // The columns go from a, b to a, b, c and then to a, c, so c must end up at position 1.
  ASSERT_EQ(table.cursor().VisibleFieldDefs.Count(), 2);
  EXPECT_EQ(table.cursor().VisibleFieldDefs.GetDef(1)->Name, "c");
}

TEST_F(OtherStatementsTest, AlterRefusalsChangeNothing) {
  // Each pair is a statement and a piece of text its error message must contain; the code is 30265
  // in each case, so the text is what tells the causes apart.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ALTER TABLE Zettelon ADD (Name INTEGER)", "A field with the name 'Name' already exists"},
      {"ALTER TABLE Zettelon MODIFY (Fehlt INTEGER)", "Field 'Fehlt' not found"},
      {"ALTER TABLE Zettelon DROP COLUMN Fehlt", "Field 'Fehlt' not found"},
      // A required column without a default cannot be filled in the
      // existing records: the rebuilt copy refuses them.
      {"ALTER TABLE Zettelon ADD (Pflicht INTEGER NOT NULL)", "Restructure table error"},
      {"ALTER TABLE Zettelon RENAME COLUMN Fehlt TO X", "Fehlt"},
      {"ALTER TABLE Fehlt RENAME TO Y", "Fehlt"},
  };
  for (const auto& [sql, text] : cases) {
    SCOPED_TRACE(sql);
    const Failure failure = RunFails(sql);
    EXPECT_EQ(failure.code, 30265);
    EXPECT_NE(failure.message.find(text), std::string::npos) << failure.message;
    // Checked after each statement and not once at the end, so a change is traced to the statement
    // that made it.
    const auto defs = Reopened("Zettelon");
    EXPECT_EQ(Names(defs->fields), (std::vector<zet::AnsiString>{"Nr", "Name", "Betrag"}));
    EXPECT_EQ(comptest::TableDriver(Session()).ReadAll(), kRows);
  }
  // IF NOT EXISTS passes over an existing column.
  Run("ALTER TABLE Zettelon ADD (IF NOT EXISTS Name INTEGER)");
  // The statement asks for INTEGER, so a string type here shows that the existing column was left
  // alone and not modified.
  EXPECT_EQ(Reopened("Zettelon")->fields.Find("Name")->DataType, zor::aftString);
  // No half-built copy is left behind.
  std::vector<zet::AnsiString> tables;
  database_->GetTablesList(tables);
  EXPECT_EQ(tables, std::vector<zet::AnsiString>{"Zettelon"});
}

// After DROP comes a name list by its grammar: DROP INDEX i used to drop a
// column named i; now INDEX is no column name and nothing is dropped.
TEST_F(OtherStatementsTest, DropIndexInsideAlterDropsNoColumn) {
  Run("ALTER TABLE Zettelon ADD (i INTEGER)");
  const Failure failure = RunFails("ALTER TABLE Zettelon DROP INDEX i");
  // INDEX is rejected as a name in the list, which gives 10408 and not the 30265 of an ALTER that
  // fails on its table.
  EXPECT_EQ(failure.code, 10408);
  EXPECT_NE(Reopened("Zettelon")->fields.Find("i"), nullptr);
}

TEST_F(OtherStatementsTest, RenameColumnsAndTables) {
  // The steps build on one another: the table goes from Zettelon to Beleg, Archiv and Zettel, with
  // and without the optional words COLUMN and TABLE. RENAME directly followed by TO renames the
  // table, and a name in between makes it a column.
  Run("ALTER TABLE Zettelon RENAME COLUMN Name TO Kunde");
  Run("ALTER TABLE Zettelon RENAME Betrag TO Summe");
  EXPECT_EQ(Names(Reopened("Zettelon")->fields), (std::vector<zet::AnsiString>{"Nr", "Kunde", "Summe"}));
  Run("ALTER TABLE Zettelon RENAME TO Beleg");
  Run("RENAME TABLE Beleg TO Archiv");
  Run("RENAME Archiv TO Zettel");
  EXPECT_FALSE(TableExists("Zettelon"));
  // Renaming moves no data: the records equal kRows although two columns and the table have new
  // names.
  EXPECT_EQ(comptest::TableDriver(Session(), "Zettel").ReadAll(), kRows);
}

// No statement gives a table a new password or encryption: a PASSWORD in
// the table's reference is the password the table is opened with, and
// every form of ALTER and RENAME leaves NewPassword empty and NewEncrypted
// off.
TEST_F(OtherStatementsTest, NoStatementSetsANewPasswordOrEncryption) {
  // The statements are parsed and not executed, so each of them can refer to Zettelon regardless
  // of the renames before it.
  for (const char* sql :
       {"ALTER TABLE Zettelon PASSWORD 'geheim' RENAME TO Beleg", "ALTER TABLE Zettelon ADD (Neu INTEGER)",
        "ALTER TABLE Zettelon MODIFY (Name VARCHAR(40))", "ALTER TABLE Zettelon DROP COLUMN Betrag",
        "ALTER TABLE Zettelon RENAME COLUMN Name TO Kunde", "RENAME TABLE Zettelon PASSWORD 'geheim' TO Beleg"}) {
    SCOPED_TRACE(sql);
    zor::TZORLexer lex(sql, true, nullptr);
    lex.GetNextCommand();
    const std::unique_ptr<zor::TZORSQLCommand> statement = zor::ParseStatement(lex, query_);
    // The cast also covers RENAME TABLE, which is parsed into the same command type as ALTER
    // TABLE. The pointer is borrowed from statement, which keeps ownership.
    const auto* alter = dynamic_cast<const zor::TZORDDLAlterTable*>(statement.get());
    ASSERT_NE(alter, nullptr);
    EXPECT_TRUE(alter->NewPassword.empty());
    EXPECT_FALSE(alter->NewEncrypted);
  }
}

TEST_F(OtherStatementsTest, CreateAndDropIndex) {
  // DESC and NOCASE belong to the column they follow, so Name is descending and Betrag ignores
  // case, and neither option spreads to the other column.
  Run("CREATE UNIQUE INDEX ix ON Zettelon (Name DESC, Betrag NOCASE)");
  auto defs = Reopened("Zettelon");
  const zor::TZORAdvIndexDef* ix = defs->indexes.Find("ix");
  ASSERT_NE(ix, nullptr);
  EXPECT_TRUE(ix->Options & zetdb::ixUnique);
  EXPECT_EQ(zor::SplitNameList(ix->Fields), (std::vector<zet::AnsiString>{"Name", "Betrag"}));
  EXPECT_EQ(zor::SplitNameList(ix->DescFields), std::vector<zet::AnsiString>{"Name"});
  EXPECT_EQ(zor::SplitNameList(ix->CaseInsFields), std::vector<zet::AnsiString>{"Betrag"});
  // The engine's own errors pass through unchanged.
  EXPECT_EQ(RunFails("CREATE INDEX ix ON Zettelon (Nr)").code, 20022);
  Run("DROP INDEX Zettelon.ix");
  EXPECT_EQ(Reopened("Zettelon")->indexes.Find("ix"), nullptr);
  // A missing index gives 20021 and a name already taken 20022, both without the statement-level
  // code that ALTER TABLE puts around engine errors.
  EXPECT_EQ(RunFails("DROP INDEX Zettelon.ix").code, 20021);
}

TEST_F(OtherStatementsTest, TableStatementsInsideATransactionAreRefused) {
  // Has to be created before the transaction starts, because CREATE TABLE is itself among the
  // statements refused inside one.
  Run("CREATE TABLE Leer (a INTEGER)");
  Run("START TRANSACTION");
  struct Case {
    const char* sql;
    int32_t code;
    const char* inner;
  };
  // The code depends on the statement and the inner text on the engine operation behind it: RENAME
  // TO leads to RenameTable, RENAME a TO b to RenameField, and both ADD and DROP COLUMN to
  // RestructureTable, all three under 30265.
  const std::vector<Case> cases = {
      {"CREATE TABLE Neu (a INTEGER)", 30248, "Cannot perform 'CreateTable' operation"},
      {"DROP TABLE Leer", 30250, "Cannot perform 'DeleteTable' operation"},
      {"ALTER TABLE Leer RENAME TO Anders", 30265, "Cannot perform 'RenameTable' operation"},
      {"RENAME TABLE Leer TO Anders", 30265, "Cannot perform 'RenameTable' operation"},
      {"ALTER TABLE Leer RENAME a TO b", 30265, "Cannot perform 'RenameField' operation"},
      {"ALTER TABLE Leer ADD (b INTEGER)", 30265, "Cannot perform 'RestructureTable' operation"},
      {"ALTER TABLE Leer DROP COLUMN a", 30265, "Cannot perform 'RestructureTable' operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Failure failure = RunFails(c.sql);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_NE(failure.message.find(c.inner), std::string::npos) << failure.message;
    // The message names one code: the statement's.
    EXPECT_EQ(failure.message.find("Native error"), failure.message.rfind("Native error")) << failure.message;
    // A refusal must leave the transaction open, otherwise the following cases would no longer run
    // inside one.
    EXPECT_TRUE(database_->InTransaction());
  }
  Run("ROLLBACK");
  EXPECT_FALSE(database_->InTransaction());
  std::vector<zet::AnsiString> tables;
  database_->GetTablesList(tables);
  // Sorted so that the comparison does not depend on the order in which the tables are listed.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<zet::AnsiString>{"Leer", "Zettelon"}));
  EXPECT_EQ(Names(Reopened("Leer")->fields), std::vector<zet::AnsiString>{"a"});
}

TEST_F(OtherStatementsTest, TransactionStatements) {
  Run("START TRANSACTION");
  EXPECT_TRUE(database_->InTransaction());
  {
    // The block ends the driver's life before the transaction is rolled back; the same is done
    // before the COMMIT below.
    comptest::TableDriver table(Session());
    ASSERT_EQ(table.Insert({4, "Dora", 1}), 0);
  }
  Run("ROLLBACK WORK");
  EXPECT_EQ(comptest::TableDriver(Session()).ReadAll(), kRows);
  Run("START TRANSACTION WORK");
  {
    comptest::TableDriver table(Session());
    ASSERT_EQ(table.Insert({4, "Dora", 1}), 0);
  }
  Run("COMMIT WORK FLUSH");
  EXPECT_FALSE(database_->InTransaction());
  // Three records from SetUp plus the committed one; the identical insert that was rolled back
  // must not count.
  EXPECT_EQ(comptest::TableDriver(Session()).ReadAll().size(), 4u);
  // The database's own errors pass through.
  EXPECT_EQ(RunFails("COMMIT").code, 20229);
}

TEST_F(OtherStatementsTest, MemoryTablesLiveInTheMemoryDatabase) {
  Run("CREATE TABLE MEMORY Merk (a INTEGER, b VARCHAR(10), PRIMARY KEY (a))");
  EXPECT_FALSE(TableExists("Merk"));
  // A second session on the memory database finds the table created by the component, so its
  // contents are shared between sessions and not private to one.
  zor::TZORLocalSession memory;
  memory.DatabaseName = "MEMORY";
  memory.SetConnected(true);
  EXPECT_TRUE(memory.TableExists("Merk"));
  // A query working in memory reaches the same table without the word.
  query_.in_memory = true;
  Run("ALTER TABLE Merk ADD (c FLOAT)");
  Run("CREATE INDEX ib ON Merk (b)");
  // Switched off again so that the DROP below reaches the memory table through the word MEMORY
  // alone.
  query_.in_memory = false;
  Run("DROP TABLE MEMORY Merk");
  EXPECT_FALSE(memory.TableExists("Merk"));
}

TEST_F(OtherStatementsTest, CommitFlushesOnlyWhenAsked) {
  struct Case {
    const char* sql;
    bool flush;
  };
  // The commands are built but not executed, so no transaction is needed; a COMMIT that runs
  // without one fails with 20229, as TransactionStatements shows.
  for (const Case& c : {Case{"COMMIT", false}, Case{"COMMIT FLUSH", true}, Case{"COMMIT WORK FLUSH", true},
                        Case{"COMMIT WORK", false}}) {
    SCOPED_TRACE(c.sql);
    zor::TZORLexer lex(c.sql, true, nullptr);
    // The lexer has to be moved to the first statement before a command can be built from it.
    lex.GetNextCommand();
    EXPECT_EQ(zor::NewCommand<zor::TZORSQLCommit>(lex, query_)->FFlush, c.flush);
  }
}

}  // namespace
}  // namespace sqltest
