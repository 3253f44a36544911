// The disk test cursor: the memory double's cursor logic over a disk table.
#include "tests/engine/storage/disk_cursor_double.h"

#include <algorithm>
#include <cstring>

#include "engine/core/zor_constraint_manager.h"
#include "engine/core/zor_except.h"
#include "engine/core/zor_field_manager.h"
#include "engine/core/zor_index_manager.h"
#include "engine/core/zor_record_buffer.h"

namespace zor {

namespace {

// Carries out cursor work on one disk table by handing the cursor itself to the table data, as the
// context that holds position, buffers and error state. A row is built in edit_buffer_; PostBuffer
// checks it there, copies it to CurrentRecordBuffer and passes it on for storing, and both inserts
// and updates go through that method. Posting and deleting take the table data guard first and the
// multi-user write lock second, and a refused write is left in ErrorCode. The cursor's definitions
// are copies of the table's, so index changes copy them again. Locks name their holder by session
// id, with -2 for a cursor that has no session.
int32_t SessionOf(const TZORCursor& cursor) { return cursor.Session != nullptr ? cursor.Session->SessionID : -2; }

[[noreturn]] void NoBlobs() { throw EZORException(10456, "BLOB streams are not kept by the test cursor"); }

}  // namespace

// The name, session and exclusive flag are set before the table data is looked up, because the
// lookup receives this half-built cursor as its argument. With `open` false no buffers are
// allocated and IsOpen is not set here, which is the state for creating or deleting a table.
TZORDiskCursorDouble::TZORDiskCursorDouble(TZORDiskDatabaseData* database, std::string_view table_name,
                                           TZORBaseSession* session, bool open, bool exclusive)
    : database_(database) {
  TableName = zet::AnsiString(table_name);
  Session = session;
  Exclusive = exclusive;
  table_ = static_cast<TZORDiskTableData*>(database_->FindOrCreateTableData(*this));
  if (open) Open();
}

void TZORDiskCursorDouble::Open() {
  try {
    table_->OpenTable(*this);
  } catch (...) {
    // Open runs inside the constructor, and a constructor that throws never reaches its
    // destructor, so a failed open has to be closed here before the error goes on.
    table_->CloseTable(*this);
    throw;
  }
  // Runs before the allocations because it settles the record size that the buffers depend on.
  InternalInitFieldDefs();
  CurrentRecordBuffer = AllocateRecordBuffer();
  EditRecordBuffer = AllocateRecordBuffer();
  // A third record buffer, apart from the two of the cursor, so that a row can be prepared without
  // disturbing the current record.
  edit_buffer_ = AllocateRecordBuffer();
  KeyBuffer = AllocateKeyRecordBuffer();
  InternalInitKeyBuffer(KeyBuffer);
  RecordBitmap = std::make_unique<TZORRecordBitmap>(table_);
  IsOpen = true;
  InternalFirst();
}

TZORDiskCursorDouble::~TZORDiskCursorDouble() {
  try {
    // CloseTable clears IsOpen, so a cursor closed by hand is not closed a second time here.
    // Exceptions are swallowed because one leaving a destructor would end the program.
    if (IsOpen) table_->CloseTable(*this);
    MemoryManager().FreeAndNillMem(edit_buffer_);
  } catch (...) {
  }
}

bool TZORDiskCursorDouble::LockTable(TZORLockType lock_type, int32_t try_count, int32_t delay, bool allow) {
  return table_->LockTable(SessionOf(*this), lock_type, try_count, delay, allow);
}

bool TZORDiskCursorDouble::UnlockTable(TZORLockType lock_type, bool ignore_if_no_lock) {
  return table_->UnlockTable(SessionOf(*this), lock_type, ignore_if_no_lock);
}

bool TZORDiskCursorDouble::IsRecordLocked() { return table_->IsRecordLocked(SessionOf(*this), CurrentRecordID); }

void TZORDiskCursorDouble::CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                       const TZORConstraintDefs& constraint_defs) {
  table_->CreateTable(*this, field_defs, index_defs, constraint_defs);
}

void TZORDiskCursorDouble::DeleteTable() { table_->DeleteTable(this, IsDesignMode); }

void TZORDiskCursorDouble::EmptyTable() { table_->EmptyTable(this); }

void TZORDiskCursorDouble::RenameTable(std::string_view new_table_name) {
  TZORLockGuard guard(*table_);
  table_->RenameTable(new_table_name, this);
}

