// A TEMP table: record appends, reads, and the BLOB file.
#include "engine/storage/temp/zor_temporary_table_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/base/zor_temporary_stream.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/values/zor_types.h"
#include "engine/storage/blobs/zor_blob_coding.h"
#include "engine/storage/blobs/zor_blob_working_copy.h"
#include "engine/storage/file/zor_database_format.h"

namespace zor {

namespace {

// The BLOB file of a table without temporary files starts with this much
// memory.
constexpr int32_t kInMemoryBlobFileSize = 1 << 20;

// How much of the BLOB file stays in memory before it moves to a temporary
// file: a tenth of the free memory, as for the table's records, so that a
// query's MEMO values cost no system call each where its records cost none.
int32_t BlobFileMemoryLimit() {
  // The result must fit an int32: with 32 GiB free a tenth is about 3.2 GiB, so the limit becomes
  // 2147483647 bytes. Little free memory gives the stream's default limit instead.
  const int64_t limit = MemoryManager().GetFreeMemorySize() / 10;
  return static_cast<int32_t>(
      std::clamp<int64_t>(limit, TZORTemporaryStream::kDefaultMemoryLimit, std::numeric_limits<int32_t>::max()));
}

// Shared by both ways SetDirectBlobData appends a value, as it stands or coded again, so the two
// report the same errors.
const TZORTemporaryTableData::TWriteCodes kSetDirectCodes{err::kTemporaryTableDataSetDirectSeekEnd,
                                                          err::kTemporaryTableDataSetDirectWrite,
                                                          err::kTemporaryTableDataAppendTooLarge};

}  // namespace

// Only stores the figures; no page store, record manager or BLOB file is made before CreateTable.
// Values below 1 are accepted here and raised to 1 by the record manager.
TZORTemporaryTableData::TZORTemporaryTableData(TZORDatabaseData* database_data, std::string_view table_name,
                                               int32_t records_per_page, int32_t alloc_records_by)
    : TZORProcessTableData(database_data, table_name),
      records_per_page_(records_per_page),
      alloc_records_by_(alloc_records_by) {}

TZORTemporaryTableData::~TZORTemporaryTableData() = default;

// The cast holds because CreateRecordManager makes no other kind of manager. The result is null
// while the table has none.
TZORTemporaryRecordManager* TZORTemporaryTableData::TemporaryRecordManager() const {
  return static_cast<TZORTemporaryRecordManager*>(RecordManager());
}

void TZORTemporaryTableData::CreateRecordManager() {
  // The old manager goes first, so its memory is released before the new one reads the free memory
  // to set its cache limit. The new manager takes its own copy of the password and the temporary
  // file setting, so both must be set by now.
  record_manager_.reset();
  record_manager_ = std::make_unique<TZORTemporaryRecordManager>(GetRecordBufferSize(), records_per_page_,
                                                               alloc_records_by_, DisableTempFiles, SpillPassword);
}

// Replaces the BLOB file with an empty one, which makes every position held in earlier records
// meaningless. The old file is released first; if making the new one fails, the table has no BLOB
// file and the BLOB operations raise their no-file errors.
void TZORTemporaryTableData::NewBlobFile() {
  blob_file_.reset();
  if (DisableTempFiles) {
    blob_file_ = std::make_unique<TZORMemoryStream>(nullptr, kInMemoryBlobFileSize);
    return;
  }
  auto file = std::make_unique<TZORTemporaryStream>(false);
  // The limit is set while the pointer still has the temporary stream's type, before it is stored
  // as a plain TZORStream.
  file->SetMemoryLimit(BlobFileMemoryLimit());
  blob_file_ = std::move(file);
}

void TZORTemporaryTableData::CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                         const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs) {
  TZORLockGuard guard(*this);
  CheckNotCreated();
  // Has to come before the page store, the record manager and the BLOB file are made, since all
  // three take this setting to choose between memory and temporary files.
  DisableTempFiles = cursor.DisableTempFiles;
  SetPageStore(std::make_unique<TZORTemporaryPageManager>(DisableTempFiles, SpillPassword));
  CreateManagers(cursor, field_defs, index_defs, constraint_defs, err::kTemporaryTableDataNoFields);
  // A table without BLOB columns keeps a null blob_file_, which EmptyTable and the BLOB operations
  // test for.
  blob_file_.reset();
  try {
    if (FieldManager()->BlobFieldsPresent()) NewBlobFile();
  } catch (...) {
    // The managers already exist when the BLOB file fails, so they are freed before the error goes
    // on. Active is set last, so a failed creation never reaches it.
    FreeManagers();
    throw;
  }
  Active = true;
}

