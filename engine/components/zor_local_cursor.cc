// The local cursor: opening, closing and maintaining tables, reads, and the
// definitions it keeps; the record writes are in zor_local_cursor_writes.cc.
#include "engine/components/zor_local_cursor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/components/zor_blob_stream.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

// Closes the cursor again when a table operation fails, then lets the
// failure go on.
template <class Operation>
void ClosingOnFailure(TZORLocalCursor& cursor, Operation operation) {
  try {
    operation();
  } catch (...) {
    try {
      cursor.CloseTable();
    } catch (...) {
      // The first failure is the one to report.
    }
    // The inner handler has ended by here, so this rethrows the operation's own exception even
    // when CloseTable raised another one.
    throw;
  }
}

// Puts a cursor's position and current buffer back at the end of a scope.
class TPositionAndBufferKeeper {
 public:
  // Keeps the buffer's address, not its bytes: a scope that wants the contents unchanged has to
  // point CurrentRecordBuffer at another buffer before it reads, as CompareRecordsOrder does.
  explicit TPositionAndBufferKeeper(TZORCursor& cursor)
      : cursor_(cursor), position_(cursor.SavePosition()), buffer_(cursor.CurrentRecordBuffer) {}
  ~TPositionAndBufferKeeper() {
    cursor_.RestorePosition(position_);
    cursor_.CurrentRecordBuffer = buffer_;
  }
  // A copy would restore the same position a second time, at the end of its own scope.
  TPositionAndBufferKeeper(const TPositionAndBufferKeeper&) = delete;
  TPositionAndBufferKeeper& operator=(const TPositionAndBufferKeeper&) = delete;

 private:
  TZORCursor& cursor_;
  TZORSavedPosition position_;
  uint8_t* buffer_;
};

}  // namespace

TZORLocalCursor::TZORLocalCursor() = default;

TZORLocalCursor::~TZORLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A destructor cannot report; the table data stays with its database.
  }
}

// --- Small helpers -----------------------------------------------------------------

TZORLocalSession& TZORLocalCursor::LocalSession() const {
  // The cast gives null both for a cursor without a session and for a session of another kind, so
  // the two raise the same error.
  auto* session = dynamic_cast<TZORLocalSession*>(Session);
  if (session == nullptr) throw EZORException(err::kLocalCursorSessionNotConnected);
  return *session;
}

TZORDatabaseData& TZORLocalCursor::RefreshDatabaseData() {
  // The database is remembered at each maintenance or open call. CloseTable later compares it with
  // the session's present one to decide whether the table data may still be touched.
  database_data_ = LocalSession().DatabaseData();
  if (database_data_ == nullptr) throw EZORException(err::kLocalCursorSessionNotConnected);
  return *database_data_;
}

TZORTableData& TZORLocalCursor::Table(const ZORError& no_table) const {
  // The caller supplies the error, so each operation reports its own code for a cursor without a
  // table.
  if (table_data_ == nullptr) throw EZORException(no_table);
  return *table_data_;
}

// Null means either no table or a table of another engine. Callers that must tell these apart
// check table_data_ first, as LockTable does.
TZORDiskTableData* TZORLocalCursor::DiskTableData() const { return dynamic_cast<TZORDiskTableData*>(table_data_); }

bool TZORLocalCursor::IsTemporaryEngine() const {
  return table_data_ != nullptr && dynamic_cast<TZORTemporaryDatabaseData*>(table_data_->DatabaseData) != nullptr;
}

bool TZORLocalCursor::MultiUserDisk() const {
  return Session != nullptr && Session->MultiUser && DiskTableData() != nullptr;
}

int32_t TZORLocalCursor::SessionId() const { return Session != nullptr ? Session->SessionID : kEngineSessionID; }

bool TZORLocalCursor::InTransaction() const { return Session != nullptr && Session->InTransaction; }

void TZORLocalCursor::RefreshIndexAndConstraintDefs() {
  if (table_data_ == nullptr) return;
  // A table data that is not loaded has no managers. The cursor's list is then left as it is
  // rather than emptied.
  if (table_data_->IndexManager()) IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  if (table_data_->ConstraintManager()) ConstraintDefs.Assign(table_data_->ConstraintManager()->ConstraintDefs);
}

// Turns names as the cursor shows them into names of table columns. If a projection shows column
// 3, "Price", as "Cost", then "Cost" is missing from FieldDefs, its visible definition refers to
// 3, and the result is "Price". A name that is already a table column wins over a visible one, and
// an unknown name passes through unchanged for the table to judge.
std::vector<zet::AnsiString> TZORLocalCursor::TableColumnNames(const std::vector<zet::AnsiString>& field_names) const {
  std::vector<zet::AnsiString> names = field_names;
  for (zet::AnsiString& name : names) {
    if (FieldDefs.GetFieldDefByName(name) != nullptr) continue;
    const TZORFieldDef* visible = VisibleFieldDefs.GetFieldDefByName(name);
    if (visible == nullptr) continue;
    const TZORFieldDef* column = FieldDefs.GetDef(visible->FieldNoReference);
    if (column != nullptr) name = column->Name;
  }
  return names;
}

// --- Table maintenance -------------------------------------------------------------

