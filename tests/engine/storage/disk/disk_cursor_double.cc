// The disk test cursor: the shared test cursor over a disk table, plus the
// disk table's locks between sessions.
#include "tests/engine/storage/disk/disk_cursor_double.h"

#include <memory>

#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_session.h"
#include "tests/engine/doubles/zor_double_errors.h"

namespace zor {

TZORDiskCursorDouble::TZORDiskCursorDouble(TZORDiskDatabaseData* database, std::string_view table_name,
                                           TZORBaseSession* session, bool open, bool exclusive)
    : TZORTableCursorDouble(zor::kEngineSessionID), database_(database) {
  TableName = zet::AnsiString(table_name);
  Session = session;
  Exclusive = exclusive;
  table_ = static_cast<TZORDiskTableData*>(database_->FindOrCreateTableData(*this));
  table_data_ = table_;
  if (open) Open();
}

void TZORDiskCursorDouble::Open() {
  try {
    table_->OpenTable(*this);
  } catch (...) {
    table_->CloseTable(*this);
    throw;
  }
  StartOpenCursor();
}

TZORDiskCursorDouble::~TZORDiskCursorDouble() {
  try {
    if (IsOpen) table_->CloseTable(*this);
  } catch (...) {
  }
}

bool TZORDiskCursorDouble::LockTable(TZORLockType lock_type, int32_t try_count, int32_t delay, bool allow) {
  return table_->LockTable(SessionId(), lock_type, try_count, delay, allow);
}

bool TZORDiskCursorDouble::UnlockTable(TZORLockType lock_type, bool ignore_if_no_lock) {
  return table_->UnlockTable(SessionId(), lock_type, ignore_if_no_lock);
}

bool TZORDiskCursorDouble::IsRecordLocked() { return table_->IsRecordLocked(SessionId(), CurrentRecordID); }

void TZORDiskCursorDouble::RenameTable(std::string_view new_table_name) {
  TZORLockGuard guard(*table_);
  table_->RenameTable(new_table_name, this);
}

// Writes in multi-user mode run under the table's write lock, as the
// engine's cursor runs them: the lock starts a lock period, in which the
// counters are read afresh. Inside a transaction the lock is ltXIRW, which
// stays until the commit (which takes ltRW beside it) or the rollback
// clears it.
void TZORDiskCursorDouble::BeginWrite() {
  write_lock_type_ = Session != nullptr && Session->InTransaction ? TransactionWriteLock : ltRW;
  write_lock_held_ = database_->MultiUser && LockTable(write_lock_type_, 50, 10, true);
  if (database_->MultiUser && !write_lock_held_) throw EZORException(doubles::kTableLocked);
}

void TZORDiskCursorDouble::EndWrite() noexcept {
  const bool held = write_lock_held_;
  write_lock_held_ = false;
  if (!held || (Session != nullptr && Session->InTransaction)) return;
  try {
    UnlockTable(write_lock_type_, true);
  } catch (...) {
  }
}

void TZORDiskCursorDouble::PrepareInsert() {
  if (database_->MultiUser) table_->LoadMostUpdated(SessionId());
}


}  // namespace zor
