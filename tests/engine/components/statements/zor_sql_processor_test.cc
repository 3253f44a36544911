// The SQL processor's dispatch and the parse errors of the table, index and
// transaction statements: each text of the table below fails with its code
// at the line and column its message names, and changes nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

struct ParseErrorCase {
  const char* sql;
  int32_t code;
  int32_t line;  // 0: the message names no position
  int32_t column;
};

class SqlProcessorTest : public SqlTest {};

TEST_F(SqlProcessorTest, ParseErrorsNameCodeLineAndColumn) {
  const std::vector<ParseErrorCase> cases = {
      {"", 30145, 0, 0},
      {"-- nothing but a comment", 30145, 0, 0},
      {"GRANT ALL", 30153, 1, 1},
      {"Zettelon drucken", 30154, 1, 1},
      {"CREATE VIEW v", 30147, 1, 8},
      {"CREATE", 30148, 1, 1},
      {"DROP VIEW v", 30149, 1, 6},
      {"DROP", 30150, 1, 1},
      {"ALTER INDEX i", 30151, 1, 7},
      {"ALTER", 30152, 1, 1},
      {"RENAME", 30353, 1, 1},
      // A query names the table it could not open (10303), with the reason.
      {"SELECT * FROM t, u", 10303, 0, 0},
      {"(SELECT 1 FROM t) UNION (SELECT 2 FROM t)", 10303, 0, 0},
      // The data statements dispatch and run: the table is missing.
      {"INSERT INTO t VALUES (1)", 30396, 0, 0},
      {"UPDATE t SET a = 1", 30396, 0, 0},
      {"DELETE FROM t", 30396, 0, 0},
      {"CREATE TABLE", 30249, 0, 0},
      {"CREATE TABLE t", 30226, 1, 14},
      {"CREATE TABLE t , (a INTEGER)", 30226, 1, 16},
      {"CREATE TABLE t ()", 30227, 1, 17},
      {"CREATE TABLE t (a)", 30228, 1, 18},
      {"CREATE TABLE t (a FOO)", 30232, 1, 19},
      {"CREATE TABLE t (a VARCHAR)", 30233, 1, 26},
      {"CREATE TABLE t (a VARCHAR(x))", 30235, 1, 27},
      {"CREATE TABLE t (a VARCHAR(10 20))", 30236, 1, 30},
      {"CREATE TABLE t (a INTEGER NOT 5)", 2011, 1, 31},
      {"CREATE TABLE t (a INTEGER CHECK (a > 0))", 30229, 1, 33},
      {"CREATE TABLE t (FOREIGN KEY (a))", 30232, 1, 25},
      {"CREATE TABLE t (a INTEGER) x", 30246, 1, 28},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299, 0, 0},
      {"CREATE TABLE t (a INTEGER DEFAULT b)", 30297, 1, 35},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292, 1, 37},
      {"CREATE TABLE t (a AUTOINC(INCREMENT 99999999999999999999))", 30291, 1, 37},
      {"CREATE TABLE t (a AUTOINC(VARCHAR))", 30295, 1, 27},
      {"CREATE TABLE t (a AUTOINCLARGEINT(FOO))", 30294, 1, 35},
      {"CREATE TABLE t (a INTEGER MINVALUE x)", 42202, 1, 36},
      {"CREATE TABLE IF t (a INTEGER)", 30486, 1, 17},
      {"CREATE TABLE IF NOT t (a INTEGER)", 30487, 1, 21},
      {"CREATE TABLE t (IF a INTEGER)", 30488, 1, 20},
      {"CREATE TABLE t PASSWORD 5 (a INTEGER)", 30238, 1, 25},
      {"CREATE TABLE t AS 5 (a INTEGER)", 30177, 1, 19},
      {"CREATE TABLE MEMORY (a INTEGER)", 30231, 1, 21},
      {"CREATE TABLE , (a INTEGER)", 30230, 1, 14},
      {"CREATE TABLE t (a VARCHAR(10)", 30059, 1, 16},
      {"DROP TABLE", 30251, 0, 0},
      {"DROP TABLE IF t", 30485, 1, 15},
      {"DROP TABLE t x y", 30246, 1, 16},
      {"TRUNCATE", 30490, 0, 0},
      {"TRUNCATE TABLE t x y", 30246, 1, 20},
      {"ALTER TABLE", 30261, 0, 0},
      {"ALTER TABLE t AS x SELECT", 30252, 1, 20},
      {"ALTER TABLE t 5", 30253, 1, 15},
      {"ALTER TABLE t RENAME a b", 30352, 1, 24},
      {"ALTER TABLE t DROP INDEX i", 10408, 1, 20},
      {"ALTER TABLE t DROP a, 5", 10406, 1, 23},
      {"RENAME TABLE", 30354, 0, 0},
      {"RENAME t u", 30355, 1, 10},
      {"CREATE UNIQUE x", 30267, 1, 15},
      {"CREATE UNIQUE TABLE t", 30268, 1, 15},
      {"CREATE INDEX , ON t (a)", 30269, 1, 14},
      {"CREATE INDEX i t (a)", 30270, 1, 16},
      {"CREATE INDEX i TABLE t (a)", 30271, 1, 16},
      {"CREATE INDEX i ON t , a", 30273, 1, 21},
      {"CREATE INDEX i ON t (5)", 30274, 1, 22},
      {"CREATE INDEX i ON t (PASSWORD 5)", 30275, 1, 31},
      {"CREATE INDEX i ON t (PASSWORD 'x' a)", 30276, 1, 35},
      {"DROP INDEX", 30278, 1, 6},
      {"DROP INDEX ix", 30498, 1, 12},
      {"DROP INDEX f.t.ix PASSWORD 5", 30282, 1, 28},
      {"START", 30459, 1, 1},
      {"START WORK", 30460, 1, 7},
      {"CREATE TABLE t (\n  a INTEGER,\n  b FOO\n)", 30232, 3, 5},
      // A token after the statement, in every kind of statement (the table
      // statements with a check of their own raise 30246).
      {"SELECT * FROM t LIMIT 2", 20260, 1, 23},
      {"SELECT * FROM t x y", 20260, 1, 19},
      {"(SELECT * FROM t) x", 20260, 1, 19},
      {"DELETE FROM t WHERE a = 10 b = 'x'", 20260, 1, 28},
      {"UPDATE t SET a = 1 WHERE a = 2 b", 20260, 1, 32},
      {"UPDATE t SET (a) = (SELECT 1 FROM u) x", 20260, 1, 38},
      {"INSERT INTO t VALUES (1) 2", 20260, 1, 26},
      {"INSERT INTO t SELECT * FROM u v w", 20260, 1, 33},
      {"CREATE TABLE t (a INTEGER) x", 30246, 1, 28},
      {"CREATE INDEX i ON t (a) x", 20260, 1, 25},
      {"DROP INDEX t.i x y", 20260, 1, 18},  // x is read as an alias of the table
      {"ALTER TABLE t ADD (b INTEGER) x", 20260, 1, 31},
      {"ALTER TABLE t DROP (a) x", 20260, 1, 24},
      {"ALTER TABLE t RENAME TO u x", 20260, 1, 27},
      {"ALTER TABLE t RENAME a TO b c", 20260, 1, 29},
      {"RENAME TABLE t TO u x", 20260, 1, 21},
      {"START TRANSACTION READ", 20260, 1, 19},
      {"ROLLBACK TO s", 20260, 1, 10},
      // A command that ends where an expression should start: where it ends.
      {"SELECT * FROM t\nWHERE", 30118, 2, 1},
      {"UPDATE t SET a =", 30136, 1, 16},
      {"UPDATE t SET (a) =", 30497, 1, 18},
  };
  for (const ParseErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const Failure failure = RunFails(c.sql);
    EXPECT_EQ(failure.code, c.code) << failure.message;
    EXPECT_EQ(failure.line, c.line) << failure.message;
    EXPECT_EQ(failure.column, c.column) << failure.message;
  }
  // None of them left a table behind.
  std::vector<zet::AnsiString> tables;
  database_->GetTablesList(tables);
  EXPECT_TRUE(tables.empty());
}