void TZORLocalCursor::FreeWhatTheTransactionKeeps() {
  // A cursor without a local session is passed over here without an error; the RefreshDatabaseData
  // call that follows at each place of use raises for it.
  if (auto* session = dynamic_cast<TZORLocalSession*>(Session)) session->FreeKept();
}

void TZORLocalCursor::CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                  const TZORConstraintDefs& constraint_defs) {
  CheckWritable();
  FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  // Held from the existence test to the end of creation, so no other cursor taking this lock can
  // make the same table in between. DeleteTable and CloseTable take it again on the same thread,
  // so the lock has to be re-entrant.
  TZORLockGuard guard(database);
  CloseTable();
  ClosingOnFailure(*this, [&] {
    // An existing table of this name is replaced, not refused. DeleteTable leaves table_data_
    // null, which is why the table data is looked up only afterwards.
    if (database.TableExists(TableName)) DeleteTable();
    table_data_ = database.FindOrCreateTableData(*this);
    if (table_data_ == nullptr) throw EZORException(err::kLocalCursorCreateTableNoTableData);
    table_data_->CreateTable(*this, field_defs, index_defs, constraint_defs);
  });
  // Creation leaves the cursor closed; a caller that wants to use the new table has to open it.
  CloseTable();
}

void TZORLocalCursor::DeleteTable() {
  CheckWritable();
  FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  TZORLockGuard guard(database);
  // Runs before the existence test, so the cursor ends up closed even when the table turns out not
  // to exist.
  CloseTable();
  if (!database.TableExists(TableName)) throw EZORException(err::kLocalCursorDeleteTableNotFound, {TableName});
  ClosingOnFailure(*this, [&] {
    table_data_ = database.FindOrCreateTableData(*this);
    if (table_data_ == nullptr) throw EZORException(err::kLocalCursorDeleteTableNoTableData, {TableName});
    // The session's last auto-increment values of the table's columns go
    // with it; a closed disk table is read once to know its columns.
    std::vector<int32_t> column_ids;
    // Without a field manager the table is not loaded. Only a table that was opened here is closed
    // again below, so one that other cursors have open keeps its state.
    const bool was_closed = !table_data_->FieldManager();
    try {
      if (was_closed) table_data_->OpenTable(*this);
      for (int32_t i = 0; i < table_data_->FieldManager()->FieldDefs.Count(); ++i)
        column_ids.push_back(table_data_->FieldManager()->FieldDefs.GetDef(i)->ObjectID);
    } catch (const std::exception&) {
      // A table that cannot be read is deleted all the same; it leaves no
      // values the session could know of.
    }
    if (was_closed) table_data_->CloseTable(*this);
    // A MEMORY or TEMP table data frees itself as it deletes its table: ask
    // what it is before, never after.
    const bool disk = DiskTableData() != nullptr;
    if (!disk) {
      TZORTableData* deleted = table_data_;
      // Cleared before the call, because the pointer would dangle once the table data has freed
      // itself, and the CloseTable at the end would use it. If the deletion raises, the cursor is
      // already detached as well.
      table_data_ = nullptr;
      deleted->DeleteTable(this, IsDesignMode);
    } else {
      // A disk table data stays attached through its deletion; the CloseTable below detaches it
      // and lets it go if no cursor is connected.
      table_data_->DeleteTable(this, IsDesignMode);
    }
    // Comes after the deletion, so a deletion that raises leaves the session's values in place.
    for (int32_t id : column_ids) Session->DeleteObject(id);
  });
  CloseTable();
}

// Follows the same frame as DeleteTable: kept transaction data is freed, the database locked and
// the cursor closed before the name is tested. The cursor ends closed here too, so its user has to
// reopen the table to read it.
void TZORLocalCursor::EmptyTable() {
  CheckWritable();
  FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  TZORLockGuard guard(database);
  CloseTable();
  if (!database.TableExists(TableName)) throw EZORException(err::kLocalCursorEmptyTableNotFound, {TableName});
  ClosingOnFailure(*this, [&] {
    table_data_ = database.FindOrCreateTableData(*this);
    if (table_data_ == nullptr) throw EZORException(err::kLocalCursorEmptyTableNoTableData, {TableName});
    table_data_->EmptyTable(this);
  });
  CloseTable();
}

void TZORLocalCursor::RenameTable(std::string_view new_table_name) {
  CheckWritable();
  FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  TZORLockGuard guard(database);
  CloseTable();
  if (!database.TableExists(TableName)) throw EZORException(err::kLocalCursorRenameTableNotFound, {TableName});
  const std::string new_name(new_table_name);
  // Names are compared without regard to case first, because the table itself may answer to the
  // new name. Renaming "Orders" to "ORDERS" skips the existence test and goes ahead, while
  // "Orders" to an existing "Items" raises.
  if (zet::AsciiUpperCase(new_name) != zet::AsciiUpperCase(TableName) && database.TableExists(new_name))
    throw EZORException(err::kLocalCursorRenameTableExists, {new_name});
  // Only an exact match is refused here; a change of case alone is a real rename.
  if (new_name == TableName) throw EZORException(err::kLocalCursorRenameTableIntoItself, {new_name});
  ClosingOnFailure(*this, [&] {
    table_data_ = database.FindOrCreateTableData(*this);
    if (table_data_ == nullptr) throw EZORException(err::kLocalCursorRenameTableNoTableData, {TableName});
    table_data_->RenameTable(new_name, this);
  });
  CloseTable();
  // Changed last: when the rename raises, the cursor still carries the name under which the table
  // exists.
  TableName = new_name;
}

