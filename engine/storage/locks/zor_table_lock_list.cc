// One session's list of table locks.
#include "engine/storage/locks/zor_table_lock_list.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/locks/zor_table_lock_types.h"

namespace zor {

// Keeps a flat vector of lock items and finds them by linear search on lock type and locks-file
// page. Adding either raises the count of a matching item or appends one, so a pair is listed at
// most once and the first match is the only one. Removal erases from the vector, which shifts
// later items down, so an item number or reference is good only until the next add or remove.
// Nothing here touches a locks file or takes a mutex; callers do both.
int32_t TZORTableLockList::IndexOf(TZORLockType lock_type, int32_t locks_file_page_no) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].LockType == lock_type && items_[i].LocksFilePageNo == locks_file_page_no) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

void TZORTableLockList::AddLock(TZORLockType lock_type, int32_t locks_file_page_no, bool has_physical_lock,
                                bool is_xirw_after_sirw_allowed, const TZORPageItemID& record_id,
                                int32_t table_id) {
  const int32_t i = IndexOf(lock_type, locks_file_page_no);
  if (i >= 0) {
    ++items_[static_cast<size_t>(i)].Count;
    return;
  }
  items_.push_back(
      {lock_type, locks_file_page_no, 1, has_physical_lock, is_xirw_after_sirw_allowed, record_id, table_id});
}

void TZORTableLockList::RemoveLock(TZORLockType lock_type, int32_t locks_file_page_no, bool& has_physical_lock,
                                   bool ignore_count) {
  const int32_t i = IndexOf(lock_type, locks_file_page_no);
  if (i < 0) throw EZORException(err::kTableLockListLockNotFound);
  TZORTableLockItem& item = items_[static_cast<size_t>(i)];
  --item.Count;
  if (item.Count <= 0 || ignore_count) {
    // The flag is copied out before the erase, since item refers into the vector and dies with it.
    has_physical_lock = item.HasPhysicalLock;
    items_.erase(items_.begin() + i);
  } else {
    has_physical_lock = false;
  }
}

bool TZORTableLockList::LockExists(TZORLockType lock_type, int32_t locks_file_page_no) const {
  return IndexOf(lock_type, locks_file_page_no) >= 0;
}

int32_t TZORTableLockList::LockCount(TZORLockType lock_type, int32_t locks_file_page_no) const {
  const int32_t i = IndexOf(lock_type, locks_file_page_no);
  return i >= 0 ? items_[static_cast<size_t>(i)].Count : 0;
}

int32_t TZORTableLockList::TableIDOf(int32_t locks_file_page_no) const {
  for (const auto& item : items_) {
    // An item may carry no table id (-1), so the search goes on to another item of the same table
    // that has one.
    if (item.LocksFilePageNo == locks_file_page_no && item.TableID >= 0) return item.TableID;
  }
  return -1;
}

bool TZORTableLockList::LockExists(TZORLockType lock_type, int32_t locks_file_page_no,
                                   bool is_xirw_after_sirw_allowed) const {
  const int32_t i = IndexOf(lock_type, locks_file_page_no);
  return i >= 0 && items_[static_cast<size_t>(i)].IsXIRWAfterSIRWAllowed == is_xirw_after_sirw_allowed;
}

bool TZORTableLockList::StrongerLockExists(TZORLockType lock_type, int32_t locks_file_page_no) const {
  for (const auto& item : items_) {
    // Equal strength counts too: ltIS and ltU have the same compatibility row, so each covers the
    // other. ltRW covers ltS but not ltXIRW, because ltRW allows ltSIRW elsewhere and ltXIRW does
    // not.
    if (item.LocksFilePageNo == locks_file_page_no && item.LockType != lock_type &&
        LockTypeAsStrongAs(item.LockType, lock_type)) {
      return true;
    }
  }
  return false;
}

void TZORTableLockList::SetPhysicalLock(int32_t item_no) { items_[static_cast<size_t>(item_no)].HasPhysicalLock = true; }

bool TZORTableLockList::IsWeakerNonPhysicalLock(int32_t item_no, TZORLockType lock_type) const {
  const auto& item = items_[static_cast<size_t>(item_no)];
  return LockTypeAsStrongAs(lock_type, item.LockType) && !item.HasPhysicalLock;
}

void TZORTableLockList::MarkReleaseRefused(TZORLockType lock_type, int32_t locks_file_page_no) {
  const int32_t i = IndexOf(lock_type, locks_file_page_no);
  // Does nothing when the lock is not listed, so the item must be added before it is marked.
  if (i >= 0) items_[static_cast<size_t>(i)].ReleaseRefused = true;
}

void TZORTableLockList::Destroy() const {
  for (const TZORTableLockItem& item : items_)
    if (!item.ReleaseRefused) throw EZORException(err::kTableLockListNotEmpty);
}

}  // namespace zor
