// The engine's data set: opening and closing, the database in use, record
// buffers, bookmarks and field data. Editing is in
// zor_data_set_editing.cc, filters and searching in zor_data_set_search.cc.
#include "engine/components/zor_data_set.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/components/zor_data_set_buffers.h"
#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_native_date_time.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_session_component.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/tables/zor_session.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/text/case_map.h"

namespace zor {

using zetdb::TField;
using zetdb::TRecordBuffer;

namespace {

// The bookmark flag InitRecord writes into the buffer of a new record; GetBookmarkFlag hands the
// byte back as a TBookmarkFlag.
constexpr uint8_t kFlagInserted = 3;

// Goes through memcpy because the numbers stand at byte offsets inside raw buffers, where an int32
// need not be aligned.
int32_t LoadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void StoreI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// The data set's own date fields refuse a day outside the calendar (42004);
// the SQL statements' writes, which come here, are refused it too.
void RefuseDateOutsideCalendar(const TZORCursor& cursor, const TZORVariant& value, int32_t field_no,
                               bool direct_access) {
  // With direct_access field_no is a position among all the cursor's columns, without it a
  // position among the visible ones. Both count from 0.
  const TZORFieldDefs& defs = direct_access ? cursor.FieldDefs : cursor.VisibleFieldDefs;
  if (field_no < 0 || field_no >= defs.Count()) return;  // the cursor reports it
  zor::RefuseDateOutsideCalendar(*defs.GetDef(field_no), value);
}

// The column type whose form a BLOB field's content has: the field's kind
// decides it, since the stream writes that field.
TZORBaseFieldType BlobColumnType(const zetdb::TBlobField& field) {
  switch (field.DataType()) {
    case zetdb::ftWideMemo: return bftWideClob;
    case zetdb::ftMemo: case zetdb::ftFmtMemo: return bftClob;
    default: return bftBlob;
  }
}

}  // namespace

TZORDataSet::TZORDataSet(zetdb::TComponent* owner) : TDataSet(owner), adv_index_defs_(this) {}

// The order matters: the data set closes while its cursor and database are still there, then the
// buffers go, then the cursor, and last the uses of the database.
TZORDataSet::~TZORDataSet() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the handle is freed below all the same.
  }
  FreeEditBuffer();
  // Has to run before the cursor is destroyed, since it resets the cursor's range and key pointer
  // through handle_.
  FreeKeyBuffers();
  DestroyCursorHandle();
  // Each set bit is one reason for using the database, and clearing the last one gives the
  // database up. When that fails, the fields are cleared by hand so that the loop is sure to end.
  while (db_flags_ != 0) {
    for (uint8_t flag = 0; flag < 16; ++flag) {
      if ((db_flags_ & (1u << flag)) == 0) continue;
      try {
        SetDatabaseUseFlag(static_cast<TZORDatabaseUseFlag>(flag), false);
      } catch (...) {
        db_flags_ = 0;
        database_ = nullptr;
      }
    }
  }
}

// --- Properties ------------------------------------------------------------------------------

void TZORDataSet::SetDatabaseName(const zet::AnsiString& name) {
  // While the component is being loaded the name is taken over as it stands, without the check for
  // an open database and without a property event.
  if (HasState(zetdb::csReading)) {
    database_name_ = name;
  } else if (name != database_name_) {
    // database_ is set as long as one use flag is held, so the name is also refused while only a
    // provider transaction uses the database.
    if (Active() || database_ != nullptr)
      zetdb::DatabaseError("Cannot perform this operation on an open database", this);
    database_name_ = name;
    DataEvent(zetdb::dePropertyChange);
  }
  // The flag follows the name in both directions: "memory" in any case sets it, and another name
  // clears it.
  in_memory_ = zet::AnsiUpperCase(database_name_) == "MEMORY";
}

void TZORDataSet::SetSessionName(const zet::AnsiString& name) {
  CheckInactive();
  session_name_ = name;
  DataEvent(zetdb::dePropertyChange);
}

void TZORDataSet::SetInMemory(bool value) {
  CheckInactive();
  in_memory_ = value;
  if (value) SetDatabaseName("MEMORY");
}

void TZORDataSet::SetReadOnly(bool value) {
  CheckInactive();
  read_only_ = value;
}

// Looks in three places in turn: the session of the database in use, the session of the given
// name, the default session. An unknown name therefore ends at the default session instead of
// raising.
TZORSession* TZORDataSet::DBSession() const {
  if (database_ != nullptr && database_->Session() != nullptr) return database_->Session();
  if (TZORSession* named = SessionList().FindSession(session_name_)) return named;
  return &DefaultSession();
}

// --- Database --------------------------------------------------------------------------------

TZORDatabase* TZORDataSet::OpenDatabase() {
  TZORSession* session = SessionList().GetSessionByName(session_name_);
  return session->DoOpenDatabase(database_name_, Owner());
}

void TZORDataSet::CloseDatabase(TZORDatabase* database) {
  if (database != nullptr && database->Session() != nullptr) database->Session()->CloseDatabase(database);
}

void TZORDataSet::AttachDatabaseOfLaterSession() {
  // There is something to do only when both names are given, the named session exists by now, and
  // that session does not know the database yet.
  if (session_name_.empty() || database_name_.empty()) return;
  TZORSession* named = SessionList().FindSession(session_name_);
  if (named == nullptr || named->DoFindDatabase(database_name_, Owner()) != nullptr) return;
  // A database component whose session did not exist yet when it was
  // named stayed in the default session; it joins its session now.
  if (TZORDatabase* waiting = DefaultSession().DoFindDatabase(database_name_, Owner())) waiting->AttachSession(true);
}