TEST_F(SqlProcessorTest, MessagesCarryTheOffendingToken) {
  EXPECT_EQ(RunFails("CREATE VIEW v").message,
            "Object type keyword expected, but 'VIEW' found at line 1, column 8 - Native error: 30147");
  EXPECT_EQ(RunFails("CREATE TABLE t (a FOO)").message,
            "Unknown field type 'FOO' at line 1, column 19 - Native error: 30232");
  EXPECT_EQ(RunFails("SELECT * FROM t, u").message,
            "Error on opening table \"t\" (InMemory = 0) in SQL query: Table 't' does not exist. - Native error: "
            "10303");
  // A failure inside another is told in the outer one's words, with the
  // outer code alone.
  Run("CREATE TABLE a (d DATE, s VARCHAR(10)); INSERT INTO a VALUES ('2024-01-02', 'abc')");
  EXPECT_EQ(RunFails("SELECT x.d FROM a x JOIN a y ON x.d = y.s").message,
            "Cannot compare values for fields: d, s. Error: Cannot cast from 'STRING' to 'DATE' - Native error: 10328");
  EXPECT_EQ(RunFails("SELECT d FROM a UNION SELECT s FROM a").message,
            "Cannot compare values for fields: d, s. Error: Cannot cast from 'STRING' to 'DATE' - Native error: 10335");
}

