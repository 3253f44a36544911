// The table-level logic every storage engine shares: filling the managers,
// table and index operations, uniqueness and the temporary indexes after a
// rollback. Navigation is in zor_navigation.cc.
#include "engine/core/tables/zor_table_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_session.h"

namespace zor {

namespace {

// Performs the table work that does not depend on how an engine stores its pages, leaving the
// details to the managers. The Create methods fill the managers from copied definitions with fresh
// object ids, and the table and index operations then work through them. CursorList, kept by
// OpenTable and CloseTable, decides whether the table may be deleted or renamed and whose
// temporary indexes are refreshed after a rollback. FindOrCreateIndex settles its own page
// changes, while the other index operations here leave ApplyChanges or CancelChanges to their
// caller.
constexpr size_t kMaxNameLength = 255;

zet::AnsiString CutName(std::string_view name) {
  return zet::AnsiString(name.substr(0, std::min(name.size(), kMaxNameLength)));
}

// A null cursor and a cursor without a session both fall back to the engine's own session, so work
// done without a user still has an id for its page changes.
int32_t SessionIdOf(const TZORCursor* cursor) {
  return cursor != nullptr && cursor->Session != nullptr ? cursor->Session->SessionID : kEngineSessionID;
}

bool InTransactionOf(const TZORCursor& cursor) { return cursor.Session != nullptr && cursor.Session->InTransaction; }

// Restores a cursor's position when the scope ends, however it ends.
class TPositionKeeper {
 public:
  // A null cursor is allowed and turns both ends into no-ops; AddIndex relies on this, since it
  // builds the keeper before it checks the cursor.
  explicit TPositionKeeper(TZORCursor* cursor) : cursor_(cursor) {
    if (cursor_ != nullptr) saved_ = cursor_->SavePosition();
  }
  ~TPositionKeeper() {
    if (cursor_ != nullptr) cursor_->RestorePosition(saved_);
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

 private:
  TZORCursor* cursor_;
  TZORSavedPosition saved_;
};

}  // namespace

TZORTableData::TZORTableData(TZORDatabaseData* database_data) : DatabaseData(database_data) {}

TZORTableData::~TZORTableData() {
  // Left to the language, the members would go in reverse order of declaration, the record manager
  // first. With these resets FieldManager() is already null when the other managers are destroyed,
  // so their destructors must not use it.
  field_manager_.reset();
  index_manager_.reset();
  constraint_manager_.reset();
  record_manager_.reset();
}

void TZORTableData::CreateFieldManager(const TZORFieldDefs& field_defs) {
  // A manager that is already there is refilled, not replaced, so an engine can put a derived one
  // in place beforehand.
  if (!FieldManager()) field_manager_ = std::make_unique<TZORBaseFieldManager>(this);
  FieldManager()->FieldDefs.Assign(field_defs);
  // Ids go to the copies after Assign, which would otherwise overwrite them; the caller's
  // definitions keep their own ids.
  AssignObjectIds(FieldManager()->FieldDefs);
  FieldManager()->RecalcFieldOffsets();
  FieldManager()->InitLastAutoIncValues();
}

void TZORTableData::CreateIndexManager(const TZORIndexDefs& index_defs) {
  if (!IndexManager()) index_manager_ = std::make_unique<TZORBaseIndexManager>(this, nullptr);
  // The source list is const, so the new ids are written into a local copy before the index
  // manager takes the definitions.
  TZORIndexDefs copy;
  copy.Assign(index_defs);
  AssignObjectIds(copy);
  IndexManager()->CreateIndexDefs(copy);
}

void TZORTableData::CreateConstraintManager(const TZORConstraintDefs& constraint_defs) {
  if (!ConstraintManager()) constraint_manager_ = std::make_unique<TZORBaseConstraintManager>(this);
  TZORConstraintDefs& defs = ConstraintManager()->ConstraintDefs;
  defs.Assign(constraint_defs);
  AssignObjectIds(defs);
  for (int32_t i = 0; i < defs.Count(); ++i) {
    TZORConstraintDef* def = defs.GetDef(i);
    // Each cast holds only for the kinds listed above it: the two key kinds share one class and
    // the two column kinds another. A new kind needs a case with its own class, or it ends in the
    // error below.
    switch (def->ConstraintType()) {
      case ctPK:
      case ctUnique:
        static_cast<TZORConstraintDefUnique*>(def)->TableName = CutName(TableName);
        break;
      case ctNotNull:
      case ctCheck:
        static_cast<TZORColumnConstraintDef*>(def)->TableName = CutName(TableName);
        break;
      default:
        throw EZORException(err::kTableDataNotImplemented);
    }
  }
  // Linking has to follow AssignObjectIds, which has just given each constraint a different id.
  ConstraintManager()->LinkObjectIds();
  ConstraintManager()->FillConstraintAutoNames();
}

void TZORTableData::InitCursorRecordSize(TZORCursor& cursor) {
  const TZORFieldDefs& defs = FieldManager()->FieldDefs;
  // The first column's offset marks where the values begin, after the null bitmap. The 0 for a
  // table without columns never reaches the cursor, because GetRecordBufferSize raises first.
  cursor.InitRecordGeometry(defs.Count() > 0 ? defs.GetDef(0)->MemoryOffset() : 0, GetRecordBufferSize());
}

void TZORTableData::ApplyChanges(int32_t session_id, bool in_transaction) {
  // Inside a transaction the changes stay pending under the session id until the transaction
  // itself is committed or rolled back.
  if (!in_transaction && PageManager != nullptr) PageManager->ApplyChanges(session_id);
}

void TZORTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  if (!in_transaction && PageManager != nullptr) PageManager->CancelChanges(session_id);
}

void TZORTableData::DeleteTable(TZORCursor* /*cursor*/, bool design_mode) {
  // The calling cursor is not exempt: while it is still listed in CursorList, the deletion is
  // refused unless design_mode is set.
  if (!design_mode && !CursorList.empty()) throw EZORException(err::kTableDataDeleteTableOpen, {TableName});
}

// Only the counters and the indexes are reset here. Removing the records is the engine's part and
// belongs to the same operation, or stored records would be left without index entries.
void TZORTableData::EmptyTable(TZORCursor* cursor) {
  if (FieldManager()) FieldManager()->InitLastAutoIncValues();
  EmptyAllIndexes(SessionIdOf(cursor));
}

void TZORTableData::RenameTable(std::string_view new_table_name, TZORCursor* /*cursor*/) {
  if (!CursorList.empty()) throw EZORException(err::kTableDataRenameTableOpen, {TableName});
  TableName = zet::AnsiString(new_table_name);
}

void TZORTableData::OpenTable(TZORCursor& cursor) {
  // A cursor is listed once however often it opens the table. There is no open count, so a single
  // CloseTable takes it off.
  if (std::find(CursorList.begin(), CursorList.end(), &cursor) == CursorList.end()) CursorList.push_back(&cursor);
}

void TZORTableData::CloseTable(TZORCursor& cursor) {
  CursorList.erase(std::remove(CursorList.begin(), CursorList.end(), &cursor), CursorList.end());
}

void TZORTableData::RenameField(std::string_view field_name, std::string_view new_field_name) {
  TZORFieldDef* def = FieldManager()->FieldDefs.GetFieldDefByName(field_name);
  if (def == nullptr) throw EZORException(err::kTableDataRenameFieldNotFound, {field_name});
  // The lookup also finds the column being renamed, so a new name equal to the old one is refused
  // as already existing.
  if (FieldManager()->FieldDefs.GetFieldDefByName(new_field_name) != nullptr)
    throw EZORException(err::kTableDataRenameFieldExists, {field_name, new_field_name});
  // This overwrites the stored name while field_name is still needed below, so the caller must not
  // pass a view of the definition's own Name.
  def->Name = CutName(new_field_name);
  if (IndexManager()) IndexManager()->RenameField(field_name, new_field_name);
}

int32_t TZORTableData::AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) {
  TZORIndexDef def;
  def.Assign(index_def);
  int32_t index_id;
  {
    TPositionKeeper keeper(cursor);
    if (cursor == nullptr) throw EZORException(err::kTableDataAddNilIndex);
    index_id = IndexManager()->CreateIndex(*cursor, def);
  }
  if (!def.Temporary && !cursor->Temporary && ConstraintManager()) {
    // The constraint is made from the manager's stored definition, which is sure to carry the new
    // object id, unlike the local def.
    const TZORIndexDef* stored = IndexManager()->IndexDefs.GetDefByObjectId(index_id);
    if (stored != nullptr) ConstraintManager()->AddConstraintFromIndex(*stored);
  }
  return index_id;
}