// The first flag set opens the database and the last one cleared releases it. The flags are a set
// and not a counter: setting dbfOpened twice still needs only one clearing. If a provider
// transaction runs on an open data set, both dbfOpened and dbfProvider are held, and closing the
// data set leaves the database in use until the transaction ends.
void TZORDataSet::SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value) {
  const uint16_t bit = static_cast<uint16_t>(1u << flag);
  if (value) {
    if ((db_flags_ & bit) != 0) return;
    if (db_flags_ == 0) {
      AttachDatabaseOfLaterSession();
      TZORDatabase* database = OpenDatabase();
      database->AddDataSet(this);
      // Assigned only after opening and registering have succeeded. After a failure db_flags_ is
      // still 0, so the next call starts from the beginning.
      database_ = database;
    }
    db_flags_ |= bit;
    return;
  }
  if ((db_flags_ & bit) == 0) return;
  db_flags_ &= static_cast<uint16_t>(~bit);
  if (db_flags_ != 0 || database_ == nullptr) return;
  TZORDatabase* database = database_;
  // The bit and the pointer are cleared before the calls that can raise, so the data set counts as
  // detached whatever happens below.
  database_ = nullptr;
  TZORSession* session = database->Session();
  // The lock covers both steps, so that no other holder of it finds the database between losing
  // this data set and being closed. The session pointer is fetched beforehand because the database
  // is not touched again after CloseDatabase.
  if (session != nullptr) session->LockSession();
  try {
    database->RemoveDataSet(this);
    CloseDatabase(database);
  } catch (...) {
    if (session != nullptr) session->UnlockSession();
    throw;
  }
  if (session != nullptr) session->UnlockSession();
}

// --- Opening and closing ---------------------------------------------------------------------

void TZORDataSet::SetActive(bool value) {
  if (HasState(zetdb::csReading)) {
    TDataSet::SetActive(value);
    return;
  }
  // An edit or insert under way is cancelled first, while the cursor is still open.
  if (!value && (State() == zetdb::dsEdit || State() == zetdb::dsInsert)) InternalCancel();
  TDataSet::SetActive(value);
}

void TZORDataSet::OpenCursor(bool info_query) {
  if (database_name_.find_first_not_of(" \t") == zet::AnsiString::npos) zetdb::DatabaseError("DatabaseName property is blank", this);
  // The database has to be in use before a cursor can be made on it. The catch block gives the two
  // back in the reverse order.
  SetDatabaseUseFlag(dbfOpened, true);
  try {
    if (handle_ == nullptr) {
      // An external cursor is used but not owned: owned_handle_ stays empty, and CloseCursorHandle
      // tells the two cases apart by comparing the pointers.
      if (external_handle_ != nullptr) {
        handle_ = external_handle_;
      } else {
        owned_handle_ = CreateCursorHandle();
        handle_ = owned_handle_.get();
      }
      // CreateCursorHandle may give no cursor; raising here keeps the base class from starting to
      // open without one.
      if (handle_ == nullptr) throw EZORException(err::kDataSetCreateHandleFailed);
    }
    TDataSet::OpenCursor(info_query);
  } catch (...) {
    DestroyCursorHandle();
    SetDatabaseUseFlag(dbfOpened, false);
    throw;
  }
}

