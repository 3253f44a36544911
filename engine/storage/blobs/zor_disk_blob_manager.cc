// BLOB values of a disk table in shared and private BLOB pages, and the
// caches of record buffers (see the header for the layouts and checks).
#include "engine/storage/blobs/zor_disk_blob_manager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/values/zor_types.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_page_holder.h"
#include "engine/storage/pages/zor_page_number.h"
#include "engine/storage/blobs/zor_small_blob_page.h"

namespace zor {

namespace {

// Codes of our own, free in the engine's list: the metadata's reader
// gives none for a short or failed stream.
constexpr const ZORError& kMetadataReadError = err::kDiskBlobManagerLoadPageIndexRoot;
constexpr const ZORError& kMetadataWriteError = err::kDiskBlobManagerSavePageIndexRoot;
// Marks a large value in two places: as the item number of its id, and in the first two bytes of
// its first page. ReadStored and DeleteStored choose the large path from the id alone.
constexpr uint16_t kLargeItemNo = 0xFFFF;
// An id with this item number may name either kind of value. ReadStored and DeleteStored then let
// LooksLarge pick the kind to try first, and fall back to the other when that raises.
constexpr uint16_t kUndecidedItemNo = 255;
// Data offsets in the first page of a large value.
constexpr int32_t kLocatorOffset = 22;
// The bytes before the image hold, by offset: 0 item number (2 bytes), 2 block count (4), 6 stored
// size (8), 14 uncompressed size (8), 22 list page (4), 26 list offset (2), 28 number of listed
// pages (4). StoreLarge and ReadLargeLayout must agree on these.
constexpr int32_t kLargeImageOffset = 32;

// Raises an EZORException, the type LooksLarge, ReadStored and DeleteStored catch, so a failed
// check also serves as the answer "not this kind of value" when the item number is undecided.
[[noreturn]] void RaiseDamaged() { throw EZORException(err::kBlobValueUnreadable); }


// Page numbers 0 and -1 both mean that nothing is stored. StoreBlob writes -1 for an empty value,
// and that id also carries item number 0xFFFF, so test this before looking at the item number.
bool NamesStoredValue(const TZORPageItemID& id) { return id.PageNo != 0 && id.PageNo != -1; }

}  // namespace

// What the first page and the page list of a large value say, once ReadLargeLayout has checked it.
// A page can be in both vectors, because the list may begin in the free tail of the last data
// page; DeleteLarge relies on knowing this.
struct TZORDiskBlobManager::LargeLayout {
  int32_t NumBlocks = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;
  std::vector<int32_t> DataPages;  // in image order, the first page first
  std::vector<int32_t> ListPages;  // in chain order
};

TZORDiskBlobManager::TZORDiskBlobManager(TZORPageManager* page_manager, TZORBaseFieldManager* field_manager,
                                         TZORBaseRecordManager* record_manager,
                                         std::unique_ptr<TZORBlobPageIndex> blob_page_index)
    : page_manager_(page_manager),
      field_manager_(field_manager),
      record_manager_(record_manager),
      blob_page_index_(std::move(blob_page_index)) {}

TZORDiskBlobManager::~TZORDiskBlobManager() = default;

// Refuses to finish while a record buffer's cache is still in the table, so callers must release
// or write their caches first, modified or not.
void TZORDiskBlobManager::Destroy() {
  if (caches_.Count() > 0) throw EZORException(err::kDiskBlobManagerCacheNotReleased);
}

void TZORDiskBlobManager::CreateBlobPageIndex() { blob_page_index_->CreateIndex(kEngineSessionID); }

// The root page number of the BLOB page index is all that is kept as metadata, one int32.
// SaveMetadata writes the same field, so the two must change together.
void TZORDiskBlobManager::LoadMetadata(TZORStream& stream) {
  blob_page_index_->OpenIndex(ReadStreamInt32(stream, kMetadataReadError));
}

void TZORDiskBlobManager::SaveMetadata(TZORStream& stream) const {
  WriteStreamInt32(stream, blob_page_index_->RootPageNo(), kMetadataWriteError);
}

// --- Record buffer columns ------------------------------------------------------

int32_t TZORDiskBlobManager::MemoryOffset(int32_t field_no) const {
  const TZORFieldDefs& defs = field_manager_->FieldDefs;
  // Besides the range, the column type is checked: the id and handle accessors all go through
  // here, and on a column that is not a BLOB they would read or overwrite ordinary field bytes.
  if (field_no < 0 || field_no >= defs.Count() || !IsBlobBaseFieldType(defs.GetDef(field_no)->BaseFieldType())) {
    throw EZORException(err::kFieldManagerGetFieldDataInvalidFieldNo, {field_no, defs.Count()});
  }
  return defs.GetDef(field_no)->MemoryOffset();
}

TZORPageItemID TZORDiskBlobManager::GetBlobID(const uint8_t* record_buffer, int32_t field_no) const {
  const uint8_t* p = record_buffer + MemoryOffset(field_no);
  // The id takes six bytes in the buffer, a 4-byte page number and then a 2-byte item number. The
  // cache handle follows at kPageItemIDSize.
  return {ReadInt32(p), ReadUInt16(p + 4)};
}

// Changes the id only. The handle behind it stays, so a cache attached to the column remains
// reachable, which UndoStoredBlobs depends on.
void TZORDiskBlobManager::SetBlobID(uint8_t* record_buffer, int32_t field_no, const TZORPageItemID& id) const {
  uint8_t* p = record_buffer + MemoryOffset(field_no);
  WriteInt32(p, id.PageNo);
  WriteUInt16(p + 4, id.PageItemNo);
}

uint32_t TZORDiskBlobManager::GetHandle(const uint8_t* record_buffer, int32_t field_no) const {
  return ReadUInt32(record_buffer + MemoryOffset(field_no) + kPageItemIDSize);
}

void TZORDiskBlobManager::SetHandle(uint8_t* record_buffer, int32_t field_no, uint32_t handle) const {
  WriteUInt32(record_buffer + MemoryOffset(field_no) + kPageItemIDSize, handle);
}

// Answers null for a missing buffer, for handle 0 and for a handle the table does not know, so
// callers treat these three cases alike as "no cache".
TZORDiskBLOBCache* TZORDiskBlobManager::FindCache(const uint8_t* record_buffer, int32_t field_no) const {
  if (record_buffer == nullptr) return nullptr;
  const uint32_t handle = GetHandle(record_buffer, field_no);
  return handle == 0 ? nullptr : caches_.Find(handle);
}

void TZORDiskBlobManager::ReleaseCache(uint8_t* record_buffer, int32_t field_no) {
  const uint32_t handle = GetHandle(record_buffer, field_no);
  // A handle that is not in the table is left in the buffer as it is; it does no harm there
  // because FindCache will not find it either.
  if (handle == 0 || caches_.Find(handle) == nullptr) return;
  caches_.Remove(handle);
  SetHandle(record_buffer, field_no, 0);
}

// The returned reference stays valid after the move, since the table holds the entry by pointer
// and moving the pointer does not move the entry. It ends when the entry is removed.
TZORDiskBLOBCache& TZORDiskBlobManager::NewCache(uint8_t* record_buffer, int32_t field_no) {
  auto cache = std::make_unique<TZORDiskBLOBCache>();
  TZORDiskBLOBCache& result = *cache;
  SetHandle(record_buffer, field_no, caches_.Add(std::move(cache)));
  return result;
}

std::vector<int32_t> TZORDiskBlobManager::BlobFields() const {
  std::vector<int32_t> fields;
  const TZORFieldDefs& defs = field_manager_->FieldDefs;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    if (IsBlobBaseFieldType(defs.GetDef(i)->BaseFieldType())) fields.push_back(i);
  }
  return fields;
}