// Clears the indexes first and applies that change, and only then the records. A failure in the
// first part drops the page changes and leaves the records and the BLOB file untouched.
void TZORTemporaryTableData::EmptyTable(TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kTemporaryTableDataEmptyNoRecordManager);
  const int32_t session_id = SessionOf(cursor);
  try {
    TZORTableData::EmptyTable(cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
  // Reached only once the page changes are applied; emptying the records has no undo.
  RecordManager()->Empty(session_id);
  // A fresh file, so that the emptied table takes BLOB values again.
  if (blob_file_) NewBlobFile();
}

// --- Record numbering ------------------------------------------------------------------

int64_t TZORTemporaryTableData::GetBitmapRecordCount(int32_t /*session_id*/) {
  // Bitmap numbers are the 0-based insertion numbers, so the record count is also one past the
  // highest bit in use. A table without a record manager answers 0 and does not raise.
  return RecordManager() ? RecordManager()->RecordCount : 0;
}

// --- Records -------------------------------------------------------------------------------

bool TZORTemporaryTableData::InsertRecord(TZORCursor& cursor) {
  // Stores the record, then its index entries, then applies the page changes. The lock is held
  // throughout, so the record taken back on failure is the one added here.
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kTemporaryTableDataInsertNoRecordManager);
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kTemporaryTableDataInsertNoRecordBuffer);
  const int32_t session_id = SessionOf(&cursor);
  TZORPageItemID record_id;
  // False means the record was not stored, so there is nothing to undo and the cursor still names
  // its earlier record.
  if (!RecordManager()->AddRecord(session_id, cursor.CurrentRecordBuffer, record_id)) return false;
  const TZORPageItemID previous_id = cursor.CurrentRecordID;
  // The index manager is given only the cursor, so the new id has to be there before the index
  // entries are made; the old id is kept for the failure path.
  cursor.CurrentRecordID = record_id;
  try {
    IndexManager()->InsertRecord(cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    // Undoes both halves: the pending index pages, then the record itself. Leaving out either one
    // would make the indexes and the records disagree.
    DropPageChanges(session_id);
    TemporaryRecordManager()->DropLastRecord();
    cursor.CurrentRecordID = previous_id;
    throw;
  }
  // Runs after the try block, when the record and its index entries are already kept.
  ShowOrHideWrittenRecord(cursor);
  cursor.FirstPosition = cursor.LastPosition = false;
  return true;
}

bool TZORTemporaryTableData::UpdateRecord(TZORCursor& /*cursor*/) { return false; }

bool TZORTemporaryTableData::DeleteRecord(TZORCursor& /*cursor*/) { return false; }

// --- Reads -----------------------------------------------------------------------------------

void TZORTemporaryTableData::InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kTemporaryTableDataSetRecNoNoRecordManager);
  // Number 7 becomes id 6; 1, 0 and negative numbers all become id 0. There is no check against
  // the record count: for an id past the end the record manager's GetRecordBuffer answers grrError
  // in grmCurrent mode.
  cursor.CurrentRecordID = TemporaryRecordID(rec_no < 2 ? 0 : rec_no - 1);
  cursor.FirstPosition = cursor.LastPosition = false;
}

int64_t TZORTemporaryTableData::InternalGetRecNo(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kTemporaryTableDataRecNoNoRecordManager);
  // Computed from the cursor's id alone, without looking at the position flags or checking that
  // the record exists.
  return TemporaryRecordNumber(cursor.CurrentRecordID) + 1;
}

int64_t TZORTemporaryTableData::InternalGetRecordCount(TZORCursor& /*cursor*/) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kTemporaryTableDataRecordCountNoRecordManager);
  return RecordManager()->RecordCount;
}

// --- BLOB values -------------------------------------------------------------------------------

void TZORTemporaryTableData::CheckBlobField(int32_t field_no) const {
  // The order of the tests matters: the manager must exist before its definitions are counted, and
  // the 0-based field number must be in range before GetDef uses it.
  if (!FieldManager() || field_no < 0 || field_no >= FieldManager()->FieldDefs.Count() ||
      !IsBlobBaseFieldType(FieldManager()->FieldDefs.GetDef(field_no)->BaseFieldType()))
    throw EZORException(err::kTemporaryTableDataNotBlobField, {field_no});
}