// --- Opening and closing ---------------------------------------------------------------

void TZORLocalCursor::InternalInitFieldDefs() {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  FieldDefs.Assign(table.FieldManager()->FieldDefs);
  // The offsets must fit the list just copied, since CopyFieldValue and others address values in
  // the record buffer through them.
  FieldDefs.RecalcFieldOffsets();
  // During a projection VisibleFieldDefs already holds the chosen fields and must survive.
  // Otherwise each table column is visible in its own place, so visible field 2 refers to column
  // 2.
  if (!ProjectionInProgress) {
    VisibleFieldDefs.Assign(FieldDefs);
    for (int32_t i = 0; i < VisibleFieldDefs.Count(); ++i) VisibleFieldDefs.GetDef(i)->FieldNoReference = i;
  }
  table.InitCursorRecordSize(*this);
  if (table.ConstraintManager()) ConstraintDefs.Assign(table.ConstraintManager()->ConstraintDefs);
}

// Expects table_data_ to be set and opened. The cursor starts before the first record, the same
// state InternalFirst gives, and gets a new record bitmap tied to this table data.
void TZORLocalCursor::StartOpenCursor() {
  FirstPosition = true;
  LastPosition = false;
  if (table_data_->IndexManager()) IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  RecordBitmap = std::make_unique<TZORRecordBitmap>(table_data_);
  IsOpen = true;
}

void TZORLocalCursor::OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                           const TZORConstraintDefs& constraint_defs) {
  // Opening an open cursor does nothing; the definitions passed in are then not looked at.
  if (IsOpen) return;
  if (Exclusive) FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  TZORLockGuard guard(database);
  table_data_ = database.FindTableData(*this);
  if (table_data_ == nullptr) {
    // The in-memory and temporary databases know only the tables made in
    // this process: one given its columns is made here, under the lock
    // that keeps two cursors from making it twice. A disk database reads
    // the table from its file.
    if (dynamic_cast<TZORDiskDatabaseData*>(&database) == nullptr) {
      // Without columns the caller can only mean an existing table, so a missing one is an error
      // rather than a reason to make an empty table.
      if (field_defs.Count() == 0) throw EZORException(err::kLocalCursorOpenTableNotFound, {TableName});
      TZORTableData* made = database.FindOrCreateTableData(*this);
      if (made == nullptr) throw EZORException(err::kLocalCursorCreateTableNoTableData);
      try {
        made->CreateTable(*this, field_defs, index_defs, constraint_defs);
      } catch (...) {
        // A table that could not be made is not left behind half made.
        database.FreeTableData(made);
        throw;
      }
      // Assigned only once the table is complete. Had CreateTable raised, the freed table data
      // would otherwise still be reachable through the cursor.
      table_data_ = made;
    } else {
      table_data_ = database.FindOrCreateTableData(*this);
    }
  }
  // Has to be set before OpenTable, so that the opening already runs with it.
  table_data_->IsRepairing = IsRepairing;
  ClosingOnFailure(*this, [&] { table_data_->OpenTable(*this); });
  // A database that came back read-only (another process holds the file's
  // single-user connection) makes the cursor read-only; its owner takes
  // that over.
  ReadOnly = ReadOnly || database.ReadOnly;
  // The field definitions are not copied at this point; OpenTable, by contrast, calls
  // InternalInitFieldDefs itself.
  StartOpenCursor();
}

// Attaches the cursor to a table data already at hand instead of looking one up by name. It must
// belong to the session's present database, because that is the one locked here and again in
// CloseTable. A null pointer raises through Table.
void TZORLocalCursor::OpenTable(TZORTableData* table_data) {
  if (Exclusive) FreeWhatTheTransactionKeeps();
  TZORDatabaseData& database = RefreshDatabaseData();
  TZORLockGuard guard(database);
  table_data_ = table_data;
  // All three steps are covered, so a failure while copying definitions also disconnects the
  // cursor from the table it has just opened.
  ClosingOnFailure(*this, [&] {
    Table(err::kLocalCursorNotOpen).OpenTable(*this);
    StartOpenCursor();
    InternalInitFieldDefs();
  });
}