bool TZORDiskBlobManager::IsSmall(int64_t stored_size) const {
  // With 4000 data bytes per page, an image of 3975 bytes is small (3999 < 4000) and one of 3976
  // is large. The first page of a large value has room for 3968, so a large value needs at least
  // two data pages, and ReadLargeLayout rejects an image that would fit in one.
  return stored_size + 24 < page_manager_->PageDataSize();
}

TZORPage* TZORDiskBlobManager::GetBlobPage(int32_t session_id, int32_t page_no) {
  // Page numbers come from record buffers and from page lists on disk, so a number outside the
  // user pages is reported as a damaged value before the page manager is asked for it.
  if (!IsUserPageNo(page_manager_, page_no)) RaiseDamaged();
  return page_manager_->GetPage(session_id, page_no, ptTableBlob, true);
}

// --- Storing ------------------------------------------------------------------------

void TZORDiskBlobManager::StoreSmall(int32_t session_id, const TZORDiskBLOBCache& cache, TZORPageItemID& id) {
  // The space needed counts the descriptor in front of the image. The same sum goes to the page
  // index, both to find a page and to book the space.
  const int32_t size = kBlobDescriptorSize + static_cast<int32_t>(cache.StoredSize);
  // The index proposes a page with room, or -1 when a new one must be added.
  const int32_t proposed = blob_page_index_->FindPageForNewBlob(session_id, size);
  TZORPageHolder page(page_manager_, proposed != -1 ? GetBlobPage(session_id, proposed)
                                                    : page_manager_->AddPage(session_id, ptTableBlob));
  const int32_t page_no = page->PageNo();
  TZORSmallBlobPage view(page.get());
  const int32_t end = view.EndOffset();
  // The index only keeps a tally, so the page's real end offset is checked before writing. With
  // 4000 data bytes and an end at 3000, a size of 1000 still fits and 1001 raises, with the
  // index's figure in the error for comparison.
  if (end + size > page->PageDataSize()) {
    throw EZORException(err::kDiskBlobManagerPageFull,
                        {int32_t(view.BlobCount()), end, size, int32_t(page->PageDataSize()),
                         blob_page_index_->UsedSpace(session_id, page_no)});
  }
  view.AddBlob(cache, id);
  // The page is let go before the index is updated, so the index works without this method still
  // holding it.
  page.Reset();
  blob_page_index_->AddBlob(session_id, size, page_no);
}