bool TZORTemporaryTableData::ReadBlobEntry(const uint8_t* record_buffer, int32_t field_no, TBlobEntry& entry,
                                           TZORBuffer& data, const TReadCodes& codes) {
  // The outputs are cleared first, so a NULL column leaves zero sizes and no block from an earlier
  // call.
  entry = TBlobEntry();
  data.reset();
  // The null bit decides alone; for a NULL column the stored position is not looked at, as it may
  // be left over from an earlier value.
  if (IsNullField(record_buffer, field_no)) return false;
  const int64_t position = ReadInt64(record_buffer + FieldManager()->FieldDefs.GetDef(field_no)->MemoryOffset());
  // A whole head must fit behind the position: a file of 100 bytes accepts positions 0 to 80, and
  // a file shorter than 20 bytes accepts none.
  const int64_t size = blob_file_->GetSize();
  // The position and the sizes are checked against the file before
  // anything is read or allocated for them.
  if (position < 0 || position > size - kBlobEntryHeadSize)
    throw EZORException(codes.Seek, {position, blob_file_->Position(), size});
  SeekStreamPosition(*blob_file_, codes.Seek, position);
  uint8_t head[kBlobEntryHeadSize];
  ReadStreamBuffer(head, kBlobEntryHeadSize, *blob_file_, codes.Head);
  // The head's 20 bytes are the block count at 0, the uncompressed size at 4 and the compressed
  // size at 12.
  entry.NumBlocks = ReadInt32(head);
  entry.UncompressedSize = ReadInt64(head + 4);
  entry.CompressedSize = ReadInt64(head + 12);
  // The room left is found by subtraction, so a huge stored size cannot overflow a sum. In a file
  // of 1000 bytes an entry at 900 may hold at most 1000 - 900 - 20 = 80 bytes. The int32 limit is
  // there because the read and the cipher take 32-bit lengths.
  if (entry.NumBlocks < 0 || entry.UncompressedSize < 0 || entry.CompressedSize < 0 ||
      entry.CompressedSize > size - position - kBlobEntryHeadSize ||
      entry.CompressedSize > std::numeric_limits<int32_t>::max())
    throw EZORException(codes.Entry, {position});
  // An entry without data still counts as found: the result is true while data stays empty.
  if (entry.CompressedSize == 0) return true;
  data = AllocBuffer(entry.CompressedSize);
  ReadStreamBuffer(data.get(), static_cast<int32_t>(entry.CompressedSize), *blob_file_, codes.Data);
  if (!SpillPassword.Password.empty() &&
      !DecryptBuffer(SpillPassword, data.get(), static_cast<int32_t>(entry.CompressedSize)))
    throw EZORException(err::kTemporaryTableDataDecipherBlobFailed);
  return true;
}

// Writes head and data at the end of the file, and only then points the record at them. If any
// step fails, the record's column and null bit keep their earlier state.
void TZORTemporaryTableData::AppendBlobEntry(uint8_t* record_buffer, int32_t field_no, const TBlobEntry& entry,
                                             const uint8_t* data, const TWriteCodes& codes) {
  // Checked before the casts to int32 below, which would otherwise cut the length short.
  if (entry.CompressedSize > std::numeric_limits<int32_t>::max())
    throw EZORException(codes.TooLarge, {entry.CompressedSize});
  // Declared outside the block because data points into it until the writes are done. The caller's
  // bytes are copied, not enciphered in place, since they are const and still belong to the
  // caller.
  TZORBuffer enciphered;
  if (!SpillPassword.Password.empty() && entry.CompressedSize > 0) {
    enciphered = AllocBuffer(entry.CompressedSize);
    std::memcpy(enciphered.get(), data, static_cast<size_t>(entry.CompressedSize));
    if (!EncryptBuffer(SpillPassword, enciphered.get(), static_cast<int32_t>(entry.CompressedSize)))
      throw EZORException(err::kTemporaryTableDataEncipherBlobFailed);
    data = enciphered.get();
  }
  // The file's size is the new entry's position: a first entry with 30 bytes of data starts at 0
  // and takes 20 + 30 bytes, so the second starts at 50.
  const int64_t position = blob_file_->GetSize();
  SeekStreamPosition(*blob_file_, codes.Seek, position);
  uint8_t head[kBlobEntryHeadSize];
  WriteInt32(head, entry.NumBlocks);
  WriteInt64(head + 4, entry.UncompressedSize);
  WriteInt64(head + 12, entry.CompressedSize);
  try {
    WriteStreamBuffer(head, kBlobEntryHeadSize, *blob_file_, codes.Write);
    if (entry.CompressedSize > 0)
      WriteStreamBuffer(data, static_cast<int32_t>(entry.CompressedSize), *blob_file_, codes.Write);
  } catch (...) {
    // A half-written entry is cut off again, so the next one starts where
    // its position says.
    try {
      blob_file_->SetSize(position);
    } catch (...) {
      // The write's own failure is the one to report; an entry left longer
      // is overwritten by the next one, which starts at its recorded place.
    }
    throw;
  }
  // Done last, so a record never names an entry that was not written completely.
  WriteInt64(record_buffer + FieldManager()->FieldDefs.GetDef(field_no)->MemoryOffset(), position);
  SetNullField(record_buffer, field_no, false);
}

