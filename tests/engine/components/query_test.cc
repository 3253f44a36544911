// The query component: scripts run through ExecSQL on the query's database,
// parameters parsed from the text and handed to the statements, the
// preparation's errors, a query without a database, the SQL as lines,
// parameters from a master data source, the stored properties and the
// provider's questions.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_query_sql_text.h"
#include "engine/components/zor_table.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/services/zor_sql_services.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/filer.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

class QueryTest : public SqlTest {
 protected:
  std::unique_ptr<zor::TZORQuery> NewQuery(const char* sql) {
    auto query = std::make_unique<zor::TZORQuery>();
    query->SetDatabaseName("Belege");
    query->SetSQL(sql);
    return query;
  }
};

TEST_F(QueryTest, ExecSQLRunsTheScriptOnTheQuerysDatabase) {
  auto query = NewQuery("CREATE TABLE Firma (Name VARCHAR(30), Pw INTEGER DEFAULT 0);\n"
                        "CREATE TABLE Mwst (Satz FLOAT NOT NULL, PRIMARY KEY Mwst (Satz))");
  query->ExecSQL();
  EXPECT_TRUE(TableExists("Firma"));
  EXPECT_TRUE(TableExists("Mwst"));
  EXPECT_EQ(query->RowsAffected(), 0);
  EXPECT_FALSE(query->Active());
  // The run let go of its statement and of the database.
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
  // A second run stops at its first error; what ran before it stays.
  query->SetSQL("CREATE TABLE Zettelon (Nr INTEGER); CREATE TABLE Firma (x INTEGER); CREATE TABLE Nie (y INTEGER)");
  EXPECT_EQ(FailureOf([&] { query->ExecSQL(); }).code, 30247);
  EXPECT_TRUE(TableExists("Zettelon"));
  EXPECT_FALSE(TableExists("Nie"));
}

TEST_F(QueryTest, ParametersFromTheTextReachTheStatements) {
  auto query = NewQuery("CREATE TABLE :Name (a INTEGER, b VARCHAR(10) DEFAULT \":\")");
  ASSERT_EQ(query->ParamCount(), 1);
  query->ParamByName("Name").SetAsString("Aus Parameter");
  query->ExecSQL();
  EXPECT_TRUE(TableExists("Aus Parameter"));
  // The quoted colon stayed text.
  const auto defs = Reopened("Aus Parameter");
  EXPECT_EQ(defs->fields.Defs(1).DefaultValue.AsAnsiString(), "\":\"");
  // A value survives a change of the text that keeps the parameter.
  query->SetSQL("DROP TABLE :Name");
  EXPECT_EQ(query->ParamByName("Name").AsString(), "Aus Parameter");
  query->ExecSQL();
  EXPECT_FALSE(TableExists("Aus Parameter"));
}

TEST_F(QueryTest, PreparationErrors) {
  EXPECT_EQ(FailureOf([&] { NewQuery("")->ExecSQL(); }).code, 20034);
  EXPECT_EQ(FailureOf([&] { NewQuery("X")->ExecSQL(); }).code, 30142);
  auto query = NewQuery("CREATE TABLE t (a INTEGER)");
  query->Prepare();
  ASSERT_NE(query->StmtHandle(), nullptr);
  query->UnPrepare();
  EXPECT_EQ(query->StmtHandle(), nullptr);
}

// The open result uses its statement (here the subquery of its filter):
// unpreparing the query closes it before the statement goes.
TEST_F(QueryTest, UnpreparingAnOpenLiveQueryClosesItFirst) {
  Run("CREATE TABLE t (id INTEGER, x INTEGER); CREATE TABLE u (k INTEGER);"
      "INSERT INTO t VALUES (1, 1); INSERT INTO t VALUES (2, 2); INSERT INTO t VALUES (3, 3);"
      "INSERT INTO u VALUES (2); INSERT INTO u VALUES (3)");
  auto query = NewQuery("SELECT id FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.x)");
  EXPECT_EQ(query->RowsAffected(), -1);
  query->RequestLive = true;
  query->Open();
  ASSERT_TRUE(query->CanModify());
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"2", "3"}));
  query->UnPrepare();
  EXPECT_FALSE(query->Prepared());
  EXPECT_FALSE(query->Active());
  if (query->Active()) RowLines(*query);
  query->Open();
  EXPECT_EQ(RowLines(*query), (std::vector<std::string>{"2", "3"}));
  query->SetPrepared(false);
  EXPECT_FALSE(query->Active());
}

