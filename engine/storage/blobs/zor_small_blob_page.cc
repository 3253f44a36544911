// The entries of a shared BLOB page (see the header for the layout).
#include "engine/storage/blobs/zor_small_blob_page.h"

#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/blobs/zor_disk_blob_cache.h"
#include "engine/storage/pages/zor_page.h"

namespace zor {

namespace {
// Finds, adds, removes and reads the entries packed into one shared page, working directly on the
// page's bytes. Adding, removing and reading all go through FindEntry, which steps from descriptor
// to descriptor and checks bounds on the way. The count at offset 0 drives that walk, so it must
// change in step with the entry bytes. Adding and removing mark the page dirty, while reading only
// fills the cache handed in.
[[noreturn]] void RaiseDamaged() { throw EZORException(err::kBlobValueUnreadable); }
}  // namespace

uint16_t TZORSmallBlobPage::BlobCount() const { return ReadUInt16(page_->PageData()); }

void TZORSmallBlobPage::SetBlobCount(uint16_t count) { WriteUInt16(page_->PageData(), count); }

// Entries vary in size, so the walk starts at offset 2 and adds up sizes. Without end_offset it
// stops at the match and leaves later entries unchecked; with it, every entry is checked, which
// DeleteBlob needs before moving bytes.
int32_t TZORSmallBlobPage::FindEntry(uint16_t item_id, int32_t* end_offset) const {
  const uint8_t* data = page_->PageData();
  const int32_t data_size = page_->PageDataSize();
  const int32_t count = BlobCount();
  int32_t offset = 2;
  int32_t found = -1;
  if (data_size < 2) RaiseDamaged();
  for (int32_t i = 0; i < count; ++i) {
    if (offset > data_size - kBlobDescriptorSize) RaiseDamaged();
    const int64_t stored = ReadInt64(data + offset + 6);
    // Checked as int64, before the narrowing cast below. With 100 data bytes and an entry at 2,
    // the image may take at most 76.
    if (stored < 0 || stored > data_size - offset - kBlobDescriptorSize) RaiseDamaged();
    if (found == -1 && ReadUInt16(data + offset) == item_id) {
      found = offset;
      if (end_offset == nullptr) return found;
    }
    offset += kBlobDescriptorSize + static_cast<int32_t>(stored);
  }
  if (end_offset != nullptr) *end_offset = offset;
  return found;
}

int32_t TZORSmallBlobPage::EndOffset() const {
  int32_t end = 0;
  // The id is a dummy, as only the end is wanted; a page with no entries gives 2.
  FindEntry(0xFFFF, &end);
  return end;
}

uint16_t TZORSmallBlobPage::NewItemID() const {
  // Start at the count and step past every id in use (0xFFFE wraps to 0).
  // Fewer than 0xFFFF entries fit a page, so a free id is found within one
  // round of candidates.
  uint32_t candidate = BlobCount();
  for (int32_t round = 0; round <= 0xFFFF; ++round) {
    if (candidate == 0xFFFF) throw EZORException(err::kSmallBlobPageInvalidBlobID);
    if (FindEntry(static_cast<uint16_t>(candidate), nullptr) == -1) return static_cast<uint16_t>(candidate);
    candidate = candidate == 0xFFFE ? 0 : candidate + 1;
  }
  throw EZORException(err::kSmallBlobPageInvalidBlobID);
}

void TZORSmallBlobPage::AddBlob(const TZORDiskBLOBCache& cache, TZORPageItemID& page_item_id) {
  const int32_t end = EndOffset();
  if (cache.StoredSize < 0 || cache.StoredSize > page_->PageDataSize() - end - kBlobDescriptorSize) {
    throw EZORException(err::kSmallBlobPageFull);
  }
  // The id must be picked while the count still covers just the old entries, because the search
  // walks by that count.
  const uint16_t item_id = NewItemID();
  uint8_t* p = page_->PageData() + end;
  WriteUInt16(p, item_id);
  WriteInt32(p + 2, cache.NumBlocks);
  WriteInt64(p + 6, cache.StoredSize);
  WriteInt64(p + 14, cache.UncompressedSize);
  if (cache.StoredSize > 0) std::memcpy(p + kBlobDescriptorSize, cache.BlobData.get(), static_cast<size_t>(cache.StoredSize));
  page_item_id = {page_->PageNo(), item_id};
  SetBlobCount(static_cast<uint16_t>(BlobCount() + 1));
  page_->SetIsDirty(true);
}

void TZORSmallBlobPage::DeleteBlob(const TZORPageItemID& page_item_id, int32_t& blob_size) {
  int32_t end = 0;
  const int32_t offset = FindEntry(page_item_id.PageItemNo, &end);
  if (offset == -1) throw EZORException(err::kSmallBlobPageBlobNotFound);
  uint8_t* data = page_->PageData();
  blob_size = kBlobDescriptorSize + static_cast<int32_t>(ReadInt64(data + offset + 6));
  // Everything after the entry moves down over it (the walk above proved
  // that [offset, end) lies within the data area).
  std::memmove(data + offset, data + offset + blob_size, static_cast<size_t>(end - offset - blob_size));
  // With 30-byte entries at 2, 32 and 62, deleting the middle one moves bytes 62 to 91 down to 32
  // and clears 62 to 91. The other entries keep their item ids, so ids stored elsewhere still find
  // them.
  std::memset(data + end - blob_size, 0, static_cast<size_t>(blob_size));
  SetBlobCount(static_cast<uint16_t>(BlobCount() - 1));
  page_->SetIsDirty(true);
}

void TZORSmallBlobPage::ReadBlob(TZORDiskBLOBCache& cache, const TZORPageItemID& page_item_id) const {
  const int32_t offset = FindEntry(page_item_id.PageItemNo, nullptr);
  if (offset == -1) return;
  const uint8_t* p = page_->PageData() + offset;
  cache.NumBlocks = ReadInt32(p + 2);
  cache.UncompressedSize = ReadInt64(p + 14);
  cache.SetData(p + kBlobDescriptorSize, ReadInt64(p + 6));
  cache.Modified = false;
}

}  // namespace zor