void TZORTableData::DeleteIndex(int32_t index_id, TZORCursor* cursor) {
  if (cursor != nullptr && ConstraintManager()) {
    // The constraint goes before the index, while the definition can still be looked up to see
    // whether the index is temporary; after DropIndex there would be nothing to ask.
    const TZORIndexDef* def = IndexManager()->IndexDefs.GetDefByObjectId(index_id);
    if (def != nullptr && !def->Temporary && !cursor->Temporary)
      ConstraintManager()->DeleteConstraintForIndexID(index_id);
  }
  IndexManager()->DropIndex(SessionIdOf(cursor), index_id);
}

int32_t TZORTableData::GetTableState() const { return RecordManager() ? RecordManager()->TableState : 0; }

int32_t TZORTableData::GetIndexMaxEntriesPerPage(int32_t index_id) const {
  return IndexManager()->OpenIndex(index_id).GetMaxEntriesPerPage();
}

void TZORTableData::ClearBlobsCacheInRecordBuffer(uint8_t* /*buffer*/) {}

void TZORTableData::ClearBLOBFieldInRecordBuffer(uint8_t* /*record_buffer*/, int32_t /*field_no*/) {}

void TZORTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* /*record_buffer*/) {}

void TZORTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* record_buffer) {
  if (!FieldManager() || !FieldManager()->BlobFieldsPresent()) return;
  const TZORFieldDefs& defs = FieldManager()->FieldDefs;
  for (int32_t i = 0; i < defs.Count(); ++i)
    if (IsBlobBaseFieldType(defs.GetDef(i)->BaseFieldType())) ClearBLOBFieldInRecordBuffer(record_buffer, i);
}