TEST_F(QueryTest, EngineMakesTheProcessorOfAQuery) {
  auto query = NewQuery("CREATE TABLE t (a INTEGER)");
  std::unique_ptr<zor::TZORSQLProcessor> processor = zor::NewSQLProcessor(*query);
  ASSERT_NE(processor, nullptr);
  processor->PrepareStatement("CREATE TABLE Direkt (a INTEGER)");
  query->Prepare();  // holds the query's database for the processor
  processor->ExecuteQuery();
  EXPECT_TRUE(TableExists("Direkt"));
}

// A query whose database is not set raises the engine's error instead of
// reaching through a missing database.
TEST_F(QueryTest, QueryWithoutDatabaseRaises) {
  zor::TZORQuery query;
  query.SetSQL("CREATE TABLE t (a INTEGER)");
  bool raised = false;
  try {
    query.ExecSQL();
  } catch (const std::exception&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  std::unique_ptr<zor::TZORSQLProcessor> processor = zor::NewSQLProcessor(query);
  processor->PrepareStatement("CREATE TABLE t (a INTEGER)");
  const Failure failure = FailureOf([&] { processor->ExecuteQuery(); });
  EXPECT_EQ(failure.code, 42201);
  EXPECT_FALSE(TableExists("t"));
}

// --- The SQL as lines -------------------------------------------------------------------------

TEST_F(QueryTest, TheSQLIsAListOfLinesWhoseChangesCloseAndReparse) {
  auto query = NewQuery("CREATE TABLE Firma (a INTEGER)");
  query->ExecSQL();
  auto select = NewQuery("SELECT a\r\nFROM Firma\nWHERE a = :Wert");
  ASSERT_EQ(select->SQL().Count(), 3);
  EXPECT_EQ(select->SQL()[1], "FROM Firma");
  // The statements run the text as it was given, its line breaks included.
  EXPECT_EQ(select->SQLText(), "SELECT a\r\nFROM Firma\nWHERE a = :Wert");
  ASSERT_EQ(select->ParamCount(), 1);
  select->ParamByName("Wert").SetAsInteger(4);
  select->Open();
  ASSERT_TRUE(select->Active());
  // The same text again leaves the query open and prepared.
  select->SetSQL("SELECT a\r\nFROM Firma\nWHERE a = :Wert");
  EXPECT_TRUE(select->Active());
  EXPECT_TRUE(select->Prepared());
  // Other line breaks make another text (a literal may hold them).
  select->SetSQL("SELECT a\nFROM Firma\nWHERE a = :Wert");
  EXPECT_FALSE(select->Active());
  EXPECT_EQ(select->SQLText(), "SELECT a\nFROM Firma\nWHERE a = :Wert");
  EXPECT_EQ(select->ParamByName("Wert").AsInteger(), 4);
  select->Open();
  // Editing a line closes, unprepares and parses again; a parameter whose
  // name stays keeps its value.
  select->SQL().Put(2, "WHERE a = :Wert OR a = :Andere");
  EXPECT_FALSE(select->Active());
  EXPECT_FALSE(select->Prepared());
  EXPECT_EQ(select->SQLText(), "SELECT a\nFROM Firma\nWHERE a = :Wert OR a = :Andere");
  ASSERT_EQ(select->ParamCount(), 2);
  EXPECT_EQ(select->ParamByName("Wert").AsInteger(), 4);
  // A changed text drops the stored binary form.
  select->SetSQLBinary(std::string("\x01\x02", 2));
  select->SQL().Add("ORDER BY a");
  EXPECT_FALSE(select->SQLBinary().has_value());
  // Errors name the line of the text.
  auto failing = NewQuery("CREATE TABLE Neu (a INTEGER);\nCREATE TABLE Neu2 (b BLUB)");
  const Failure failure = FailureOf([&] { failing->ExecSQL(); });
  EXPECT_NE(failure.code, 0);
  EXPECT_EQ(failure.line, 2);
}

// A string literal keeps its line breaks as written (CR LF, a lone CR, LF),
// in VARCHAR and MEMO columns alike, through INSERT, UPDATE and a SELECT
// without parameters: the query stores and reads back byte for byte what
// the table component stores of the same text. Between the statement's
// words every break still ends a line: a comment ends at a lone CR, and an
// error after CR LF or CR names the next line.
TEST_F(QueryTest, AStringLiteralKeepsItsLineBreaksAsWritten) {
  NewQuery("CREATE TABLE Notiz (Nr INTEGER, Kurz VARCHAR(40), Lang MEMO)")->ExecSQL();
  const std::string texts[] = {"a\r\nb", "a\rb", "a\nb", "\r\n\r\rx\n\n\r", "\n\r"};
  zor::TZORTable table;
  table.SetDatabaseName("Belege");
  table.SetTableName("Notiz");
  table.Open();
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    const std::string& text = texts[i];
    SCOPED_TRACE(i);
    const std::string literal = "'" + text + "'";
    table.Append();
    table.FieldByName("Nr")->SetAsInteger(i);
    table.FieldByName("Kurz")->SetAsString(text);
    table.FieldByName("Lang")->SetAsString(text);
    table.Post();
    const std::string nr = std::to_string(i);
    NewQuery(("INSERT INTO Notiz\r\nVALUES (1" + nr + ", " + literal + ", " + literal + ")").c_str())->ExecSQL();
    NewQuery(("INSERT INTO Notiz VALUES (2" + nr + ", 'x', 'x');\rUPDATE Notiz SET Kurz = " + literal +
              ",\nLang = " + literal + " WHERE Nr = 2" + nr)
                 .c_str())
        ->ExecSQL();
    auto select = NewQuery(("SELECT " + literal + " AS Wert, Kurz, Lang FROM Notiz WHERE Nr = " + nr).c_str());
    select->Open();
    ASSERT_FALSE(select->Eof());
    for (int field = 0; field < 3; ++field) EXPECT_EQ(select->Fields()[field]->AsString(), text) << field;
  }
  table.Close();
  table.Open();
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next(), ++rows) {
    const std::string& text = texts[table.FieldByName("Nr")->AsInteger() % 10];
    EXPECT_EQ(table.FieldByName("Kurz")->AsString(), text) << table.FieldByName("Nr")->AsInteger();
    EXPECT_EQ(table.FieldByName("Lang")->AsString(), text) << table.FieldByName("Nr")->AsInteger();
  }
  EXPECT_EQ(rows, 3 * static_cast<int>(std::size(texts)));
  table.Close();
  NewQuery("-- keine Zeile\rINSERT INTO Notiz (Nr) VALUES (99)")->ExecSQL();
  EXPECT_EQ(QueryLines("Belege", "SELECT Nr FROM Notiz WHERE Nr = 99").size(), 1u);
  for (const char* broken : {"DELETE FROM Notiz WHERE Nr = 7;\r\nCREATE TABLE Neu (b BLUB)",
                             "DELETE FROM Notiz WHERE Nr = 7;\rCREATE TABLE Neu (b BLUB)",
                             "DELETE FROM Notiz WHERE Nr = 7;\nCREATE TABLE Neu (b BLUB)"}) {
    const Failure failure = FailureOf([&] { NewQuery(broken)->ExecSQL(); });
    EXPECT_NE(failure.code, 0) << broken;
    EXPECT_EQ(failure.line, 2) << broken;
  }
}