void TZORTemporaryTableData::GetDirectBlobData(TZORCursor& /*cursor*/, int32_t field_no, uint8_t* record_buffer,
                                               TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  descriptor = TZORPartialTemporaryBLOBDescriptor();
  blob_data = nullptr;
  // Tested before the BLOB file, so a NULL column gives an empty descriptor and a null pointer
  // even when there is no file.
  if (IsNullField(record_buffer, field_no)) return;
  if (!blob_file_) throw EZORException(err::kTemporaryTableDataGetDirectNoFile);
  TBlobEntry entry;
  TZORBuffer data;
  ReadBlobEntry(record_buffer, field_no, entry, data,
                {err::kTemporaryTableDataGetDirectSeek, err::kTemporaryTableDataGetDirectReadHead,
                 err::kTemporaryTableDataGetDirectInvalidEntry, err::kTemporaryTableDataGetDirectReadData});
  descriptor.NumBlocks = entry.NumBlocks;
  descriptor.UncompressedSize = entry.UncompressedSize;
  descriptor.CompressedSize = entry.CompressedSize;
  // The entry does not record its coding. The column's coding can be used because
  // SetDirectBlobData brings a value to it before appending.
  SetBLOBCoding(descriptor, BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no)));
  // The block now belongs to the caller, who gives it back through FreeDirectBlobData. Until this
  // line data owns it, so an exception above frees it. The pointer is null for an entry with no
  // data.
  blob_data = data.release();
}

void TZORTemporaryTableData::SetDirectBlobData(TZORCursor& /*cursor*/, int32_t field_no, uint8_t* record_buffer,
                                               TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  TZORLockGuard guard(*this);
  CheckBlobField(field_no);
  if (!blob_file_) throw EZORException(err::kTemporaryTableDataSetDirectNoFile);
  // Negative sizes are refused before the zero test, so a descriptor with one zero and one
  // negative size raises and does not set the column to NULL.
  if (descriptor.UncompressedSize < 0 || descriptor.CompressedSize < 0 || descriptor.NumBlocks < 0)
    throw EZORException(err::kTemporaryTableDataSetDirectInvalidSize);
  // One zero size is enough to make the column NULL. This comes before the pointer test, so an
  // empty value may be passed with a null blob_data.
  if (descriptor.UncompressedSize == 0 || descriptor.CompressedSize == 0) {
    SetNullField(record_buffer, field_no, true);
    return;
  }
  if (blob_data == nullptr) throw EZORException(err::kTemporaryTableDataSetDirectNilData);
  const TZORBLOBCoding coding = BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no));
  // With equal codings the bytes are appended as given, along with the descriptor's sizes and
  // block count.
  if (SameBLOBCoding(BLOBCodingOf(descriptor), coding)) {
    const TBlobEntry entry{descriptor.NumBlocks, descriptor.UncompressedSize, descriptor.CompressedSize};
    AppendBlobEntry(record_buffer, field_no, entry, static_cast<const uint8_t*>(blob_data), kSetDirectCodes);
    return;
  }
  const TZORCodedBLOB coded = RecodeBLOB(blob_data, descriptor, coding);
  // The sizes come from the recoded value, not the descriptor, because another coding can change
  // the stored length and the block count. The entry must match the bytes in coded.Data.
  const TBlobEntry entry{coded.NumBlocks, coded.UncompressedSize, coded.Size};
  AppendBlobEntry(record_buffer, field_no, entry, coded.Data.get(), kSetDirectCodes);
}

