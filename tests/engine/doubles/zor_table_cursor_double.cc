// The test cursors' shared work: every call goes to the table data under its
// lock, as the engine's local cursor makes it.
#include "tests/engine/doubles/zor_table_cursor_double.h"

#include <cstring>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/containers/zor_record_bitmap.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"

namespace zor {

// Streams still open are dropped without InternalCloseBLOB, so what was written to them does not
// reach the record.
TZORTableCursorDouble::~TZORTableCursorDouble() {
  blob_streams_.clear();
  try {
    MemoryManager().FreeAndNillMem(edit_buffer_);
  } catch (...) {
    // Only a trampled block fails to release, and the manager reported it;
    // a destructor must not raise.
  }
}

// Puts the cursor before the first row without reading one. The definitions come first because
// InternalInitFieldDefs also sets the record size, which the buffers allocated after it depend on.
void TZORTableCursorDouble::StartOpenCursor() {
  InternalInitFieldDefs();
  UseOwnRecordBuffers();
  // Releases the buffer of an earlier opening, so that the cursor can be opened again without a
  // leak.
  MemoryManager().FreeAndNillMem(edit_buffer_);
  edit_buffer_ = AllocateRecordBuffer();
  InternalInitKeyBuffer(KeyBuffer);
  RecordBitmap = std::make_unique<TZORRecordBitmap>(table_data_);
  IsOpen = true;
  InternalFirst();
}

// BeginWrite and EndWrite around a post or delete.
class TZORTableCursorDouble::WriteScope {
 public:
  // The destructor calls EndWrite on each way out, including the early returns of PostBuffer and
  // exceptions that pass through it.
  explicit WriteScope(TZORTableCursorDouble& cursor) : cursor_(cursor) { cursor_.BeginWrite(); }
  ~WriteScope() { cursor_.EndWrite(); }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  TZORTableCursorDouble& cursor_;
};

// The cursor works on its own copy of the index definitions, so the copy is renewed before the
// name is looked up. The record bitmap described the view under the former order and is switched
// off last, as after each change of filter or distinct fields below.
void TZORTableCursorDouble::UseIndex(std::string_view index_name) {
  IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  SetIndexName(index_name);
  CurrentIndexID = IndexID;
  DisableRecordBitmap();
}

// Values go to fields by place, and a null pointer stores a null. Fields past the end of the span
// keep what edit_buffer_ already holds: the initial values for an insert, the stored ones for an
// update.
void TZORTableCursorDouble::SetEditValues(std::span<const TZORVariant* const> values) {
  const TZORVariant null_value;
  for (size_t i = 0; i < values.size(); ++i)
    SetFieldValue(values[i] != nullptr ? *values[i] : null_value, static_cast<int32_t>(i), true, edit_buffer_);
}

bool TZORTableCursorDouble::InsertRow(std::span<const TZORVariant* const> values) {
  // Must come before SetEditValues, as it wipes the buffer, which may still hold the row posted
  // last.
  InternalInitRecord(edit_buffer_, true);
  SetEditValues(values);
  PostBuffer(true);
  return ErrorCode == TZORCursorError::Ok;
}

// Reads the row again first, so that fields without a new value keep what is stored now. If the
// read fails, the method returns false before PostBuffer, and ErrorCode is not set here.
bool TZORTableCursorDouble::UpdateCurrentRow(std::span<const TZORVariant* const> values) {
  if (GetRecordBuffer(grmCurrent) != grrOK) return false;
  std::memcpy(edit_buffer_, CurrentRecordBuffer, static_cast<size_t>(RecordBufferSize()));
  SetEditValues(values);
  PostBuffer(false);
  return ErrorCode == TZORCursorError::Ok;
}

bool TZORTableCursorDouble::DeleteCurrentRow() {
  InternalDelete();
  return ErrorCode == TZORCursorError::Ok;
}

// Checks edit_buffer_ and then writes it as a new row or over the current one. The outcome is left
// in ErrorCode, with a text in ErrorMessage when a check raised an exception; a refusal by the
// table data sets the code alone.
void TZORTableCursorDouble::PostBuffer(bool to_insert) {
  TZORLockGuard guard(*table_data_);
  // Declared after the lock guard and so destroyed before it: EndWrite runs while the table is
  // still locked.
  WriteScope write_scope(*this);
  ErrorCode = TZORCursorError::Ok;
  ErrorMessage.clear();
  bool changed = false;
  table_data_->IndexManager()->SynchronizeTemporaryIndexes(*this, changed);
  const int32_t session_id = SessionId();
  try {
    if (to_insert) PrepareInsert();
    // Runs before the constraint check, so the check sees the generated numbers and not the fields
    // as the caller left them.
    if (to_insert) table_data_->FieldManager()->ApplyAutoincsToRecordBuffer(Session, edit_buffer_);
    if (!to_insert) {
      // The record as stored, for the uniqueness of an unchanged key.
      TZORNavigationInfo info;
      // Brings the stored row into EditRecordBuffer, so that the check below has the old and the
      // new record side by side. A row deleted in the meantime ends the post here with its own
      // error code.
      info.RecordID = CurrentRecordID;
      info.RecordBuffer = EditRecordBuffer;
      table_data_->RecordManager()->GetRecordBuffer(session_id, info);
      if (info.GetRecordResult != grrOK) {
        ErrorCode = TZORCursorError::UpdateRecordDeleted;
        return;
      }
    }
    table_data_->ConstraintManager()->CheckConstraints(session_id, edit_buffer_, EditRecordBuffer, to_insert, CurrentRecordID,
                                                true, true);
  } catch (const EZORException& e) {
    // An EZORException from any step in the try block gets this code, also one raised while the
    // insert was being prepared. Exceptions of other types go on to the caller.
    ErrorCode = TZORCursorError::ConstraintFailed;
    ErrorMessage = e.Message();
    return;
  }
  // The write takes the row from CurrentRecordBuffer, as the index's InsertRecord does, so the
  // edited bytes have to be there first. Copying only after the checks leaves the current row
  // intact when one of them fails.
  std::memcpy(CurrentRecordBuffer, edit_buffer_, static_cast<size_t>(RecordBufferSize()));
  const bool ok = to_insert ? table_data_->InsertRecord(*this) : table_data_->UpdateRecord(*this);
  if (!ok) ErrorCode = to_insert ? TZORCursorError::InsertRefused : TZORCursorError::UpdateRefused;
}

void TZORTableCursorDouble::CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                         const TZORConstraintDefs& constraint_defs) {
  table_data_->CreateTable(*this, field_defs, index_defs, constraint_defs);
}