// Opening runs the statements; when the last one gives no rows the query
// says so, and what ran keeps its effects.
TEST_F(QueryTest, OpeningStatementsWithoutRowsRaisesAfterRunningThem) {
  auto query = NewQuery("CREATE TABLE Ohne (a INTEGER); CREATE TABLE Ohne2 (b INTEGER)");
  const Failure failure = FailureOf([&] { query->Open(); });
  EXPECT_EQ(failure.code, 42204);
  EXPECT_TRUE(TableExists("Ohne"));
  EXPECT_TRUE(TableExists("Ohne2"));
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->RowsAffected(), 0);
  // The query is usable again and the database was let go.
  query->SetSQL("SELECT a FROM Ohne");
  query->Open();
  EXPECT_TRUE(query->Active());
  query->Close();
  database_->Close();
}

// A script whose last statement is a SELECT INTO makes a table and gives no
// rows: opening it is refused before any of its statements runs, so a
// failed Open neither makes the table nor changes anything else; ExecSQL
// runs it.
TEST_F(QueryTest, OpeningASelectIntoIsRefusedBeforeItRuns) {
  NewQuery("CREATE TABLE vv (id INTEGER, m MEMO); INSERT INTO vv VALUES (1, 'cd')")->ExecSQL();
  // The last: a query that parses only once the statements before it ran.
  for (const char* sql : {"SELECT id, m INTO e5 FROM vv", "(SELECT id INTO e5 FROM vv WHERE id IN (SELECT id FROM vv))",
                          "INSERT INTO vv VALUES (2, 'ef'); SELECT id, m INTO e5 FROM vv",
                          "CREATE TABLE z (k AUTOINC, v INTEGER); INSERT INTO z (v) VALUES (5); "
                          "SELECT id, LASTAUTOINC(z, k) AS q INTO e5 FROM vv"}) {
    SCOPED_TRACE(sql);
    auto query = NewQuery(sql);
    EXPECT_EQ(FailureOf([&] { query->Open(); }).code, 42204);
    EXPECT_FALSE(TableExists("e5"));
    EXPECT_FALSE(TableExists("z"));
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(sqltest::QueryLines("Belege", "SELECT COUNT(*) FROM vv"), std::vector<std::string>{"1"});
  }
  // A SELECT that only names INTO in a text opens.
  EXPECT_EQ(sqltest::QueryLines("Belege", "SELECT 'INTO' FROM vv"), std::vector<std::string>{"INTO"});
  NewQuery("SELECT id, m INTO e5 FROM vv")->ExecSQL();
  EXPECT_EQ(sqltest::QueryLines("Belege", "SELECT id, m FROM e5"), std::vector<std::string>{"1\tcd"});
  database_->Close();
}

