// TZORSmallBlobPage: a short-lived view over one shared BLOB page (type
// 11), which holds the small BLOB values of one table one after another.
//
// Data area: BlobCount (uint16) at offset 0, then BlobCount entries packed
// in the order they were added, each a 22-byte descriptor (ItemID uint16,
// NumBlocks int32, StoredSize int64, UncompressedSize int64, little-endian)
// followed by StoredSize bytes of compressed image. Item ids are unique in
// the page; 0xFFFF is never used.
//
// The page bytes are not trusted: every walk over the entries checks that
// each descriptor and image lie within the data area, and a page whose
// entries do not raises 20162 "Cannot read BLOB field value" instead of
// reading or moving bytes outside it.
#pragma once

#include <cstdint>

#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

class TZORPage;
struct TZORDiskBLOBCache;

inline constexpr int32_t kBlobDescriptorSize = 22;

class TZORSmallBlobPage {
 public:
  explicit TZORSmallBlobPage(TZORPage* page) : page_(page) {}

  uint16_t BlobCount() const;
  void SetBlobCount(uint16_t count);
  // The data offset just after the last entry.
  int32_t EndOffset() const;

  // Appends the cache's image as a new entry with a fresh item id (20172
  // when none is left). The caller has made sure that the entry fits.
  void AddBlob(const TZORDiskBLOBCache& cache, TZORPageItemID& page_item_id);
  // Removes an entry: 20171 when the page has no such item; blob_size =
  // 22 + its StoredSize.
  void DeleteBlob(const TZORPageItemID& page_item_id, int32_t& blob_size);
  // Fills an empty cache from the entry; leaves it empty when the page has
  // no such item.
  void ReadBlob(TZORDiskBLOBCache& cache, const TZORPageItemID& page_item_id) const;

 private:
  // The data offset of the entry with item_id, -1 when none (end_offset, if
  // given, receives the end of the last entry).
  int32_t FindEntry(uint16_t item_id, int32_t* end_offset) const;
  uint16_t NewItemID() const;

  TZORPage* page_;
};

}  // namespace zor