void TZORTableCursorDouble::DeleteTable() { table_data_->DeleteTable(this, IsDesignMode); }

void TZORTableCursorDouble::EmptyTable() { table_data_->EmptyTable(this); }

void TZORTableCursorDouble::RenameTable(std::string_view new_table_name) { table_data_->RenameTable(new_table_name, this); }

// Copies the table's definitions into the cursor. The index and constraint managers may be absent
// and are then skipped; the field manager must exist.
void TZORTableCursorDouble::InternalInitFieldDefs() {
  FieldDefs.Assign(table_data_->FieldManager()->FieldDefs);
  FieldDefs.RecalcFieldOffsets();
  if (table_data_->IndexManager()) IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  if (table_data_->ConstraintManager()) ConstraintDefs.Assign(table_data_->ConstraintManager()->ConstraintDefs);
  table_data_->InitCursorRecordSize(*this);
  // During a projection the list of visible fields is left alone. Otherwise each field is visible
  // and refers to itself: visible field 2 is field 2.
  if (!ProjectionInProgress) {
    VisibleFieldDefs.Assign(FieldDefs);
    for (int32_t i = 0; i < VisibleFieldDefs.Count(); ++i) VisibleFieldDefs.GetDef(i)->FieldNoReference = i;
  }
}

void TZORTableCursorDouble::OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                                  const TZORConstraintDefs& constraint_defs) {
  CreateTable(field_defs, index_defs, constraint_defs);
}

void TZORTableCursorDouble::CloseTable() {
  table_data_->CloseTable(*this);
  IsOpen = false;
}

// Both lists are copied again under the same lock as the change, so the cursor's copies match the
// table when the lock is released.
void TZORTableCursorDouble::AddIndex(const TZORIndexDef& index_def) {
  TZORLockGuard guard(*table_data_);
  table_data_->AddIndex(index_def, this);
  IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  ConstraintDefs.Assign(table_data_->ConstraintManager()->ConstraintDefs);
}

void TZORTableCursorDouble::DeleteIndex(std::string_view name) {
  TZORLockGuard guard(*table_data_);
  // Looked up under the lock that also covers the deletion, so the id still belongs to this name
  // when it is used. An unknown name raises an exception and changes nothing.
  const TZORIndexDef* def = table_data_->IndexManager()->IndexDefs.GetIndexDefByName(name);
  if (def == nullptr) throw EZORException(err::kIndexNotFound);
  table_data_->DeleteIndex(def->ObjectID, this);
  IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  ConstraintDefs.Assign(table_data_->ConstraintManager()->ConstraintDefs);
}

void TZORTableCursorDouble::DeleteAllIndexes() {
  TZORLockGuard guard(*table_data_);
  table_data_->DeleteAllIndexes(this);
  IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
}