// --- Parameters --------------------------------------------------------------------------------

// What a parameter becomes in the statement: typed parameters are values of
// their column type's storage type, NULLs included.
TEST_F(QueryTest, ParametersReachTheStatementInTheirStorageTypes) {
  NewQuery("CREATE TABLE p (a INTEGER)")->ExecSQL();
  auto query = NewQuery("SELECT a FROM p WHERE :s IS NULL OR :w = 'x' OR :t = :t OR :b = :b OR :m = :m OR :i = 1");
  query->ParamByName("s").SetDataType(zetdb::ftString);
  query->ParamByName("w").SetAsWideString(u"x");
  query->Params()[1].SetDataType(zetdb::ftWideMemo);
  query->Params()[2].SetAsTime(0.75);
  query->Params()[3].SetAsTime(0.75);
  query->Params()[4].SetAsBlob({1, 0, 2});
  query->Params()[5].SetAsBlob({1, 0, 2});
  query->Params()[6].SetAsMemo("Zettel");
  query->Params()[7].SetAsMemo("Zettel");
  query->ParamByName("i").SetAsInteger(7);
  query->Prepare();
  query->Open();
  const zor::TZORSQLParams& sent = query->StmtHandle()->SQLParams;
  ASSERT_EQ(sent.Count(), 9);
  struct Expect {
    int index;
    zor::TZORBaseFieldType type;
    bool null;
    int32_t size;
  };
  for (const Expect& e : {Expect{0, zor::bftVarchar, true, -1}, Expect{1, zor::bftWideVarchar, false, 4},
                          Expect{2, zor::bftTime, false, -1}, Expect{4, zor::bftBlob, false, 3},
                          Expect{6, zor::bftVarchar, false, 7}, Expect{8, zor::bftSignedInt32, false, -1}}) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(sent[e.index].Name, query->Params()[e.index].Name());
    EXPECT_EQ(sent[e.index].DataType(), e.type);
    EXPECT_EQ(sent[e.index].IsNull(), e.null);
    if (e.size >= 0) {
      EXPECT_EQ(sent[e.index].DataSize(), e.size);
    }
  }
  query->Close();
  query->UnPrepare();
}

// A wide memo of three characters names a table of those three characters.
TEST_F(QueryTest, AWideMemoParameterKeepsEveryCharacter) {
  auto query = NewQuery("CREATE TABLE :Name (a INTEGER)");
  query->ParamByName("Name").SetAsWideString(u"B\u00e4r");
  query->ParamByName("Name").SetDataType(zetdb::ftWideMemo);
  query->ExecSQL();
  EXPECT_TRUE(TableExists("B\xe4r"));
}

// --- INSERTs repeated in a transaction -------------------------------------------------------

