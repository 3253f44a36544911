// TZORDiskBlobManager: stores, reads and deletes the BLOB values of one disk
// table, and keeps the BLOB caches of its record buffers.
//
// A BLOB column of a disk record holds a 6-byte id (TZORPageItemID):
//   PageNo 0 or -1          no stored value
//   page, item 0xFFFF       a large value whose first page is `page`
//   page, item 255          small or large, decided when read or deleted
//   page, other item        a small value: item `item` of shared page `page`
// What is stored is the value's compressed-stream image (block records of
// zor_compressed_blob_stream.h). With PageDataSize D, a value is small when
// StoredSize + 24 < D: it shares a BLOB page (zor_small_blob_page.h) found
// through the BLOB-page index. A large value has pages of its own:
//   first page: descriptor (22 bytes: ItemID, NumBlocks, StoredSize,
//               UncompressedSize), locator at 22 (ListPageNo int32,
//               ListOffset uint16, ListCount int32), image from 32;
//   further data pages: D bytes of image each, the last the rest;
//   the page-number list (ListCount int32, every data page in order, the
//   first included) from ListOffset of the list page, continued at offset 0
//   of the pages chained by the page header's NextPageNo. It starts in the
//   last data page right after the image when room is left, else in a new
//   page.
//
// Stored bytes are not trusted. Before a large value is read or deleted its
// descriptor must agree with its list (ListCount is exactly the data pages
// StoredSize needs, and no more than the file has pages), the list chain is
// followed with cycle detection, no page is named twice, and every page is
// got with the BLOB page type; anything else raises 20162 "Cannot read BLOB
// field value", so a damaged value never makes a read run away, allocate
// without bound or free a page that is not its own.
//
// In a memory record buffer the id is followed by a 4-byte handle into this
// manager's cache table (zor_disk_blob_cache.h); 0 means no cache.
//
// Seams: the BLOB-page index is the interface of zor_blob_page_index.h; the
// component layer's BLOB stream is met as the compressed BLOB stream it
// holds, with its modified flag passed alongside.
//
// No lock of its own: it runs under the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/blobs/zor_blob_page_index.h"
#include "engine/storage/blobs/zor_disk_blob_cache.h"

namespace zor {

class TZORBaseFieldManager;
class TZORBaseRecordManager;
class TZORCompressedBLOBStream;
class TZORPage;
class TZORPageManager;
class TZORStream;
struct TZORBLOBDescriptor;

class TZORDiskBlobManager {
 public:
  // None of the pointers is owned except the index.
  TZORDiskBlobManager(TZORPageManager* page_manager, TZORBaseFieldManager* field_manager,
                      TZORBaseRecordManager* record_manager, std::unique_ptr<TZORBlobPageIndex> blob_page_index);
  // Quiet; call Destroy first to have unreleased caches reported.
  ~TZORDiskBlobManager();
  TZORDiskBlobManager(const TZORDiskBlobManager&) = delete;
  TZORDiskBlobManager& operator=(const TZORDiskBlobManager&) = delete;

  // 20150 "Blob cache not released" while caches are held.
  void Destroy();

  void CreateBlobPageIndex();
  void LoadMetadata(TZORStream& stream);
  void SaveMetadata(TZORStream& stream) const;

  // Makes sure the column has a cache holding its stored value.
  void ReadBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  // Stores a modified cached value (the old one is freed first), puts the
  // new id into the record and releases the cache.
  void WriteBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  void WriteBlobs(int32_t session_id, uint8_t* record_buffer);

  // The values of a record that is about to be written: the column and the
  // id the record named before.
  struct TStoredBlob {
    int32_t FieldNo = -1;
    TZORPageItemID OldID;
  };
  // Stores every modified cached value of the record and puts its new id
  // into the record, as WriteBlobs does, but keeps the caches modified: the
  // record write that follows may still fail. After it worked,
  // FinishStoredBlobs releases the caches; after it failed, UndoStoredBlobs
  // puts the old ids back, so the record still holds its values to be
  // stored again (the pages written meanwhile are the caller's to cancel).
  // A failure inside StoreBlobs undoes what it stored itself.
  std::vector<TStoredBlob> StoreBlobs(int32_t session_id, uint8_t* record_buffer);
  void FinishStoredBlobs(uint8_t* record_buffer, const std::vector<TStoredBlob>& stored);
  void UndoStoredBlobs(uint8_t* record_buffer, const std::vector<TStoredBlob>& stored) noexcept;
  // Frees the stored value named by the record (the id is left as it was).
  void DeleteBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  void DeleteBlobs(int32_t session_id, uint8_t* record_buffer);