void TZORDataSet::CloseCursor() {
  // Every step runs, whatever an earlier one met; the first failure is
  // raised (the data set is closed all the same).
  std::exception_ptr failure;
  const auto step = [&](const auto& action) {
    try {
      action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  // The base class closes first, while it can still use the cursor, and the database is released
  // last, when the cursor working on it is gone.
  step([&] { TDataSet::CloseCursor(); });
  step([&] { CloseCursorHandle(); });
  step([&] { SetDatabaseUseFlag(dbfOpened, false); });
  if (failure) std::rethrow_exception(failure);
}

// The quiet form of CloseCursorHandle, for the destructor and for a failed open, whose own error
// is the one that has to reach the caller.
void TZORDataSet::DestroyCursorHandle() {
  try {
    CloseCursorHandle();
  } catch (...) {
    // Raised only where the data set closes; the cursor is gone regardless.
  }
}

void TZORDataSet::CloseCursorHandle() {
  std::exception_ptr failure;
  // Only a cursor made by this data set is closed here. An external one is just forgotten and is
  // left as it is for its owner.
  if (handle_ != nullptr && handle_ == owned_handle_.get()) {
    // The cursor's destructor would close the table too, but silently. Of
    // what the close meets, a table lock it could not release (45702) is
    // the caller's to hear: the lock keeps others from the table. The rest
    // stays quiet, as the buffers are freed wholesale (a BLOB cache still
    // named in one is no fault of the close's: 20150).
    try {
      handle_->ProjectionInProgress = false;
      handle_->ResetRange();
      handle_->CloseTable();
    } catch (const EZORException& e) {
      if (e.NativeError() == err::kDiskTableDataCloseCannotUnlock.Code) failure = std::current_exception();
    } catch (...) {
    }
    owned_handle_.reset();
  }
  // Both pointers are cleared before a kept failure is raised, so the data set never goes on with
  // the old cursor. An external handle serves one opening and has to be given again for the next.
  handle_ = nullptr;
  external_handle_ = nullptr;
  if (failure) std::rethrow_exception(failure);
}

void TZORDataSet::InternalOpen() {
  if (handle_ == nullptr) return;
  TZORCursor& cursor = *handle_;
  SetBookmarkSize(kBookmarkSize);
  // Marking the definitions as out of date makes Update fetch them again instead of keeping those
  // of an earlier opening.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  LoadIndexFieldMap();
  FreeEditBuffer();
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    zetdb::TFieldDef& def = FieldDefs().Items(i);
    // The text form of a GUID has 32 digits, 4 hyphens and 2 braces, which makes 38 characters.
    // The size has to be settled before CreateFields builds fields from the definitions.
    if (def.DataType() == zetdb::ftGuid) def.SetSize(38);
  }
  if (DefaultFields()) CreateFields();
  BindFields(true);
  cursor.Dataset = this;
  // The cursor's own buffers serve calls that concern no buffer of the data
  // set; the data set's buffers are lent to it only for the length of a
  // call (CursorBuffers).
  cursor.UseOwnRecordBuffers();
  // Holds one column value on its way between the cursor's form and the framework's. It is sized
  // by the whole record so that a value of a single column fits: a record buffer of 200 bytes
  // gives 216, and a very small one still gives 64 + 16 = 80.
  field_scratch_.assign(static_cast<size_t>(std::max(cursor.RecordBufferSize(), 64)) + 16, 0);
  if (Filtered())
    ActivateFilters();
  else
    DeactivateFilters();
  // ClearCursorRange below looks at the range keys, so the key buffers are made first.
  AllocateKeyBuffers();
  ClearCursorRange();
  AfterInternalOpen();
}

// Takes down what InternalOpen built, and needs no cursor for it. The field, index and key
// descriptions are emptied, while constraint_defs_ and restructure_field_defs_ keep what was last
// loaded into them.
void TZORDataSet::InternalClose() {
  FreeEditBuffer();
  FreeKeyBuffers();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  zor_field_defs_.Clear();
  adv_field_defs_.Clear();
  adv_index_defs_.Clear();
  index_field_map_.clear();
  index_field_count_ = 0;
  key_size_ = 0;
}

bool TZORDataSet::CursorDesignMode() const { return !ignore_design_mode_ && ComponentsDesignMode(); }

void TZORDataSet::LoadDefinitionsFrom(TZORCursor& cursor) {
  OwnDefinitionWrites own(*this);
  zor_field_defs_.Assign(cursor.VisibleFieldDefs);
  constraint_defs_.Assign(cursor.ConstraintDefs);
  EngineDefsToFieldDefs(cursor.VisibleFieldDefs, cursor.ConstraintDefs, FieldDefs(),
                        [&](int32_t field_no) { return cursor.FieldTitle(field_no); });
  EngineDefsToAdvFieldDefs(cursor.VisibleFieldDefs, cursor.FieldDefs, cursor.ConstraintDefs, adv_field_defs_);
  // Copied after adv_field_defs_ has been filled, so that a restructure starts from the table's
  // present columns with their ObjectIDs.
  restructure_field_defs_.Assign(adv_field_defs_);
}

void TZORDataSet::InternalInitFieldDefs() {
  {
    OwnDefinitionWrites own(*this);
    // Cleared before the test for a cursor: without one the list ends up empty instead of showing
    // the columns of an earlier table.
    FieldDefs().Clear();
  }
  if (handle_ == nullptr) return;
  handle_->IsDesignMode = CursorDesignMode();
  handle_->InternalInitFieldDefs();
  LoadDefinitionsFrom(*handle_);
}

// --- Key buffers and the index ---------------------------------------------------------------

void TZORDataSet::AllocateKeyBuffers() {
  TZORCursor& cursor = CheckedHandle(err::kDataSetAllocateKeyBuffersNoHandle);
  // Frees an earlier set first, so a repeated call leaks nothing. The check above guarantees the
  // cursor that ResetKeyBuffer and the key accessors rely on.
  FreeKeyBuffers();
  for (uint8_t*& key : key_buffers_) {
    key = cursor.AllocateKeyRecordBuffer();
    ResetKeyBuffer(key);
  }
  edited_key_ = nullptr;
}

void TZORDataSet::FreeKeyBuffers() {
  // The cursor may still refer to these buffers through its range and its KeyBuffer, so it has to
  // let go of them before the memory is freed.
  if (handle_ != nullptr) {
    handle_->ResetRange();
    handle_->KeyBuffer = nullptr;
  }
  for (uint8_t*& key : key_buffers_) {
    if (key != nullptr) MemoryManager().FreeAndNillMem(key);
  }
  edited_key_ = nullptr;
}

void TZORDataSet::ResetKeyBuffer(uint8_t* buffer) {
  CheckedHandle(err::kDataSetResetKeyBufferNoHandle).InternalInitKeyBuffer(buffer);
}

// The state of a key stands at KeyOffset in its buffer: one byte for modified, one for exclusive,
// then an int32 with the number of key fields. With a KeyOffset of 100 these are bytes 100, 101
// and 102 to 105. The six accessors use handle_ unchecked, so a cursor must be there.
bool TZORDataSet::KeyModified(const uint8_t* key) const { return key[handle_->KeyOffset()] != 0; }
void TZORDataSet::SetKeyModified(uint8_t* key, bool value) const { key[handle_->KeyOffset()] = value ? 1 : 0; }
bool TZORDataSet::KeyExclusiveOf(const uint8_t* key) const { return key[handle_->KeyOffset() + 1] != 0; }
void TZORDataSet::SetKeyExclusiveOf(uint8_t* key, bool value) const { key[handle_->KeyOffset() + 1] = value ? 1 : 0; }
int32_t TZORDataSet::KeyFieldCountOf(const uint8_t* key) const { return LoadI32(key + handle_->KeyOffset() + 2); }
void TZORDataSet::SetKeyFieldCountOf(uint8_t* key, int32_t count) const {
  StoreI32(key + handle_->KeyOffset() + 2, count);
}

// Lists for each index column the number of the visible field with the same name, compared
// ignoring case. Numbers count from 1, and 0 marks an index column that is not visible. With the
// visible columns ID, Name, City and an index on City and a hidden Code, the map is 3, 0;
// index_field_count_ is 2, but key_size_ counts only City.
void TZORDataSet::LoadIndexFieldMap() {
  index_field_map_.clear();
  index_field_count_ = 0;
  key_size_ = 0;
  // Without an index name the map stays empty, and GetIsIndexField is then false for each field.
  if (handle_ == nullptr || handle_->IndexName().empty()) return;
  TZORIndexDef* index = handle_->IndexDefs.GetDefByName(handle_->IndexName());
  if (index == nullptr) throw EZORException(err::kDataSetIndexNotFound, {handle_->IndexName()});
  index_field_count_ = static_cast<int32_t>(index->ColumnCount());
  for (int32_t i = 0; i < index_field_count_; ++i) {
    const zet::AnsiString& name = index->GetIndexColumn(i).FieldName;
    uint16_t number = 0;
    for (int32_t f = 0; f < handle_->VisibleFieldDefs.Count(); ++f) {
      const TZORFieldDef& def = *handle_->VisibleFieldDefs.GetDef(f);
      if (zet::AnsiUpperCase(def.Name) == zet::AnsiUpperCase(name)) {
        number = static_cast<uint16_t>(f + 1);
        key_size_ += def.MemoryDataSize();
        break;
      }
    }
    index_field_map_.push_back(number);
  }
}

void TZORDataSet::ChangeCursorIndex(std::string_view index_name) {
  // The range belongs to the old index, so it goes before the index changes. This call also raises
  // when there is no cursor, which is why handle_ is used unchecked below.
  ClearCursorRange();
  UpdateCursorPos();
  handle_->GetIndexDefs();
  handle_->SetIndexName(index_name);
  key_size_ = 0;
  index_field_count_ = 0;
  // The map describes the new index only when it is read after SetIndexName.
  LoadIndexFieldMap();
}

bool TZORDataSet::ClearCursorRange() {
  TZORCursor& cursor = CheckedHandle(err::kDataSetClearCursorRangeNoHandle);
  uint8_t* start = key_buffers_[kiCurRangeStart];
  uint8_t* end = key_buffers_[kiCurRangeEnd];
  // Either key being modified means that a range was set. The cursor's range is reset in both
  // branches, but only a range that was really set gives true, so a caller can tell whether the
  // visible records may have changed.
  if (start == nullptr || end == nullptr || (!KeyModified(start) && !KeyModified(end))) {
    cursor.ResetRange();
    return false;
  }
  ResetKeyBuffer(start);
  ResetKeyBuffer(end);
  cursor.ResetRange();
  return true;
}

bool TZORDataSet::IsIndexActive() const { return CheckedHandle(err::kDataSetIsIndexActiveNoHandle).IndexID != -1; }

bool TZORDataSet::IsDistinctApplied() const {
  return CheckedHandle(err::kDataSetIsDistinctAppliedNoHandle).IsDistinctApplied();
}

bool TZORDataSet::GetIsIndexField(const TField* field) const {
  // Has to turn away fields without a column number, such as calculated ones: the map holds 0 for
  // hidden index columns, and a field number of 0 would match it.
  if (field->FieldNo() <= 0) return false;
  return std::find(index_field_map_.begin(), index_field_map_.end(), static_cast<uint16_t>(field->FieldNo())) !=
         index_field_map_.end();
}

TZORCursor& TZORDataSet::CheckedHandle(const ZORError& missing) const {
  if (handle_ == nullptr) throw EZORException(missing);
  return *handle_;
}

// --- Record buffers --------------------------------------------------------------------------

TRecordBuffer TZORDataSet::AllocRecordBuffer() {
  CheckedHandle(err::kDataSetAllocRecordBufferNoHandle);
  return AllocateDataSetBuffer();
}

// Used where the caller has already checked handle_. A cursor buffer of 120 bytes and 18 bytes of
// calculated cells give one block of 138; the lower limit of 1 keeps the request from being zero.
uint8_t* TZORDataSet::AllocateDataSetBuffer() const {
  // The cursor's record buffer, then the calculated fields' cells.
  const int32_t size = std::max(handle_->RecordBufferSize() + CalcFieldsSize(), 1);
  return static_cast<uint8_t*>(MemoryManager().AllocMem(size));
}

void TZORDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Freeing needs no cursor: a failed open frees its buffers after the
  // cursor is gone, and must not leave them behind.
  if (buffer == nullptr) return;
  MemoryManager().FreeAndNillMem(buffer);
}