void TZORDiskBlobManager::StoreLarge(int32_t session_id, const TZORDiskBLOBCache& cache, TZORPageItemID& id) {
  const int32_t data_size = page_manager_->PageDataSize();
  const int64_t stored = cache.StoredSize;
  const uint8_t* image = cache.BlobData.get();
  // This page stays held to the end of the method: head points into its buffer, and the list
  // locator can be written only after the list has been placed.
  TZORPageHolder first(page_manager_, page_manager_->AddPage(session_id, ptTableBlob));
  uint8_t* head = first->PageData();
  WriteUInt16(head, kLargeItemNo);
  WriteInt32(head + 2, cache.NumBlocks);
  WriteInt64(head + 6, stored);
  WriteInt64(head + 14, cache.UncompressedSize);

  std::vector<int32_t> pages{first->PageNo()};
  // Splits the image over pages. With 4000 data bytes per page, an image of 10000 bytes puts 3968
  // in the first page, 4000 in the second and 2032 in the third.
  int64_t n = std::min<int64_t>(stored, data_size - kLargeImageOffset);
  std::memcpy(head + kLargeImageOffset, image, static_cast<size_t>(n));
  int64_t position = n;
  int32_t used_in_last = kLargeImageOffset + static_cast<int32_t>(n);
  TZORPageHolder current(page_manager_);
  while (position < stored) {
    current.Reset(page_manager_->AddPage(session_id, ptTableBlob));
    n = std::min<int64_t>(stored - position, data_size);
    std::memcpy(current->PageData(), image + position, static_cast<size_t>(n));
    position += n;
    used_in_last = static_cast<int32_t>(n);
    pages.push_back(current->PageNo());
  }

  // The list: after the image in the last data page when room is left,
  // else from the start of a new page; further list pages are chained.
  TZORPage* list_page = current ? current.get() : first.get();
  // In that example the list of three page numbers begins at offset 2032 of the third page, where
  // (4000 - 2032) / 4 = 492 entries would fit.
  int32_t offset = used_in_last;
  TZORPageHolder list_holder(page_manager_);
  // An image that ends exactly at the page end, such as 3968 + 4000 bytes, leaves no tail, so the
  // list starts at offset 0 of a page of its own. ReadLargeLayout takes offset 0 as the sign that
  // the list does not share a data page.
  if (offset >= data_size) {
    list_holder.Reset(page_manager_->AddPage(session_id, ptTableBlob));
    list_page = list_holder.get();
    offset = 0;
  }
  // Noted before the loop, which moves list_page and offset along the chain; the locator must name
  // where the list begins, not where it ends.
  const int32_t list_page_no = list_page->PageNo();
  const int32_t list_offset = offset;
  size_t written = 0;
  for (;;) {
    // May be 0 when fewer than 4 bytes are left in the tail. The page then holds no entries and
    // only links to the next one, and the reader computes the same capacity and follows the link.
    const size_t capacity = static_cast<size_t>((data_size - offset) / 4);
    const size_t count = std::min(capacity, pages.size() - written);
    for (size_t i = 0; i < count; ++i) WriteInt32(list_page->PageData() + offset + 4 * i, pages[written + i]);
    written += count;
    list_page->SetIsDirty(true);
    if (written == pages.size()) break;
    TZORPage* next = page_manager_->AddPage(session_id, ptTableBlob);
    // The link is written into the old page before list_holder takes the new one, because the
    // reset can release the page list_page still points to.
    WriteInt32(list_page->PageBuffer() + page_header::kNextPageNo, next->PageNo());
    list_holder.Reset(next);
    list_page = next;
    offset = 0;
  }
  WriteInt32(head + kLocatorOffset, list_page_no);
  WriteUInt16(head + kLocatorOffset + 4, static_cast<uint16_t>(list_offset));
  WriteInt32(head + kLocatorOffset + 6, static_cast<int32_t>(pages.size()));
  first->SetIsDirty(true);
  id = {first->PageNo(), kLargeItemNo};
}