  // The value's image into `stream`, its NumBlocks and UncompressedSize into
  // the descriptor (zero for NULL). 20162 when the stored value cannot be
  // read, 20161 when the column names no stored value and has no cache,
  // 41950 when the stream takes fewer bytes than given.
  void CopyBlobFromRecordBufferToStream(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                        TZORBLOBDescriptor& descriptor, TZORStream& stream);
  // A written BLOB stream becomes the column's new modified cache (nothing
  // when `modified` is false); an empty value makes the column NULL.
  void CopyBlobFromStreamToRecordBuffer(uint8_t* record_buffer, int32_t field_no, TZORCompressedBLOBStream& stream,
                                        bool modified);
  // Releases the column's cache; a modified one only when force_clear.
  void ClearBlobInRecordBuffer(uint8_t* record_buffer, int32_t field_no, bool force_clear);
  // The value as one block; blob_data is the cache's own data. 20291 when
  // the value cannot be read.
  void GetDirectBlobInfoFromRecordBuffer(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data);
  // A copy of CompressedSize bytes becomes the column's new modified cache.
  void SetDirectBlobInfoFromRecordBuffer(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                         const TZORPartialTemporaryBLOBDescriptor& descriptor,
                                         const void* blob_data);

  // Frees every stored BLOB of the table (reading the records through the
  // record manager); nothing for a table without BLOB columns.
  void Empty(int32_t session_id);
  void Delete(int32_t session_id);

  TZORBlobPageIndex& BlobPageIndex() const { return *blob_page_index_; }
  size_t CacheCount() const { return caches_.Count(); }
  // The cache a record buffer's column refers to, or null.
  TZORDiskBLOBCache* FindCache(const uint8_t* record_buffer, int32_t field_no) const;

  // The id and handle in a memory record's BLOB column.
  TZORPageItemID GetBlobID(const uint8_t* record_buffer, int32_t field_no) const;
  void SetBlobID(uint8_t* record_buffer, int32_t field_no, const TZORPageItemID& id) const;

 private:
  struct LargeLayout;

  int32_t MemoryOffset(int32_t field_no) const;
  uint32_t GetHandle(const uint8_t* record_buffer, int32_t field_no) const;
  void SetHandle(uint8_t* record_buffer, int32_t field_no, uint32_t handle) const;
  void ReleaseCache(uint8_t* record_buffer, int32_t field_no);
  // Stores a modified cached value and puts its id into the record; false
  // when the column has nothing to store.
  bool StoreBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no, TZORPageItemID& old_id);
  TZORDiskBLOBCache& NewCache(uint8_t* record_buffer, int32_t field_no);
  std::vector<int32_t> BlobFields() const;
  bool IsSmall(int64_t stored_size) const;

  void StoreSmall(int32_t session_id, const TZORDiskBLOBCache& cache, TZORPageItemID& id);
  void StoreLarge(int32_t session_id, const TZORDiskBLOBCache& cache, TZORPageItemID& id);
  void ReadSmall(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache);
  void ReadLarge(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache);
  void ReadStored(int32_t session_id, const TZORPageItemID& id, TZORDiskBLOBCache& cache);
  void DeleteSmall(int32_t session_id, const TZORPageItemID& id);
  void DeleteLarge(int32_t session_id, const TZORPageItemID& id);
  void DeleteStored(int32_t session_id, const TZORPageItemID& id);
  // The checked descriptor, locator and list of a large value.
  LargeLayout ReadLargeLayout(int32_t session_id, int32_t first_page_no);
  // Whether an item-255 id names a large value (see the header).
  bool LooksLarge(int32_t session_id, int32_t first_page_no);
  TZORPage* GetBlobPage(int32_t session_id, int32_t page_no);

  TZORPageManager* page_manager_;
  TZORBaseFieldManager* field_manager_;
  TZORBaseRecordManager* record_manager_;
  TZORBlobCacheTable caches_;
  std::unique_ptr<TZORBlobPageIndex> blob_page_index_;
};

}  // namespace zor