// May be called on a closed cursor, where it only clears the lists again; the maintenance methods
// rely on this by calling it both before and after their work. The session is cast rather than
// demanded, since the destructor can run without one.
void TZORLocalCursor::CloseTable() {
  auto* session = dynamic_cast<TZORLocalSession*>(Session);
  TZORDatabaseData* database = session != nullptr ? session->DatabaseData() : nullptr;
  // A table data is only reached through the database it was found in; a
  // session that has left that database has freed it already.
  if (table_data_ != nullptr && database != nullptr && database == database_data_) {
    TZORLockGuard guard(*database);
    // Open streams are closed while their table is still there; a
    // component stream using one is closed through it.
    try {
      ClearBLOBStreams(false);
    } catch (...) {
      // What a stream could not store is lost with the closing cursor.
    }
    TZORTableData* table = table_data_;
    // Detached before the table's own CloseTable runs, so an exception from it cannot leave the
    // cursor pointing at a table data that is freed just below.
    table_data_ = nullptr;
    // A disk table is read from the file at its next open; the in-memory
    // and temporary tables live until they are deleted.
    auto* disk = dynamic_cast<TZORDiskTableData*>(table);
    try {
      table->CloseTable(*this);
    } catch (...) {
      // Done on the failing path too; otherwise a disk table data without cursors would stay
      // behind after a failed close.
      if (disk != nullptr) disk->FreeIfNoCursorsConnected();
      throw;
    }
    if (disk != nullptr) disk->FreeIfNoCursorsConnected();
  }
  table_data_ = nullptr;
  RecordBitmap.reset();
  FilterExpression.reset();
  FieldDefs.Clear();
  // The fields chosen for a projection outlast the closing, as InternalInitFieldDefs expects to
  // find them at the next open.
  if (!ProjectionInProgress) VisibleFieldDefs.Clear();
  IndexDefs.Clear();
  blob_streams_.clear();
  ConstraintDefs.Clear();
}

// --- Locks ---------------------------------------------------------------------------------

void TZORLocalCursor::LockTableData() { Table(err::kLocalCursorLockTableDataNoTable).Lock(); }

void TZORLocalCursor::UnlockTableData() { Table(err::kLocalCursorUnlockTableDataNoTable).Unlock(); }

bool TZORLocalCursor::LockTable(TZORLockType lock_type, int32_t try_count, int32_t delay, bool allow_xirw_after_sirw) {
  if (table_data_ == nullptr) throw EZORException(err::kLocalCursorLockTableNoTable);
  TZORDiskTableData* disk = DiskTableData();
  // Only disk tables have locks between sessions here. For the other engines the call succeeds at
  // once, so callers need no case of their own. With no table at all it raises instead of
  // answering true.
  return disk == nullptr || disk->LockTable(SessionId(), lock_type, try_count, delay, allow_xirw_after_sirw);
}

bool TZORLocalCursor::UnlockTable(TZORLockType lock_type, bool ignore_if_no_lock) {
  if (table_data_ == nullptr) throw EZORException(err::kLocalCursorUnlockTableNoTable);
  TZORDiskTableData* disk = DiskTableData();
  return disk == nullptr || disk->UnlockTable(SessionId(), lock_type, ignore_if_no_lock);
}

// --- Definitions -------------------------------------------------------------------------

void TZORLocalCursor::RenameField(std::string_view field_name, std::string_view new_field_name) {
  CheckWritable();
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  table.RenameField(field_name, new_field_name);
}

TZORIndexDefs& TZORLocalCursor::GetIndexDefs() {
  // An open cursor copies the list from the table at each call, so indexes added through other
  // cursors show up. The result refers to the cursor's own member: the next call overwrites it and
  // CloseTable empties it.
  if (table_data_ != nullptr && table_data_->IndexManager()) {
    TZORLockGuard guard(*table_data_);
    IndexDefs.Assign(table_data_->IndexManager()->IndexDefs);
  }
  return IndexDefs;
}

void TZORLocalCursor::AddIndex(const TZORIndexDef& index_def) {
  CheckWritable();
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  if (IndexDefs.GetIndexDefByName(index_def.Name) != nullptr)
    throw EZORException(err::kLocalCursorAddIndexExists, {index_def.Name});
  table.AddIndex(index_def, this);
  RefreshIndexAndConstraintDefs();
}

void TZORLocalCursor::DeleteIndex(std::string_view name) {
  CheckWritable();
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  const TZORIndexDef* def = IndexDefs.GetIndexDefByName(name);
  if (def == nullptr) throw EZORException(err::kLocalCursorDeleteIndexNotFound, {std::string(name)});
  // The table deletes by object ID, not by name. The definition lives in IndexDefs, which the
  // refresh below replaces, so it must not be used after that.
  table.DeleteIndex(def->ObjectID, this);
  RefreshIndexAndConstraintDefs();
}

void TZORLocalCursor::DeleteAllIndexes() {
  CheckWritable();
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  table.DeleteAllIndexes(this);
  RefreshIndexAndConstraintDefs();
}

zet::AnsiString TZORLocalCursor::FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                                   const std::vector<zet::AnsiString>& asc_desc,
                                                   const std::vector<zet::AnsiString>& case_sensitivity,
                                                   bool& is_created) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  // The names are translated first because the table knows only its own columns, not the names a
  // projection gives them.
  zet::AnsiString name =
      table.FindOrCreateIndex(*this, TableColumnNames(field_names), asc_desc, case_sensitivity, is_created);
  // Copied whether or not an index was made, so the list holds the index whose name is returned.
  if (table.IndexManager()) IndexDefs.Assign(table.IndexManager()->IndexDefs);
  return name;
}

bool TZORLocalCursor::IndexExists(const std::vector<zet::AnsiString>& field_names,
                                  const std::vector<zet::AnsiString>& asc_desc,
                                  const std::vector<zet::AnsiString>& case_sensitivity) {
  return Table(err::kLocalCursorNotOpen).IndexExists(*this, TableColumnNames(field_names), asc_desc, case_sensitivity);
}