void TZORDataSet::FreeEditBuffer() {
  if (edit_record_buffer_ != nullptr) MemoryManager().FreeAndNillMem(edit_record_buffer_);
}

int TZORDataSet::GetRecordSize() {
  // Takes the bookmark's bytes off, so the size reported covers the record without them.
  return CheckedHandle(err::kDataSetGetRecordSizeNoHandle).RecordSize() - kBookmarkSize;
}

void TZORDataSet::InternalInitRecord(TRecordBuffer buffer) {
  CheckedHandle(err::kDataSetInitRecordNoHandle).InternalInitRecord(buffer, true);
}

void TZORDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  // A new record has no place in the table yet, so its bookmark gets an id that stands for no
  // stored record. The base class initialises the buffer first, and the bookmark is written over
  // the result.
  StorePageItemID(buffer + handle_->BookmarkOffset(), TZORPageItemID{-1, 0xFFFF});
  buffer[handle_->BookmarkOffset() + kPageItemIDSize] = kFlagInserted;
}

void TZORDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (buffer == nullptr) throw EZORException(err::kDataSetClearCalcFieldsNoBuffer);
  TZORCursor& cursor = CheckedHandle(err::kDataSetClearCalcFieldsNoHandle);
  // A zeroed cell has 0 in its leading byte, which GetFieldData reads as NULL.
  if (CalcFieldsSize() > 0)
    std::memset(buffer + cursor.CalculatedFieldsOffset(), 0, static_cast<size_t>(CalcFieldsSize()));
}

zetdb::TBookmarkFlag TZORDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  if (buffer == nullptr) throw EZORException(err::kDataSetGetBookmarkFlagNoBuffer);
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetBookmarkFlagNoHandle);
  return static_cast<zetdb::TBookmarkFlag>(buffer[cursor.BookmarkOffset() + kPageItemIDSize]);
}

void TZORDataSet::SetBookmarkFlag(TRecordBuffer buffer, zetdb::TBookmarkFlag flag) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetSetBookmarkFlagNoHandle);
  // A value above bfInserted is not stored, and the flag already in the buffer stays.
  if (flag <= zetdb::bfInserted) buffer[cursor.BookmarkOffset() + kPageItemIDSize] = flag;
}

void TZORDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  if (buffer == nullptr) throw EZORException(err::kDataSetGetBookmarkDataNoBuffer);
  if (data == nullptr) throw EZORException(err::kDataSetGetBookmarkDataNoTarget);
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetBookmarkDataNoHandle);
  auto* out = static_cast<uint8_t*>(data);
  std::memcpy(out, buffer + cursor.BookmarkOffset(), kPageItemIDSize);
  // This is the place where a record buffer keeps its flag. Writing 0 instead of the flag makes
  // two bookmarks of one record equal byte for byte, whatever state the record was in.
  out[kPageItemIDSize] = 0;
}

void TZORDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetSetBookmarkDataNoHandle);
  if (buffer == nullptr) throw EZORException(err::kDataSetSetBookmarkDataNoBuffer);
  // No data leaves the buffer's bookmark as it is. Otherwise only the id is replaced, and the flag
  // byte behind it stays.
  if (data == nullptr) return;
  std::memcpy(buffer + cursor.BookmarkOffset(), data, kPageItemIDSize);
}

// --- Navigation ------------------------------------------------------------------------------

