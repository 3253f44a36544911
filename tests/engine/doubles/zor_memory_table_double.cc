// Table data, database data, cursor and test database of the doubles.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/zor_constraint_manager.h"
#include "engine/core/zor_except.h"
#include "engine/core/zor_field_manager.h"
#include "engine/core/zor_record_buffer.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {

namespace {

int32_t SessionOf(const TZORCursor& cursor) { return cursor.Session != nullptr ? cursor.Session->SessionID : -1; }

[[noreturn]] void NoBlobs() { throw EZORException(10456, "BLOB columns are not kept by the test double"); }

}  // namespace

// --- Table data ----------------------------------------------------------------

TZORMemoryTableDataDouble::TZORMemoryTableDataDouble(TZORDatabaseData* database_data, std::string_view name)
    : TZORTableData(database_data) {
  TableName = zet::AnsiString(name);
}

void TZORMemoryTableDataDouble::CreateRecordManager() {
  RecordManager = std::make_unique<TZORMemoryRecordManager>(GetRecordBufferSize());
}

void TZORMemoryTableDataDouble::Define(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs) {
  CreateFieldManager(field_defs);
  CreateRecordManager();
  IndexManager = std::make_unique<TZORBaseIndexManager>(this, nullptr);
  IndexManager->SetIndexFactory(&factory_);
  CreateIndexManager(index_defs);
  ConstraintManager = std::make_unique<TZORBaseConstraintManager>(this);
  Active = true;
}

void TZORMemoryTableDataDouble::CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                            const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs) {
  Define(field_defs, index_defs);
  BuildIndexes(cursor);
  DefineConstraints(constraint_defs);
}

int64_t TZORMemoryTableDataDouble::GetBitmapRecordCount(int32_t) { return Records().NextPageNo(); }

void TZORMemoryTableDataDouble::WriteBLOBFieldToRecordBuffer(TZORCursor&, int32_t, TZORStream&) { NoBlobs(); }
std::unique_ptr<TZORStream> TZORMemoryTableDataDouble::InternalCreateBlobStream(TZORCursor&, bool, int32_t,
                                                                              TZORBLOBOpenMode) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::GetDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                  void*&) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::SetDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                  void*&) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::FreeDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                   void*&) {
  NoBlobs();
}

bool TZORMemoryTableDataDouble::InsertRecord(TZORCursor& cursor) {
  TZORPageItemID id;
  if (!RecordManager->AddRecord(SessionOf(cursor), cursor.CurrentRecordBuffer, id)) return false;
  cursor.CurrentRecordID = id;
  cursor.FirstPosition = cursor.LastPosition = false;
  IndexManager->InsertRecord(cursor);
  return true;
}

bool TZORMemoryTableDataDouble::DeleteRecord(TZORCursor& cursor) {
  IndexManager->DeleteRecord(cursor);
  TZORPageItemID id = cursor.CurrentRecordID;
  return RecordManager->DeleteRecord(SessionOf(cursor), id);
}