bool TZORDiskBlobManager::StoreBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                    TZORPageItemID& old_id) {
  // Only a modified cache is stored; otherwise the answer is false and neither the buffer nor
  // old_id is touched. On success the cache stays attached and modified, and the caller decides
  // when to release it.
  TZORDiskBLOBCache* cache = FindCache(record_buffer, field_no);
  if (cache == nullptr || !cache->Modified) return false;
  old_id = GetBlobID(record_buffer, field_no);
  // The old value is deleted first, so its space can be used again by the new one. The id in the
  // buffer changes only as the last step, after the new value has been stored.
  if (NamesStoredValue(old_id)) DeleteStored(session_id, old_id);
  // This id remains when the value is empty: no page is used, and NamesStoredValue answers false
  // for it.
  TZORPageItemID id{-1, 0xFFFF};
  if (cache->UncompressedSize > 0) {
    if (IsSmall(cache->StoredSize))
      StoreSmall(session_id, *cache, id);
    else
      StoreLarge(session_id, *cache, id);
  }
  SetBlobID(record_buffer, field_no, id);
  return true;
}

void TZORDiskBlobManager::WriteBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  TZORPageItemID old_id;
  if (!StoreBlob(session_id, record_buffer, field_no, old_id)) return;
  // Storing returned true, so the cache exists. It is dropped at once here, whereas StoreBlobs
  // keeps its caches until the caller confirms with FinishStoredBlobs.
  FindCache(record_buffer, field_no)->Modified = false;
  ReleaseCache(record_buffer, field_no);
}

void TZORDiskBlobManager::WriteBlobs(int32_t session_id, uint8_t* record_buffer) {
  for (int32_t field_no : BlobFields()) WriteBlob(session_id, record_buffer, field_no);
}

std::vector<TZORDiskBlobManager::TStoredBlob> TZORDiskBlobManager::StoreBlobs(int32_t session_id,
                                                                               uint8_t* record_buffer) {
  // Each entry keeps the id a column had before, for UndoStoredBlobs. Columns without a modified
  // cache get no entry, so finishing or undoing does not touch them.
  std::vector<TStoredBlob> stored;
  try {
    for (int32_t field_no : BlobFields()) {
      TStoredBlob blob;
      blob.FieldNo = field_no;
      if (StoreBlob(session_id, record_buffer, field_no, blob.OldID)) stored.push_back(blob);
    }
  } catch (...) {
    // Covers the columns already done. The column that failed needs no undo, since StoreBlob sets
    // its id only after storing has succeeded.
    UndoStoredBlobs(record_buffer, stored);
    throw;
  }
  return stored;
}

void TZORDiskBlobManager::FinishStoredBlobs(uint8_t* record_buffer, const std::vector<TStoredBlob>& stored) {
  for (const TStoredBlob& blob : stored) {
    if (TZORDiskBLOBCache* cache = FindCache(record_buffer, blob.FieldNo)) cache->Modified = false;
    ReleaseCache(record_buffer, blob.FieldNo);
  }
}

// Puts back the ids in the buffer and nothing else; changes to pages are not reversed here. It
// runs inside the catch block of StoreBlobs, where a second exception must not escape.
void TZORDiskBlobManager::UndoStoredBlobs(uint8_t* record_buffer, const std::vector<TStoredBlob>& stored) noexcept {
  // The handle beside the id is kept: the cache still holds the value.
  for (const TStoredBlob& blob : stored) SetBlobID(record_buffer, blob.FieldNo, blob.OldID);
}