void TZORDiskCursorDouble::OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                                const TZORConstraintDefs& constraint_defs) {
  CreateTable(field_defs, index_defs, constraint_defs);
}

void TZORDiskCursorDouble::CloseTable() {
  table_->CloseTable(*this);
  IsOpen = false;
}

void TZORDiskCursorDouble::UseIndex(std::string_view index_name) {
  // The table's index list is copied first, so that the name is looked up among the indexes that
  // exist now, including those added through another cursor.
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  SetIndexName(index_name);
  CurrentIndexID = IndexID;
  DisableRecordBitmap();
}

// Fills fields by position from the start of a freshly initialised record. With three fields and
// two values, fields 0 and 1 are set and field 2 keeps its default, or null if it has none. A null
// pointer among the values is different: it writes a null over the default. More values than
// fields is not checked here.
bool TZORDiskCursorDouble::InsertRow(std::span<const TZORVariant* const> values) {
  InternalInitRecord(edit_buffer_, true);
  const TZORVariant null_value;
  for (size_t i = 0; i < values.size(); ++i)
    SetFieldValue(values[i] != nullptr ? *values[i] : null_value, static_cast<int32_t>(i), true, edit_buffer_);
  PostBuffer(true);
  return ErrorCode == 0;
}

bool TZORDiskCursorDouble::UpdateCurrentRow(std::span<const TZORVariant* const> values) {
  // Reads the current record again so that the edit starts from its stored content; without a
  // current record nothing is posted.
  if (GetRecordBuffer(grmCurrent) != grrOK) return false;
  // The whole record is copied first, so fields beyond the given values keep what they had: one
  // value for a three-field row changes field 0 only.
  std::memcpy(edit_buffer_, CurrentRecordBuffer, static_cast<size_t>(RecordBufferSize));
  const TZORVariant null_value;
  for (size_t i = 0; i < values.size(); ++i)
    SetFieldValue(values[i] != nullptr ? *values[i] : null_value, static_cast<int32_t>(i), true, edit_buffer_);
  PostBuffer(false);
  return ErrorCode == 0;
}

bool TZORDiskCursorDouble::DeleteCurrentRow() {
  InternalDelete();
  return ErrorCode == 0;
}

// Writes in multi-user mode run under the table's write lock, as the
// engine's cursor runs them: the lock starts a lock period, in which the
// counters are read afresh. Inside a transaction the lock stays until the
// commit or rollback clears it.
class TZORDiskCursorDouble::WriteLock {
 public:
  explicit WriteLock(TZORDiskCursorDouble& cursor) : cursor_(cursor) {
    // Asks for the lock with a try count of 50 and a delay of 10. In single-user mode the && stops
    // before LockTable, held_ stays false, and the destructor has nothing to release.
    held_ = cursor_.database_->MultiUser && cursor_.LockTable(ltRW, 50, 10, false);
    // Both callers build this object outside any try block of their own, so a lock that can't be
    // had reaches their caller as an exception, not as an ErrorCode.
    if (cursor_.database_->MultiUser && !held_) throw EZORException(20212, "Table is locked");
  }
  ~WriteLock() {
    if (!held_ || (cursor_.Session != nullptr && cursor_.Session->InTransaction)) return;
    try {
      cursor_.UnlockTable(ltRW, true);
    } catch (...) {
    }
  }

 private:
  TZORDiskCursorDouble& cursor_;
  bool held_ = false;
};