zet::AnsiString TZORTableCursorDouble::FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                                          const std::vector<zet::AnsiString>& asc_desc,
                                                          const std::vector<zet::AnsiString>& case_sensitivity,
                                                          bool& is_created) {
  zet::AnsiString name = table_data_->FindOrCreateIndex(*this, field_names, asc_desc, case_sensitivity, is_created);
  // Copied whether or not a new index was made; is_created tells the caller which it was.
  IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  return name;
}

bool TZORTableCursorDouble::IndexExists(const std::vector<zet::AnsiString>& field_names,
                                         const std::vector<zet::AnsiString>& asc_desc,
                                         const std::vector<zet::AnsiString>& case_sensitivity) {
  return table_data_->IndexExists(*this, field_names, asc_desc, case_sensitivity);
}

// The value travels as a variant and not as raw bytes, so the two cursors may lay out their
// records differently. direct_access applies to both field numbers.
void TZORTableCursorDouble::CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                                            TZORCursor& dest_cursor) {
  TZORVariant value;
  GetFieldValue(value, src_field_no, direct_access);
  dest_cursor.SetFieldValue(value, dest_field_no, direct_access);
}

// Clears the bytes before BookmarkOffset and leaves the rest of the buffer alone. Fields are set
// to null before the defaults are applied, as the other order would wipe the defaults. Temporary
// tables get no defaults, so their new rows start with all fields null.
void TZORTableCursorDouble::InternalInitRecord(uint8_t* record_buffer, bool insert_mode) {
  std::memset(record_buffer, 0, static_cast<size_t>(BookmarkOffset()));
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) SetNullField(record_buffer, i, true);
  if (insert_mode && !Temporary) table_data_->FieldManager()->ApplyDefaultValuesToRecordBuffer(Session, record_buffer);
}

int64_t TZORTableCursorDouble::GetRecordCount() {
  TZORLockGuard guard(*table_data_);
  bool changed = false;
  table_data_->IndexManager()->SynchronizeTemporaryIndexes(*this, changed);
  return table_data_->GetRecordCount(*this);
}

// The temporary indexes are synchronized under the same lock as the read, so a thread that
// respects the lock cannot change the table between the two steps.
TZORGetRecordResult TZORTableCursorDouble::GetRecordBuffer(TZORGetRecordMode mode) {
  TZORLockGuard guard(*table_data_);
  bool changed = false;
  table_data_->IndexManager()->SynchronizeTemporaryIndexes(*this, changed);
  return table_data_->GetRecordBuffer(*this, mode);
}

void TZORTableCursorDouble::SetRecNo(int64_t value) {
  TZORLockGuard guard(*table_data_);
  table_data_->SetRecNo(*this, value);
}

int64_t TZORTableCursorDouble::GetRecNo() {
  TZORLockGuard guard(*table_data_);
  return table_data_->GetRecNo(*this);
}

// Compares the ids as the record store orders them, whatever index the cursor uses: on a
// descending index, a row shown later may still compare as smaller.
int32_t TZORTableCursorDouble::CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) {
  return table_data_->RecordManager()->CompareRecordID(record_id1, record_id2);
}

// Only sets flags: the cursor then stands before the first row, and a grmNext read fetches that
// row while grmPrior gives BOF. InternalLast is the mirror image, with grmPrior fetching the last
// row.
void TZORTableCursorDouble::InternalFirst() {
  FirstPosition = true;
  LastPosition = false;
}

void TZORTableCursorDouble::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

void TZORTableCursorDouble::InternalEdit() { ErrorCode = TZORCursorError::Ok; }

// The write streams are closed first because closing stores their content in the record, where the
// next call can discard it; closed afterwards, they would put the cancelled values back.
// ClearBLOBStreams locks the table again through InternalCloseBLOB, so the lock must allow the
// same thread to take it twice.
void TZORTableCursorDouble::InternalCancel(bool to_insert) {
  TZORLockGuard guard(*table_data_);
  ErrorCode = TZORCursorError::Ok;
  ClearBLOBStreams(true);
  table_data_->ClearModifiedBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
  if (to_insert) table_data_->ClearBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
}

// The cursor owns the stream. The returned pointer is good until the field's streams are closed or
// the cursor is destroyed, and the caller must not delete it.
TZORStream* TZORTableCursorDouble::OpenBlobStream(int32_t field_no, TZORBLOBOpenMode open_mode, bool to_insert) {
  std::unique_ptr<TZORStream> stream = InternalCreateBlobStream(to_insert, !to_insert, field_no, open_mode, true);
  TZORStream* result = stream.get();
  blob_streams_.push_back({field_no, open_mode, std::move(stream)});
  return result;
}