void TZORTemporaryTableData::FreeDirectBlobData(TZORCursor& /*cursor*/, int32_t /*field_no*/,
                                                uint8_t* /*record_buffer*/,
                                                TZORPartialTemporaryBLOBDescriptor& /*descriptor*/,
                                                void*& blob_data) {
  // Counterpart of GetDirectBlobData: frees the block it released and sets the caller's pointer to
  // null.
  MemoryManager().FreeAndNillMem(blob_data);
}

void TZORTemporaryTableData::WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no,
                                                          TZORStream& blob_stream) {
  TZORLockGuard guard(*this);
  if (!blob_file_) throw EZORException(err::kTemporaryTableDataWriteBlobNoFile);
  CheckBlobField(field_no);
  // An unchanged stream returns early, so the column keeps its present entry and the file does not
  // grow by a second copy of the same value.
  if (!blob_stream.Modified()) return;
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kTemporaryTableDataWriteBlobNoRecordBuffer);
  TZORCompressedBLOBStream& working_copy = BLOBWorkingCopyOf(blob_stream);
  // An empty working copy is stored as NULL and appends nothing; an entry the column named before
  // stays in the file.
  if (working_copy.GetSize() == 0) {
    SetNullField(cursor.CurrentRecordBuffer, field_no, true);
    return;
  }
  // The value is read in its stored form, with its block count and sizes, and appended without
  // being coded again here.
  const TZORCodedBLOB coded = ReadBLOBWorkingCopy(working_copy, err::kTemporaryTableDataWorkingCopyRead);
  const TBlobEntry entry{coded.NumBlocks, coded.UncompressedSize, coded.Size};
  AppendBlobEntry(cursor.CurrentRecordBuffer, field_no, entry, coded.Data.get(),
                  {err::kTemporaryTableDataWriteBlobSeekEnd, err::kTemporaryTableDataWriteBlobWrite,
                   err::kTemporaryTableDataWriteBlobTooLarge});
}

std::unique_ptr<TZORStream> TZORTemporaryTableData::InternalCreateBlobStream(TZORCursor& cursor, bool to_insert,
                                                                              int32_t field_no,
                                                                              TZORBLOBOpenMode open_mode) {
  TZORLockGuard guard(*this);
  if (!blob_file_) throw EZORException(err::kTemporaryTableDataCreateBlobStreamNoFile);
  CheckBlobField(field_no);
  const TZORFieldDef& def = *FieldManager()->FieldDefs.GetDef(field_no);
  // The entry and its data are read under the lock before the working copy is opened. Both must
  // stay in this scope, since the fill function below refers to them.
  TBlobEntry entry;
  TZORBuffer data;
  TZORFillBLOBContainer fill;
  // The old value is read only for an existing record that is not opened purely for writing. In
  // the other cases, and for a NULL column, fill stays empty and there is no stored value to copy.
  if (!to_insert && open_mode != bomWrite && cursor.CurrentRecordBuffer != nullptr &&
      ReadBlobEntry(cursor.CurrentRecordBuffer, field_no, entry, data,
                    {err::kTemporaryTableDataCreateBlobStreamSeek, err::kTemporaryTableDataCreateBlobStreamReadHead,
                     err::kTemporaryTableDataCreateBlobStreamInvalidEntry,
                     err::kTemporaryTableDataCreateBlobStreamReadData})) {
    // Captures by reference, so it may run only while this method does; OpenBLOBWorkingCopy must
    // not keep it for later. It copies the stored bytes as they are, already deciphered, and
    // passes on the block count and uncompressed size.
    fill = [&](TZORStream& container, TZORBLOBDescriptor& descriptor) {
      if (entry.CompressedSize > 0)
        WriteStreamBuffer(data.get(), static_cast<int32_t>(entry.CompressedSize), container,
                          err::kTemporaryTableDataFillWorkingCopy);
      descriptor.NumBlocks = entry.NumBlocks;
      descriptor.UncompressedSize = entry.UncompressedSize;
    };
  }
  // The working copy is separate from the BLOB file: changes made to it reach the table only
  // through WriteBLOBFieldToRecordBuffer, which appends a new entry.
  return OpenBLOBWorkingCopy(cursor, field_no, def, open_mode, DisableTempFiles, err::kTemporaryTableDataZeroBlockSize,
                             err::kTemporaryTableDataWorkingCopyInvalidSize, fill);
}

}  // namespace zor