zetdb::TGetResult TZORDataSet::GetRecord(TRecordBuffer buffer, zetdb::TGetMode mode, bool do_check) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetRecordNoHandle);
  const TZORGetRecordMode cursor_mode =
      mode == zetdb::gmNext ? grmNext : (mode == zetdb::gmPrior ? grmPrior : grmCurrent);
  TZORGetRecordResult result;
  {
    // The loan ends with this block, so the cursor is back on its own buffers before the
    // calculated fields are worked out.
    CursorBuffers lend(cursor, buffer);
    result = cursor.GetRecordBuffer(cursor_mode);
  }
  switch (result) {
    case grrOK:
      // The id ties the buffer to its record: InternalSetToRecord, GetRecNo and OpenBlob later put
      // the cursor back on the record with it.
      StorePageItemID(buffer + cursor.BookmarkOffset(), cursor.CurrentRecordID);
      buffer[cursor.BookmarkOffset() + kPageItemIDSize] = zetdb::bfCurrent;
      // Buffers are used again for other records, so the cells are cleared first; a cell the
      // calculation leaves alone then reads as NULL and not as a value of the earlier record.
      ClearCalcFields(buffer);
      GetCalcFields(buffer);
      return zetdb::grOK;
    case grrBOF:
      return zetdb::grBOF;
    case grrEOF:
      return zetdb::grEOF;
    default:
      // do_check chooses between raising and returning grError. Reaching either end of the table
      // is not an error and does not get here.
      if (do_check) throw EZORException(err::kDataSetCannotRetrieveRecord);
      return zetdb::grError;
  }
}

bool TZORDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // A record just inserted is not in the table yet and does not carry bfCurrent, so there is
  // nothing the cursor could read for it.
  if (handle_ == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != zetdb::bfCurrent) return false;
  // Puts the cursor on the active record, which grmCurrent then reads into the caller's buffer.
  UpdateCursorPos();
  CursorBuffers lend(*handle_, buffer);
  return handle_->GetRecordBuffer(grmCurrent) == grrOK;
}

int TZORDataSet::GetRecordCount() {
  if (!Active()) return 0;
  return static_cast<int>(CheckedHandle(err::kDataSetGetRecordCountNoHandle).GetRecordCount());
}

int TZORDataSet::GetRecNo() {
  if (State() == zetdb::dsInsert) return -1;
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetRecNoNoHandle);
  // While fields are calculated, the record in question is the one in CalcBuffer, which need not
  // be the active one. An empty data set has no record and answers -1.
  TRecordBuffer buffer = State() == zetdb::dsCalcFields ? CalcBuffer() : (IsEmpty() ? nullptr : ActiveBuffer());
  if (buffer == nullptr) return -1;
  // The cursor may stand elsewhere than the record in the buffer. It is moved there for the count
  // and put back afterwards, also when counting fails, so asking for the number does not scroll.
  const TZORSavedPosition saved = cursor.SavePosition();
  // Setting CurrentRecordID goes together with clearing both end flags, here as in
  // InternalGotoBookmark, BookmarkValid and OpenBlob.
  cursor.FirstPosition = cursor.LastPosition = false;
  cursor.CurrentRecordID = LoadPageItemID(buffer + cursor.BookmarkOffset());
  int64_t rec_no;
  try {
    rec_no = cursor.GetRecNo();
  } catch (...) {
    cursor.RestorePosition(saved);
    throw;
  }
  cursor.RestorePosition(saved);
  return static_cast<int>(rec_no);
}

void TZORDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  CheckedHandle(err::kDataSetSetRecNoNoHandle).SetRecNo(value);
  // The cursor was moved behind the framework's back, so the framework's buffers have to be filled
  // again around the new record before DoAfterScroll runs.
  Resync(zetdb::rmCenter);
  DoAfterScroll();
}

void TZORDataSet::InternalFirst() { CheckedHandle(err::kDataSetFirstNoHandle).InternalFirst(); }

void TZORDataSet::InternalLast() { CheckedHandle(err::kDataSetLastNoHandle).InternalLast(); }

// Only sets the position and reads nothing, so a bookmark of a deleted record raises no error
// here. BookmarkValid is the method that tries the read.
void TZORDataSet::InternalGotoBookmark(const void* bookmark) {
  if (bookmark == nullptr) throw EZORException(err::kDataSetGotoBookmarkNoBookmark);
  TZORCursor& cursor = CheckedHandle(err::kDataSetGotoBookmarkNoHandle);
  cursor.CurrentRecordID = LoadPageItemID(static_cast<const uint8_t*>(bookmark));
  cursor.FirstPosition = cursor.LastPosition = false;
}

void TZORDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetSetToRecordNoHandle);
  if (buffer == nullptr) throw EZORException(err::kDataSetSetToRecordNoBuffer);
  InternalGotoBookmark(buffer + cursor.BookmarkOffset());
}