int64_t TZORTableData::LastAutoincValue(int32_t /*field_no*/, TZORBaseSession* /*session*/) { return 0; }

// TZORDatabaseData::Rollback cancels the page changes before it calls this, so the temporary
// indexes are matched against the records as restored.
void TZORTableData::Rollback(int32_t session_id) { RebuildTemporaryIndexes(session_id); }

int32_t TZORTableData::GetPageDataSize() const { return PageManager != nullptr ? PageManager->GetPageDataSize() : 0; }

void TZORTableData::Lock() { DatabaseData->Lock(); }

void TZORTableData::Unlock() { DatabaseData->Unlock(); }

void TZORTableData::AssignObjectIds(TZORMetaObjectDefs& defs) {
  for (int32_t i = 0; i < defs.Count(); ++i) defs.GetDef(i)->ObjectID = DatabaseData->GetNewObjectId();
}

int32_t TZORTableData::GetRecordBufferSize() const {
  if (!FieldManager() || FieldManager()->FieldDefs.Count() == 0) throw EZORException(err::kTableDataNoFields);
  return FieldManager()->FieldDefs.GetMemoryRecordBufferSize();
}

void TZORTableData::EmptyIndex(int32_t index_id, int32_t session_id) {
  TZORLockGuard guard(*this);
  IndexManager()->EmptyIndex(session_id, index_id);
}

void TZORTableData::DeleteAllIndexes(TZORCursor* cursor) {
  // The first definition is taken each time because dropping an index shortens the list. An
  // override of DeleteIndex must therefore remove the definition or raise, or this loop would not
  // end.
  while (IndexManager() && IndexManager()->IndexDefs.Count() > 0)
    DeleteIndex(IndexManager()->IndexDefs.GetDef(0)->ObjectID, cursor);
}

void TZORTableData::EmptyAllIndexes(int32_t session_id) {
  if (IndexManager()) IndexManager()->EmptyAllIndexes(session_id);
}

zet::AnsiString TZORTableData::FindOrCreateIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                                                 const std::vector<zet::AnsiString>& asc_desc,
                                                 const std::vector<zet::AnsiString>& case_sensitivity,
                                                 bool& is_created) {
  // Declared outside the try block, so the lock is still held while the handler cancels the
  // changes.
  TZORLockGuard guard(*this);
  const int32_t session_id = SessionIdOf(&cursor);
  const bool in_transaction = InTransactionOf(cursor);
  try {
    zet::AnsiString name;
    {
      // The inner scope puts the cursor back before the changes are applied, and the name is
      // copied out so that it outlives the lookup.
      TPositionKeeper keeper(&cursor);
      const int32_t index_id = IndexManager()->FindOrCreateIndex(cursor, field_names, asc_desc, case_sensitivity, is_created);
      const TZORIndexDef* def = IndexManager()->IndexDefs.GetDefByObjectId(index_id);
      if (def == nullptr) throw EZORException(err::kTableDataIndexIDNotFound, {index_id});
      name = def->Name;
    }
    // Applying inside the try block means that a failure while applying is cancelled too. Within a
    // transaction both calls do nothing, and the pending work is left to the transaction's end.
    ApplyChanges(session_id, in_transaction);
    return name;
  } catch (...) {
    CancelChanges(session_id, in_transaction);
    throw;
  }
}

bool TZORTableData::IndexExists(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                                const std::vector<zet::AnsiString>& asc_desc,
                                const std::vector<zet::AnsiString>& case_sensitivity) {
  TZORLockGuard guard(*this);
  return IndexManager()->IsIndexExists(field_names, asc_desc, case_sensitivity, SessionIdOf(&cursor), cursor.FieldDefs);
}