bool TZORMemoryTableDataDouble::UpdateRecord(TZORCursor& cursor) {
  IndexManager->UpdateRecord(cursor, true);
  const bool stored = RecordManager->UpdateRecord(SessionOf(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
  if (stored) IndexManager->UpdateRecord(cursor, false);
  return stored;
}

void TZORMemoryTableDataDouble::InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) {
  const auto& records = Records().Records();
  if (records.empty()) return;
  rec_no = std::clamp<int64_t>(rec_no, 1, static_cast<int64_t>(records.size()));
  cursor.CurrentRecordID = {std::next(records.begin(), rec_no - 1)->first, 0};
  cursor.FirstPosition = cursor.LastPosition = false;
}

int64_t TZORMemoryTableDataDouble::InternalGetRecNo(TZORCursor& cursor) {
  const auto& records = Records().Records();
  auto it = records.find(cursor.CurrentRecordID.PageNo);
  return it == records.end() ? -1 : std::distance(records.begin(), it) + 1;
}

int64_t TZORMemoryTableDataDouble::InternalGetRecordCount(TZORCursor&) { return RecordManager->RecordCount; }

int64_t TZORMemoryTableDataDouble::LastAutoincValue(int32_t field_no, TZORBaseSession* session) {
  return FieldManager->GetLastAutoinc(session, field_no);
}

// --- Database data -------------------------------------------------------------

std::unique_ptr<TZORTableData> TZORMemoryDatabaseDataDouble::CreateTableData(TZORCursor& cursor) {
  return std::make_unique<TZORMemoryTableDataDouble>(this, cursor.TableName);
}

TZORMemoryTableDataDouble& TZORMemoryDatabaseDataDouble::AddTable(std::string_view name) {
  return static_cast<TZORMemoryTableDataDouble&>(*AddTableData(std::make_unique<TZORMemoryTableDataDouble>(this, name)));
}

// --- Cursor --------------------------------------------------------------------

TZORMemoryCursorDouble::TZORMemoryCursorDouble(TZORMemoryTableDataDouble* table, TZORBaseSession* session)
    : table_(table) {
  TableName = table->TableName;
  Session = session;
  table_->OpenTable(*this);
  InternalInitFieldDefs();
  CurrentRecordBuffer = AllocateRecordBuffer();
  EditRecordBuffer = AllocateRecordBuffer();
  edit_buffer_ = AllocateRecordBuffer();
  KeyBuffer = AllocateKeyRecordBuffer();
  InternalInitKeyBuffer(KeyBuffer);
  RecordBitmap = std::make_unique<TZORRecordBitmap>(table_);
  IsOpen = true;
  InternalFirst();
}

TZORMemoryCursorDouble::~TZORMemoryCursorDouble() {
  table_->CloseTable(*this);
  try {
    MemoryManager().FreeAndNillMem(edit_buffer_);
  } catch (...) {
  }
}

void TZORMemoryCursorDouble::UseIndex(std::string_view index_name) {
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  SetIndexName(index_name);
  CurrentIndexID = IndexID;
  DisableRecordBitmap();
}

bool TZORMemoryCursorDouble::InsertRow(std::span<const TZORVariant* const> values) {
  InternalInitRecord(edit_buffer_, true);
  const TZORVariant null_value;
  for (size_t i = 0; i < values.size(); ++i)
    SetFieldValue(values[i] != nullptr ? *values[i] : null_value, static_cast<int32_t>(i), true, edit_buffer_);
  PostBuffer(true);
  return ErrorCode == 0;
}

bool TZORMemoryCursorDouble::UpdateCurrentRow(std::span<const TZORVariant* const> values) {
  if (GetRecordBuffer(grmCurrent) != grrOK) return false;
  std::memcpy(edit_buffer_, CurrentRecordBuffer, static_cast<size_t>(RecordBufferSize));
  const TZORVariant null_value;
  for (size_t i = 0; i < values.size(); ++i)
    SetFieldValue(values[i] != nullptr ? *values[i] : null_value, static_cast<int32_t>(i), true, edit_buffer_);
  PostBuffer(false);
  return ErrorCode == 0;
}

bool TZORMemoryCursorDouble::DeleteCurrentRow() {
  InternalDelete();
  return ErrorCode == 0;
}

void TZORMemoryCursorDouble::PostBuffer(bool to_insert) {
  TZORLockGuard guard(*table_);
  ErrorCode = 0;
  ErrorMessage.clear();
  bool changed = false;
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  const int32_t session_id = SessionOf(*this);
  try {
    if (to_insert) table_->FieldManager->ApplyAutoincsToRecordBuffer(Session, edit_buffer_);
    if (!to_insert) {
      // The record as stored, for the uniqueness of an unchanged key.
      TZORNavigationInfo info;
      info.RecordID = CurrentRecordID;
      info.RecordBuffer = EditRecordBuffer;
      table_->RecordManager->GetRecordBuffer(session_id, info);
      if (info.GetRecordResult != grrOK) {
        ErrorCode = -5;
        return;
      }
    }
    table_->ConstraintManager->CheckConstraints(session_id, edit_buffer_, EditRecordBuffer, to_insert, CurrentRecordID,
                                                true, true);
  } catch (const EZORException& e) {
    ErrorCode = -8;
    ErrorMessage = e.Message();
    return;
  }
  std::memcpy(CurrentRecordBuffer, edit_buffer_, static_cast<size_t>(RecordBufferSize));
  const bool ok = to_insert ? table_->InsertRecord(*this) : table_->UpdateRecord(*this);
  if (!ok) ErrorCode = to_insert ? -1 : -2;
}

void TZORMemoryCursorDouble::CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                         const TZORConstraintDefs& constraint_defs) {
  table_->CreateTable(*this, field_defs, index_defs, constraint_defs);
  InternalInitFieldDefs();
}