// Takes the cheapest route that fits: a null sets only the flag, equal types and sizes copy bytes,
// a BLOB moves in stored form, and the rest goes through a variant. The source number counts table
// columns with direct_access and visible fields without it; the destination number always counts
// visible fields. If the visible fields refer to columns 2 and 0, source 0 means column 2, or
// column 0 with direct_access.
void TZORLocalCursor::CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                                     TZORCursor& dest_cursor) {
  const TZORFieldDefs& source_defs = direct_access ? FieldDefs : VisibleFieldDefs;
  if (src_field_no < 0 || src_field_no >= source_defs.Count())
    throw EZORException(err::kLocalCursorCopyFieldInvalidSource,
                        {src_field_no, source_defs.Count()});
  if (dest_field_no < 0 || dest_field_no >= dest_cursor.VisibleFieldDefs.Count())
    throw EZORException(err::kLocalCursorCopyFieldInvalidDest,
                        {dest_field_no, dest_cursor.VisibleFieldDefs.Count()});
  const int32_t source_column = direct_access ? src_field_no : VisibleFieldDefs.GetDef(src_field_no)->FieldNoReference;
  const TZORFieldDef& source = *FieldDefs.GetDef(source_column);
  const int32_t dest_column = dest_cursor.VisibleFieldDefs.GetDef(dest_field_no)->FieldNoReference;
  const TZORFieldDef& dest = *dest_cursor.FieldDefs.GetDef(dest_column);
  // Tested before any value is read; the destination's value bytes keep their old content behind
  // the null flag.
  if (IsNullField(CurrentRecordBuffer, source_column)) {
    SetNullField(dest_cursor.CurrentRecordBuffer, dest_column, true);
    return;
  }
  const bool blob = IsBlobBaseFieldType(source.BaseFieldType());
  // Both type and size must match, as the copy takes the source's size. Strings of 20 and 50
  // characters share a type but differ in size, so they go through the variant below and nothing
  // past the destination field is overwritten.
  if (!blob && source.BaseFieldType() == dest.BaseFieldType() && source.MemoryDataSize() == dest.MemoryDataSize()) {
    SetNullField(dest_cursor.CurrentRecordBuffer, dest_column, false);
    std::memcpy(dest_cursor.CurrentRecordBuffer + dest.MemoryOffset(), CurrentRecordBuffer + source.MemoryOffset(),
                static_cast<size_t>(source.MemoryDataSize()));
    return;
  }
  // Null for a destination of another cursor class. Even a BLOB then takes the variant route,
  // because there is no table data to hand the stored form to.
  auto* dest_local = dynamic_cast<TZORLocalCursor*>(&dest_cursor);
  if (blob && dest_local != nullptr) {
    // The stored value moves as it is stored, without decompression.
    TZORTableData& source_table = Table(err::kLocalCursorNotOpen);
    TZORTableData& dest_table = dest_local->Table(err::kLocalCursorNotOpen);
    TZORPartialTemporaryBLOBDescriptor descriptor;
    void* data = nullptr;
    source_table.GetDirectBlobData(*this, source_column, CurrentRecordBuffer, descriptor, data);
    try {
      dest_table.SetDirectBlobData(dest_cursor, dest_column, dest_cursor.CurrentRecordBuffer, descriptor, data);
    } catch (...) {
      // What GetDirectBlobData returned goes back to the source table on both paths, here and
      // after a successful store, so a failing store does not leak it.
      source_table.FreeDirectBlobData(*this, source_column, CurrentRecordBuffer, descriptor, data);
      throw;
    }
    source_table.FreeDirectBlobData(*this, source_column, CurrentRecordBuffer, descriptor, data);
    return;
  }
  TZORVariant value;
  // The source is addressed by its table column, the destination by its visible number, hence the
  // different last arguments.
  GetFieldValue(value, source_column, true);
  dest_cursor.SetFieldValue(value, dest_field_no, false);
}

void TZORLocalCursor::WriteBlobBytes(int32_t field_no, std::string_view bytes) {
  if (field_no < 0 || field_no >= VisibleFieldDefs.Count())
    throw EZORException(err::kLocalCursorBlobStreamInvalidFieldNo, {field_no, VisibleFieldDefs.Count()});
  const int32_t column = VisibleFieldDefs.GetDef(field_no)->FieldNoReference;
  // Empty input becomes a null field, not an empty value, so the two cannot be told apart
  // afterwards.
  if (bytes.empty()) {
    SetNullField(CurrentRecordBuffer, column, true);
    return;
  }
  // Plain bytes are the stored form of a column without compression; a
  // column with compression codes them anew.
  TZORPartialTemporaryBLOBDescriptor plain;
  // Uncompressed data has the same size in both forms: 500 bytes are described as 500 and 500 with
  // acaNone.
  plain.UncompressedSize = plain.CompressedSize = static_cast<int64_t>(bytes.size());
  plain.CompressionAlgorithm = acaNone;
  // A column with block size 0 is given 1, so the descriptor never carries a size below 1.
  plain.BlockSize = std::max(FieldDefs.GetDef(column)->BLOBBlockSize, 1);  // a coding that is known
  void* data = const_cast<char*>(bytes.data());  // read, never written or kept
  Table(err::kLocalCursorNotOpen).SetDirectBlobData(*this, column, CurrentRecordBuffer, plain, data);
}