std::unique_ptr<TZORStream> TZORTableCursorDouble::InternalCreateBlobStream(bool to_insert, bool, int32_t field_no,
                                                                            TZORBLOBOpenMode open_mode, bool) {
  TZORLockGuard guard(*table_data_);
  return table_data_->InternalCreateBlobStream(*this, to_insert, field_no, open_mode);
}

// Closes every stream open on the field, in whatever mode. A stream not opened for reading is
// stored in the record before erase destroys it, and the loop goes on from the iterator erase
// returns, as the old one is no longer valid.
void TZORTableCursorDouble::InternalCloseBLOB(int32_t field_no) {
  TZORLockGuard guard(*table_data_);
  for (auto it = blob_streams_.begin(); it != blob_streams_.end();) {
    if (it->FieldNo != field_no) {
      ++it;
      continue;
    }
    if (it->Mode != bomRead) table_data_->WriteBLOBFieldToRecordBuffer(*this, field_no, *it->Stream);
    // A disk table caches the value a stream read; a stream that wrote
    // nothing gives it back.
    if (!it->Stream->Modified() && table_data_->IsDiskTable())
      table_data_->ClearBLOBFieldInRecordBuffer(CurrentRecordBuffer, field_no);
    it = blob_streams_.erase(it);
  }
}

void TZORTableCursorDouble::ClearBLOBStreams(bool write_only) {
  // The field numbers are collected first because InternalCloseBLOB erases from blob_streams_,
  // which would break a loop over it. A field with two streams is listed twice, and its second
  // close finds nothing. With write_only, a read stream is closed too if its field also has a
  // write stream, since closing goes by field.
  std::vector<int32_t> fields;
  for (const TOpenStream& open : blob_streams_)
    if (!write_only || open.Mode != bomRead) fields.push_back(open.FieldNo);
  for (int32_t field_no : fields) InternalCloseBLOB(field_no);
}

void TZORTableCursorDouble::InternalPost(bool to_insert) { PostBuffer(to_insert); }

void TZORTableCursorDouble::InternalDelete() {
  TZORLockGuard guard(*table_data_);
  WriteScope write_scope(*this);
  ErrorCode = TZORCursorError::Ok;
  if (!table_data_->DeleteRecord(*this)) ErrorCode = TZORCursorError::DeleteRefused;
}

// Picks an index over the named fields and takes their number as DistinctFieldCount, so rows equal
// in that many leading columns count as one. The bitmap is switched off again after UseIndex
// because the count changes the view as well.
void TZORTableCursorDouble::ApplyDistinct(const std::vector<zet::AnsiString>& field_names,
                                           const std::vector<zet::AnsiString>& asc_desc,
                                           const std::vector<zet::AnsiString>& case_sensitivity) {
  bool created = false;
  UseIndex(FindOrCreateIndex(field_names, asc_desc, case_sensitivity, created));
  DistinctFieldCount = static_cast<int32_t>(field_names.size());
  DisableRecordBitmap();
}

void TZORTableCursorDouble::ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  // Parsed into a local expression first: if the text is invalid and the parser throws, the filter
  // in force stays in place with its bitmap.
  expr->ParseForFilter(this, filter_text, case_insensitive, partial_key);
  FilterExpression = std::move(expr);
  DisableRecordBitmap();
}

void TZORTableCursorDouble::DeactivateFilters() {
  FilterExpression.reset();
  DisableRecordBitmap();
}

// The search expression lives for this call only and does not replace FilterExpression, so the
// view's own filter is unchanged afterwards.
bool TZORTableCursorDouble::Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values,
                                    bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForLocate(this, key_fields, key_values, case_insensitive, partial_key);
  return table_data_->Locate(*this, expr.get());
}

bool TZORTableCursorDouble::FindKey(TZORSearchCondition search_condition) {
  return table_data_->FindKey(*this, search_condition);
}

// Answers by a Locate, which moves the cursor on a match, so the position is saved before and put
// back after, whether or not a row was found.
bool TZORTableCursorDouble::IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op,
                                                       const TZORVariant& value) {
  std::unique_ptr<TZORExpression> expr = NewExpression();
  expr->ParseForIsAnyRecordMatchCondition(this, field_name, op, value);
  const TZORSavedPosition saved = SavePosition();
  const bool found = table_data_->Locate(*this, expr.get());
  RestorePosition(saved);
  return found;
}

// Checks CurrentRecordBuffer, where PostBuffer checks edit_buffer_, and catches nothing, so an
// EZORException from a failed check reaches the caller and is not turned into an ErrorCode.
bool TZORTableCursorDouble::CheckConstraints(bool to_insert) {
  return table_data_->ConstraintManager()->CheckConstraints(SessionId(), CurrentRecordBuffer, EditRecordBuffer, to_insert,
                                                     CurrentRecordID, false, true);
}

}  // namespace zor