bool TZORTableData::IsUniqueConstraintFailed(int32_t session_id, int32_t index_id, const uint8_t* new_record_buffer,
                                             const uint8_t* old_record_buffer, bool to_insert,
                                             const TZORPageItemID& /*current_record_id*/) {
  // With no records there is nothing to collide with, so the index is not even opened.
  if (!RecordManager() || RecordManager()->RecordCount <= 0) return false;
  TZORIndex& index = IndexManager()->OpenIndex(index_id);
  // The index answers whether the record may go in, hence the negation. The old record is not read
  // for an insert.
  if (to_insert) return !index.CanInsertRecord(session_id, new_record_buffer);
  return !index.CanUpdateRecord(session_id, old_record_buffer, new_record_buffer);
}

// Has to run before the deletion, because it steps away from the record that is still current. The
// neighbour is copied out before TRestore puts the cursor back on return.
bool TZORTableData::FindDeleteNeighbour(TZORCursor& cursor, TZORPageItemID& neighbour) {
  const TZORSavedPosition saved = cursor.SavePosition();
  const int32_t buffer_size = cursor.RecordBufferSize();
  // At least one byte is allocated, but the copy back runs only for a positive size, where the
  // vector is exactly as long as the record buffer.
  std::vector<uint8_t> saved_buffer(static_cast<size_t>(std::max(buffer_size, 1)));
  const bool has_buffer = cursor.CurrentRecordBuffer != nullptr && buffer_size > 0;
  if (has_buffer) std::memcpy(saved_buffer.data(), cursor.CurrentRecordBuffer, static_cast<size_t>(buffer_size));
  struct TRestore {
    TZORCursor& cursor;
    const TZORSavedPosition& saved;
    const std::vector<uint8_t>& buffer;
    bool has_buffer;
    ~TRestore() {
      cursor.RestorePosition(saved);
      if (has_buffer) std::memcpy(cursor.CurrentRecordBuffer, buffer.data(), buffer.size());
    }
  } restore{cursor, saved, saved_buffer, has_buffer};
  // The qualified call bypasses an engine's override and uses the shared navigation, which follows
  // the cursor's own order and view.
  if (TZORTableData::GetRecordBuffer(cursor, grmNext) == grrOK) {
    neighbour = cursor.CurrentRecordID;
    return true;
  }
  // The failed step may have moved the cursor to the end, from where a step back could return the
  // very record to be deleted. On the last of records 1, 2 and 3, next fails, the cursor returns
  // to 3, and prior gives 2.
  cursor.RestorePosition(saved);
  if (TZORTableData::GetRecordBuffer(cursor, grmPrior) == grrOK) {
    neighbour = cursor.CurrentRecordID;
    return true;
  }
  return false;
}

void TZORTableData::StandAfterDelete(TZORCursor& cursor, const TZORPageItemID& record_id, int32_t state_before,
                                     const TZORPageItemID* neighbour) {
  if (cursor.RecordBitmap && cursor.RecordBitmap->Active()) {
    cursor.RecordBitmap->HideRecord(record_id);
    // Hiding one record keeps a current bitmap exact, so it only needs the new stamp: built for
    // state 7, it takes 8 after the delete and is not rebuilt. One built for 6 keeps its stamp and
    // is rebuilt later. A distinct view also keeps the old stamp, since deleting the shown record
    // may bring a duplicate into view.
    if (cursor.RecordBitmap->TableState() == state_before && !cursor.IsDistinctApplied())
      cursor.RecordBitmap->SetTableState(GetTableState());
  }
  // Both flags are cleared first because they take precedence over CurrentRecordID. Without a
  // neighbour FirstPosition is set again, so the next move does not start from the id of the
  // deleted record.
  cursor.FirstPosition = cursor.LastPosition = false;
  if (neighbour != nullptr)
    cursor.CurrentRecordID = *neighbour;
  else
    cursor.FirstPosition = true;
}

void TZORTableData::RebuildTemporaryIndexes(int32_t session_id) {
  if (!IndexManager()) return;
  for (TZORCursor* cursor : CursorList) {
    // In a single-user process every connected session has id 0, so the cursors of all of them
    // match here. The loop walks CursorList itself, so no cursor may open or close the table
    // meanwhile.
    if (cursor->Session == nullptr || cursor->Session->SessionID != session_id) continue;
    bool changed = false;
    IndexManager()->SynchronizeTemporaryIndexes(*cursor, changed);
  }
}

}  // namespace zor
