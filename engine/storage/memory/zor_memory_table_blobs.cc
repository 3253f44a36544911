// The BLOB values of an in-memory table: handles in record buffers, pending
// and stored value blocks, and what posting, deleting and cancelling do with
// them (see the header).
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/values/zor_types.h"
#include "engine/storage/blobs/zor_blob_coding.h"
#include "engine/storage/blobs/zor_blob_working_copy.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/memory/zor_memory_table_data.h"

namespace zor {

namespace {

// Moves BLOB values between callers, record buffers and the block store blobs_, linked by the
// handle kept in the buffer's column. WriteBLOBFieldToRecordBuffer and SetDirectBlobData end in
// SetPendingValue, which files a block with Modified set. Posting takes two steps: PrepareBlobPost
// settles which blocks the stored record will own and rewrites the buffer, then the caller
// finishes with CommitBlobPost or UndoBlobPost, passing the same TBlobPost. Modified decides
// ownership: set, the block belongs to a buffer; clear, to a stored record. The private helpers
// take no lock themselves and rely on the caller holding the table's.
std::vector<int32_t> BlobColumns(const TZORFieldDefs& defs) {
  std::vector<int32_t> columns;
  for (int32_t i = 0; i < defs.Count(); ++i)
    if (IsBlobBaseFieldType(defs.GetDef(i)->BaseFieldType())) columns.push_back(i);
  return columns;
}

}  // namespace

uint32_t TZORMemoryTableData::Handle(const uint8_t* record_buffer, int32_t field_no) const {
  return ReadUInt32(record_buffer + FieldManager()->FieldDefs.GetDef(field_no)->MemoryOffset());
}

// Zeroes the full column first, so nothing of an earlier content remains behind the four handle
// bytes. The null bit is not touched here: callers set it through SetNullField right after,
// because readers look at that bit before they look at the handle.
void TZORMemoryTableData::SetHandle(uint8_t* record_buffer, int32_t field_no, uint32_t handle) const {
  const TZORFieldDef& def = *FieldManager()->FieldDefs.GetDef(field_no);
  uint8_t* column = record_buffer + def.MemoryOffset();
  std::memset(column, 0, static_cast<size_t>(def.MemoryDataSize()));
  WriteUInt32(column, handle);
}

// Each test guards the next: without a field manager there is no column count, and GetDef is
// reached only with an index from 0 to Count() - 1.
void TZORMemoryTableData::CheckBlobField(int32_t field_no) const {
  if (!FieldManager() || field_no < 0 || field_no >= FieldManager()->FieldDefs.Count() ||
      !IsBlobBaseFieldType(FieldManager()->FieldDefs.GetDef(field_no)->BaseFieldType()))
    throw EZORException(err::kMemoryTableDataNotBlobField, {field_no});
}

// Tells two cases apart: a NULL column gives a null pointer, while a non-NULL column whose handle
// finds no block raises the caller's error. PrepareBlobPost looks handles up itself because it
// turns such a column into NULL instead of failing.
TZORDiskBLOBCache* TZORMemoryTableData::FindValue(const uint8_t* record_buffer, int32_t field_no,
                                                  const ZORError& missing_code) const {
  if (IsNullField(record_buffer, field_no)) return nullptr;
  TZORDiskBLOBCache* value = blobs_.Find(Handle(record_buffer, field_no));
  if (value == nullptr) throw EZORException(missing_code);
  return value;
}

// Frees a block only when Modified is set. A buffer that shows a stored value, or holds a stale
// handle, is left exactly as it is, so clearing pending changes does not blank a stored value in
// the buffer.
void TZORMemoryTableData::DropPendingValue(uint8_t* record_buffer, int32_t field_no) {
  if (IsNullField(record_buffer, field_no)) return;
  const uint32_t handle = Handle(record_buffer, field_no);
  const TZORDiskBLOBCache* value = blobs_.Find(handle);
  if (value == nullptr || !value->Modified) return;
  blobs_.Remove(handle);
  SetHandle(record_buffer, field_no, 0);
  SetNullField(record_buffer, field_no, true);
}

void TZORMemoryTableData::SetPendingValue(uint8_t* record_buffer, int32_t field_no,
                                          std::unique_ptr<TZORDiskBLOBCache> value) {
  // The earlier pending block has to go before its handle is overwritten, since the buffer holds
  // the only link to it. If the column names a stored block instead, that block survives and just
  // the buffer's handle changes.
  DropPendingValue(record_buffer, field_no);
  if (value->UncompressedSize <= 0) {
    SetHandle(record_buffer, field_no, 0);
    SetNullField(record_buffer, field_no, true);
    return;
  }
  // Marks the block as the buffer's own before it is filed; unmarked, a post would take it for
  // another record's value and EmptyTable would remove it.
  value->Modified = true;
  SetHandle(record_buffer, field_no, blobs_.Add(std::move(value)));
  SetNullField(record_buffer, field_no, false);
}

// Decides for each BLOB column which block the new record will name, and notes the consequences in
// the result. Blocks of the old record are not removed yet and pending ones keep their flag, so
// the post can still be undone. The caller must store the record after this call, because the
// buffer's handles may change here.
TZORMemoryTableData::TBlobPost TZORMemoryTableData::PrepareBlobPost(uint8_t* record_buffer,
                                                                    const uint8_t* old_record) {
  TBlobPost post;
  if (!FieldManager()) return post;
  try {
    for (int32_t field_no : BlobColumns(FieldManager()->FieldDefs)) {
      const bool is_null = IsNullField(record_buffer, field_no);
      const uint32_t handle = Handle(record_buffer, field_no);
      // Zero covers both an insert and an old column that was NULL: in either case there is no old
      // block to replace.
      const uint32_t old_handle =
          old_record != nullptr && !IsNullField(old_record, field_no) ? Handle(old_record, field_no) : 0;
      uint32_t final_handle = is_null ? 0 : handle;
      const TZORDiskBLOBCache* value = is_null ? nullptr : blobs_.Find(handle);
      if (is_null || value == nullptr) {
        // NULL, or a handle that names nothing any more: stored as NULL
        // with a clean column.
        if (handle != 0 || !is_null) {
          post.Before.push_back({field_no, handle, is_null});
          SetHandle(record_buffer, field_no, 0);
          SetNullField(record_buffer, field_no, true);
        }
        final_handle = 0;
      } else if (value->Modified) {
        // The buffer already holds the right handle. The flag is cleared only in CommitBlobPost,
        // so after a failed write the value is still pending and can be posted again or cancelled.
        post.Adopted.push_back(handle);
      } else if (handle != old_handle) {
        // Another record's value (the buffer was copied from it): this
        // record gets a block of its own.
        auto copy = std::make_unique<TZORDiskBLOBCache>();
        // Two records must not name one block, or deleting either would take the value from the
        // other. Example: a buffer copied from a record with handle 5 is inserted; old_handle is
        // 0, so 5 is copied to a new block, say 12. The buffer then names 12, Copied holds 12 and
        // Before keeps 5 for an undo.
        copy->NumBlocks = value->NumBlocks;
        copy->UncompressedSize = value->UncompressedSize;
        copy->SetData(value->BlobData.get(), value->StoredSize);
        final_handle = blobs_.Add(std::move(copy));
        post.Copied.push_back(final_handle);
        post.Before.push_back({field_no, handle, false});
        SetHandle(record_buffer, field_no, final_handle);
      }
      // Example: the old record names 5 and the buffer has pending block 9, so 9 is adopted and 5
      // replaced. With the column set to NULL, final_handle is 0 and 5 is replaced too. An
      // untouched column has 5 on both sides and nothing is noted.
      if (old_handle != 0 && old_handle != final_handle) post.Replaced.push_back(old_handle);
    }
  } catch (...) {
    // Columns handled before the error were already rewritten, so they are put back before the
    // caller sees the exception; it never receives the TBlobPost to do so itself.
    UndoBlobPost(record_buffer, post);
    throw;
  }
  return post;
}

// To be called once the record and its index pages are in place. From here the post cannot be
// undone, as the old record's blocks are freed.
void TZORMemoryTableData::CommitBlobPost(const TBlobPost& post) {
  for (uint32_t handle : post.Adopted)
    if (TZORDiskBLOBCache* value = blobs_.Find(handle)) value->Modified = false;
  for (uint32_t handle : post.Replaced) blobs_.Remove(handle);
}

// Removes the copies and gives the buffer its former handles and null bits. Adopted and Replaced
// need no work, since preparing a post changes neither group of blocks.
void TZORMemoryTableData::UndoBlobPost(uint8_t* record_buffer, const TBlobPost& post) noexcept {
  for (uint32_t handle : post.Copied) blobs_.Remove(handle);
  for (auto it = post.Before.rbegin(); it != post.Before.rend(); ++it) {
    SetHandle(record_buffer, it->FieldNo, it->Handle);
    SetNullField(record_buffer, it->FieldNo, it->Null);
  }
}

// Reads the handles from the caller's copy of the record, which stays readable after the record
// manager has deleted the original. Blocks with Modified set are passed over, as they belong to a
// buffer.
void TZORMemoryTableData::DropStoredValues(const uint8_t* record) {
  if (!FieldManager()) return;
  for (int32_t field_no : BlobColumns(FieldManager()->FieldDefs)) {
    if (IsNullField(record, field_no)) continue;
    const uint32_t handle = Handle(record, field_no);
    const TZORDiskBLOBCache* value = blobs_.Find(handle);
    if (value != nullptr && !value->Modified) blobs_.Remove(handle);
  }
}

void TZORMemoryTableData::ClearBLOBFieldInRecordBuffer(uint8_t* record_buffer, int32_t field_no) {
  TZORLockGuard guard(*this);
  if (record_buffer == nullptr) return;
  CheckBlobField(field_no);
  DropPendingValue(record_buffer, field_no);
}

void TZORMemoryTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* record_buffer) {
  TZORLockGuard guard(*this);
  if (record_buffer == nullptr || !FieldManager()) return;
  for (int32_t field_no : BlobColumns(FieldManager()->FieldDefs)) DropPendingValue(record_buffer, field_no);
}