int TZORDataSet::CompareBookmarks(const zetdb::TBookmark& a, const zetdb::TBookmark& b) {
  // A bookmark too short to hold an id counts as missing. A missing one sorts behind a present
  // one, and two missing ones are equal: comparing a full bookmark with an empty one gives -1, the
  // reverse gives 1.
  const bool has_a = a.size() >= static_cast<size_t>(kPageItemIDSize);
  const bool has_b = b.size() >= static_cast<size_t>(kPageItemIDSize);
  if (has_a && has_b) {
    const int32_t order = CheckedHandle(err::kDataSetCompareBookmarksNoHandle)
                              .CompareRecordsOrder(LoadPageItemID(a.data()), LoadPageItemID(b.data()));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  if (has_a) return -1;
  if (has_b) return 1;
  return 0;
}

bool TZORDataSet::BookmarkValid(const zetdb::TBookmark& bookmark) {
  if (handle_ == nullptr || bookmark.size() < static_cast<size_t>(kPageItemIDSize)) return false;
  TZORCursor& cursor = *handle_;
  // The cursor is about to be moved without the framework, which is told not to rely on the
  // position it last set.
  CursorPosChanged();
  const TZORSavedPosition saved = cursor.SavePosition();
  // The trial read goes into a buffer of its own, so the active record's buffer keeps its
  // contents. Both ways out restore the position and free the buffer.
  uint8_t* scratch = AllocateDataSetBuffer();
  bool valid = false;
  try {
    CursorBuffers lend(cursor, scratch);
    cursor.CurrentRecordID = LoadPageItemID(bookmark.data());
    cursor.FirstPosition = cursor.LastPosition = false;
    valid = cursor.GetRecordBuffer(grmCurrent) == grrOK;
  } catch (...) {
    cursor.RestorePosition(saved);
    MemoryManager().FreeAndNillMem(scratch);
    throw;
  }
  cursor.RestorePosition(saved);
  MemoryManager().FreeAndNillMem(scratch);
  return valid;
}

// --- Field data ------------------------------------------------------------------------------

uint8_t* TZORDataSet::GetActiveRecordBuffer() const {
  switch (State()) {
    case zetdb::dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case zetdb::dsEdit:
    case zetdb::dsInsert:
    case zetdb::dsNewValue:
      return ActiveBuffer();
    case zetdb::dsSetKey:
      return edited_key_;
    case zetdb::dsCalcFields:
    case zetdb::dsInternalCalc:
      return CalcBuffer();
    case zetdb::dsFilter:
      return filter_buffer_;
    case zetdb::dsOldValue:
      // The edit buffer answers for the old values when there is one. Otherwise the active record
      // does, and an empty data set has none.
      if (edit_record_buffer_ != nullptr) return edit_record_buffer_;
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return nullptr;
  }
}

// Translates one value between the cursor's form and the framework's. A stored date-time or time
// stamp is two int32 numbers, the date at byte 0 and the time at byte 4; the framework wants a
// double for the one and a SQL time stamp for the other. Other types are copied with the field's
// DataSize.
void TZORDataSet::ConvertDateTimeValue(const TField* field, const void* source, bool to_native, void* dest) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  switch (field->DataType()) {
    case zetdb::ftDateTime:
      if (to_native) {
        const double msecs = ZORDateTimeToNativeDateTime(TZORDateTime{LoadI32(in), LoadI32(in + 4)});
        std::memcpy(out, &msecs, sizeof msecs);
      } else {
        double msecs;
        std::memcpy(&msecs, in, sizeof msecs);
        const TZORDateTime value = NativeDateTimeToZORDateTime(msecs);
        StoreI32(out, value.Date);
        StoreI32(out + 4, value.Time);
      }
      return;
    case zetdb::ftTime:
      if (to_native) {
        std::memcpy(out, in, 4);
      } else {
        StoreI32(out, NativeTimeToZORTime(LoadI32(in)));
      }
      return;
    case zetdb::ftTimeStamp:
      if (to_native) {
        // The stored form has the date first, but TTimeStamp takes the time first, hence the
        // swapped offsets.
        const zetdb::TDateTime value = zetdb::TimeStampToDateTime(zetdb::TTimeStamp{LoadI32(in + 4), LoadI32(in)});
        zetdb::EncodeSQLTimeStamp(zetdb::DateTimeToSQLTimeStamp(value), out);
      } else {
        const zetdb::TTimeStamp ts =
            zetdb::DateTimeToTimeStamp(zetdb::SQLTimeStampToDateTime(zetdb::DecodeSQLTimeStamp(in)));
        StoreI32(out, ts.Date);
        StoreI32(out + 4, ts.Time);
      }
      return;
    default:
      std::memcpy(out, in, static_cast<size_t>(field->DataSize()));
      return;
  }
}