void TZORLocalCursor::InternalInitRecord(uint8_t* record_buffer, bool insert_mode) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  const int32_t bitmap_size = TZORFieldDefs::NullBitmapSize(FieldDefs.Count());
  // Setting all bits marks each column as null, so a new record starts without values.
  std::memset(record_buffer, 0xFF, static_cast<size_t>(bitmap_size));
  // Zeroes the values between bitmap and bookmark. With a bitmap of 2 bytes and a bookmark at 50,
  // that is 48 bytes from offset 2; the bookmark and whatever follows it are left alone.
  if (BookmarkOffset() > bitmap_size)
    std::memset(record_buffer + bitmap_size, 0, static_cast<size_t>(BookmarkOffset() - bitmap_size));
  // Must follow the clearing above, which would wipe the defaults again. Temporary cursors and
  // records not meant for insertion stay all null.
  if (insert_mode && !Temporary) {
    TZORLockGuard guard(table);
    table.FieldManager()->ApplyDefaultValuesToRecordBuffer(Session, record_buffer);
  }
}

void TZORLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
  // The BLOB values cached for the record are reached through the buffer, so they have to be
  // released before the base class frees it. Without a table data only the buffer itself is freed.
  if (buffer != nullptr && table_data_ != nullptr) {
    TZORLockGuard guard(*table_data_);
    table_data_->ClearBlobsCacheInRecordBuffer(buffer);
  }
  TZORCursor::FreeRecordBuffer(buffer);
}

// --- Navigation ----------------------------------------------------------------------------

int64_t TZORLocalCursor::GetRecordCount() { return Table(err::kLocalCursorNotOpen).GetRecordCount(*this); }

TZORGetRecordResult TZORLocalCursor::GetRecordBuffer(TZORGetRecordMode mode) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  return table.GetRecordBuffer(*this, mode);
}

void TZORLocalCursor::SetRecNo(int64_t value) { Table(err::kLocalCursorNotOpen).SetRecNo(*this, value); }

int64_t TZORLocalCursor::GetRecNo() { return Table(err::kLocalCursorNotOpen).GetRecNo(*this); }

// Gives a negative, zero or positive result for the order of two records in the active index, or
// by their place in the table when IndexID is -1. Records with equal keys are ordered by place as
// well, so only the same ID yields 0. Page 5 item 9 comes before page 7 item 0, but after page 5
// item 3.
int32_t TZORLocalCursor::CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) {
  int32_t result = 0;
  if (IndexID != -1) {
    TZORTableData& table = Table(err::kLocalCursorNotOpen);
    TZORLockGuard guard(table);
    // Declared after the guard, so the position is restored while the table is still locked. The
    // reads below go into two buffers of their own, which leaves the caller's record untouched.
    TPositionAndBufferKeeper keeper(*this);
    TZORBuffer first = AllocBuffer(RecordBufferSize());
    TZORBuffer second = AllocBuffer(RecordBufferSize());
    const auto read = [&](const TZORPageItemID& id, uint8_t* buffer) {
      CurrentRecordBuffer = buffer;
      CurrentRecordID = id;
      // With either flag set the cursor would stand outside the records; both are cleared so that
      // grmCurrent reads the record just named by CurrentRecordID.
      FirstPosition = LastPosition = false;
      return table.GetRecordBuffer(*this, grmCurrent) == grrOK;
    };
    // If a record cannot be read there is no key to compare: a missing first record gives -1, a
    // missing second one 1, and the places are not consulted.
    if (!read(record_id1, first.get())) return -1;
    if (!read(record_id2, second.get())) return 1;
    const TZORIndexDef* def = table.IndexManager()->IndexDefs.GetDefByObjectId(IndexID);
    const int32_t columns = def != nullptr ? def->ColumnCount() : 0;
    result = table.IndexManager()->OpenIndex(IndexID).CompareRecordBuffersByIndex(first.get(), second.get(), columns);
  }
  if (result != 0) return result;
  if (record_id1.PageNo != record_id2.PageNo) return record_id1.PageNo < record_id2.PageNo ? -1 : 1;
  if (record_id1.PageItemNo != record_id2.PageItemNo) return record_id1.PageItemNo < record_id2.PageItemNo ? -1 : 1;
  return 0;
}

void TZORLocalCursor::InternalFirst() {
  // Reads nothing: the flags only mark a place before the first record, from which the next
  // GetRecordBuffer call goes on.
  FirstPosition = true;
  LastPosition = false;
}

void TZORLocalCursor::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

bool TZORLocalCursor::IsRecordLocked() {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  // The ID comes from the bookmark stored in the record buffer, and the call leaves
  // CurrentRecordID set to it. Tables that are not on disk answer false.
  CurrentRecordID = LoadPageItemID(CurrentRecordBuffer + BookmarkOffset());
  TZORDiskTableData* disk = DiskTableData();
  return disk != nullptr && disk->IsRecordLocked(SessionId(), CurrentRecordID);
}

// --- Views ---------------------------------------------------------------------------------