// Stores the row in edit_buffer_ as a new record or over the current one. ErrorCode ends as 0 on
// success, -5 when the record to update can't be read, -8 when a preparing step or a constraint
// raises an engine exception, -1 for a failed insert and -2 for a failed update.
void TZORDiskCursorDouble::PostBuffer(bool to_insert) {
  // Declared before the write lock, and so destroyed after it: the write lock is given back while
  // the table data is still guarded.
  TZORLockGuard guard(*table_);
  WriteLock write_lock(*this);
  ErrorCode = 0;
  ErrorMessage.clear();
  bool changed = false;
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  const int32_t session_id = SessionOf(*this);
  try {
    // Must come before the autoincrement step, so that the next values are taken from counters
    // that include the inserts of other users.
    if (to_insert && database_->MultiUser) table_->LoadMostUpdated(session_id);
    // Filled in before the constraint check, so the check sees the values that will be stored.
    if (to_insert) table_->FieldManager->ApplyAutoincsToRecordBuffer(Session, edit_buffer_);
    if (!to_insert) {
      // The record as stored, for the uniqueness of an unchanged key.
      TZORNavigationInfo info;
      info.RecordID = CurrentRecordID;
      // The stored record is read into EditRecordBuffer, which leaves the new values in
      // edit_buffer_ untouched and gives the check below both the old and the new row.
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
    // Only engine exceptions become an error code with their message; other kinds pass through to
    // the caller.
    ErrorCode = -8;
    ErrorMessage = e.Message();
    return;
  }
  // Copied only once the checks have passed, so a row they refuse leaves CurrentRecordBuffer as it
  // was. InsertRecord and UpdateRecord are given just the cursor, and the new row reaches them in
  // this buffer.
  std::memcpy(CurrentRecordBuffer, edit_buffer_, static_cast<size_t>(RecordBufferSize));
  const bool ok = to_insert ? table_->InsertRecord(*this) : table_->UpdateRecord(*this);
  if (!ok) ErrorCode = to_insert ? -1 : -2;
}

// Copies the table's definitions into the cursor, recalculates the field offsets and then has the
// table set the record size. The index and constraint managers may be absent, in which case the
// cursor's own lists stay as they are.
void TZORDiskCursorDouble::InternalInitFieldDefs() {
  FieldDefs.Assign(table_->FieldManager->FieldDefs);
  FieldDefs.RecalcFieldOffsets();
  if (table_->IndexManager) IndexDefs.Assign(table_->IndexManager->IndexDefs);
  if (table_->ConstraintManager) ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
  table_->InitCursorRecordSize(*this);
  // Outside a projection every field is visible and refers to itself, so visible field 2 has
  // FieldNoReference 2. During a projection the visible list is left alone.
  if (!ProjectionInProgress) {
    VisibleFieldDefs.Assign(FieldDefs);
    for (int32_t i = 0; i < VisibleFieldDefs.Count(); ++i) VisibleFieldDefs.GetDef(i)->FieldNoReference = i;
  }
}

void TZORDiskCursorDouble::AddIndex(const TZORIndexDef& index_def) {
  TZORLockGuard guard(*table_);
  table_->AddIndex(index_def, this);
  // Constraints are copied along with the indexes, here and in DeleteIndex, so the cursor's two
  // lists stay in step with the table.
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
}

void TZORDiskCursorDouble::DeleteIndex(std::string_view name) {
  TZORLockGuard guard(*table_);
  // Searches the table's own list, not the cursor's copy, which may be out of date. Deletion goes
  // by object id, so an unknown name has to stop here.
  const TZORIndexDef* def = table_->IndexManager->IndexDefs.GetIndexDefByName(name);
  if (def == nullptr) throw EZORException(20018, "Index not found");
  table_->DeleteIndex(def->ObjectID, this);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  ConstraintDefs.Assign(table_->ConstraintManager->ConstraintDefs);
}

void TZORDiskCursorDouble::DeleteAllIndexes() {
  TZORLockGuard guard(*table_);
  table_->DeleteAllIndexes(this);
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
}

zet::AnsiString TZORDiskCursorDouble::FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                                          const std::vector<zet::AnsiString>& asc_desc,
                                                          const std::vector<zet::AnsiString>& case_sensitivity,
                                                          bool& is_created) {
  zet::AnsiString name = table_->FindOrCreateIndex(*this, field_names, asc_desc, case_sensitivity, is_created);
  // Copied whether or not an index was made, so the returned name can be passed straight to
  // UseIndex.
  IndexDefs.Assign(table_->IndexManager->IndexDefs);
  return name;
}

bool TZORDiskCursorDouble::IndexExists(const std::vector<zet::AnsiString>& field_names,
                                         const std::vector<zet::AnsiString>& asc_desc,
                                         const std::vector<zet::AnsiString>& case_sensitivity) {
  return table_->IndexExists(*this, field_names, asc_desc, case_sensitivity);
}

void TZORDiskCursorDouble::CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                                            TZORCursor& dest_cursor) {
  TZORVariant value;
  GetFieldValue(value, src_field_no, direct_access);
  dest_cursor.SetFieldValue(value, dest_field_no, direct_access);
}

void TZORDiskCursorDouble::InternalInitRecord(uint8_t* record_buffer, bool insert_mode) {
  // Clears only the bytes before BookmarkOffset; whatever the buffer holds from there on is kept.
  // Each field is then marked null, and defaults are applied only for an insert into a table that
  // is not temporary.
  std::memset(record_buffer, 0, static_cast<size_t>(BookmarkOffset));
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) SetNullField(record_buffer, i, true);
  if (insert_mode && !Temporary) table_->FieldManager->ApplyDefaultValuesToRecordBuffer(Session, record_buffer);
}

