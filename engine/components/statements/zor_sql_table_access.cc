/*
 * Binds one table reference of an SQL statement to an open engine session and runs table-level
 * operations on it. The constructor settles which session is used: a private in-memory one, a
 * database opened just for this reference, or the query's own database. The other methods build on
 * that choice, mostly by making a short-lived cursor on the session, while NewTableComponent and
 * RestructureTable go through a table component instead. Reads and changes share table_name_,
 * which a rename moves on to the new name. Several structural changes first refuse to run while
 * the session is in a transaction.
 */
#include "engine/components/statements/zor_sql_table_access.h"

#include "engine/components/zor_database.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "platform/dataset/field_defs.h"

namespace zor {

// The cases are tried in order and the first match wins: with in_memory true and a
// DatabaseFileName given, the file name is ignored. Each case leaves session_ and database_name_
// set, as the methods below use them without checking.
TZORSQLTableAccess::TZORSQLTableAccess(TZORSQLQueryContext& query, const TZORSQLTableRef& ref, bool in_memory)
    : table_name_(ref.TableName), session_name_(query.SessionName()) {
  if (in_memory) {
    database_name_ = "MEMORY";
    // A non-null memory_session_ doubles as the in-memory flag for NewCursor and OpenShared.
    // database_ is not assigned in this case, and RestructureTable tells the in-memory case by
    // that.
    memory_session_ = std::make_unique<TZORLocalSession>();
    memory_session_->DatabaseName = "MEMORY";
    memory_session_->SetConnected(true);
    session_ = memory_session_.get();
    return;
  }
  if (!ref.DatabaseFileName.empty()) {
    private_database_ = std::make_unique<TZORDatabase>();
    private_database_->SetSessionName(query.SessionName());
    // The name is made unique because NewTableComponent refers to the database by name within the
    // query's session, where another reference may have its own external database.
    private_database_->SetDatabaseName(MakeUniqueName("ExternalDb"));
    private_database_->SetDatabaseFileName(ref.DatabaseFileName);
    // The query may have no database of its own; the external one then keeps its default settings.
    // Settings and password have to be in place before Open.
    if (TZORDatabase* own = query.Database()) {
      private_database_->MultiUser = own->MultiUser;
      private_database_->DisableTempFiles = own->DisableTempFiles;
    }
    private_database_->Password = ref.Password;
    private_database_->SilentMode = true;
    private_database_->Open();
    database_ = private_database_.get();
    session_ = private_database_->Handle();
    database_name_ = private_database_->DatabaseName();
    return;
  }
  TZORDatabase* database = query.Database();
  if (database == nullptr) throw EZORException(err::kSqlQueryNoDatabase);
  // The query's database is opened on demand and is not closed by this class, which only borrows
  // it and its session.
  if (!database->Connected()) database->Open();
  database_ = database;
  session_ = database->Handle();
  database_name_ = database->DatabaseName();
  session_name_ = database->SessionName();
}

std::unique_ptr<TZORTable> TZORSQLTableAccess::NewTableComponent() const {
  auto table = std::make_unique<TZORTable>();
  table->SetSessionName(session_name_);
  table->SetDatabaseName(database_name_);
  table->SetTableName(table_name_);
  return table;
}

// Defined here because destroying the owned session and database through unique_ptr needs their
// complete types, which this file includes.
TZORSQLTableAccess::~TZORSQLTableAccess() = default;

bool TZORSQLTableAccess::Exists() { return session_->TableExists(table_name_); }

bool TZORSQLTableAccess::InTransaction() const { return session_->InTransaction; }

// Throws with the operation's name as the message argument. Callers run it first, so a refused
// operation has touched nothing.
void TZORSQLTableAccess::RefuseInTransaction(const ZORError& error, std::string_view operation) const {
  if (InTransaction()) throw EZORException(error, {std::string(operation)});
}

// The cursor is set up but not opened: creating, deleting, emptying and renaming a table work from
// its name alone.
std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::NewCursor(std::string_view table_name) const {
  auto cursor = std::make_unique<TZORLocalCursor>();
  cursor->Session = session_;
  cursor->TableName = std::string(table_name);
  cursor->InMemory = memory_session_ != nullptr;
  return cursor;
}

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::OpenCursor(std::string_view table_name, bool exclusive,
                                                                bool with_field_defs) const {
  auto cursor = NewCursor(table_name);
  cursor->Exclusive = exclusive;
  // Exclusive is set before this call because the open mode is decided here. The field definitions
  // are a separate step that callers may skip, as OpenLockCursor does.
  cursor->OpenTableByFieldDefs({}, {}, {});
  if (with_field_defs) cursor->InternalInitFieldDefs();
  return cursor;
}

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::OpenReadCursor() const { return OpenCursor(table_name_, false); }

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::OpenLockCursor() const {
  return OpenCursor(table_name_, false, false);
}

// Does the work of NewCursor and OpenCursor on a cursor the caller already owns, so a change to
// the setup there belongs here too.
void TZORSQLTableAccess::OpenShared(TZORLocalCursor& cursor) const {
  cursor.Session = session_;
  cursor.TableName = table_name_;
  cursor.InMemory = memory_session_ != nullptr;
  cursor.Exclusive = false;
  cursor.OpenTableByFieldDefs({}, {}, {});
  cursor.InternalInitFieldDefs();
}

void TZORSQLTableAccess::ReadDefs(TZORAdvFieldDefs& fields, TZORAdvIndexDefs& indexes) {
  auto cursor = OpenCursor(table_name_, false);
  EngineDefsToAdvFieldDefs(cursor->VisibleFieldDefs, cursor->FieldDefs, cursor->ConstraintDefs, fields);
  TZORAdvIndexDefs all;
  EngineIndexDefsToAdvIndexDefs(cursor->GetIndexDefs(), all);
  indexes.Assign(all, true);
  cursor->CloseTable();
}

// The conversions depend on each other: the index conversion takes the framework field
// definitions, and the last step takes the engine indexes, so the order must stay. The name is a
// parameter, so a table other than table_name_ can be created in the same session.
void TZORSQLTableAccess::CreateTableNamed(std::string_view name, const TZORAdvFieldDefs& fields,
                                          const TZORAdvIndexDefs& indexes) {
  zetdb::TFieldDefs framework(nullptr);
  AdvFieldDefsToFieldDefs(fields, framework);
  TZORIndexDefs engine_indexes;
  AdvIndexDefsToEngineIndexDefs(indexes, framework, engine_indexes);
  TZORFieldDefs engine_fields;
  TZORConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(fields, engine_fields, engine_indexes, false, constraints);
  NewCursor(name)->CreateTable(engine_fields, engine_indexes, constraints);
}

void TZORSQLTableAccess::CreateTable(const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes) {
  RefuseInTransaction(err::kTableCreateTableInTransaction, "CreateTable");
  CreateTableNamed(table_name_, fields, indexes);
}

void TZORSQLTableAccess::DeleteTable() {
  RefuseInTransaction(err::kTableDeleteTableInTransaction, "DeleteTable");
  NewCursor(table_name_)->DeleteTable();
}

void TZORSQLTableAccess::EmptyTable() { NewCursor(table_name_)->EmptyTable(); }

void TZORSQLTableAccess::RenameTable(std::string_view new_name) {
  RefuseInTransaction(err::kTableRenameTableInTransaction, "RenameTable");
  NewCursor(table_name_)->RenameTable(new_name);
  // Updated only after the engine's rename returns; if it throws, this object still refers to the
  // old name.
  table_name_ = std::string(new_name);
}

void TZORSQLTableAccess::RenameField(std::string_view old_name, std::string_view new_name) {
  RefuseInTransaction(err::kTableRenameFieldInTransaction, "RenameField");
  // Renaming a field opens the table exclusively, unlike the index changes below, which open it
  // shared and go through ChangeTableDefinitions.
  auto cursor = OpenCursor(table_name_, true);
  cursor->RenameField(old_name, new_name);
  cursor->CloseTable();
}

void TZORSQLTableAccess::AddIndex(const TZORAdvIndexDef& def) {
  auto cursor = OpenCursor(table_name_, false);
  zetdb::TFieldDefs framework(nullptr);
  // The index definition is converted against the fields of the table as it stands, so the cursor
  // has to be open first.
  EngineDefsToFieldDefs(cursor->VisibleFieldDefs, cursor->ConstraintDefs, framework);
  TZORIndexDef index;
  AdvIndexDefToIndexDef(def, index, framework);
  ChangeTableDefinitions(*cursor, err::kTableAddIndexTableLocked, table_name_, [&] { cursor->AddIndex(index); });
  cursor->CloseTable();
}

void TZORSQLTableAccess::DeleteIndex(std::string_view name) {
  auto cursor = OpenCursor(table_name_, false);
  ChangeTableDefinitions(*cursor, err::kTableDeleteIndexTableLocked, table_name_, [&] { cursor->DeleteIndex(name); });
  cursor->CloseTable();
}

// Hands the new definitions to a separate table component, which finds the table by session,
// database and table name. The result and the log are the component's own.
bool TZORSQLTableAccess::RestructureTable(const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes,
                                          zet::AnsiString& log) {
  RefuseInTransaction(err::kTableRestructureInTransaction, "RestructureTable");
  TZORTable table;
  if (database_ != nullptr) {
    table.SetSessionName(database_->SessionName());
    table.SetDatabaseName(database_->DatabaseName());
  } else {
    table.SetDatabaseName("MEMORY");
    table.SetInMemory(true);
  }
  table.SetTableName(table_name_);
  table.RestructureFieldDefs().Assign(fields);
  table.RestructureIndexDefs().Assign(indexes);
  return table.RestructureTable(log);
}

}  // namespace zor
