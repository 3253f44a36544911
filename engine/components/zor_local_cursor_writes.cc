// The local cursor's record writes: edit, post, delete and cancel, with the
// multi-user lock protocol and the error codes they leave.
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"

namespace zor {

namespace {

// A copy of the cursor's current record buffer, written back on request.
class TRecordCopy {
 public:
  // Needs a non-null CurrentRecordBuffer and a cursor that outlives the copy. WriteBack goes to
  // whatever buffer CurrentRecordBuffer points to at that moment, with the size read again, so
  // neither may change in between.
  explicit TRecordCopy(const TZORCursor& cursor)
      : cursor_(cursor), copy_(AllocBuffer(cursor.RecordBufferSize())) {
    std::memcpy(copy_.get(), cursor.CurrentRecordBuffer, static_cast<size_t>(cursor.RecordBufferSize()));
  }
  void WriteBack() const {
    std::memcpy(cursor_.CurrentRecordBuffer, copy_.get(), static_cast<size_t>(cursor_.RecordBufferSize()));
  }
  const uint8_t* get() const { return copy_.get(); }

 private:
  const TZORCursor& cursor_;
  TZORBuffer copy_;
};

// Runs `release` when the scope ends, quietly when it ends by an exception
// (the exception in flight is the one to report).
template <class Release>
class TOnExit {
 public:
  // The count of exceptions in flight is kept as a baseline, so a guard made while another
  // exception unwinds still tells its own scope's failure from that one.
  explicit TOnExit(Release release) : release_(release), exceptions_(std::uncaught_exceptions()) {}
  // A destructor is noexcept by default, and a failing unlock on the normal path would then end
  // the process; here it reaches the caller.
  ~TOnExit() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        release_();
      } catch (...) {
      }
    } else {
      release_();
    }
  }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  Release release_;
  int exceptions_;
};

}  // namespace

bool TZORLocalCursor::HeldByAnotherConnection() {
  // Asked for the write lock a change takes in multi-user mode: granted at
  // once unless another connection's transaction of this process holds the
  // table.
  TZORDiskTableData* disk = DiskTableData();
  // A table without disk data answers false, so the callers go on with the change.
  return disk != nullptr && !disk->LockTable(SessionId(), ltRW, 1, 0, true);
}

bool TZORLocalCursor::LockTableInRounds(TZORLockType lock_type, const TZORRetryPolicy& policy) {
  // The caller must hold the table data's lock, which is released for each pause and held again on
  // every way out. One attempt is made even when the policy allows no time.
  TZORDiskTableData& disk = *DiskTableData();
  zet::Sleeper& sleeper = LocalSession().Sleeper();
  const TZORRetryWait wait(policy, sleeper.PauseClock());
  for (;;) {
    if (disk.LockTable(SessionId(), lock_type, 1, 0, true)) return true;
    if (wait.Over()) return false;
    // Other threads of the process may use the database meanwhile.
    UnlockTableData();
    try {
      sleeper.SleepMs(static_cast<uint32_t>(policy.DelayMs));
    } catch (...) {
      // The caller's lock guard unlocks while the exception unwinds, so the lock has to be held
      // again before the throw.
      LockTableData();
      throw;
    }
    LockTableData();
    // Waiting to get the table data's lock back counts towards the policy's time, so a late return
    // gives up without another attempt.
    if (wait.Over()) return false;
  }
}

bool TZORLocalCursor::StorageWrite(const std::function<bool()>& write, TZORCursorError refusal) {
  // Read before the write, because CancelFailedWrite may roll the transaction back and a later
  // question would then choose the wrong way to report.
  const bool in_transaction = InTransaction();
  try {
    if (write()) return true;
  } catch (const std::exception& e) {
    CancelFailedWrite(in_transaction);
    if (in_transaction) throw EZORException(err::kLocalCursorTransactionRolledBack, {std::string(e.what())});
    throw;
  } catch (...) {
    CancelFailedWrite(in_transaction);
    throw;
  }
  // Reached when the write answered false. Outside a transaction the caller gets a code and false;
  // inside one it gets an exception, since earlier changes of the transaction are lost too.
  CancelFailedWrite(in_transaction);
  if (in_transaction)
    throw EZORException(err::kLocalCursorTransactionRolledBack,
                        {std::string(EZOREngineError(NativeCode(refusal), {}).what())});
  ErrorCode = refusal;
  return false;
}