void TZORLocalCursor::ApplyDistinct(const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  bool created = false;
  // The index brings records with equal values next to each other, and DistinctFieldCount tells
  // how many of its leading columns count. For the fields City and Country it is 2.
  SetIndexName(FindOrCreateIndex(field_names, asc_desc, case_sensitivity, created));
  DistinctFieldCount = static_cast<int32_t>(field_names.size());
  // The bitmap described the records of the former view and no longer fits.
  DisableRecordBitmap();
}

void TZORLocalCursor::ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) {
  FilterExpression.reset();
  // Parsed into a local first, so FilterExpression never holds a half-built filter when the text
  // is refused.
  std::unique_ptr<TZORExpression> expression = NewExpression();
  expression->ParseForFilter(this, filter_text, case_insensitive, partial_key);
  FilterExpression = std::move(expression);
  DisableRecordBitmap();
}

void TZORLocalCursor::DeactivateFilters() {
  FilterExpression.reset();
  // Removing a filter changes the set of visible records just as adding one does, so the bitmap is
  // dropped here too.
  DisableRecordBitmap();
}

bool TZORLocalCursor::Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values,
                             bool case_insensitive, bool partial_key) {
  std::unique_ptr<TZORExpression> expression = NewExpression();
  expression->ParseForLocate(this, key_fields, key_values, case_insensitive, partial_key);
  // The table only borrows the expression, which lives for this one call; it is separate from
  // FilterExpression, so an active filter stays in place.
  return Table(err::kLocalCursorNotOpen).Locate(*this, expression.get());
}

bool TZORLocalCursor::FindKey(TZORSearchCondition search_condition) {
  return Table(err::kLocalCursorNotOpen).FindKey(*this, search_condition);
}

bool TZORLocalCursor::IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op,
                                                const TZORVariant& value) {
  std::unique_ptr<TZORExpression> expression = NewExpression();
  expression->ParseForIsAnyRecordMatchCondition(this, field_name, op, value);
  // Uses the same search as Locate, with a single comparison as its condition.
  return Table(err::kLocalCursorNotOpen).Locate(*this, expression.get());
}

// --- BLOBs, batches, constraints ------------------------------------------------------------

std::unique_ptr<TZORStream> TZORLocalCursor::MakeBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                            TZORBLOBOpenMode open_mode, bool can_do_get_record_buffer,
                                                            bool listed) {
  // Common part of both ways to open a BLOB: with `listed` the stream will join the cursor's list,
  // without it the caller keeps it. field_no counts visible fields and is turned into a table
  // column for everything that follows. The result is nullptr when the table lock cannot be had or
  // the record can no longer be read.
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  if (field_no < 0 || field_no >= VisibleFieldDefs.Count())
    throw EZORException(err::kLocalCursorBlobStreamInvalidFieldNo, {field_no, VisibleFieldDefs.Count()});
  const int32_t column = VisibleFieldDefs.GetDef(field_no)->FieldNoReference;
  const auto make = [&]() -> std::unique_ptr<TZORStream> {
    // A column may have one listed stream for writing at a time, since two working copies would
    // overwrite each other in the record buffer. With column 3 open for reading, a writer is still
    // accepted; a second writer raises.
    if (listed && open_mode != bomRead) {
      for (const auto& open : blob_streams_)
        if (open->FieldNo() == column && open->OpenMode() != bomRead)
          throw EZORException(err::kLocalCursorBlobFieldAlreadyOpened, {column, FieldDefs.GetDef(column)->Name});
    }
    return table.InternalCreateBlobStream(*this, to_insert, column, open_mode);
  };
  if (!MultiUserDisk()) return make();
  if (!LockTable(ltS, retry::kReadTableLock.TryCount, retry::kReadTableLock.DelayMs, true)) return nullptr;
  // Releases the shared lock on each way out, including an exception from make(). It is declared
  // after the guard, so it runs while the table data is still locked.
  struct TUnlock {
    TZORLocalCursor& cursor;
    ~TUnlock() {
      try {
        cursor.UnlockTable(ltS, false);
      } catch (...) {
        // The shared lock ends with the session at the latest.
      }
    }
  } unlock{*this};
  // Rereading would overwrite the values of a record being inserted or edited, and would change
  // the buffer beneath streams already open, so it happens only when there are neither.
  if (!to_insert && !to_edit && can_do_get_record_buffer && blob_streams_.empty()) {
    // Another process may have changed or deleted the record since it was
    // read: the stream starts from what is stored now.
    const TZORSavedPosition position = SavePosition();
    // Clearing the flags lets grmCurrent reread the present record; the saved position is put back
    // whatever the outcome.
    FirstPosition = LastPosition = false;
    const TZORGetRecordResult read = table.GetRecordBuffer(*this, grmCurrent);
    RestorePosition(position);
    if (read != grrOK) return nullptr;
  }
  return make();
}