// Reads calculated and lookup fields from the cells behind the record, and table columns through
// the cursor. False means NULL or no record; with a null buffer the call only tells whether there
// is a value.
bool TZORDataSet::GetFieldData(TField* field, void* buffer) {
  if (!Active()) return false;
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetFieldDataNoHandle);
  uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  if (field->FieldKind() == zetdb::fkCalculated || field->FieldKind() == zetdb::fkLookup) {
    // A cell is one byte that says whether there is a value, followed by the data. A field with
    // offset 9 and data size 8 takes bytes 9 to 17 and needs at least 18 bytes of cells; one that
    // does not fit reads as NULL.
    if (field->Offset() + field->DataSize() + 1 > CalcFieldsSize()) return false;
    // A key buffer, and a record the cursor reads for its filter, end with
    // the record: they have no cells.
    if (State() == zetdb::dsSetKey || (State() == zetdb::dsFilter && !filter_buffer_has_cells_)) return false;
    const uint8_t* cell = record + cursor.CalculatedFieldsOffset() + field->Offset();
    if (cell[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, cell + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  // Field numbers count from 1 and the cursor's columns from 0, so a number of 0 or less belongs
  // to no column.
  if (field->FieldNo() <= 0) return false;
  if (buffer == nullptr) return cursor.GetFieldData(field->FieldNo() - 1, nullptr, record);
  const zetdb::TFieldType type = field->DataType();
  // ftTime is missing here because its stored bytes are copied unchanged when read. SetFieldData
  // does list it, since writing a time converts it.
  const bool converted = type == zetdb::ftDateTime || type == zetdb::ftTimeStamp;
  // The cursor fills the scratch space in its own form, and only the converted value, or DataSize
  // bytes, reaches the caller. On NULL the caller's buffer is not touched.
  if (!cursor.GetFieldData(field->FieldNo() - 1, field_scratch_.data(), record)) return false;
  if (converted)
    ConvertDateTimeValue(field, field_scratch_.data(), true, buffer);
  else
    std::memcpy(buffer, field_scratch_.data(), static_cast<size_t>(field->DataSize()));
  return true;
}

// Writes a value, or NULL for a null buffer, into the record buffer of the present state. The
// state and the field are tested before something is changed, and the change is announced last.
void TZORDataSet::SetFieldData(TField* field, const void* buffer) {
  const zetdb::TDataSetState state = State();
  if (state != zetdb::dsEdit && state != zetdb::dsInsert && state != zetdb::dsSetKey &&
      state != zetdb::dsCalcFields && state != zetdb::dsFilter && state != zetdb::dsNewValue &&
      state != zetdb::dsInternalCalc)
    throw EZORException(err::kDataSetSetFieldDataNotEditing);
  const bool calculated = field->FieldKind() == zetdb::fkCalculated || field->FieldKind() == zetdb::fkLookup;
  // While a key is being set, a column outside the active index has no meaning for the search and
  // is refused. Without an active index any column can be given, but still no calculated field.
  if (state == zetdb::dsSetKey && (calculated || (IsIndexActive() && !GetIsIndexField(field))))
    throw EZORException(err::kDataSetFieldNotInIndex, {field->DisplayName()});
  TZORCursor& cursor = CheckedHandle(err::kDataSetSetFieldDataNoHandle);
  uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr) throw EZORException(err::kDataSetSetFieldDataNotEditing);
  if (calculated) {
    if (field->Offset() + field->DataSize() + 1 > CalcFieldsSize()) return;
    if (state == zetdb::dsFilter && !filter_buffer_has_cells_) return;
    uint8_t* cell = record + cursor.CalculatedFieldsOffset() + field->Offset();
    // NULL is stored as a leading 0 with the data zeroed, so no bytes of the former value stay
    // behind it.
    cell[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr)
      std::memcpy(cell + 1, buffer, static_cast<size_t>(field->DataSize()));
    else
      std::memset(cell + 1, 0, static_cast<size_t>(field->DataSize()));
  } else {
    if (field->FieldNo() <= 0) return;
    // A read-only field may still take a value as part of a search key or in a filter, as neither
    // is an edit of the record.
    if (field->ReadOnly() && state != zetdb::dsSetKey && state != zetdb::dsFilter)
      zetdb::DatabaseErrorFmt(zetdb::msg::kFieldReadOnly, {field->DisplayName()});
    // Runs before the record buffer is touched, so a value it refuses leaves the old one in place.
    field->Validate(buffer);
    const zetdb::TFieldType type = field->DataType();
    if (buffer != nullptr && (type == zetdb::ftDateTime || type == zetdb::ftTimeStamp || type == zetdb::ftTime)) {
      ConvertDateTimeValue(field, buffer, false, field_scratch_.data());
      cursor.SetFieldData(field->FieldNo() - 1, field_scratch_.data(), record);
    } else {
      cursor.SetFieldData(field->FieldNo() - 1, buffer, record);
    }
  }
  // Calculating, filtering and setting new values send no field change event; dsEdit, dsInsert,
  // dsSetKey and dsInternalCalc do.
  if (state != zetdb::dsCalcFields && state != zetdb::dsFilter && state != zetdb::dsNewValue)
    DataEvent(zetdb::deFieldChange, zetdb::TDataEventInfo{field, 0});
}

void TZORDataSet::GetFieldValue(TZORVariant& value, int32_t field_no, bool direct_access) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetGetFieldValueNoHandle);
  uint8_t* record = GetActiveRecordBuffer();
  const TZORFieldDefs& defs = direct_access ? cursor.FieldDefs : cursor.VisibleFieldDefs;
  if (field_no >= 0 && field_no < defs.Count() && IsBlobBaseFieldType(defs.GetDef(field_no)->BaseFieldType())) {
    const TZORFieldDef& def = *defs.GetDef(field_no);
    TField* field = nullptr;
    // With direct_access field_no may count hidden columns too, so the visible field is looked up
    // by name. A hidden BLOB column has no such field, and its value stays NULL.
    for (int32_t i = 0; i < cursor.VisibleFieldDefs.Count() && field == nullptr; ++i)
      if (cursor.VisibleFieldDefs.GetDef(i)->Name == def.Name) field = FieldByNumber(i + 1);
    value.SetNull();
    if (auto* blob = dynamic_cast<zetdb::TBlobField*>(field)) {
      // A BLOB is read whole through a stream of its own. An empty BLOB and one without a local
      // stream both have size 0 and give NULL.
      TZORBLOBStream stream(*blob, *this, zetdb::bmRead);
      const int64_t size = stream.Size();
      if (size > 0) {
        std::string bytes(static_cast<size_t>(size), '\0');
        stream.Read(bytes.data(), size);
        value.SetAsAnsiString(bytes);
      }
    }
    return;
  }
  CursorBuffers lend(cursor, record);
  cursor.GetFieldValue(value, field_no, direct_access);
}

void TZORDataSet::SetFieldValue(const TZORVariant& value, int32_t field_no, bool direct_access) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetSetFieldValueNoHandle);
  uint8_t* record = GetActiveRecordBuffer();
  // FieldByNumber counts the visible fields from 1, which does not fit a position in the full
  // column list. Direct writes therefore go to the cursor without a field object.
  TField* field = direct_access ? nullptr : FieldByNumber(field_no + 1);
  // Only a value that is not NULL takes the way through a stream; a NULL for a BLOB field is set
  // by the cursor like that of another column.
  if (auto* blob = dynamic_cast<zetdb::TBlobField*>(field); blob != nullptr && !value.IsNull()) {
    TZORBLOBStream stream(*blob, *this, zetdb::bmWrite);
    const zet::AnsiString bytes = value.BlobBytesFor(BlobColumnType(*blob));
    // Opening with bmWrite has already emptied the BLOB, so an empty value needs no write. The
    // value reaches the record buffer when the stream is destroyed on return.
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return;
  }
  RefuseDateOutsideCalendar(cursor, value, field_no, direct_access);
  CursorBuffers lend(cursor, record);
  cursor.SetFieldValue(value, field_no, direct_access, record);
}

// Copies one column of this data set's record into the record of another. Both records are lent to
// their cursors for the length of the call, and the cursors do the copying.
void TZORDataSet::CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                                 TZORDataSet* destination) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetCopyFieldValueNoHandle);
  if (destination == nullptr) throw EZORException(err::kDataSetCopyFieldValueNoDestination);
  TZORCursor& dest_cursor = destination->CheckedHandle(err::kDataSetCopyFieldValueNoDestinationHandle);
  uint8_t* record = GetActiveRecordBuffer();
  uint8_t* dest_record = destination->GetActiveRecordBuffer();
  // The cursors cannot copy without a record on each side, so an empty source or destination
  // raises instead of being passed on as null.
  if (record == nullptr) throw EZORException(err::kDataSetCopyFieldValueNoHandle);
  if (dest_record == nullptr) throw EZORException(err::kDataSetCopyFieldValueNoDestinationHandle);
  CursorBuffers lend(cursor, record);
  CursorBuffers dest_lend(dest_cursor, dest_record);
  cursor.CopyFieldValue(src_field_no, direct_access, dest_field_no, dest_cursor);
}

