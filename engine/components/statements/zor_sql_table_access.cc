#include "engine/components/statements/zor_sql_table_access.h"

#include <cstring>

#include "engine/components/zor_database.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "platform/dataset/field_defs.h"
#include "platform/text/case_map.h"

namespace zor {

TZORSQLTableAccess::TZORSQLTableAccess(TZORSQLQueryContext& query, const TZORSQLTableRef& ref, bool in_memory)
    : table_name_(ref.TableName), session_name_(query.SessionName()) {
  if (in_memory) {
    database_name_ = "MEMORY";
    memory_session_ = std::make_unique<TZORLocalSession>();
    memory_session_->DatabaseName = "MEMORY";
    memory_session_->SetConnected(true);
    session_ = memory_session_.get();
    return;
  }
  if (!ref.DatabaseFileName.empty()) {
    private_database_ = std::make_unique<TZORDatabase>();
    private_database_->SetSessionName(query.SessionName());
    private_database_->SetDatabaseName(MakeUniqueName("ExternalDb"));
    private_database_->SetDatabaseFileName(ref.DatabaseFileName);
    if (TZORDatabase* own = query.Database()) {
      private_database_->MultiUser = own->MultiUser;
      private_database_->DisableTempFiles = own->DisableTempFiles;
    }
    private_database_->Password = ref.Password;
    private_database_->SilentMode = true;
    private_database_->Open();
    session_ = private_database_->Handle();
    database_name_ = private_database_->DatabaseName();
    return;
  }
  TZORDatabase* database = query.Database();
  if (database == nullptr) throw EZORException(err::kSqlQueryNoDatabase);
  if (!database->Connected()) database->Open();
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

TZORSQLTableAccess::~TZORSQLTableAccess() = default;

bool TZORSQLTableAccess::Exists() { return session_->TableExists(table_name_); }

bool TZORSQLTableAccess::InTransaction() const { return session_->InTransaction; }

void TZORSQLTableAccess::RefuseInTransaction(const ZORError& error, std::string_view operation) const {
  if (InTransaction()) throw EZORException(error, {std::string(operation)});
}

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::NewCursor(std::string_view table_name) const {
  auto cursor = std::make_unique<TZORLocalCursor>();
  cursor->Session = session_;
  cursor->TableName = std::string(table_name);
  cursor->InMemory = memory_session_ != nullptr;
  return cursor;
}

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::OpenCursor(std::string_view table_name, bool exclusive) const {
  auto cursor = NewCursor(table_name);
  cursor->Exclusive = exclusive;
  cursor->OpenTableByFieldDefs({}, {}, {});
  cursor->InternalInitFieldDefs();
  return cursor;
}

std::unique_ptr<TZORLocalCursor> TZORSQLTableAccess::OpenReadCursor() const { return OpenCursor(table_name_, false); }

void TZORSQLTableAccess::ReadDefs(TZORAdvFieldDefs& fields, TZORAdvIndexDefs& indexes) {
  auto cursor = OpenCursor(table_name_, false);
  EngineDefsToAdvFieldDefs(cursor->VisibleFieldDefs, cursor->FieldDefs, cursor->ConstraintDefs, fields);
  TZORAdvIndexDefs all;
  EngineIndexDefsToAdvIndexDefs(cursor->GetIndexDefs(), all);
  indexes.Assign(all, true);
  cursor->CloseTable();
}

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
  table_name_ = std::string(new_name);
}

void TZORSQLTableAccess::RenameField(std::string_view old_name, std::string_view new_name) {
  RefuseInTransaction(err::kTableRenameFieldInTransaction, "RenameField");
  auto cursor = OpenCursor(table_name_, true);
  cursor->RenameField(old_name, new_name);
  cursor->CloseTable();
}

void TZORSQLTableAccess::AddIndex(const TZORAdvIndexDef& def) {
  auto cursor = OpenCursor(table_name_, false);
  zetdb::TFieldDefs framework(nullptr);
  EngineDefsToFieldDefs(cursor->VisibleFieldDefs, cursor->ConstraintDefs, framework);
  TZORIndexDef index;
  AdvIndexDefToIndexDef(def, index, framework);
  cursor->AddIndex(index);
  cursor->CloseTable();
}

void TZORSQLTableAccess::DeleteIndex(std::string_view name) {
  auto cursor = OpenCursor(table_name_, false);
  cursor->DeleteIndex(name);
  cursor->CloseTable();
}

void TZORSQLTableAccess::RestructureTable(const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes) {
  RefuseInTransaction(err::kTableRestructureInTransaction, "RestructureTable");
  const zet::AnsiString built = MakeUniqueName("TmpRestructure_");
  CreateTableNamed(built, fields, indexes);
  try {
    CopyRecords(table_name_, built);
  } catch (...) {
    try {
      NewCursor(built)->DeleteTable();
    } catch (...) {  // the copy's own failure is the one to report
    }
    throw;
  }
  const zet::AnsiString aside = MakeUniqueName("TmpRestructureOld_");
  NewCursor(table_name_)->RenameTable(aside);
  try {
    NewCursor(built)->RenameTable(table_name_);
  } catch (...) {
    NewCursor(aside)->RenameTable(table_name_);
    throw;
  }
  NewCursor(aside)->DeleteTable();
}

void TZORSQLTableAccess::CopyRecords(std::string_view from, std::string_view to) {
  auto source = OpenCursor(from, true);
  auto target = OpenCursor(to, true);
  source->UseOwnRecordBuffers();
  target->UseOwnRecordBuffers();
  uint8_t* target_buffer = target->CurrentRecordBuffer;

  // Target column -> source column, by name ignoring case; -1 for new ones.
  std::vector<int32_t> source_column;
  for (int32_t i = 0; i < target->VisibleFieldDefs.Count(); ++i)
    source_column.push_back(source->VisibleFieldDefs.GetDefNumberByName(target->VisibleFieldDefs.GetDef(i)->Name));

  int32_t copied = 0;
  source->InternalFirst();
  while (source->GetRecordBuffer(grmNext) == grrOK) {
    target->InternalInitRecord(target_buffer, true);
    StorePageItemID(target_buffer + target->BookmarkOffset(), {-1, 0xFFFF});
    target_buffer[target->BookmarkOffset() + kPageItemIDSize] = 3;
    for (size_t i = 0; i < source_column.size(); ++i)
      if (source_column[i] >= 0)
        source->CopyFieldValue(source_column[i], true, static_cast<int32_t>(i), *target);
    target->InternalPost(true);
    if (target->ErrorCode != TZORCursorError::Ok)
      throw EZORException(err::kSqlCopyTableRecordFailed, {copied + 1, std::string(from), NativeCode(target->ErrorCode)});
    ++copied;
  }
  target->CloseTable();
  source->CloseTable();
}

}  // namespace zor
