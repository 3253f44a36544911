// Helpers of the table component's tests: a database file opened through a
// database component "Z", the test table "Zettelon" made through the table
// component, and tables on it.
//
// Zettelon: Nr integer (primary index "PK"), Name string 30 (index
// "ByName"), Betrag float, Datum date.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_session_component.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {

inline void DefineZettelon(zor::TZORTable& table) {
  table.FieldDefs().Clear();
  table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
  table.FieldDefs().Add("Name", zetdb::ftString, 30);
  table.FieldDefs().Add("Betrag", zetdb::ftFloat);
  table.FieldDefs().Add("Datum", zetdb::ftDate);
  table.IndexDefs().Clear();
  table.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  table.IndexDefs().Add("ByName", "Name", 0);
}

inline void AppendRow(zetdb::TDataSet& ds, int nr, const std::string& name, double betrag) {
  ds.Append();
  ds.FieldByName("Nr")->SetAsInteger(nr);
  ds.FieldByName("Name")->SetAsString(name);
  ds.FieldByName("Betrag")->SetAsFloat(betrag);
  ds.Post();
}

// Nr of every record from First to Eof.
inline std::vector<int> NrsOf(zetdb::TDataSet& ds) {
  std::vector<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("Nr")->AsInteger());
  return out;
}

// One process's session, database component "Z" on a file and table
// component "Zettelon", under a session name of its own (so that a forked
// child never shares its parent's connection).
struct Side {
  struct Options {
    bool multi_user = false;
    bool read_only = false;
    bool open_table = false;
    zet::Sleeper* sleeper = nullptr;  // the database's LockWaitSleeper
  };
  std::unique_ptr<zor::TZORSession> session;
  std::unique_ptr<zor::TZORDatabase> database;
  std::unique_ptr<zor::TZORTable> table;

  Side(const std::string& path, const std::string& name, const Options& options) {
    session = std::make_unique<zor::TZORSession>();
    session->SetSessionName(name);
    database = std::make_unique<zor::TZORDatabase>();
    database->SetSessionName(name);
    database->SetDatabaseName("Z");
    database->SetDatabaseFileName(path);
    database->MultiUser = options.multi_user;
    database->ReadOnly = options.read_only;
    database->SilentMode = true;
    database->LockWaitSleeper = options.sleeper;
    database->Open();
    table = NewTable("Zettelon");
    if (options.open_table) table->Open();
  }
  // Another table component of the side's database.
  std::unique_ptr<zor::TZORTable> NewTable(const std::string& table_name) const {
    auto made = std::make_unique<zor::TZORTable>();
    made->SetSessionName(session->SessionName());
    made->SetDatabaseName("Z");
    made->SetTableName(table_name);
    return made;
  }
};

// A database file with a component "Z" on it (default session).
class TableTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("z.zdb");
    CreateDatabaseFile(path_);
    database_ = MakeDatabase("Z", path_);
    database_->Open();
  }
  void TearDown() override {
    tables_.clear();
    database_.reset();
    ComponentsTest::TearDown();
  }

  std::unique_ptr<zor::TZORDatabase> MakeDatabase(const std::string& name, const std::string& path,
                                                   bool multi_user = false) {
    auto database = std::make_unique<zor::TZORDatabase>();
    database->SetDatabaseName(name);
    database->SetDatabaseFileName(path);
    database->SilentMode = true;
    database->MultiUser = multi_user;
    return database;
  }

  // A table component on `table_name` of `database_name` (kept until the
  // test ends).
  zor::TZORTable& Table(std::string_view table_name = "Zettelon", std::string_view database_name = "Z") {
    tables_.push_back(std::make_unique<zor::TZORTable>());
    zor::TZORTable& table = *tables_.back();
    table.SetDatabaseName(std::string(database_name));
    table.SetTableName(std::string(table_name));
    return table;
  }

  zor::TZORTable& CreateZettelon(std::string_view database_name = "Z", std::string_view table_name = "Zettelon") {
    zor::TZORTable& table = Table(table_name, database_name);
    DefineZettelon(table);
    table.CreateTable();
    return table;
  }

  // Closes and opens the database component: every record read afterwards
  // comes from the file.
  void Reopen() {
    database_->Close();
    database_->Open();
  }

  std::string path_;
  std::unique_ptr<zor::TZORDatabase> database_;
  std::vector<std::unique_ptr<zor::TZORTable>> tables_;
};

}  // namespace comptest