// The table that INSERTs keep open from one to the next inside a
// transaction changes nothing a program sees: every INSERT, prepared or
// written out, stores its own values under the table's defaults and
// constraints, an index made in the same transaction takes the later rows,
// a failing INSERT leaves the next one working, and neither a commit nor a
// rollback leaves the table held (an ALTER TABLE, which needs the table to
// itself, runs right after them while the INSERT stays prepared). Inside
// the transaction, whatever needs the table to itself finds it free: the
// statement after the INSERT in its script, another query's TRUNCATE, a
// table component that empties the table or opens it exclusively.
TEST_F(QueryTest, InsertsHoldTheirTableNoLongerThanTheTransaction) {
  NewQuery("CREATE TABLE k (a INTEGER NOT NULL, b VARCHAR(10) DEFAULT 'd', UNIQUE INDEX ka (a))")->ExecSQL();
  auto insert = NewQuery("INSERT INTO k (a) VALUES (:a)");
  insert->Prepare();
  const auto run = [&](int32_t a) {
    insert->ParamByName("a").SetAsInteger(a);
    insert->ExecSQL();
  };
  const auto run_text = [&](int32_t a) {
    NewQuery(("INSERT INTO k (a) VALUES (" + std::to_string(a) + ")").c_str())->ExecSQL();
  };
  const auto alter = [&](const char* column) {
    return FailureOf([&] { NewQuery(("ALTER TABLE k ADD (" + std::string(column) + " INTEGER)").c_str())->ExecSQL(); })
        .code;
  };
  const auto rows = [&] { return QueryLines("Belege", "SELECT * FROM k ORDER BY a"); };
  const auto keys = [&] { return QueryLines("Belege", "SELECT a FROM k ORDER BY a"); };
  // A second connection of the process to the file shares its open tables:
  // it cannot have one to itself while this session holds it.
  auto other = NewDatabase("Zweite");
  other->Open();
  const auto exclusive_elsewhere = [&] {
    zor::TZORTable table;
    table.SetDatabaseName("Zweite");
    table.SetTableName("k");
    table.SetExclusive(true);
    return FailureOf([&] {
             table.Open();
             table.Close();
           })
        .code;
  };

  database_->StartTransaction();
  run(1);
  run_text(2);
  NewQuery("CREATE INDEX kb ON k (b, a)")->ExecSQL();
  run(3);
  EXPECT_THROW(run(2), zor::EZORException);  // the unique index refuses a second 2
  EXPECT_THROW(run_text(3), zor::EZORException);
  run(4);
  database_->Commit(true);
  EXPECT_EQ(exclusive_elsewhere(), 0);
  EXPECT_EQ(alter("c"), 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1\td\t~", "2\td\t~", "3\td\t~", "4\td\t~"}));
  EXPECT_EQ(QueryLines("Belege", "SELECT a FROM k WHERE b = 'd' AND a > 2"), (std::vector<std::string>{"3", "4"}));

  database_->StartTransaction();
  run(5);
  run_text(6);
  database_->Rollback();
  EXPECT_EQ(exclusive_elsewhere(), 0);
  EXPECT_EQ(alter("e"), 0);
  EXPECT_EQ(rows().size(), 4u);

  database_->StartTransaction();
  auto script = NewQuery("INSERT INTO k (a) VALUES (6); TRUNCATE TABLE k; INSERT INTO k (a) VALUES (7)");
  script->ExecSQL();
  script->ExecSQL();
  EXPECT_EQ(keys(), (std::vector<std::string>{"7"}));
  run(8);
  NewQuery("TRUNCATE TABLE k")->ExecSQL();
  run(9);
  zor::TZORTable component;
  component.SetDatabaseName("Belege");
  component.SetTableName("k");
  component.EmptyTable();
  run_text(10);
  component.SetExclusive(true);
  component.Open();
  EXPECT_EQ(component.RecordCount(), 1);
  component.Close();
  run(11);
  database_->Commit(true);
  EXPECT_EQ(keys(), (std::vector<std::string>{"10", "11"}));
  // Outside a transaction nothing is kept.
  run(12);
  run_text(13);
  EXPECT_EQ(exclusive_elsewhere(), 0);
  insert->UnPrepare();
  other->Close();
}

// A prepared INSERT run again and again stores what each run's parameters
// say, whether the kept statement runs again (single parameters and
// literals, parameters keeping their types) or the text is parsed anew (a
// parameter turning into another type or from or to NULL, a computed
// value, a parameter naming the table): the same rows as INSERTs written
// out with those values.
TEST_F(QueryTest, APreparedInsertStoresEachRunsValues) {
  NewQuery("CREATE TABLE r (a INTEGER, b VARCHAR(10), c FLOAT, n INTEGER DEFAULT 9)")->ExecSQL();
  NewQuery("CREATE TABLE w (a INTEGER, b VARCHAR(10), c FLOAT, n INTEGER DEFAULT 9)")->ExecSQL();
  struct Run {
    const char* sql;   // the prepared text
    const char* a;     // parameter values; nullptr: NULL of the column's type
    const char* b;
    const char* c;
    const char* text;  // the same row written out
  };
  const Run runs[] = {
      {"INSERT INTO r (a, b, c) VALUES (:a, :b, :c)", "1", "x", "1.5", "INSERT INTO w (a, b, c) VALUES (1, 'x', 1.5)"},
      {"INSERT INTO r (a, b, c) VALUES (:a, :b, :c)", "2", "y", "2.5", "INSERT INTO w (a, b, c) VALUES (2, 'y', 2.5)"},
      {"INSERT INTO r (a, b, c) VALUES (:a, :b, :c)", "3", nullptr, "3.5",
       "INSERT INTO w (a, b, c) VALUES (3, NULL, 3.5)"},
      {"INSERT INTO r (a, b, c) VALUES (:a, :b, :c)", "4", nullptr, nullptr,
       "INSERT INTO w (a, b, c) VALUES (4, NULL, NULL)"},
      {"INSERT INTO r (a, b, c) VALUES (:a, :b, :c)", "5", "z", "5.5", "INSERT INTO w (a, b, c) VALUES (5, 'z', 5.5)"},
      {"INSERT INTO r VALUES (:a, 'lit', :c, NULL)", "6", nullptr, "6.5", "INSERT INTO w VALUES (6, 'lit', 6.5, NULL)"},
      {"INSERT INTO r VALUES (:a, 'lit', :c, NULL)", "7", nullptr, "7.5", "INSERT INTO w VALUES (7, 'lit', 7.5, NULL)"},
      {"INSERT INTO r (a, c) VALUES (:a * 10, :c)", "8", nullptr, "8.5", "INSERT INTO w (a, c) VALUES (80, 8.5)"},
      {"INSERT INTO r (a, c) VALUES (:a * 10, :c)", "9", nullptr, "9.5", "INSERT INTO w (a, c) VALUES (90, 9.5)"},
  };
  std::unique_ptr<zor::TZORQuery> insert;
  std::string prepared;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.text);
    if (prepared != run.sql) {
      insert = NewQuery(run.sql);
      insert->Prepare();
      prepared = run.sql;
    }
    for (int i = 0; i < insert->ParamCount(); ++i) {
      zetdb::TParam& param = insert->Params()[i];
      const char* value = param.Name() == "a" ? run.a : param.Name() == "b" ? run.b : run.c;
      if (value == nullptr) {
        param.Clear();
        param.SetDataType(param.Name() == "b" ? zetdb::ftString : zetdb::ftFloat);
      } else if (param.Name() == "b") {
        param.SetAsString(value);
      } else if (param.Name() == "a") {
        param.SetAsInteger(std::stoi(value));
      } else {
        param.SetAsFloat(std::stod(value));
      }
    }
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);
    NewQuery(run.text)->ExecSQL();
  }
  // A parameter that changes its type between runs.
  insert = NewQuery("INSERT INTO r (a, b) VALUES (:a, :b)");
  insert->Prepare();
  insert->ParamByName("a").SetAsInteger(10);
  insert->ParamByName("b").SetAsString("t");
  insert->ExecSQL();
  insert->ParamByName("a").SetAsFloat(11.0);
  insert->ParamByName("b").SetAsInteger(12);
  insert->ExecSQL();
  NewQuery("INSERT INTO w (a, b) VALUES (10, 't'), (11, '12')")->ExecSQL();
  // A parameter naming the table is read anew on every run.
  insert = NewQuery("INSERT INTO :t (a) VALUES (:a)");
  insert->Prepare();
  for (const char* table : {"r", "w"}) {
    insert->ParamByName("t").SetAsString(table);
    insert->ParamByName("a").SetAsInteger(13);
    insert->ExecSQL();
  }
  insert.reset();
  const char* order = " ORDER BY a, b, c";
  EXPECT_EQ(QueryLines("Belege", std::string("SELECT * FROM r") + order),
            QueryLines("Belege", std::string("SELECT * FROM w") + order));
  EXPECT_EQ(QueryLines("Belege", "SELECT COUNT(*) FROM r"), (std::vector<std::string>{"12"}));
}