// --- Reading ------------------------------------------------------------------------

TZORDiskBlobManager::LargeLayout TZORDiskBlobManager::ReadLargeLayout(int32_t session_id, int32_t first_page_no) {
  const int32_t data_size = page_manager_->PageDataSize();
  const int32_t page_count = page_manager_->GetPageCount();
  LargeLayout layout;
  int32_t list_page_no = 0;
  int32_t list_offset = 0;
  int32_t list_count = 0;
  {
    TZORPageHolder first(page_manager_, GetBlobPage(session_id, first_page_no));
    const uint8_t* head = first->PageData();
    layout.NumBlocks = ReadInt32(head + 2);
    layout.StoredSize = ReadInt64(head + 6);
    layout.UncompressedSize = ReadInt64(head + 14);
    list_page_no = ReadInt32(head + kLocatorOffset);
    list_offset = ReadUInt16(head + kLocatorOffset + 4);
    list_count = ReadInt32(head + kLocatorOffset + 6);
  }
  if (layout.UncompressedSize < 0) throw EZORException(err::kDiskBlobManagerInvalidBlobSize);
  // The descriptor must be that of a large value, and the list must name
  // exactly the pages its image fills: no more pages than the file has,
  // which also bounds what a read allocates.
  const int64_t first_part = data_size - kLargeImageOffset;
  // A stored size that fits in the first page cannot belong to a large value, and one above the
  // file's page count times the page data size cannot be real. These limits also keep the sum
  // below from overflowing.
  if (layout.NumBlocks < 0 || layout.StoredSize <= first_part ||
      layout.StoredSize > static_cast<int64_t>(page_count) * data_size || list_offset > data_size) {
    RaiseDamaged();
  }
  // The first page plus the rest rounded up to whole pages. For 10000 bytes and 4000 per page: 1 +
  // (10000 - 3968 + 3999) / 4000 = 1 + 2 = 3.
  const int64_t needed = 1 + (layout.StoredSize - first_part + data_size - 1) / data_size;
  if (list_count != needed || list_count > page_count) RaiseDamaged();

  std::set<int32_t> list_seen;
  int32_t page_no = list_page_no;
  int32_t offset = list_offset;
  layout.DataPages.reserve(static_cast<size_t>(list_count));
  while (static_cast<int32_t>(layout.DataPages.size()) < list_count) {
    if (!list_seen.insert(page_no).second) RaiseDamaged();  // a cycle in the chain
    TZORPageHolder list(page_manager_, GetBlobPage(session_id, page_no));
    // The same formula as in StoreLarge. Only the first list page can start at an offset other
    // than 0; later ones are filled from their beginning.
    const size_t capacity = static_cast<size_t>((data_size - offset) / 4);
    const size_t take = std::min(capacity, static_cast<size_t>(list_count) - layout.DataPages.size());
    for (size_t i = 0; i < take; ++i) layout.DataPages.push_back(ReadInt32(list->PageData() + offset + 4 * i));
    layout.ListPages.push_back(page_no);
    page_no = ReadInt32(list->PageBuffer() + page_header::kNextPageNo);
    offset = 0;
  }
  std::set<int32_t> data_seen(layout.DataPages.begin(), layout.DataPages.end());
  // The list must begin with the page the id names and hold no page twice; a repeated page would
  // be copied twice by ReadLarge and freed twice by DeleteLarge.
  if (layout.DataPages.front() != first_page_no || data_seen.size() != layout.DataPages.size()) RaiseDamaged();
  // A list that shares a page with the image starts in the last data page.
  if (list_offset != 0 && list_page_no != layout.DataPages.back()) RaiseDamaged();
  return layout;
}

void TZORDiskBlobManager::ReadLarge(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache) {
  const LargeLayout layout = ReadLargeLayout(session_id, id.PageNo);
  const int32_t data_size = page_manager_->PageDataSize();
  // Reserves the whole buffer without copying. The size was checked against the file in
  // ReadLargeLayout, so a damaged size cannot ask for more than the file could hold.
  cache.SetData(nullptr, layout.StoredSize);
  int64_t position = 0;
  for (size_t i = 0; i < layout.DataPages.size() && position < layout.StoredSize; ++i) {
    const int32_t offset = i == 0 ? kLargeImageOffset : 0;
    const int64_t n = std::min<int64_t>(layout.StoredSize - position, data_size - offset);
    TZORPageHolder page(page_manager_, GetBlobPage(session_id, layout.DataPages[i]));
    std::memcpy(cache.BlobData.get() + position, page->PageData() + offset, static_cast<size_t>(n));
    position += n;
  }
  cache.NumBlocks = layout.NumBlocks;
  cache.UncompressedSize = layout.UncompressedSize;
  cache.Modified = false;
}