void TZORMemoryTableData::GetDirectBlobData(TZORCursor& /*cursor*/, int32_t field_no, uint8_t* record_buffer,
                                            TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  // Both outputs are cleared before the lookup, so a NULL column, or an error from FindValue,
  // leaves an empty descriptor and no block for the caller to free.
  descriptor = TZORPartialTemporaryBLOBDescriptor();
  blob_data = nullptr;
  const TZORDiskBLOBCache* value = FindValue(record_buffer, field_no, err::kMemoryTableDataGetDirectMissing);
  if (value == nullptr) return;
  descriptor.NumBlocks = value->NumBlocks;
  descriptor.UncompressedSize = value->UncompressedSize;
  descriptor.CompressedSize = value->StoredSize;
  SetBLOBCoding(descriptor, BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no)));
  if (value->StoredSize > 0) {
    // The caller gets a block of its own and gives it back through FreeDirectBlobData; later
    // changes to the table do not reach it.
    blob_data = MemoryManager().GetMem(value->StoredSize);
    std::memcpy(blob_data, value->BlobData.get(), static_cast<size_t>(value->StoredSize));
  }
}

void TZORMemoryTableData::SetDirectBlobData(TZORCursor& /*cursor*/, int32_t field_no, uint8_t* record_buffer,
                                            TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  if (descriptor.UncompressedSize < 0 || descriptor.CompressedSize < 0 || descriptor.NumBlocks < 0)
    throw EZORException(err::kMemoryTableDataInvalidBlobSize);
  auto value = std::make_unique<TZORDiskBLOBCache>();
  // If either size is 0, the new value stays empty and SetPendingValue makes the column NULL;
  // blob_data may then be null.
  if (descriptor.CompressedSize > 0 && descriptor.UncompressedSize > 0) {
    if (blob_data == nullptr) throw EZORException(err::kMemoryTableDataNilBlobData);
    const TZORBLOBCoding coding = BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no));
    if (SameBLOBCoding(BLOBCodingOf(descriptor), coding)) {
      value->NumBlocks = descriptor.NumBlocks;
      value->UncompressedSize = descriptor.UncompressedSize;
      value->SetData(blob_data, descriptor.CompressedSize);
    } else {
      // The bytes are coded differently from what the column stores, so they are converted first.
      // Sizes and block count come from the converted result, not from the descriptor, as they
      // have to match the bytes kept.
      TZORCodedBLOB coded = RecodeBLOB(blob_data, descriptor, coding);
      value->NumBlocks = coded.NumBlocks;
      value->UncompressedSize = coded.UncompressedSize;
      value->BlobData = std::move(coded.Data);
      value->StoredSize = coded.Size;
    }
  }
  // Reached after checks and conversion have succeeded, so an error in those leaves the column's
  // previous pending value in place.
  SetPendingValue(record_buffer, field_no, std::move(value));
}

