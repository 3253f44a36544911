// TZORTableLocksFile: one table's lock bytes, a direct internal file of
// 12 x N bytes for N session slots.
//
//   bytes t*N + s, t = ltIS .. ltU   lock byte of type t for session s
//                                    (held = byte-range locked)
//   bytes 6*N + 6*s .. +5            the record (TZORPageItemID) session s
//                                    locks, meaningful while its ltU byte is
//                                    held
//
// ltX has no byte: it is the file's own lock (byte 0 of its start page),
// which every other grant or release also takes briefly around testing and
// setting bytes. All sessions of a process share one file handle, so the
// bytes of other sessions of this process read as locked like those of other
// processes.
//
// A session id outside 0 .. N-1 would address another session's byte: every
// operation taking one refuses it with 20200.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/storage/catalog/zor_direct_internal_file.h"

namespace zor {

class TZORDiskPageManager;

class TZORTableLocksFile {
 public:
  explicit TZORTableLocksFile(TZORDiskPageManager* page_manager);
  ~TZORTableLocksFile();
  TZORTableLocksFile(const TZORTableLocksFile&) = delete;
  TZORTableLocksFile& operator=(const TZORTableLocksFile&) = delete;

  int32_t MaxSessionCount() const { return max_session_count_; }
  // The table the file belongs to (-1 when the opener did not say), which
  // the lock manager names when it reports a session's locks on the table
  // to the page cache's validity rule.
  int32_t TableID() const { return table_id_; }
  void SetTableID(int32_t table_id) { table_id_ = table_id; }
  // 10483 "Nil pointer occured" when no file is open.
  int32_t StartPageNo() const;
  bool IsOpen() const { return handle_ != nullptr; }

  // Creates the file for max_session_count sessions under the engine's session and
  // returns its start page; the file stays open.
  int32_t CreateFile(int32_t max_session_count);
  void OpenFile(int32_t start_page_no);
  void CloseFile();
  // Releases the file's pages under the engine's session.
  void DeleteFile();

  bool LockFile();
  bool UnlockFile();

  bool LockTable(int32_t session_id, TZORLockType lock_type);
  bool UnlockTable(int32_t session_id, TZORLockType lock_type);
  bool IsTableLockedByAnyOtherSession(int32_t session_id, TZORLockType lock_type);
  // No other session holds a type that conflicts with lock_type (ltSIRW
  // held by others is let through for ltXIRW when allow_xirw_after_sirw).
  bool IsTableLockAllowed(int32_t session_id, TZORLockType lock_type, bool allow_xirw_after_sirw);
  bool LockRecord(int32_t session_id, const TZORPageItemID& record_id);
  bool UnlockRecord(int32_t session_id, const TZORPageItemID& record_id);
  bool IsRecordLockedByAnyOtherSession(int32_t session_id, const TZORPageItemID& record_id);

 private:
  TZORInternalDBDirectAccessFile& Handle(const ZORError& nil_error_code) const;
  void CheckSession(int32_t session_id) const;

  TZORDiskPageManager* page_manager_;
  std::unique_ptr<TZORInternalDBDirectAccessFile> handle_;
  int32_t max_session_count_ = 0;
  int32_t table_id_ = -1;
};

}  // namespace zor
