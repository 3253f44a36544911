// An in-memory table: its managers, table operations and record writes.
// The BLOB values are in zor_memory_table_blobs.cc.
#include "engine/storage/memory/zor_memory_table_data.h"

#include <cstring>

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/tables/zor_session.h"

namespace zor {

namespace {

// A private copy of a stored record, taken before the store changes it.
TZORBuffer CopyRecord(const uint8_t* record, int32_t size) {
  TZORBuffer copy = AllocBuffer(size);
  std::memcpy(copy.get(), record, static_cast<size_t>(size));
  return copy;
}

}  // namespace

TZORMemoryTableData::TZORMemoryTableData(TZORDatabaseData* database_data, std::string_view table_name,
                                         int32_t alloc_records_by)
    : TZORProcessTableData(database_data, table_name), alloc_records_by_(alloc_records_by) {
  // The store has to be set before CreateTable runs, since CreateIndexManager hands its address to
  // the index manager.
  SetPageStore(std::make_unique<TZORMemoryPageManager>());
  // Temporary indexes of a memory table live in its own page store.
  DisableTempFiles = true;
}

TZORMemoryTableData::~TZORMemoryTableData() = default;

// The cast holds because CreateRecordManager makes no other type of manager. Before that call the
// result is null, which callers check for.
TZORMemoryRecordManager* TZORMemoryTableData::MemoryRecordManager() const {
  return static_cast<TZORMemoryRecordManager*>(RecordManager());
}

// GetRecordBufferSize depends on the columns, so the field manager has to exist first;
// CreateManagers keeps that order. The old manager is released before the new one is built.
void TZORMemoryTableData::CreateRecordManager() {
  record_manager_.reset();
  record_manager_ = std::make_unique<TZORMemoryRecordManager>(GetRecordBufferSize(), alloc_records_by_);
}

void TZORMemoryTableData::CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                      const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs) {
  TZORLockGuard guard(*this);
  CreateManagers(cursor, field_defs, index_defs, constraint_defs, err::kMemoryTableDataNoFields);
  // Set last: if CreateManagers throws, the table stays inactive, so OpenTable refuses it and
  // CreateTable may be tried again.
  Active = true;
}

void TZORMemoryTableData::EmptyTable(TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataEmptyNoRecordManager);
  const int32_t session_id = SessionOf(cursor);
  try {
    // The index side comes first because its page changes can still be dropped. An error up to
    // this point leaves the value blocks below untouched.
    TZORTableData::EmptyTable(cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
  // Stored values go with their records; values written into buffers and
  // not posted yet stay with those buffers.
  blobs_.RemoveIf([](const TZORDiskBLOBCache& value) { return !value.Modified; });
  RecordManager()->Empty(session_id);
}

// --- Record numbering ------------------------------------------------------------------

int64_t TZORMemoryTableData::GetBitmapRecordCount(int32_t /*session_id*/) {
  // Gives the size a bitmap needs, not the number of records. Record numbers are slot numbers, so
  // if the last record is in slot 9 the result is 10, even when only seven records remain.
  // Widening before the addition keeps the largest 32-bit slot number from overflowing.
  TZORMemoryRecordManager* records = MemoryRecordManager();
  if (records == nullptr || records->RecordCount == 0) return 0;
  return int64_t{records->LastRecordID()} + 1;
}

bool TZORMemoryTableData::RecordPositionsAreDense() const {
  // Slots below the last live one are all live until a record is deleted.
  return RecordManager() && MemoryRecordManager()->NoRecordsDeleted();
}

// --- Records -------------------------------------------------------------------------------

bool TZORMemoryTableData::InsertRecord(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataInsertNoRecordManager);
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kMemoryTableDataInsertNoRecordBuffer);
  const int32_t session_id = SessionOf(&cursor);
  uint8_t* record = cursor.CurrentRecordBuffer;
  // Comes before AddRecord so that the stored record receives the final handles, including those
  // of copied blocks.
  const TBlobPost post = PrepareBlobPost(record, nullptr);
  TZORPageItemID record_id;
  if (!RecordManager()->AddRecord(session_id, record, record_id)) {
    UndoBlobPost(record, post);
    return false;
  }
  const TZORPageItemID previous_id = cursor.CurrentRecordID;
  // The index manager is given just the cursor, so the new record's ID must be in it before the
  // entries are inserted.
  cursor.CurrentRecordID = record_id;
  try {
    IndexManager()->InsertRecord(cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    // Undoes the steps so far: index pages, the record, the buffer's handles and the cursor's
    // position. Pending values stay with the buffer, so the caller can correct the record and post
    // again.
    DropPageChanges(session_id);
    TZORPageItemID doomed = record_id;
    RecordManager()->DeleteRecord(session_id, doomed);
    UndoBlobPost(record, post);
    cursor.CurrentRecordID = previous_id;
    throw;
  }
  // Waits until the index pages are applied, the last step that can send the insert back. For an
  // insert Replaced is empty, so this just turns pending blocks into stored ones.
  CommitBlobPost(post);
  ShowOrHideWrittenRecord(cursor);
  cursor.FirstPosition = cursor.LastPosition = false;
  return true;
}

