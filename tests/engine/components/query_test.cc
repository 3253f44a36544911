// The query component: scripts run through ExecSQL on the query's database,
// parameters parsed from the text and handed to the statements, the
// preparation's errors, and a query without a database.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/services/zor_sql_services.h"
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
  // A second run stops at its first error; what ran before it stays.
  query->SetSQL("CREATE TABLE Beleg (Nr INTEGER); CREATE TABLE Firma (x INTEGER); CREATE TABLE Nie (y INTEGER)");
  EXPECT_EQ(FailureOf([&] { query->ExecSQL(); }).code, 30247);
  EXPECT_TRUE(TableExists("Beleg"));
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

}  // namespace
}  // namespace sqltest