// Takes no lock, because it touches the caller's block and nothing of the table.
void TZORMemoryTableData::FreeDirectBlobData(TZORCursor& /*cursor*/, int32_t /*field_no*/,
                                             uint8_t* /*record_buffer*/,
                                             TZORPartialTemporaryBLOBDescriptor& /*descriptor*/, void*& blob_data) {
  MemoryManager().FreeAndNillMem(blob_data);
}

void TZORMemoryTableData::WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no,
                                                       TZORStream& blob_stream) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  // An unmodified stream leaves the column alone. Writing it back would turn a stored value into a
  // pending one for no change.
  if (!blob_stream.Modified()) return;
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kMemoryTableDataWriteBlobNoRecordBuffer);
  TZORCompressedBLOBStream& working_copy = BLOBWorkingCopyOf(blob_stream);
  // The working copy is read in full before the buffer changes, so a failed read keeps the
  // column's earlier value.
  TZORCodedBLOB coded = ReadBLOBWorkingCopy(working_copy, err::kMemoryTableDataWorkingCopyRead);
  auto value = std::make_unique<TZORDiskBLOBCache>();
  value->NumBlocks = coded.NumBlocks;
  value->UncompressedSize = coded.UncompressedSize;
  value->BlobData = std::move(coded.Data);
  value->StoredSize = coded.Size;
  SetPendingValue(cursor.CurrentRecordBuffer, field_no, std::move(value));
}