TZORLocalBLOBStream* TZORLocalCursor::CreateBLOBStream(bool to_insert, bool to_edit, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode, bool can_do_get_record_buffer) {
  std::unique_ptr<TZORStream> stream =
      MakeBlobStream(to_insert, to_edit, field_no, open_mode, can_do_get_record_buffer, true);
  if (!stream) return nullptr;
  // Every engine makes its streams through the component layer's services.
  std::unique_ptr<TZORLocalBLOBStream> local(dynamic_cast<TZORLocalBLOBStream*>(stream.get()));
  if (!local) return nullptr;
  // The stream is given up only after the cast succeeded. If it failed, the old owner still holds
  // the stream and frees it on return. Nothing between the cast and this line can throw, so it is
  // never freed twice.
  stream.release();
  blob_streams_.push_back(std::move(local));
  // The cursor keeps ownership. The pointer is good until the column's streams or the table are
  // closed, so callers must not delete it.
  return blob_streams_.back().get();
}

std::unique_ptr<TZORStream> TZORLocalCursor::InternalCreateBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                                      TZORBLOBOpenMode open_mode,
                                                                      bool can_do_get_record_buffer) {
  // The caller owns this stream. It is not in the list, so the check for a second writer skips it
  // and closing the cursor neither stores nor frees it.
  return MakeBlobStream(to_insert, to_edit, field_no, open_mode, can_do_get_record_buffer, false);
}

void TZORLocalCursor::InternalCloseBLOB(int32_t field_no) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  if (field_no < 0 || field_no >= VisibleFieldDefs.Count())
    throw EZORException(err::kLocalCursorCloseBlobInvalidFieldNo, {field_no, VisibleFieldDefs.Count()});
  CloseBlobColumn(VisibleFieldDefs.GetDef(field_no)->FieldNoReference);
}

// Takes a table column, not a visible number, and needs table_data_ to be set. A column can have
// several streams, for instance one reader and one writer, and erasing invalidates the iterator,
// so each round searches afresh.
void TZORLocalCursor::CloseBlobColumn(int32_t column) {
  TZORTableData& table = *table_data_;
  while (true) {
    auto it = std::find_if(blob_streams_.begin(), blob_streams_.end(),
                           [&](const auto& open) { return open->FieldNo() == column; });
    if (it == blob_streams_.end()) return;
    TZORLocalBLOBStream& stream = **it;
    if (stream.UserBLOBStream != nullptr) {
      // The user still holds the component stream (a post, a cancel or a
      // closing table came first): it is left empty, and nothing calls
      // back into its data set, whose fields may be gone already.
      stream.UserBLOBStream->LocalStreamClosed();
      stream.UserBLOBStream = nullptr;
    }
    // Puts the value into the cursor's record buffer only; the table sees it when the record is
    // posted. If this raises, the stream stays in the list.
    if (stream.OpenMode() != bomRead) table.WriteBLOBFieldToRecordBuffer(*this, column, stream);
    // A disk table caches the value a stream read; one that wrote nothing
    // gives it back.
    if (!stream.Modified() && DiskTableData() != nullptr)
      table.ClearBLOBFieldInRecordBuffer(CurrentRecordBuffer, column);
    // Last step of the round, because `stream` refers to the element erased here.
    blob_streams_.erase(it);
  }
}

// Closes by column, not by stream. With write_only, a column holding one reader and one writer
// loses both, while a column with only readers is left alone.
void TZORLocalCursor::ClearBLOBStreams(bool write_only) {
  while (true) {
    auto it = std::find_if(blob_streams_.begin(), blob_streams_.end(),
                           [&](const auto& open) { return !write_only || open->OpenMode() != bomRead; });
    if (it == blob_streams_.end()) return;
    CloseBlobColumn((*it)->FieldNo());
  }
}

int64_t TZORLocalCursor::LastAutoincValue(int32_t field_no) { return Table(err::kLocalCursorNotOpen).LastAutoincValue(field_no, Session); }

void TZORLocalCursor::BeginBatchUpdate() {
  // Within a transaction the call has no effect, as the transaction already decides when changes
  // are applied. EndBatchUpdate and CancelBatchUpdate then find the flag unset and return.
  if (!InTransaction()) InBatchUpdate = true;
}

void TZORLocalCursor::EndBatchUpdate() {
  if (InTransaction() || !InBatchUpdate) return;
  // Cleared before the changes are applied, so the batch is over even if ApplyChanges raises.
  // Without a disk table, ending the batch is no more than this.
  InBatchUpdate = false;
  if (TZORDiskTableData* disk = DiskTableData()) {
    TZORLockGuard guard(*disk);
    disk->ApplyChanges(SessionId(), false);
  }
}

void TZORLocalCursor::CancelBatchUpdate() {
  if (InTransaction() || !InBatchUpdate) return;
  InBatchUpdate = false;
  if (TZORDiskTableData* disk = DiskTableData()) {
    TZORLockGuard guard(*disk);
    disk->CancelChanges(SessionId(), false);
    // The counters in memory still count the dropped records.
    disk->Rollback(SessionId());
    // The bitmap may still count records that the cancelled batch had added.
    DisableRecordBitmap();
  }
}

bool TZORLocalCursor::CheckConstraints(bool to_insert) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  // Runs with the table locked, so another cursor that takes this lock cannot change constraints
  // or records halfway through the check.
  return table.ConstraintManager()->CheckConstraints(SessionId(), CurrentRecordBuffer, EditRecordBuffer, to_insert,
                                                   CurrentRecordID, false, true);
}

}  // namespace zor