TEST_F(SqlProcessorTest, ScriptRunsStatementByStatementAndStopsAtTheFirstError) {
  // The second statement uses the table the first one made; the third
  // fails, the fourth never runs, and the first two keep their effects.
  const Failure failure = RunFails(
      "CREATE TABLE a (x INTEGER);\n"
      "CREATE INDEX ix ON a (x);\n"
      "CREATE TABLE a (y INTEGER);\n"
      "CREATE TABLE b (z INTEGER)");
  EXPECT_EQ(failure.code, 30247);
  EXPECT_TRUE(TableExists("a"));
  EXPECT_FALSE(TableExists("b"));
  const auto defs = Reopened("a");
  ASSERT_EQ(defs->fields.Count(), 1);
  EXPECT_EQ(defs->fields.Defs(0).Name, "x");
  ASSERT_NE(defs->indexes.Find("ix"), nullptr);
  EXPECT_EQ(processor_->RowsAffected, 0);
}

// A statement works through data sets and database components; what they
// refuse (the data-set framework's exceptions) reaches the statement's
// caller as the engine's exception, its message the text users saw before,
// numbers and all, ending in the one code of the exception.
TEST_F(SqlProcessorTest, RefusalsOfTheComponentsUnderAStatementAreTheEnginesException) {
  Run("CREATE TABLE r (id INTEGER NOT NULL, PRIMARY KEY (id))");
  Run("INSERT INTO r (id) VALUES (1); INSERT INTO r (id) VALUES (2)");
  const struct {
    const char* sql;
    int32_t code;
    const char* text;
  } cases[] = {
      {"INSERT INTO r (id) VALUES (1)", 43206,
       "Ruveduzu Engine Error # -8 Primary Key constraint 'C_PK$id' violated. Duplicate found."},
      {"UPDATE r SET id = 1 WHERE id = 2", 43206,
       "Ruveduzu Engine Error # -8 Primary Key constraint 'C_PK$id' violated. Duplicate found."},
      {"INSERT INTO r (id) VALUES (NULL)", 43207, "Field 'id' must have a value"},
      {"SELECT * FROM 't2'.x", 43207, "Database file 't2' does not exist"},
      {"INSERT INTO 't2'.x (a) VALUES (1)", 43207, "Database file 't2' does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const Failure failure = RunFails(c.sql);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.message, std::string(c.text) + " - Native error: " + std::to_string(c.code));
  }
  EXPECT_EQ(QueryLines("Belege", "SELECT id FROM r ORDER BY id"), std::vector<std::string>({"1", "2"}));
  // 43206 carries the cursor's code of the refusal as a field.
  for (const char* sql : {"INSERT INTO r (id) VALUES (1)", "UPDATE r SET id = 1 WHERE id = 2"}) {
    SCOPED_TRACE(sql);
    try {
      Run(sql);
      ADD_FAILURE() << "not refused";
    } catch (const zor::EZORRecordWriteError& e) {
      EXPECT_EQ(e.NativeError(), 43206);
      EXPECT_EQ(e.EngineErrorCode(), zor::NativeCode(zor::TZORCursorError::ConstraintFailed));
    }
  }
}

TEST_F(SqlProcessorTest, TableNamesFromParametersAndQuotes) {
  processor_ = std::make_unique<zor::TZORLocalSQLProcessor>(query_);
  zor::TZORSQLParam& param = processor_->SQLParams.AddCreated();
  param.Name = "tab";
  param.SetAsAnsiString("Aus Parameter");
  processor_->PrepareStatement("CREATE TABLE :tab (x INTEGER); CREATE TABLE [Mit Klammern] (y INTEGER);"
                               "CREATE TABLE \"In Anfuehrung\" (z INTEGER)");
  processor_->ExecuteQuery();
  EXPECT_TRUE(TableExists("Aus Parameter"));
  EXPECT_TRUE(TableExists("Mit Klammern"));
  EXPECT_TRUE(TableExists("In Anfuehrung"));
}

TEST_F(SqlProcessorTest, AQueryWithoutDatabaseRaisesInsteadOfCrashing) {
  query_.database = nullptr;
  for (const char* sql : {"CREATE TABLE t (a INTEGER)", "DROP TABLE t", "START TRANSACTION", "COMMIT", "ROLLBACK",
                          "CREATE INDEX i ON t (a)", "ALTER TABLE t RENAME TO u", "SELECT * FROM t"}) {
    SCOPED_TRACE(sql);
    const Failure failure = RunFails(sql);
    // Table statements report it inside their own error.
    EXPECT_NE(failure.message.find("The query has no database"), std::string::npos) << failure.message;
  }
}

// A processor that runs its INSERT again without parsing it answers every
// run as a new processor would: the same rows for the same parameters, the
// same failure for a parameter the statement could never have been parsed
// with (bytes as a value) or one that is missing.
TEST_F(SqlProcessorTest, AnInsertRunAgainAnswersAsAFreshParse) {
  Run("CREATE TABLE p (a INTEGER, b VARCHAR(10))");
  const char* sql = "INSERT INTO p VALUES (:a, :b)";
  zor::TZORLocalSQLProcessor kept(query_);
  kept.PrepareStatement(sql);
  zor::TZORSQLParam& a = kept.SQLParams.AddCreated();
  a.Name = "a";
  zor::TZORSQLParam& b = kept.SQLParams.AddCreated();
  b.Name = "b";
  const auto fresh_failure = [&] {
    zor::TZORLocalSQLProcessor fresh(query_);
    fresh.PrepareStatement(sql);
    for (int32_t i = 0; i < kept.SQLParams.Count(); ++i) {
      zor::TZORSQLParam& copy = fresh.SQLParams.AddCreated();
      copy.Name = kept.SQLParams[i].Name;
      copy.Assign(kept.SQLParams[i]);
    }
    return FailureOf([&] { fresh.ExecuteQuery(); }).code;
  };
  for (int32_t i = 1; i <= 3; ++i) {
    a.SetAsInteger(i);
    b.SetAsAnsiString("r" + std::to_string(i));
    kept.ExecuteQuery();
    EXPECT_EQ(kept.RowsAffected, 1);
  }
  const char bytes[] = {'x', 'y'};
  b.Clear();
  b.SetData(bytes, 2, zor::bftVarBytes, true);
  const int32_t expected = fresh_failure();
  EXPECT_NE(expected, 0);
  EXPECT_EQ(FailureOf([&] { kept.ExecuteQuery(); }).code, expected);
  b.Clear();
  b.SetAsAnsiString("r4");
  a.SetAsInteger(4);
  kept.ExecuteQuery();
  kept.SQLParams[1].Name = "c";  // :b is gone
  EXPECT_EQ(FailureOf([&] { kept.ExecuteQuery(); }).code, 30358);
  EXPECT_EQ(QueryLines("Belege", "SELECT a, b FROM p ORDER BY a"),
            (std::vector<std::string>{"1\tr1", "2\tr2", "3\tr3", "4\tr4"}));
}

}  // namespace
}  // namespace sqltest