std::unique_ptr<TZORStream> TZORMemoryTableData::InternalCreateBlobStream(TZORCursor& cursor, bool /*to_insert*/,
                                                                           int32_t field_no,
                                                                           TZORBLOBOpenMode open_mode) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  const TZORFieldDef& def = *FieldManager()->FieldDefs.GetDef(field_no);
  const TZORDiskBLOBCache* value = nullptr;
  // Opening with bomWrite skips the lookup, so the old value is not loaded and a handle without a
  // block raises no error. In the other modes a NULL column or a missing record buffer also gives
  // a stream without initial content.
  if (open_mode != bomWrite && cursor.CurrentRecordBuffer != nullptr)
    value = FindValue(cursor.CurrentRecordBuffer, field_no, err::kMemoryTableDataBlobMissing);
  // Stays empty when there is no value to load. Otherwise it holds a bare pointer to a block in
  // blobs_, which is good only as long as the lock taken above keeps that block from being
  // removed.
  TZORFillBLOBContainer fill;
  if (value != nullptr) {
    // The stored block is copied, never changed through the stream.
    fill = [value](TZORStream& container, TZORBLOBDescriptor& descriptor) {
      if (value->StoredSize > 0)
        WriteStreamBuffer(value->BlobData.get(), static_cast<int32_t>(value->StoredSize), container, err::kMemoryTableDataFillWorkingCopy);
      descriptor.NumBlocks = value->NumBlocks;
      descriptor.UncompressedSize = value->UncompressedSize;
    };
  }
  return OpenBLOBWorkingCopy(cursor, field_no, def, open_mode, true, err::kMemoryTableDataZeroBlockSize,
                             err::kMemoryTableDataWorkingCopyInvalidSize, fill);
}

}  // namespace zor