// --- The master data source --------------------------------------------------------------------

class QueryMasterTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE Zettelon (Nr INTEGER, Kunde VARCHAR(20)); CREATE TABLE Posten (Nr INTEGER, Text VARCHAR(20))")
        ->ExecSQL();
    Fill("Zettelon", {{"1", "Anna"}, {"2", "Bernd"}, {"3", "Cem"}});
    Fill("Posten", {{"1", "Brot"}, {"1", "Milch"}, {"2", "Tee"}, {"1", "Salz"}});
    master_.SetDatabaseName("Belege");
    master_.SetTableName("Zettelon");
    source_.SetDataSet(&master_);
  }
  void TearDown() override {
    detail_.reset();
    master_.Close();
    QueryTest::TearDown();
  }
  void Fill(const char* table_name, const std::vector<std::vector<std::string>>& rows) {
    zor::TZORTable table;
    table.SetDatabaseName("Belege");
    table.SetTableName(table_name);
    table.Open();
    for (const auto& row : rows) {
      table.Append();
      for (size_t i = 0; i < row.size(); ++i) table.Fields()[static_cast<int>(i)]->SetAsString(row[i]);
      table.Post();
    }
  }
  std::vector<std::string> DetailTexts() {
    std::vector<std::string> texts;
    for (detail_->First(); !detail_->Eof(); detail_->Next()) texts.push_back(detail_->FieldByName("Text")->AsString());
    return texts;
  }

  zor::TZORTable master_;
  zetdb::TDataSource source_;
  std::unique_ptr<zor::TZORQuery> detail_ = NewQuery("SELECT Text FROM Posten WHERE Nr = :Nr ORDER BY Text");
};