void TZORLocalCursor::CheckWritable() {
  // The callers ask this before they take table or record locks, so a refusal has just the table
  // data's lock to give back.
  TZORDatabaseData& database = RefreshDatabaseData();
  if (database.ReadOnly) throw EZORException(err::kLocalCursorDatabaseReadOnly, {TableName});
}

void TZORLocalCursor::CancelFailedWrite(bool in_transaction) noexcept {
  DisableRecordBitmap();
  try {
    if (in_transaction) {
      // Asked again here because the failing write may already have ended the transaction.
      if (Session != nullptr && Session->InTransaction) Session->Rollback();
      return;
    }
    InBatchUpdate = false;
    table_data_->CancelChanges(SessionId(), false);
    if (TZORDiskTableData* disk = DiskTableData()) disk->Rollback(SessionId());
  } catch (...) {
    // The write's own failure is what the caller learns of; a database
    // whose pages cannot even be dropped fails its next operation itself.
  }
}

// --- Edit ------------------------------------------------------------------------------

void TZORLocalCursor::InternalEdit() {
  // Success is ErrorCode Ok. On a multi-user disk table that also means the table and record locks
  // are still held, and InternalPost or InternalCancel must follow to release them.
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  ErrorCode = TZORCursorError::Ok;
  CheckWritable();
  if (IsTemporaryEngine()) {
    ErrorCode = TZORCursorError::TemporaryUpdate;
    return;
  }
  // No lock is kept and no record is re-read on this path; the comparison with the stored record
  // is left to PostBody.
  if (!MultiUserDisk()) {
    if (HeldByAnotherConnection()) ErrorCode = TZORCursorError::TableLocked;
    return;
  }
  TZORDiskTableData& disk = *DiskTableData();
  const TZORLockType lock_type = InTransaction() ? ltXIRW : ltSIRW;
  if (!LockTable(lock_type, retry::kEditTableLock.TryCount, retry::kEditTableLock.DelayMs, true)) {
    ErrorCode = TZORCursorError::TableLocked;
    return;
  }
  const auto release = [&] {
    disk.UnlockRecord(SessionId(), CurrentRecordID);
    UnlockTable(lock_type, false);
  };
  try {
    if (!disk.LockRecord(SessionId(), CurrentRecordID, EditRecordLockRetry)) {
      // The record's lock was refused, so the table's lock is the one to give back, not both as in
      // release.
      UnlockTable(lock_type, false);
      ErrorCode = TZORCursorError::RecordLocked;
      return;
    }
    // The record as stored now must be the one the user saw.
    TRecordCopy shown(*this);
    // The read overwrites CurrentRecordBuffer, hence the copy before it. It comes after the
    // record's lock, so another session cannot change the record between the comparison and the
    // post.
    if (table.GetRecordBuffer(*this, grmCurrent) != grrOK) {
      ErrorCode = TZORCursorError::UpdateRecordDeleted;
      shown.WriteBack();
    } else if (!table.FieldManager()->CompareRecordBuffers(shown.get(), CurrentRecordBuffer)) {
      ErrorCode = TZORCursorError::UpdateRecordModified;
      shown.WriteBack();
    }
  } catch (...) {
    try {
      release();
    } catch (...) {
      // The read's failure is the one to report; the locks end with the
      // transaction or the session at the latest.
    }
    throw;
  }
  // A deleted or modified record cannot be edited, so its locks go at once; with Ok they stay.
  if (ErrorCode != TZORCursorError::Ok) release();
}

// --- Post ------------------------------------------------------------------------------