void TZORDiskBlobManager::ReadSmall(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache) {
  TZORPageHolder page(page_manager_, GetBlobPage(session_id, id.PageNo));
  TZORSmallBlobPage(page.get()).ReadBlob(cache, id);
  if (cache.UncompressedSize < 0) throw EZORException(err::kDiskBlobManagerInvalidBlobSize);
}

bool TZORDiskBlobManager::LooksLarge(int32_t session_id, int32_t first_page_no) {
  try {
    TZORPageHolder first(page_manager_, GetBlobPage(session_id, first_page_no));
    const uint8_t* head = first->PageData();
    const int64_t stored = ReadInt64(head + 6);
    const int64_t list_count = ReadInt32(head + kLocatorOffset + 6);
    const int64_t data_size = page_manager_->PageDataSize();
    // A guess from two fields. An image on n pages is larger than (n - 2) pages and smaller than
    // n: 10000 bytes on 3 pages of 4000 gives 4000 < 10000 < 12000. A small page can match by
    // chance, so callers still need the fallback.
    return (list_count - 2) * data_size < stored && stored < list_count * data_size;
  } catch (const EZORException&) {
    return false;
  }
}

void TZORDiskBlobManager::ReadStored(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache) {
  if (id.PageItemNo == kLargeItemNo) {
    ReadLarge(session_id, id, cache);
  } else if (id.PageItemNo != kUndecidedItemNo) {
    ReadSmall(session_id, id, cache);
  } else if (LooksLarge(session_id, id.PageNo)) {
    try {
      ReadLarge(session_id, id, cache);
    } catch (const EZORException&) {
      // The failed attempt may already have allocated or partly filled the cache, so the second
      // one starts from an empty entry.
      cache = TZORDiskBLOBCache();
      ReadSmall(session_id, id, cache);
    }
  } else {
    try {
      ReadSmall(session_id, id, cache);
    } catch (const EZORException&) {
      cache = TZORDiskBLOBCache();
      ReadLarge(session_id, id, cache);
    }
  }
}

void TZORDiskBlobManager::ReadBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  // A cache already attached wins over the stored value, so an edited value that is not yet
  // written is not replaced by the old one.
  if (FindCache(record_buffer, field_no) != nullptr) return;
  const TZORPageItemID id = GetBlobID(record_buffer, field_no);
  if (!NamesStoredValue(id)) return;
  // Filled before it is attached, so a value that cannot be read leaves no
  // entry behind.
  auto cache = std::make_unique<TZORDiskBLOBCache>();
  ReadStored(session_id, id, *cache);
  SetHandle(record_buffer, field_no, caches_.Add(std::move(cache)));
}

// --- Deleting -----------------------------------------------------------------------

void TZORDiskBlobManager::DeleteSmall(int32_t session_id, const TZORPageItemID& id) {
  int32_t size = 0;
  int32_t remaining = 0;
  {
    // The scope ends the hold on the page before RemovePage is called for it below.
    TZORPageHolder page(page_manager_, GetBlobPage(session_id, id.PageNo));
    TZORSmallBlobPage view(page.get());
    view.DeleteBlob(id, size);
    remaining = view.BlobCount();
  }
  // The last value to leave a page takes the page with it. The index is then told the size the
  // page view reported, whether or not the page was removed.
  if (remaining == 0) page_manager_->RemovePage(session_id, id.PageNo);
  blob_page_index_->DeleteBlob(session_id, size, id.PageNo);
}

void TZORDiskBlobManager::DeleteLarge(int32_t session_id, const TZORPageItemID& id) {
  const LargeLayout layout = ReadLargeLayout(session_id, id.PageNo);
  // Every page is proved a BLOB page before any is freed.
  for (int32_t page_no : layout.DataPages) TZORPageHolder(page_manager_, GetBlobPage(session_id, page_no));
  // The first list page is often also the last data page, and this set keeps it from being freed a
  // second time.
  std::set<int32_t> removed;
  for (int32_t page_no : layout.DataPages) {
    page_manager_->RemovePage(session_id, page_no);
    removed.insert(page_no);
  }
  for (int32_t page_no : layout.ListPages) {
    if (removed.insert(page_no).second) page_manager_->RemovePage(session_id, page_no);
  }
}

