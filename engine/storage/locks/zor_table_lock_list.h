// TZORTableLockList: the table and record locks one session holds, so that
// repeated and covered locks cost nothing and a transaction's locks can be
// released together.
//
// Items are unique per (lock type, table); a table is named by the start
// page of its locks file. An item counts how often it was asked for and
// whether its lock byte (or, for ltX, the locks file's lock) is really held;
// a lock covered by a stronger lock of the same session is listed without
// being held. A record lock item also remembers its record, so a covered
// record lock can be made physical later with the right record id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

struct TZORTableLockItem {
  TZORLockType LockType = ltIS;
  int32_t LocksFilePageNo = -1;
  int32_t Count = 0;
  bool HasPhysicalLock = false;
  bool IsXIRWAfterSIRWAllowed = false;
  TZORPageItemID RecordID{-1, 0};  // ltU items only
  int32_t TableID = -1;             // the table's id, when the grant named it
  // Its release was refused after every try and answered False (a table's
  // close reports it, 45702): the lock stays until the file closes.
  bool ReleaseRefused = false;
};

class TZORTableLockList {
 public:
  // Quiet; call Destroy to have remaining locks reported.
  ~TZORTableLockList() = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TZORTableLockItem& Item(int32_t item_no) const { return items_[static_cast<std::size_t>(item_no)]; }
  bool Empty() const { return items_.empty(); }

  // An existing item gets its count raised (flags unchanged); otherwise a new
  // item with count 1 is appended.
  void AddLock(TZORLockType lock_type, int32_t locks_file_page_no, bool has_physical_lock,
               bool is_xirw_after_sirw_allowed, const TZORPageItemID& record_id = {-1, 0}, int32_t table_id = -1);
  // Lowers the count; at 0, or with ignore_count, removes the item and gives
  // its physical flag, else has_physical_lock is False. 20202 when absent.
  void RemoveLock(TZORLockType lock_type, int32_t locks_file_page_no, bool& has_physical_lock, bool ignore_count);
  bool LockExists(TZORLockType lock_type, int32_t locks_file_page_no) const;
  // How often the session asked for the lock (0 when not listed).
  int32_t LockCount(TZORLockType lock_type, int32_t locks_file_page_no) const;
  // The table id a grant on the table named, or -1.
  int32_t TableIDOf(int32_t locks_file_page_no) const;
  bool LockExists(TZORLockType lock_type, int32_t locks_file_page_no, bool is_xirw_after_sirw_allowed) const;
  // Another item of the table whose type is as strong as lock_type.
  bool StrongerLockExists(TZORLockType lock_type, int32_t locks_file_page_no) const;
  void SetPhysicalLock(int32_t item_no);
  // lock_type is as strong as the item's type and the item holds nothing.
  bool IsWeakerNonPhysicalLock(int32_t item_no, TZORLockType lock_type) const;
  void MarkReleaseRefused(TZORLockType lock_type, int32_t locks_file_page_no);
  // 20201 "Some table locks still exist" when items remain, other than
  // those whose release was refused (already reported, and gone with the
  // file, which closes next).
  void Destroy() const;

 private:
  int32_t IndexOf(TZORLockType lock_type, int32_t locks_file_page_no) const;

  std::vector<TZORTableLockItem> items_;
};

}  // namespace zor