int64_t TZORDiskCursorDouble::GetRecordCount() {
  TZORLockGuard guard(*table_);
  bool changed = false;
  // Temporary indexes are brought up to date before counting, as they are before a record is
  // fetched or posted.
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  return table_->GetRecordCount(*this);
}

TZORGetRecordResult TZORDiskCursorDouble::GetRecordBuffer(TZORGetRecordMode mode) {
  TZORLockGuard guard(*table_);
  bool changed = false;
  table_->IndexManager->SynchronizeTemporaryIndexes(*this, changed);
  return table_->GetRecordBuffer(*this, mode);
}

void TZORDiskCursorDouble::SetRecNo(int64_t value) {
  TZORLockGuard guard(*table_);
  table_->SetRecNo(*this, value);
}

int64_t TZORDiskCursorDouble::GetRecNo() {
  TZORLockGuard guard(*table_);
  return table_->GetRecNo(*this);
}

int32_t TZORDiskCursorDouble::CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) {
  return table_->RecordManager->CompareRecordID(record_id1, record_id2);
}

// Moves only the position flags and reads no record; a GetRecordBuffer call has to follow to fetch
// one. InternalLast mirrors it.
void TZORDiskCursorDouble::InternalFirst() {
  FirstPosition = true;
  LastPosition = false;
}

void TZORDiskCursorDouble::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

void TZORDiskCursorDouble::InternalEdit() { ErrorCode = 0; }

void TZORDiskCursorDouble::InternalPost(bool to_insert) { PostBuffer(to_insert); }

void TZORDiskCursorDouble::InternalDelete() {
  TZORLockGuard guard(*table_);
  WriteLock write_lock(*this);
  ErrorCode = 0;
  // The record to delete is the one the cursor stands on; a failed delete leaves -3.
  if (!table_->DeleteRecord(*this)) ErrorCode = -3;
}

void TZORDiskCursorDouble::ApplyDistinct(const std::vector<zet::AnsiString>& field_names,
                                           const std::vector<zet::AnsiString>& asc_desc,
                                           const std::vector<zet::AnsiString>& case_sensitivity) {
  bool created = false;
  // Finds or makes an index on exactly these fields and switches to it, so that rows with equal
  // values lie next to each other. With two field names, DistinctFieldCount becomes 2.
  UseIndex(FindOrCreateIndex(field_names, asc_desc, case_sensitivity, created));
  DistinctFieldCount = static_cast<int32_t>(field_names.size());
  DisableRecordBitmap();
}

void TZORDiskCursorDouble::ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  // Parsed into a local first: if the text is malformed and parsing throws, the filter already in
  // force stays.
  expr->ParseForFilter(this, filter_text, case_insensitive, partial_key);
  FilterExpression = std::move(expr);
  DisableRecordBitmap();
}

void TZORDiskCursorDouble::DeactivateFilters() {
  FilterExpression.reset();
  DisableRecordBitmap();
}

bool TZORDiskCursorDouble::Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values,
                                    bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForLocate(this, key_fields, key_values, case_insensitive, partial_key);
  return table_->Locate(*this, expr.get());
}

bool TZORDiskCursorDouble::FindKey(TZORSearchCondition search_condition) {
  return table_->FindKey(*this, search_condition);
}

bool TZORDiskCursorDouble::IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op,
                                                       const TZORVariant& value) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForIsAnyRecordMatchCondition(this, field_name, op, value);
  // The search moves the cursor, so the position is saved and put back, and the caller learns only
  // whether a match exists.
  const TZORSavedPosition saved = SavePosition();
  const bool found = table_->Locate(*this, expr.get());
  RestorePosition(saved);
  return found;
}

std::unique_ptr<TZORStream> TZORDiskCursorDouble::InternalCreateBlobStream(bool, bool, int32_t, TZORBLOBOpenMode,
                                                                           bool) {
  NoBlobs();
}

// Checks the row in CurrentRecordBuffer, whereas PostBuffer checks edit_buffer_. An exception from
// the check goes to the caller and is not turned into an ErrorCode.
bool TZORDiskCursorDouble::CheckConstraints(bool to_insert) {
  return table_->ConstraintManager->CheckConstraints(SessionOf(*this), CurrentRecordBuffer, EditRecordBuffer, to_insert,
                                                     CurrentRecordID, false, true);
}

}  // namespace zor