void TZORDiskBlobManager::DeleteStored(int32_t session_id, const TZORPageItemID& id) {
  if (id.PageItemNo == kLargeItemNo) {
    DeleteLarge(session_id, id);
  } else if (id.PageItemNo != kUndecidedItemNo) {
    DeleteSmall(session_id, id);
  } else if (LooksLarge(session_id, id.PageNo)) {
    try {
      // The checks on layout and data pages come before the first page is freed, so when they
      // reject the value, the small attempt finds the pages unchanged.
      DeleteLarge(session_id, id);
    } catch (const EZORException&) {
      DeleteSmall(session_id, id);
    }
  } else {
    try {
      DeleteSmall(session_id, id);
    } catch (const EZORException&) {
      DeleteLarge(session_id, id);
    }
  }
}

void TZORDiskBlobManager::DeleteBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  // Called only for its check: a bad column number must raise before the NULL flag of that column
  // is read.
  MemoryOffset(field_no);
  if (IsNullField(record_buffer, field_no)) return;
  const TZORPageItemID id = GetBlobID(record_buffer, field_no);
  if (NamesStoredValue(id)) DeleteStored(session_id, id);
  // Clearing the flag makes the cache droppable by ClearBlobInRecordBuffer without force, and
  // keeps StoreBlob from writing the value again. The id and the handle stay in the buffer.
  if (TZORDiskBLOBCache* cache = FindCache(record_buffer, field_no)) cache->Modified = false;
}

void TZORDiskBlobManager::DeleteBlobs(int32_t session_id, uint8_t* record_buffer) {
  for (int32_t field_no : BlobFields()) DeleteBlob(session_id, record_buffer, field_no);
}

// --- Caches -------------------------------------------------------------------------

void TZORDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* record_buffer, int32_t field_no, bool force_clear) {
  if (record_buffer == nullptr) return;
  TZORDiskBLOBCache* cache = FindCache(record_buffer, field_no);
  // A modified cache holds the only copy of an edit not yet stored, so it is dropped only when the
  // caller forces it.
  if (cache == nullptr || (cache->Modified && !force_clear)) return;
  ReleaseCache(record_buffer, field_no);
}

void TZORDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* record_buffer, int32_t field_no,
                                                           TZORCompressedBLOBStream& stream, bool modified) {
  if (!modified) return;
  ReleaseCache(record_buffer, field_no);
  TZORStream& container = stream.CompressedStream();
  const int64_t size = container.Size();
  auto cache = std::make_unique<TZORDiskBLOBCache>();
  cache->NumBlocks = static_cast<int32_t>(stream.BLOBDescriptor().NumBlocks);
  cache->UncompressedSize = stream.BLOBDescriptor().UncompressedSize;
  if (size > 0) {
    cache->SetData(nullptr, size);
    container.Seek(0, soBeginning);
    int64_t done = 0;
    while (done < size) {
      // Read takes an int32 count, so the copy goes in pieces of at most 1 GiB: 2.5 GiB is read as
      // 1, 1 and 0.5. A short read is continued, while one that gives nothing raises instead of
      // looping forever.
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
      const int32_t got = container.Read(cache->BlobData.get() + done, want);
      if (got <= 0) RaiseDamaged();
      done += got;
    }
  }
  // Set for an empty value too. StoreBlob then deletes the value stored before and writes the id
  // that names none.
  cache->Modified = true;
  const bool is_null = stream.Size() == 0;
  SetHandle(record_buffer, field_no, caches_.Add(std::move(cache)));
  SetNullField(record_buffer, field_no, is_null);
}

void TZORDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t session_id, uint8_t* record_buffer,
                                                           int32_t field_no, TZORBLOBDescriptor& descriptor,
                                                           TZORStream& stream) {
  MemoryOffset(field_no);
  if (IsNullField(record_buffer, field_no)) {
    // A NULL column writes nothing to the stream. Only the two counts are reset; the other
    // descriptor fields keep what the caller put there.
    descriptor.NumBlocks = 0;
    descriptor.UncompressedSize = 0;
    return;
  }
  TZORDiskBLOBCache* cache = FindCache(record_buffer, field_no);
  if (cache == nullptr) {
    ReadBlob(session_id, record_buffer, field_no);
    cache = FindCache(record_buffer, field_no);
  }
  // A column that is not NULL but names no stored value has no image to
  // give.
  if (cache == nullptr) throw EZORException(err::kDiskBlobManagerNoCache);
  int64_t done = 0;
  while (done < cache->StoredSize) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(cache->StoredSize - done, 1 << 30));
    const int32_t written = stream.Write(cache->BlobData.get() + done, want);
    // Unlike the read loop above, a partial write is an error. A negative result counts as 0, so
    // the error reports how many bytes really arrived.
    if (written != want)
      throw EZORException(err::kDiskBlobManagerCopyToStreamFailed, {done + std::max(written, 0), cache->StoredSize});
    done += want;
  }
  descriptor.NumBlocks = cache->NumBlocks;
  descriptor.UncompressedSize = cache->UncompressedSize;
}

void TZORDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t session_id, uint8_t* record_buffer,
                                                            int32_t field_no,
                                                            TZORPartialTemporaryBLOBDescriptor& descriptor,
                                                            void*& blob_data) {
  MemoryOffset(field_no);
  descriptor = TZORPartialTemporaryBLOBDescriptor();
  blob_data = nullptr;
  if (IsNullField(record_buffer, field_no)) return;
  TZORDiskBLOBCache* cache = FindCache(record_buffer, field_no);
  if (cache == nullptr) {
    ReadBlob(session_id, record_buffer, field_no);
    cache = FindCache(record_buffer, field_no);
  }
  if (cache == nullptr) throw EZORException(err::kDiskBlobManagerBlobUnreadable);
  descriptor.NumBlocks = cache->NumBlocks;
  descriptor.UncompressedSize = cache->UncompressedSize;
  descriptor.CompressedSize = cache->StoredSize;
  // A pointer into the cache, not a copy. It is valid until the column's cache is released or
  // replaced, and the caller must not free it.
  blob_data = cache->BlobData.get();
}

void TZORDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(int32_t, uint8_t* record_buffer, int32_t field_no,
                                                            const TZORPartialTemporaryBLOBDescriptor& descriptor,
                                                            const void* blob_data) {
  ReleaseCache(record_buffer, field_no);
  auto cache = std::make_unique<TZORDiskBLOBCache>();
  cache->NumBlocks = descriptor.NumBlocks;
  cache->UncompressedSize = descriptor.UncompressedSize;
  // The bytes are copied, so the caller keeps its own buffer. A size of 0 or less leaves the entry
  // without data, and the column becomes NULL below.
  if (descriptor.CompressedSize > 0) cache->SetData(blob_data, descriptor.CompressedSize);
  cache->Modified = true;
  SetHandle(record_buffer, field_no, caches_.Add(std::move(cache)));
  SetNullField(record_buffer, field_no, descriptor.CompressedSize <= 0);
}

// --- The whole table ----------------------------------------------------------------

void TZORDiskBlobManager::Empty(int32_t session_id) {
  // Without BLOB columns there is nothing to free, and the walk over all records is spared.
  if (BlobFields().empty()) return;
  TZORBuffer buffer = AllocBuffer(record_manager_->RecordBufferSize);
  TZORNavigationInfo nav;
  nav.GetRecordMode = grmNext;
  nav.IndexID = -1;
  nav.FirstPosition = true;
  nav.RecordBuffer = buffer.get();
  // Physical order only moves forward; a damaged table that would go back
  // ends the walk.
  bool have_prior = false;
  TZORPageItemID prior;
  for (;;) {
    record_manager_->GetRecordBuffer(session_id, nav);
    if (nav.GetRecordResult != grrOK) break;
    if (have_prior && record_manager_->CompareRecordID(nav.RecordID, prior) <= 0) break;
    // Frees the pages the record's ids name. The records themselves are not written back, so their
    // stored ids then name freed pages; the caller has to remove the records as well.
    DeleteBlobs(session_id, buffer.get());
    prior = nav.RecordID;
    have_prior = true;
  }
  // Must follow the walk, because deleting a small value books its space out of the index.
  blob_page_index_->EmptyIndex(session_id);
}

void TZORDiskBlobManager::Delete(int32_t session_id) {
  if (BlobFields().empty()) return;
  // The values go before the index is dropped, since deleting the small ones still uses it.
  Empty(session_id);
  blob_page_index_->DropIndex(session_id);
}

}  // namespace zor