void TZORMemoryCursorDouble::DeleteTable() { table_->DeleteTable(this, IsDesignMode); }

void TZORMemoryCursorDouble::EmptyTable() {
  TZORLockGuard guard(*table_);
  table_->RecordManager->Empty(SessionOf(*this));
  table_->EmptyTable(this);
  InternalFirst();
}

void TZORMemoryCursorDouble::RenameTable(std::string_view new_table_name) { table_->RenameTable(new_table_name, this); }

void TZORMemoryCursorDouble::InternalInitFieldDefs() {
  FieldDefs.Assign(table_->FieldManager->FieldDefs);
  FieldDefs.RecalcFieldOffsets();
  if (table_->IndexManager) IndexDefs.Assign(table_->IndexManager->IndexDefs);
  if (table_->ConstraintManager) ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
  table_->InitCursorRecordSize(*this);
  if (!ProjectionInProgress) {
    VisibleFieldDefs.Assign(FieldDefs);
    for (int32_t i = 0; i < VisibleFieldDefs.Count(); ++i) VisibleFieldDefs.GetDef(i)->FieldNoReference = i;
  }
}

void TZORMemoryCursorDouble::OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                                  const TZORConstraintDefs& constraint_defs) {
  CreateTable(field_defs, index_defs, constraint_defs);
}

void TZORMemoryCursorDouble::CloseTable() {
  table_->CloseTable(*this);
  IsOpen = false;
}

void TZORMemoryCursorDouble::AddIndex(const TZORIndexDef& index_def) {
  TZORLockGuard guard(*table_);
  table_->AddIndex(index_def, this);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
}

void TZORMemoryCursorDouble::DeleteIndex(std::string_view name) {
  TZORLockGuard guard(*table_);
  const TZORIndexDef* def = table_->IndexManager->IndexDefs.GetIndexDefByName(name);
  if (def == nullptr) throw EZORException(20018, "Index not found");
  table_->DeleteIndex(def->ObjectID, this);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
}

void TZORMemoryCursorDouble::DeleteAllIndexes() {
  TZORLockGuard guard(*table_);
  table_->DeleteAllIndexes(this);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
}

zet::AnsiString TZORMemoryCursorDouble::FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                                          const std::vector<zet::AnsiString>& asc_desc,
                                                          const std::vector<zet::AnsiString>& case_sensitivity,
                                                          bool& is_created) {
  zet::AnsiString name = table_->FindOrCreateIndex(*this, field_names, asc_desc, case_sensitivity, is_created);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  return name;
}

bool TZORMemoryCursorDouble::IndexExists(const std::vector<zet::AnsiString>& field_names,
                                         const std::vector<zet::AnsiString>& asc_desc,
                                         const std::vector<zet::AnsiString>& case_sensitivity) {
  return table_->IndexExists(*this, field_names, asc_desc, case_sensitivity);
}

void TZORMemoryCursorDouble::CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                                            TZORCursor& dest_cursor) {
  TZORVariant value;
  GetFieldValue(value, src_field_no, direct_access);
  dest_cursor.SetFieldValue(value, dest_field_no, direct_access);
}

void TZORMemoryCursorDouble::InternalInitRecord(uint8_t* record_buffer, bool insert_mode) {
  std::memset(record_buffer, 0, static_cast<size_t>(BookmarkOffset));
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) SetNullField(record_buffer, i, true);
  if (insert_mode && !Temporary) table_->FieldManager->ApplyDefaultValuesToRecordBuffer(Session, record_buffer);
}

int64_t TZORMemoryCursorDouble::GetRecordCount() {
  TZORLockGuard guard(*table_);
  bool changed = false;
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  return table_->GetRecordCount(*this);
}

TZORGetRecordResult TZORMemoryCursorDouble::GetRecordBuffer(TZORGetRecordMode mode) {
  TZORLockGuard guard(*table_);
  bool changed = false;
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  return table_->GetRecordBuffer(*this, mode);
}

void TZORMemoryCursorDouble::SetRecNo(int64_t value) {
  TZORLockGuard guard(*table_);
  table_->SetRecNo(*this, value);
}

int64_t TZORMemoryCursorDouble::GetRecNo() {
  TZORLockGuard guard(*table_);
  return table_->GetRecNo(*this);
}

int32_t TZORMemoryCursorDouble::CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) {
  return table_->RecordManager->CompareRecordID(record_id1, record_id2);
}