TEST_F(QueryMasterTest, ParametersFollowTheMastersRecord) {
  detail_->SetDataSource(&source_);
  master_.Open();
  detail_->Open();
  EXPECT_EQ(DetailTexts(), (std::vector<std::string>{"Brot", "Milch", "Salz"}));
  master_.Next();  // the query is opened again for the new record
  EXPECT_TRUE(detail_->Active());
  EXPECT_EQ(DetailTexts(), (std::vector<std::string>{"Tee"}));
  master_.Next();
  EXPECT_TRUE(DetailTexts().empty());
  // The link's fields: the parameter's master field, and the query's own
  // field of that name when it has one (it shows only Text).
  std::vector<zetdb::TField*> master_fields, detail_fields;
  detail_->GetDetailLinkFields(master_fields, detail_fields);
  ASSERT_EQ(master_fields.size(), 1u);
  EXPECT_EQ(master_fields[0], master_.FieldByName("Nr"));
  EXPECT_TRUE(detail_fields.empty());
  // A parameter given a value of its own keeps it.
  detail_->Close();
  detail_->ParamByName("Nr").SetAsInteger(2);
  detail_->Open();
  EXPECT_EQ(DetailTexts(), (std::vector<std::string>{"Tee"}));
  // Closing the master leaves the query as it is.
  master_.Close();
  EXPECT_TRUE(detail_->Active());
}

TEST_F(QueryMasterTest, ACircularLinkIsRefused) {
  zetdb::TDataSource own;
  own.SetDataSet(detail_.get());
  bool refused = false;
  try {
    detail_->SetDataSource(&own);
  } catch (const zetdb::EDatabaseError& e) {
    refused = std::string(e.what()).find("Circular datalinks are not allowed") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(detail_->DataSource(), nullptr);
}

// --- Refresh and the provider ------------------------------------------------------------------

TEST_F(QueryMasterTest, RefreshOfAReadOnlyResultRunsTheSQLAgain) {
  detail_->ParamByName("Nr").SetAsInteger(1);
  detail_->Open();
  ASSERT_TRUE(detail_->ReadOnly());
  EXPECT_EQ(DetailTexts().size(), 3u);
  Fill("Posten", {{"1", "Zucker"}});
  detail_->Refresh();
  EXPECT_EQ(DetailTexts(), (std::vector<std::string>{"Brot", "Milch", "Salz", "Zucker"}));
}

TEST_F(QueryMasterTest, ProviderCallsRunSetAndCloseTheQuery) {
  zetdb::TDataSet& provider = *detail_;
  EXPECT_EQ(provider.PSGetTableName(), "Posten");
  auto order = provider.PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields(), "Text");
  EXPECT_EQ(provider.PSGetParams(), &detail_->Params());

  detail_->Open();
  zetdb::TParams values;
  values.CreateParam(zetdb::ftInteger, "Nr", zetdb::ptInput).SetAsInteger(2);
  provider.PSSetParams(&values);
  EXPECT_FALSE(detail_->Active());
  detail_->Open();
  EXPECT_EQ(DetailTexts(), (std::vector<std::string>{"Tee"}));
  detail_->Close();
  provider.PSSetParams(nullptr);  // no parameters: only closes
  EXPECT_EQ(detail_->ParamByName("Nr").AsInteger(), 2);

  provider.PSSetCommandText("");  // an empty text changes nothing
  EXPECT_EQ(detail_->SQL().Count(), 1);
  provider.PSSetCommandText("CREATE TABLE Ueber (a INTEGER)");
  provider.PSExecute();
  EXPECT_TRUE(TableExists("Ueber"));
}