void TZORLocalCursor::InternalPost(bool to_insert) {
  // Takes the write lock on top of what InternalEdit left, lets PostBody check and write, then
  // releases by the outcome in ErrorCode. An insert has no edit locks, as InternalInsert takes
  // none.
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  ErrorCode = TZORCursorError::Ok;
  ErrorMessage.clear();
  if (CurrentRecordBuffer == nullptr) throw EZORException(err::kLocalCursorPostNoRecordBuffer);
  CheckWritable();
  if (Session == nullptr || !Session->MultiUser) {
    if (HeldByAnotherConnection())
      ErrorCode = TZORCursorError::TableLocked;
    else
      PostBody(to_insert);
    return;
  }
  const bool in_transaction = InTransaction();
  TZORDiskTableData* disk = DiskTableData();
  const TZORLockType lock_type = in_transaction ? ltXIRW : ltRW;
  if (disk != nullptr && !LockTableInRounds(lock_type, retry::kPostRounds)) {
    ErrorCode = TZORCursorError::TableLocked;  // the edit's locks stay for a later post or cancel
    return;
  }
  // Outside a transaction an update holds ltSIRW, the record's lock and ltRW. Success releases all
  // three, a failed constraint just ltRW. In a transaction ltXIRW is left in place.
  TOnExit release([&] {
    if (disk == nullptr) return;
    // After -8 the edit's locks stay, so that the corrected record can be
    // posted again.
    if (!to_insert && ErrorCode != TZORCursorError::ConstraintFailed) {
      disk->UnlockRecord(SessionId(), CurrentRecordID);
      // In a transaction the edit took ltXIRW, so a missing ltSIRW is accepted there. An edit
      // begun before the transaction started does have one to release.
      UnlockTable(ltSIRW, in_transaction);
    }
    if (!in_transaction) UnlockTable(ltRW, false);
  });
  PostBody(to_insert);
}

void TZORLocalCursor::PostBody(bool to_insert) {
  TZORTableData& table = *table_data_;
  // The bookmark names the record being edited even if the cursor has moved. The unlocking in
  // InternalPost uses this id as well.
  if (!to_insert) CurrentRecordID = LoadPageItemID(CurrentRecordBuffer + BookmarkOffset());
  try {
    if (to_insert) {
      // Comes before the autoincrement values are applied, so that they do not build on an
      // outdated state of the table.
      if (TZORDiskTableData* disk = DiskTableData()) disk->LoadMostUpdated(SessionId());
      table.FieldManager()->ApplyAutoincsToRecordBuffer(Session, CurrentRecordBuffer);
    }
    if (!IsTemporaryEngine())
      table.ConstraintManager()->CheckConstraints(SessionId(), CurrentRecordBuffer, EditRecordBuffer, to_insert,
                                                CurrentRecordID, true, true);
  } catch (const std::exception& e) {
    // Failures of loading and of the autoincrement step end here too, not just broken constraints.
    // Nothing has been written yet, so there is nothing to cancel.
    ErrorCode = TZORCursorError::ConstraintFailed;
    ErrorMessage = e.what();
    return;
  }
  // Waits for the checks, so a rejected record keeps its open streams. It must precede the write
  // and the copy below, which need the streamed values in the record buffer.
  ClearBLOBStreams(true);
  if (to_insert) {
    if (!StorageWrite([&] { return table.InsertRecord(*this); }, TZORCursorError::InsertRefused)) return;
    // InsertRecord leaves the new record's id in CurrentRecordID; the bookmark takes it so that a
    // later edit or delete finds the record.
    StorePageItemID(CurrentRecordBuffer + BookmarkOffset(), CurrentRecordID);
    CurrentRecordBuffer[BookmarkOffset() + kPageItemIDSize] = 3;  // the data set's "inserted" flag
    return;
  }
  if (EditRecordBuffer == nullptr) throw EZORException(err::kLocalCursorUpdateNoEditBuffer);
  TRecordCopy users(*this);
  // EditRecordBuffer holds the values before the edit. If it shows 5, the user typed 7 and the
  // table now stores 6, then 5 against 6 differs: the result is UpdateRecordModified and the
  // buffer gets its 7 back.
  if (table.GetRecordBuffer(*this, grmCurrent) != grrOK) {
    ErrorCode = TZORCursorError::UpdateRecordDeleted;
  } else if (!table.FieldManager()->CompareRecordBuffers(EditRecordBuffer, CurrentRecordBuffer)) {
    ErrorCode = TZORCursorError::UpdateRecordModified;
  } else {
    users.WriteBack();
    try {
      // The result can be ignored, because a refusal has already left its code in ErrorCode.
      StorageWrite([&] { return table.UpdateRecord(*this); }, TZORCursorError::UpdateRefused);
    } catch (...) {
      users.WriteBack();
      throw;
    }
  }
  // Whatever the outcome, the buffer ends with the user's values and not with the re-read record.
  users.WriteBack();
}

// --- Delete ----------------------------------------------------------------------------

