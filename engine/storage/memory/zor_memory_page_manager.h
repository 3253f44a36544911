// TZORMemoryPageManager: a page store in process memory, for the B-tree
// indexes of in-memory tables and the in-memory part of temporary tables.
//
// Pages are 4,096 bytes with no page header. A page number is one bit of
// the allocation map (set = in use) and one zero-filled buffer of the store;
// a freed number is handed out again before the store grows, and the map
// and the buffer list grow in steps of AllocateBy (50) numbers.
//
// The page cache above works on private copies of the store's buffers: a
// page read gets a copy, and only ApplyChanges writes a changed page back
// into the store. So a session's changes can be dropped (CancelChanges)
// and the store keeps what was last applied, as a database file does; an
// index never keeps half of a failed change. The cache keeps at most
// kCacheCapacity clean copies, so the copies cost a bounded amount of
// memory whatever the size of the store.
//
// Stream form (SaveToStream / LoadFromStream, little-endian; save codes
// 10362..10368, load codes 10369..10375):
//   int32 AllocatedPageCount, int32 LastAllocatedPageNo (-1: none yet),
//   int32 AllocateBy, uint16 PageSize, uint16 PageHeaderSize,
//   int32 PageCount, the allocation map in the bits array's own form, then
//   AllocatedPageCount pages of PageSize bytes, page 0 first.
// A load checks every field against the others and against the bytes the
// stream still holds before it allocates anything.
//
// Ownership: the store's buffers and the map are owned here. No lock of its
// own: its callers hold their database's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

class TZORMemoryPageManager : public TZORPageManager {
 public:
  static constexpr uint16_t kPageSize = 4096;
  static constexpr int32_t kAllocateBy = 50;
  static constexpr int32_t kCacheCapacity = 256;

  TZORMemoryPageManager();
  ~TZORMemoryPageManager() override;

  // Replaces the store by one read from the stream; nothing changes when
  // the stream is refused. Meant for a manager nobody holds pages of: the
  // cached copies are dropped first (20097 while a session has changes not
  // yet applied).
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) override;

  void InternalAddPage(TZORPage* page) override;
  // 41900 "Page %d is not allocated" for a number not in use.
  void InternalRemovePage(int32_t page_no) override;
  // 10392 / 10393 "Page allocation not released" for a number not in use.
  bool InternalReadPage(TZORPage* page) override;
  void InternalWritePage(TZORPage* page) override;

  int32_t AllocatedPageCount() const { return allocated_page_count_; }
  int32_t LastAllocatedPageNo() const { return last_allocated_page_no_; }
  bool IsPageInUse(int32_t page_no) const;
  // The number the next InternalAddPage hands out.
  int32_t NextPageNo() const;
  // The store's bytes of a page in use (what the last ApplyChanges wrote).
  const uint8_t* StoredPage(int32_t page_no) const;

 private:
  void CheckInUse(int32_t page_no, const ZORError& native_error) const;

  TZORBitsArray allocated_page_map_;
  int32_t allocated_page_count_ = 0;
  int32_t allocate_by_ = kAllocateBy;
  int32_t last_allocated_page_no_ = -1;
  std::vector<TZORBuffer> data_ptrs_;
};

}  // namespace zor