void TZORMemoryCursorDouble::InternalFirst() {
  FirstPosition = true;
  LastPosition = false;
}

void TZORMemoryCursorDouble::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

void TZORMemoryCursorDouble::InternalEdit() { ErrorCode = 0; }

void TZORMemoryCursorDouble::InternalPost(bool to_insert) { PostBuffer(to_insert); }

void TZORMemoryCursorDouble::InternalDelete() {
  TZORLockGuard guard(*table_);
  ErrorCode = 0;
  if (!table_->DeleteRecord(*this)) ErrorCode = -3;
}

void TZORMemoryCursorDouble::ApplyDistinct(const std::vector<zet::AnsiString>& field_names,
                                           const std::vector<zet::AnsiString>& asc_desc,
                                           const std::vector<zet::AnsiString>& case_sensitivity) {
  bool created = false;
  UseIndex(FindOrCreateIndex(field_names, asc_desc, case_sensitivity, created));
  DistinctFieldCount = static_cast<int32_t>(field_names.size());
  DisableRecordBitmap();
}

void TZORMemoryCursorDouble::ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForFilter(this, filter_text, case_insensitive, partial_key);
  FilterExpression = std::move(expr);
  DisableRecordBitmap();
}

void TZORMemoryCursorDouble::DeactivateFilters() {
  FilterExpression.reset();
  DisableRecordBitmap();
}

bool TZORMemoryCursorDouble::Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values,
                                    bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForLocate(this, key_fields, key_values, case_insensitive, partial_key);
  return table_->Locate(*this, expr.get());
}

bool TZORMemoryCursorDouble::FindKey(TZORSearchCondition search_condition) {
  return table_->FindKey(*this, search_condition);
}

bool TZORMemoryCursorDouble::IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op,
                                                       const TZORVariant& value) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForIsAnyRecordMatchCondition(this, field_name, op, value);
  const TZORSavedPosition saved = SavePosition();
  const bool found = table_->Locate(*this, expr.get());
  RestorePosition(saved);
  return found;
}

std::unique_ptr<TZORStream> TZORMemoryCursorDouble::InternalCreateBlobStream(bool, bool, int32_t, TZORBLOBOpenMode,
                                                                           bool) {
  NoBlobs();
}

bool TZORMemoryCursorDouble::CheckConstraints(bool to_insert) {
  return table_->ConstraintManager->CheckConstraints(SessionOf(*this), CurrentRecordBuffer, EditRecordBuffer, to_insert,
                                                     CurrentRecordID, false, true);
}

// --- Test database -------------------------------------------------------------

TZORTestDatabase::TZORTestDatabase() { AddSession(0); }

TZORTestDatabase::~TZORTestDatabase() {
  for (auto& session : sessions_) data_.DisconnectSession(*session);
}

TZORMemorySessionDouble& TZORTestDatabase::AddSession(int32_t session_id) {
  sessions_.push_back(std::make_unique<TZORMemorySessionDouble>());
  TZORMemorySessionDouble& session = *sessions_.back();
  data_.ConnectSession(session);
  session.SessionID = session_id;
  session.SetConnected(true);
  return session;
}

TZORMemoryTableDataDouble& TZORTestDatabase::CreateTable(std::string_view name, const TZORFieldDefs& field_defs,
                                                         const TZORIndexDefs* index_defs,
                                                         const TZORConstraintDefs* constraint_defs) {
  TZORMemoryTableDataDouble& table = data_.AddTable(name);
  const TZORIndexDefs no_indexes;
  const TZORConstraintDefs no_constraints;
  table.Define(field_defs, index_defs != nullptr ? *index_defs : no_indexes);
  {
    TZORMemoryCursorDouble builder(&table, &Session());
    table.BuildIndexes(builder);
  }
  table.DefineConstraints(constraint_defs != nullptr ? *constraint_defs : no_constraints);
  return table;
}

std::unique_ptr<TZORMemoryCursorDouble> TZORTestDatabase::OpenCursor(std::string_view name, TZORBaseSession* session) {
  for (const auto& table : data_.TableDataList())
    if (table->TableName == name)
      return std::make_unique<TZORMemoryCursorDouble>(static_cast<TZORMemoryTableDataDouble*>(table.get()),
                                                      session != nullptr ? session : &Session());
  throw EZORException(10457, "Table '%s' not found", {name});
}

}  // namespace zor