void TZORLocalCursor::InternalDelete() {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  ErrorCode = TZORCursorError::Ok;
  ErrorMessage.clear();
  if (CurrentRecordBuffer == nullptr) throw EZORException(err::kLocalCursorDeleteNoRecordBuffer);
  CheckWritable();
  TZORDiskTableData* disk = DiskTableData();
  // A table without disk data has no locks to take, so it shares the single-user path even in a
  // multi-user session.
  if (Session == nullptr || !Session->MultiUser || disk == nullptr) {
    if (HeldByAnotherConnection())
      ErrorCode = TZORCursorError::TableLocked;
    else
      DeleteBody();
    return;
  }
  const bool in_transaction = InTransaction();
  const TZORLockType lock_type = in_transaction ? ltXIRW : ltRW;
  if (!LockTableInRounds(lock_type, retry::kDeleteRounds)) {
    ErrorCode = TZORCursorError::TableLocked;
    return;
  }
  // The record shown is the one to lock.
  CurrentRecordID = LoadPageItemID(CurrentRecordBuffer + BookmarkOffset());
  // A separate copy, because DeleteBody sets CurrentRecordID again and the unlocking must name the
  // record that was locked.
  const TZORPageItemID record_id = CurrentRecordID;
  bool record_locked = false;
  try {
    record_locked = disk->LockRecord(SessionId(), record_id, retry::kRecordLock.TryCount, retry::kRecordLock.DelayMs);
  } catch (...) {
    // The exit guard does not exist yet, so the table's lock is released by hand. Nothing was
    // changed, so ltXIRW may go even inside a transaction.
    UnlockTable(lock_type, false);
    throw;
  }
  if (!record_locked) {
    ErrorCode = TZORCursorError::RecordLocked;
    UnlockTable(lock_type, false);
    return;
  }
  TOnExit release([&] {
    disk->UnlockRecord(SessionId(), record_id);
    // Inside a transaction ltXIRW is kept, as the deletion is not committed yet.
    if (!in_transaction) UnlockTable(ltRW, false);
  });
  DeleteBody();
}

void TZORLocalCursor::DeleteBody() {
  TZORTableData& table = *table_data_;
  if (IsTemporaryEngine()) {
    ErrorCode = TZORCursorError::TemporaryDelete;
    return;
  }
  // Repeated here because the single-user path arrives without having set the id.
  CurrentRecordID = LoadPageItemID(CurrentRecordBuffer + BookmarkOffset());
  TRecordCopy shown(*this);
  if (table.GetRecordBuffer(*this, grmCurrent) != grrOK) {
    ErrorCode = TZORCursorError::DeleteRecordDeleted;
    shown.WriteBack();
    return;
  }
  // Compared column by column: a BLOB cache the shown record holds is no
  // change of the record.
  if (!table.FieldManager()->CompareRecordBuffers(shown.get(), CurrentRecordBuffer)) {
    ErrorCode = TZORCursorError::DeleteRecordModified;
    shown.WriteBack();
    return;
  }
  // The comparison is done, so the buffer gets the shown record back, with any BLOB cache it
  // holds, before the table deletes.
  shown.WriteBack();
  StorageWrite([&] { return table.DeleteRecord(*this); }, TZORCursorError::DeleteRefused);
}

// --- Cancel ----------------------------------------------------------------------------

void TZORLocalCursor::InternalCancel(bool to_insert) {
  TZORTableData& table = Table(err::kLocalCursorNotOpen);
  TZORLockGuard guard(table);
  ErrorCode = TZORCursorError::Ok;
  // Closing a stream stores what it wrote in the record buffer, so this has to come before the
  // clearing below; the other way round the dropped values would return.
  ClearBLOBStreams(true);
  if (CurrentRecordBuffer != nullptr) {
    // The values written into the record and not posted are dropped.
    if (DiskTableData() != nullptr) table.ClearModifiedBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
    // A record being inserted has no stored version to go back to, so all its BLOB fields are
    // cleared, not just the modified ones.
    if (to_insert) table.ClearBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
  }
  if (MultiUserDisk() && !to_insert) {
    DiskTableData()->UnlockRecord(SessionId(), CurrentRecordID);
    // An ltSIRW that is no longer held is accepted. In a transaction the table's lock stays, since
    // earlier changes may depend on it.
    if (!InTransaction()) UnlockTable(ltSIRW, true);
  }
}

}  // namespace zor