TEST(QuerySqlText, TableNamesAndOrdersReadFromTheText) {
  struct Case {
    const char* sql;
    const char* table;
    const char* order;  // nullptr: none
    const char* desc;
  };
  const Case cases[] = {
      {"SELECT * FROM Zettelon", "Zettelon", nullptr, ""},
      {"select a, b from \"Mein Zettelon\" B where a > 1 order by a desc, B.b", "Mein Zettelon", "a;b", "a"},
      {"SELECT * FROM Zettelon AS B ORDER BY Nr ASC", "Zettelon", "Nr", ""},
      {"SELECT * FROM [Akte].Zettelon", "Zettelon", nullptr, ""},
      {"SELECT * FROM Zettelon, Posten", "", nullptr, ""},
      {"SELECT * FROM Zettelon B JOIN Posten P ON B.Nr = P.Nr ORDER BY 1", "", nullptr, ""},
      {"SELECT * FROM Zettelon LEFT OUTER JOIN Posten ON 1 = 1", "", nullptr, ""},
      {"SELECT (SELECT MAX(a) FROM x ORDER BY a) FROM Zettelon", "Zettelon", nullptr, ""},
      {"SELECT a FROM Zettelon ORDER BY a + 1", "Zettelon", nullptr, ""},
      {"SELECT a FROM Zettelon ORDER BY a; SELECT b FROM Posten ORDER BY b", "Zettelon", "a", ""},
      {"UPDATE Zettelon SET a = 1", "Zettelon", nullptr, ""},
      {"INSERT INTO Posten VALUES (1)", "Posten", nullptr, ""},
      {"DELETE FROM Posten WHERE a = 1", "Posten", nullptr, ""},
      {"CREATE TABLE t (a INTEGER)", "", nullptr, ""},
      {"SELECT 'unterminated FROM x", "", nullptr, ""},
      {"", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(zor::TableNameOfSQL(c.sql), c.table);
    auto order = zor::OrderOfSQL(c.sql);
    if (c.order == nullptr) {
      EXPECT_EQ(order, nullptr);
    } else {
      ASSERT_NE(order, nullptr);
      EXPECT_EQ(order->Fields(), c.order);
      EXPECT_EQ(order->DescFields(), c.desc);
    }
  }
}

// --- Stored properties -------------------------------------------------------------------------

std::string Stored(zetdb::TComponent& component, zetdb::TComponent* ancestor = nullptr) {
  zetdb::TMemoryStream stream;
  zetdb::TWriter writer(stream);
  writer.SetAncestor(ancestor);
  writer.WriteProperties(component);
  return stream.Bytes();
}

void ReadStored(zetdb::TComponent& component, const std::string& bytes) {
  zetdb::TMemoryStream stream(bytes);
  zetdb::TReader reader(stream);
  reader.ReadProperties(component);
}

TEST(QueryProperties, DataAndParamDataReadBackAsWritten) {
  zor::TZORQuery query;
  query.SetSQL("SELECT * FROM t WHERE a = :a AND b = :b AND c = :c");
  query.ParamByName("a").SetAsInteger(-7);
  query.ParamByName("b").SetAsWideString(u"B\u00e4r \u20ac");
  query.Params()[2].SetDataType(zetdb::ftDate);  // typed, no value
  query.SetSQLBinary(std::string("\0bin\xff", 5));
  const std::string bytes = Stored(query);

  zor::TZORQuery copy;
  ReadStored(copy, bytes);
  EXPECT_EQ(copy.SQLBinary(), query.SQLBinary());
  EXPECT_TRUE(copy.Params().IsEqual(query.Params()));
  EXPECT_EQ(copy.Params()[1].Value().Type(), zetdb::VarType::kOleStr);
  EXPECT_FALSE(copy.Params()[2].Bound());
  EXPECT_EQ(copy.Params()[2].DataType(), zetdb::ftDate);
  EXPECT_FALSE(copy.HasState(zetdb::csReading));

  // Nothing to store: no binary form, no parameters; an ancestor with the
  // same parameters keeps them out too.
  zor::TZORQuery plain;
  plain.SetSQL("SELECT * FROM t");
  EXPECT_EQ(Stored(plain).size(), 4u);  // the end of the properties only
  zor::TZORQuery ancestor;
  ancestor.SetSQL("SELECT * FROM t WHERE a = :a AND b = :b AND c = :c");
  ancestor.Params().Assign(query.Params());
  query.SetSQLBinary(std::nullopt);
  EXPECT_EQ(Stored(query, &ancestor).size(), 4u);
  ancestor.ParamByName("a").SetAsInteger(8);
  EXPECT_GT(Stored(query, &ancestor).size(), 4u);
}

// Stored bytes are untrusted: every truncation and every single damaged
// byte ends in the stream's error or a clean read, never more.
TEST(QueryProperties, DamagedStoredBytesRaiseStreamErrors) {
  zor::TZORQuery query;
  query.SetSQL("SELECT * FROM t WHERE a = :a AND b = :b");
  query.ParamByName("a").SetAsString("Zettelon");
  query.ParamByName("b").SetAsBlob({1, 2, 3});
  query.SetSQLBinary(std::string("abc"));
  const std::string bytes = Stored(query);
  auto read = [](const std::string& damaged) {
    zor::TZORQuery target;
    try {
      ReadStored(target, damaged);
    } catch (const zetdb::EStreamError&) {
    }
    EXPECT_FALSE(target.HasState(zetdb::csReading));
  };
  for (size_t length = 0; length < bytes.size(); ++length) read(bytes.substr(0, length));
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(value);
      read(damaged);
    }
  }
  // An unknown property is refused by name.
  zetdb::TMemoryStream stream;
  zetdb::TWriter writer(stream);
  writer.WritePropName("Nonsense");
  writer.WriteInteger(1);
  writer.WritePropName("");
  zor::TZORQuery target;
  try {
    ReadStored(target, stream.Bytes());
    ADD_FAILURE() << "no error";
  } catch (const zetdb::EStreamError& e) {
    EXPECT_STREQ(e.what(), "Property Nonsense does not exist");
  }
}

}  // namespace
}  // namespace sqltest
