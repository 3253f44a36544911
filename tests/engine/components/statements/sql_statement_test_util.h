// Helpers of the SQL statement tests: a query context over a database
// component of a fresh database file, scripts run through the processor,
// and the table definitions read back through a second, freshly opened
// database component (so what a test checks is what the file holds).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {

// A field's value as the SQLite oracle writes it: "~" for NULL, a float
// without a fraction as a whole number, any other float in its shortest
// exact form.
inline std::string FieldText(const zetdb::TField& field) {
  if (field.IsNull()) return "~";
  if (field.DataType() == zetdb::ftFloat) {
    const double v = field.AsFloat();
    if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
  }
  return field.AsString();
}

// Every record of a table read through the table component (in the order
// of `index_fields` when given), one line each: the values as text, "~" for
// NULL, joined by `separator`.
inline std::vector<std::string> TableLines(const std::string& database_name, const std::string& table_name,
                                           const std::string& separator, const std::string& index_fields = "") {
  zor::TZORTable table;
  table.SetDatabaseName(database_name);
  table.SetTableName(table_name);
  if (!index_fields.empty()) table.SetIndexFieldNames(index_fields);
  table.Open();
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::string line;
    for (int i = 0; i < table.Fields().Count(); ++i) {
      const zetdb::TField& field = *table.Fields()[i];
      line += (i ? separator : "") + (field.IsNull() ? std::string("~") : std::string(field.AsString()));
    }
    rows.push_back(line);
  }
  table.Close();
  return rows;
}

// The rows of an open query, one line each: FieldText of every value,
// joined by tabs.
inline std::vector<std::string> RowLines(zor::TZORQuery& query) {
  std::vector<std::string> out;
  for (query.First(); !query.Eof(); query.Next()) {
    std::string line;
    for (int i = 0; i < query.Fields().Count(); ++i) line += (i ? "\t" : "") + FieldText(*query.Fields()[i]);
    out.push_back(line);
  }
  return out;
}

// The rows of a query's result (RowLines).
inline std::vector<std::string> QueryLines(const std::string& database_name, const std::string& sql) {
  zor::TZORQuery query;
  query.SetDatabaseName(database_name);
  query.SetSQL(sql);
  query.Open();
  return RowLines(query);
}

// SQLite's rows of each query after the statements of `setup` (the
// committed oracle script), in order: one line per row, as RowLines.
inline std::vector<std::vector<std::string>> SQLiteAnswers(const std::vector<std::string>& setup,
                                                           const std::vector<std::string>& queries) {
  std::ostringstream script;
  for (const std::string& sql : setup) script << "SQL " << sql << "\n";
  for (const std::string& sql : queries) script << "QUERY " << sql << "\n";
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/sqlite_oracle.py"}, script.str());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  std::vector<std::vector<std::string>> answers;
  for (size_t q = 0; q < queries.size(); ++q) {
    std::vector<std::string>& rows = answers.emplace_back();
    for (std::string line; std::getline(lines, line) && line != "END";) rows.push_back(line);
  }
  return answers;
}

class TestQuery : public zor::TZORSQLQueryContext {
 public:
  zor::TZORDatabase* Database() const override { return database; }
  zet::AnsiString SessionName() const override { return database ? database->SessionName() : "Default"; }
  zet::AnsiString DatabaseName() const override { return database ? database->DatabaseName() : ""; }
  bool InMemory() const override { return in_memory; }

  zor::TZORDatabase* database = nullptr;
  bool in_memory = false;
};

// What an EZORException said: its code, and the line and column its message
// names (0 when it names none).
struct Failure {
  int32_t code = 0;
  int32_t line = 0;
  int32_t column = 0;
  std::string message;
};

template <class F>
Failure FailureOf(F action) {
  Failure failure;
  try {
    action();
  } catch (const zor::EZORException& e) {
    failure.code = e.NativeError();
    failure.message = e.Message();
    std::smatch m;
    static const std::regex kPosition("at line (\\d+), column (\\d+)");
    if (std::regex_search(failure.message, m, kPosition)) {
      failure.line = std::stoi(m[1]);
      failure.column = std::stoi(m[2]);
    }
  }
  return failure;
}

class SqlTest : public comptest::ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("zettelon.vt2");
    database_ = NewDatabase("Belege");
    database_->CreateDatabase();
    database_->Open();
    query_.database = database_.get();
  }
  void TearDown() override {
    processor_.reset();
    database_.reset();
    ComponentsTest::TearDown();
  }

  std::unique_ptr<zor::TZORDatabase> NewDatabase(std::string_view name) const {
    auto database = std::make_unique<zor::TZORDatabase>();
    database->SetDatabaseName(std::string(name));
    database->SetDatabaseFileName(path_);
    database->SilentMode = true;
    return database;
  }

  // Runs a script through a new processor (kept until the next run).
  int64_t Run(std::string_view sql) {
    processor_ = std::make_unique<zor::TZORLocalSQLProcessor>(query_);
    processor_->PrepareStatement(sql);
    processor_->ExecuteQuery();
    return processor_->RowsAffected;
  }
  Failure RunFails(std::string_view sql) {
    return FailureOf([&] { Run(sql); });
  }

  // The table's definitions as a freshly opened database component reads
  // them from the file.
  struct Defs {
    zor::TZORAdvFieldDefs fields;
    zor::TZORAdvIndexDefs indexes;
  };
  std::unique_ptr<Defs> Reopened(std::string_view table) {
    database_->Close();
    auto other = NewDatabase("Reopened");
    other->Open();
    TestQuery query;
    query.database = other.get();
    zor::TZORSQLTableRef ref;
    ref.TableName = std::string(table);
    auto defs = std::make_unique<Defs>();
    {
      zor::TZORSQLTableAccess access(query, ref, false);
      access.ReadDefs(defs->fields, defs->indexes);
    }
    other->Close();
    database_->Open();
    return defs;
  }
  bool TableExists(std::string_view table) { return database_->TableExists(table); }

  std::string path_;
  std::unique_ptr<zor::TZORDatabase> database_;
  TestQuery query_;
  std::unique_ptr<zor::TZORLocalSQLProcessor> processor_;
};

}  // namespace sqltest