// Replaces a stored record in three steps: a first index pass, the record itself, then a second
// index pass. The blocks of the old record are kept until the end, so that an error can restore
// the old record with its values still present.
bool TZORMemoryTableData::UpdateRecord(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataUpdateNoRecordManager);
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kMemoryTableDataUpdateNoRecordBuffer);
  const int32_t session_id = SessionOf(&cursor);
  const TZORPageItemID record_id = cursor.CurrentRecordID;
  const uint8_t* stored = MemoryRecordManager()->StoredRecord(record_id);
  if (stored == nullptr) return false;
  // StoredRecord points into the record store, which the update overwrites. The copy serves as the
  // old side for BLOB handles and index keys, and as the content to write back after an error.
  const TZORBuffer old_record = CopyRecord(stored, RecordManager()->RecordBufferSize);
  uint8_t* record = cursor.CurrentRecordBuffer;
  const TBlobPost post = PrepareBlobPost(record, old_record.get());
  // The indexes move each entry from the stored record's keys (as the
  // index reads them from EditRecordBuffer) to the new ones.
  struct TEditBuffer {
    TZORCursor& cursor;
    uint8_t* saved;
    // Runs on every way out, exceptions included. Otherwise the cursor would keep a pointer to
    // old_record, which is freed when this method ends.
    ~TEditBuffer() { cursor.EditRecordBuffer = saved; }
  } edit_buffer{cursor, cursor.EditRecordBuffer};
  cursor.EditRecordBuffer = old_record.get();
  bool replaced = false;
  try {
    IndexManager()->UpdateRecord(cursor, true);
    replaced = RecordManager()->UpdateRecord(session_id, record, record_id);
    if (replaced) IndexManager()->UpdateRecord(cursor, false);
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    // Needed when the second index pass or ApplyChanges fails: the record has been overwritten by
    // then, while the dropped page changes leave the indexes on the old keys.
    if (replaced) RecordManager()->UpdateRecord(session_id, old_record.get(), record_id);
    UndoBlobPost(record, post);
    throw;
  }
  if (!replaced) {
    UndoBlobPost(record, post);
    return false;
  }
  CommitBlobPost(post);
  ShowOrHideWrittenRecord(cursor);
  return true;
}

// Removes the index entries first, then the record, then its values. A failure in the index step
// therefore has nothing but page changes to drop, and record and values are still whole.
bool TZORMemoryTableData::DeleteRecord(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataDeleteNoRecordManager);
  const int32_t session_id = SessionOf(&cursor);
  const TZORPageItemID record_id = cursor.CurrentRecordID;
  const uint8_t* stored = MemoryRecordManager()->StoredRecord(record_id);
  if (stored == nullptr) return false;
  const TZORBuffer old_record = CopyRecord(stored, RecordManager()->RecordBufferSize);
  TZORPageItemID neighbour;
  // The neighbour is looked up while the record still has its index entries, because its place in
  // the order cannot be found from them afterwards.
  const bool has_neighbour = FindDeleteNeighbour(cursor, neighbour);
  // Puts the cursor back on the record to delete, wherever the search left it; the index manager
  // takes the record from the cursor.
  cursor.CurrentRecordID = record_id;
  try {
    IndexManager()->DeleteRecord(cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
  // Read before the deletion so that StandAfterDelete is given the table state from before this
  // change.
  const int32_t state_before = RecordManager()->TableState;
  // The record is live (checked above under the same lock): it goes.
  TZORPageItemID doomed = record_id;
  RecordManager()->DeleteRecord(session_id, doomed);
  // The values go after the record, so no stored record names a freed block at any point. The
  // handles come from the copy made above.
  DropStoredValues(old_record.get());
  StandAfterDelete(cursor, record_id, state_before, has_neighbour ? &neighbour : nullptr);
  return true;
}

// --- Reads -----------------------------------------------------------------------------------

void TZORMemoryTableData::InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataSetRecNoNoRecordManager);
  TZORPageItemID record_id;
  if (!MemoryRecordManager()->GetRecordIDByRecNo(rec_no, record_id)) return;
  cursor.CurrentRecordID = record_id;
  // The cursor now stands on a definite record, so the marks for standing at either end no longer
  // apply.
  cursor.FirstPosition = cursor.LastPosition = false;
}

int64_t TZORMemoryTableData::InternalGetRecNo(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataRecNoNoRecordManager);
  return MemoryRecordManager()->GetRecNo(cursor.CurrentRecordID);
}

int64_t TZORMemoryTableData::InternalGetRecordCount(TZORCursor& /*cursor*/) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kMemoryTableDataRecordCountNoRecordManager);
  // Counts records, unlike GetBitmapRecordCount, which goes by the last slot in use.
  return RecordManager()->RecordCount;
}

}  // namespace zor
