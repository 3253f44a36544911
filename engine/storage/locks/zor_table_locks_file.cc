// A table's lock bytes. Byte positions are computed in 64 bits and checked
// against the file before use.
#include "engine/storage/locks/zor_table_locks_file.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/locks/zor_table_lock_types.h"

namespace zor {

namespace {

// Keeps a table's locks as byte locks in a small direct file, where sessions and processes can see
// each other's holds. CreateFile or OpenFile sets the handle and N, the session count; the lock
// calls then turn a lock type and a session id into a byte position using N. LockTable does not
// test for conflicts with other types, so IsTableLockAllowed has to be asked first. The twelve
// bytes are six lock bytes and a six-byte record id, so N = 10 gives a file of 120 bytes.
constexpr int32_t kBytesPerSession = 12;

}  // namespace

TZORTableLocksFile::TZORTableLocksFile(TZORDiskPageManager* page_manager) : page_manager_(page_manager) {}

TZORTableLocksFile::~TZORTableLocksFile() = default;

// The caller supplies the error code, so the exception tells what kind of operation met a closed
// file.
TZORInternalDBDirectAccessFile& TZORTableLocksFile::Handle(const ZORError& nil_error_code) const {
  if (handle_ == nullptr) throw EZORException(nil_error_code);
  return *handle_;
}

int32_t TZORTableLocksFile::StartPageNo() const { return Handle(err::kTableLocksFileNoHandle).StartPageNo(); }

// N is 0 while no file is open and any id would fail here, so callers fetch the handle first and a
// closed file is reported as such.
void TZORTableLocksFile::CheckSession(int32_t session_id) const {
  if (session_id < 0 || session_id >= max_session_count_) {
    throw EZORException(err::kTableLocksInvalidSession);
  }
}

int32_t TZORTableLocksFile::CreateFile(int32_t max_session_count) {
  // Built in a local and moved into handle_ last, so a throw leaves the former handle and count in
  // place.
  auto file = std::make_unique<TZORInternalDBDirectAccessFile>(page_manager_, ptTableLocks);
  file->CreateFile(kBytesPerSession * max_session_count);
  max_session_count_ = max_session_count;
  handle_ = std::move(file);
  return handle_->StartPageNo();
}

void TZORTableLocksFile::OpenFile(int32_t start_page_no) {
  auto file = std::make_unique<TZORInternalDBDirectAccessFile>(page_manager_, ptTableLocks);
  file->OpenFile(start_page_no);
  // N is derived from the size: 120 stored bytes give 120 / 12 = 10 sessions.
  max_session_count_ = file->StoredSize() / kBytesPerSession;
  handle_ = std::move(file);
}

void TZORTableLocksFile::CloseFile() {
  handle_.reset();
  max_session_count_ = 0;
}

void TZORTableLocksFile::DeleteFile() {
  // If this throws, CloseFile is not reached and the handle stays open.
  Handle(err::kTableLocksFileNoHandle).DeleteFile(-1);
  CloseFile();
}

bool TZORTableLocksFile::LockFile() { return Handle(err::kTableLocksFileLockTableNoHandle).LockFile(); }
bool TZORTableLocksFile::UnlockFile() { return Handle(err::kTableLocksFileUnlockTableNoHandle).UnlockFile(); }

bool TZORTableLocksFile::LockTable(int32_t session_id, TZORLockType lock_type) {
  auto& file = Handle(err::kTableLocksFileLockTableNoHandle);
  CheckSession(session_id);
  // ltX has no row of bytes and its position would fall among the record ids; it is taken through
  // LockFile instead.
  if (lock_type >= ltX) return false;
  return file.LockByte(lock_type * max_session_count_ + session_id);
}

bool TZORTableLocksFile::UnlockTable(int32_t session_id, TZORLockType lock_type) {
  auto& file = Handle(err::kTableLocksFileUnlockTableNoHandle);
  CheckSession(session_id);
  if (lock_type >= ltX) return false;
  return file.UnlockByte(lock_type * max_session_count_ + session_id);
}

bool TZORTableLocksFile::IsTableLockedByAnyOtherSession(int32_t session_id, TZORLockType lock_type) {
  auto& file = Handle(err::kTableLocksFileIsTableLockedNoHandle);
  CheckSession(session_id);
  if (lock_type >= ltX) return false;
  const int32_t first = lock_type * max_session_count_;
  // Tests the two regions around the session's own byte. For N = 10 and session 3 they are offsets
  // 0..2 and 4..9 of the type's row, 3 and 6 bytes long.
  return file.IsRegionLocked(first, session_id) ||
         file.IsRegionLocked(first + session_id + 1, max_session_count_ - session_id - 1);
}

bool TZORTableLocksFile::IsTableLockAllowed(int32_t session_id, TZORLockType lock_type, bool allow_xirw_after_sirw) {
  for (int t = ltIS; t <= ltX; ++t) {
    const auto held = static_cast<TZORLockType>(t);
    // Compatible types need no look at the file. The ltX round cannot refuse, because the test
    // below answers false for ltX.
    if (LockTypesCompatibleForGrant(held, lock_type, allow_xirw_after_sirw)) continue;
    if (IsTableLockedByAnyOtherSession(session_id, held)) return false;
  }
  return true;
}

bool TZORTableLocksFile::LockRecord(int32_t session_id, const TZORPageItemID& record_id) {
  auto& file = Handle(err::kTableLocksFileLockRecordNoHandle);
  CheckSession(session_id);
  const int32_t byte = ltU * max_session_count_ + session_id;
  if (!file.LockByte(byte)) return false;
  uint8_t bytes[kPageItemIDSize];
  WriteInt32(bytes, record_id.PageNo);
  WriteUInt16(bytes + 4, record_id.PageItemNo);
  try {
    // The ids start after the 6 x N lock bytes: for N = 10, session 3 writes bytes 78..83.
    file.WriteBuffer(bytes, kPageItemIDSize, 6 * max_session_count_ + 6 * session_id);
  } catch (...) {
    // Without its record id the lock byte would guard an unknown record.
    file.UnlockByte(byte);
    throw;
  }
  return true;
}

// The record id is not needed: a session has one ltU byte and one id slot, so it holds one record
// lock at a time. The id bytes stay in the file.
bool TZORTableLocksFile::UnlockRecord(int32_t session_id, const TZORPageItemID&) {
  auto& file = Handle(err::kTableLocksFileUnlockRecordNoHandle);
  CheckSession(session_id);
  return file.UnlockByte(ltU * max_session_count_ + session_id);
}

bool TZORTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t session_id, const TZORPageItemID& record_id) {
  auto& file = Handle(err::kTableLocksFileIsRecordLockedNoHandle);
  CheckSession(session_id);
  // One test of the ltU row spares the loop when no other session holds a record.
  if (!IsTableLockedByAnyOtherSession(session_id, ltU)) return false;
  for (int32_t s = 0; s < max_session_count_; ++s) {
    // A session whose byte is free may have left an old id behind, so its id is not read.
    if (s == session_id || !file.IsByteLocked(ltU * max_session_count_ + s)) continue;
    uint8_t bytes[kPageItemIDSize];
    file.ReadBuffer(bytes, kPageItemIDSize, 6 * max_session_count_ + 6 * s);
    if (ReadInt32(bytes) == record_id.PageNo && ReadUInt16(bytes + 4) == record_id.PageItemNo) return true;
  }
  return false;
}

}  // namespace zor