void TZORDataSet::GetDatabaseNameList(std::vector<zet::AnsiString>& list) const {
  list = DBSession()->GetDatabaseNames();
}

// --- BLOBs -----------------------------------------------------------------------------------

std::unique_ptr<zetdb::TStream> TZORDataSet::CreateBlobStream(TField* field, zetdb::TBlobStreamMode mode) {
  if (mode != zetdb::bmRead && read_only_) throw EZORException(err::kDataSetCreateBlobStreamReadOnly);
  auto* blob = dynamic_cast<zetdb::TBlobField*>(field);
  if (blob == nullptr) return nullptr;
  auto stream = std::make_unique<TZORBLOBStream>(*blob, *this, mode);
  // Without a local stream the record could not be opened, for instance because it is gone, so the
  // data set is refreshed. The flag keeps a BLOB opened during that refresh from starting another
  // one. The stream itself is returned empty and is not opened again.
  if (!stream->HasLocalStream() && !is_refreshing_) {
    is_refreshing_ = true;
    try {
      Refresh();
    } catch (...) {
      is_refreshing_ = false;
      throw;
    }
    is_refreshing_ = false;
  }
  return stream;
}

TZORLocalBLOBStream* TZORDataSet::OpenBlob(TField& field, TZORBLOBOpenMode mode) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetBlobNoHandle);
  auto* local = dynamic_cast<TZORLocalCursor*>(&cursor);
  if (local == nullptr) return nullptr;
  const zetdb::TDataSetState state = State();
  if (mode != bomRead && state != zetdb::dsEdit && state != zetdb::dsInsert)
    throw EZORException(err::kDataSetBlobWriteNotEditing);
  TField* own = OwnField(field);
  uint8_t* record = GetActiveRecordBuffer();
  // With no record in the present state the cursor's position is left alone, and the stream is
  // asked for as if a record were being inserted.
  if (record == nullptr) {
    return local->CreateBLOBStream(true, false, own->FieldNo() - 1, mode, false);
  }
  const TZORSavedPosition saved = cursor.SavePosition();
  CursorBuffers lend(cursor, record);
  // The BLOB has to belong to the record in the active buffer, which need not be where the cursor
  // stands. The cursor is moved there for the call and put back on both ways out.
  cursor.CurrentRecordID = LoadPageItemID(record + cursor.BookmarkOffset());
  cursor.FirstPosition = cursor.LastPosition = false;
  TZORLocalBLOBStream* stream;
  try {
    stream = local->CreateBLOBStream(state == zetdb::dsInsert, state == zetdb::dsEdit, own->FieldNo() - 1, mode,
                                     state == zetdb::dsBrowse);
  } catch (...) {
    cursor.RestorePosition(saved);
    throw;
  }
  cursor.RestorePosition(saved);
  return stream;
}

void TZORDataSet::CloseBlob(TField* field) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetBlobNoHandle);
  TField* own = OwnField(*field);
  // The cursor stores a written value in the buffer lent here, so this must still be the buffer of
  // the record the stream was opened on.
  CursorBuffers lend(cursor, GetActiveRecordBuffer());
  cursor.InternalCloseBLOB(own->FieldNo() - 1);
}

void TZORDataSet::FieldChanged(TField& field) { DataEvent(zetdb::deFieldChange, zetdb::TDataEventInfo{&field, 0}); }

void TZORDataSet::HandleException(std::exception_ptr error) noexcept { zetdb::HandleException(error); }

// --- Provider --------------------------------------------------------------------------------

bool TZORDataSet::PSInTransaction() {
  return handle_ != nullptr && handle_->Session != nullptr && handle_->Session->InTransaction;
}

void TZORDataSet::PSStartTransaction() {
  // Holds the database in use for the length of the transaction, even if the data set is closed
  // meanwhile. PSEndTransaction gives this use back; when the start fails, it is given back at
  // once.
  SetDatabaseUseFlag(dbfProvider, true);
  try {
    database_->StartTransaction();
  } catch (...) {
    SetDatabaseUseFlag(dbfProvider, false);
    throw;
  }
}

int TZORDataSet::PSExecuteStatement(const zet::AnsiString& sql, zetdb::TParams* params,
                                    std::unique_ptr<zetdb::TDataSet>* result_set) {
  // No result set is handed back: the caller's pointer is emptied, and the answer is the number of
  // rows affected.
  if (result_set != nullptr) result_set->reset();
  TZORQuery query;
  // The statement runs in a query of its own with this data set's database and session names, so
  // the data set's cursor and position stay out of it.
  query.SetDatabaseName(DatabaseName());
  query.SetSessionName(SessionName());
  query.SetInMemory(InMemory());
  query.SetSQL(sql);
  if (params != nullptr) query.Params().Assign(*params);
  query.ExecSQL();
  return static_cast<int>(query.RowsAffected());
}

// The provider's use of the database ends whether the commit or rollback succeeds or raises, so a
// failed commit does not keep the database open. The commit asks for a flush.
void TZORDataSet::PSEndTransaction(bool commit) {
  try {
    if (database_ != nullptr) {
      if (commit)
        database_->Commit(true);
      else
        database_->Rollback();
    }
  } catch (...) {
    SetDatabaseUseFlag(dbfProvider, false);
    throw;
  }
  SetDatabaseUseFlag(dbfProvider, false);
}

void TZORDataSet::PSReset() {
  TDataSet::PSReset();
  if (Active()) {
    // Closing and opening again makes a new cursor; a data set that is closed stays closed.
    Close();
    Open();
  }
}

bool TZORDataSet::PSUpdateRecord(zetdb::TUpdateKind kind, zetdb::TDataSet* delta) {
  if (!OnUpdateRecord) return false;
  // Preset to failure, so a handler that does not touch the action counts as not having applied
  // the update. The provider then gets false, just as without a handler.
  TUpdateAction action = zetdb::uaFail;
  OnUpdateRecord(delta, kind, action);
  return action == zetdb::uaApplied;
}

}  // namespace zor
