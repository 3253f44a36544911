// TEMP records: the cache, the tail page and the record file.
#include "engine/storage/temp/zor_temporary_record_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"

namespace zor {

namespace {

// Insertion numbers are 48 bits.
constexpr int64_t kMaxRecords = int64_t{1} << 48;

}  // namespace

// Raising both counts to at least 1 means a page holds at least one record and cache growth is
// never zero. The tail page is allocated once here and reused for the manager's whole life, so a
// record that goes past the cache needs no new buffer.
TZORTemporaryRecordManager::TZORTemporaryRecordManager(int32_t record_buffer_size, int32_t records_per_page,
                                                       int32_t alloc_records_by, bool disable_temp_files,
                                                       const TZORPassword& spill_password)
    : records_per_page_(std::max(records_per_page, 1)),
      alloc_records_by_(std::max(alloc_records_by, 1)),
      disable_temp_files_(disable_temp_files),
      spill_password_(spill_password) {
  if (record_buffer_size < 1) throw EZORException(err::kTemporaryRecordManagerInvalidRecordSize, {record_buffer_size});
  RecordBufferSize = record_buffer_size;
  // Integer division rounds down: with 1,000,000 bytes free and 100-byte records the limit is
  // 1,000,000 / 10 / 100 = 1000 records. It can come out as 0, and then the first record already
  // goes to the tail page, unless temporary files are disabled.
  max_cached_record_count_ = MemoryManager().GetFreeMemorySize() / 10 / record_buffer_size;
  tail_page_ = AllocBuffer(PageBytes());
}

TZORTemporaryRecordManager::~TZORTemporaryRecordManager() = default;

// Drops the cache and the file but keeps the tail page's memory, the cache limit and the spill
// password, so AddRecord can start again at record 0.
void TZORTemporaryRecordManager::Empty(int32_t /*session_id*/) {
  cache_.reset();
  allocated_record_count_ = cached_record_count_ = 0;
  tail_record_count_ = 0;
  file_record_count_ = 0;
  record_file_.reset();
  read_page_.reset();
  // Must go back to -1 with the file: otherwise a read of page 0 of the next file would be taken
  // for the page kept from the old one.
  read_page_no_ = -1;
  RecordCount = 0;
  AdvanceTableState();
}

// Called when every allocated slot is used. With a limit of 2500 and steps of 1000 the cache grows
// to 1000, 2000 and then 2500 slots; without temporary files there is no cap.
void TZORTemporaryRecordManager::GrowCache() {
  int64_t grown = allocated_record_count_ + alloc_records_by_;
  if (!disable_temp_files_) grown = std::min(grown, max_cached_record_count_);
  // Ownership leaves cache_ while the block may move; both paths below hand the pointer back, so a
  // failed growth does not lose the records already cached.
  void* block = cache_.release();
  try {
    MemoryManager().ReallocMem(block, grown * RecordBufferSize);
  } catch (...) {
    cache_.reset(static_cast<uint8_t*>(block));
    throw;
  }
  cache_.reset(static_cast<uint8_t*>(block));
  allocated_record_count_ = grown;
}

// Appends the full tail page to the file. The counts change only after the whole page is written,
// so after a failure the page is still in memory and the next try writes to the same position.
void TZORTemporaryRecordManager::WriteTailPage() {
  if (!record_file_) record_file_ = TZORFileStream::CreateTemporary();
  const uint8_t* bytes = tail_page_.get();
  TZORBuffer enciphered;
  if (!spill_password_.Password.empty()) {
    // The cipher works in place, so it gets a copy: the tail page must stay readable in plain if
    // the cipher or the write fails.
    enciphered = AllocBuffer(PageBytes());
    std::memcpy(enciphered.get(), bytes, static_cast<size_t>(PageBytes()));
    if (!EncryptBuffer(spill_password_, enciphered.get(), static_cast<int32_t>(PageBytes())))
      throw EZORException(err::kTemporaryRecordManagerEncipherFailed);
    bytes = enciphered.get();
  }
  SeekStreamPosition(*record_file_, err::kTemporaryRecordManagerFlushSeek, file_record_count_ * RecordBufferSize);
  if (record_file_->Write(bytes, static_cast<int32_t>(PageBytes())) != PageBytes())
    throw EZORException(err::kTemporaryRecordManagerWriteFailed);
  file_record_count_ += records_per_page_;
  tail_record_count_ = 0;
}

// Puts the record in the cache while there is room, else in the tail page. RecordCount stays equal
// to cached plus file plus tail records, because each count is raised only after the steps that
// can fail.
bool TZORTemporaryRecordManager::AddRecord(int32_t /*session_id*/, const uint8_t* record_buffer,
                                           TZORPageItemID& record_id) {
  try {
    const int64_t n = RecordCount;
    // The highest number given out is 2^48 - 2, so an id with all 48 bits set is never issued.
    if (n >= kMaxRecords - 1) return false;
    if (disable_temp_files_ || cached_record_count_ < max_cached_record_count_) {
      if (cached_record_count_ == allocated_record_count_) GrowCache();
      std::memcpy(cache_.get() + cached_record_count_ * RecordBufferSize, record_buffer,
                  static_cast<size_t>(RecordBufferSize));
      ++cached_record_count_;
    } else {
      // A full page is written here, not when its last slot is filled, which is what lets
      // DropLastRecord find the newest record in memory.
      if (tail_record_count_ == records_per_page_) WriteTailPage();
      std::memcpy(tail_page_.get() + int64_t{tail_record_count_} * RecordBufferSize, record_buffer,
                  static_cast<size_t>(RecordBufferSize));
      ++tail_record_count_;
    }
    record_id = TemporaryRecordID(n);
    ++RecordCount;
    AdvanceTableState();
    return true;
  } catch (...) {
    return false;
  }
}

// Undoes a single add, so call it directly after a successful AddRecord. If that add wrote out a
// full page first, the tail count goes from 1 to 0 and the written page stays valid.
void TZORTemporaryRecordManager::DropLastRecord() {
  if (RecordCount == 0) return;
  // The record added last is always in the tail page or the cache: a full
  // tail page is written only when the next record arrives.
  if (tail_record_count_ > 0)
    --tail_record_count_;
  else
    --cached_record_count_;
  --RecordCount;
  AdvanceTableState();
}

void TZORTemporaryRecordManager::ReadFilePage(int64_t page_no) {
  if (!record_file_) throw EZORException(err::kTemporaryRecordManagerNoFile);
  if (!read_page_) read_page_ = AllocBuffer(PageBytes());
  // Forget the kept page before the buffer is overwritten, so that a failed read or decipher
  // cannot leave its bytes looking like a valid page.
  read_page_no_ = -1;
  SeekStreamPosition(*record_file_, err::kTemporaryRecordManagerReadSeek, page_no * PageBytes());
  const int64_t position = record_file_->Position();
  const int32_t got = record_file_->Read(read_page_.get(), static_cast<int32_t>(PageBytes()));
  if (got != PageBytes())
    throw EZORException(err::kTemporaryRecordManagerReadFailed,
                        {position, record_file_->GetSize(), PageBytes(), int64_t{got}});
  if (!spill_password_.Password.empty() &&
      !DecryptBuffer(spill_password_, read_page_.get(), static_cast<int32_t>(PageBytes())))
    throw EZORException(err::kTemporaryRecordManagerDecipherFailed);
  read_page_no_ = page_no;
}

// With 5 cached records, 3 per page and 6 in the file, record 9 gives in_file 4, which is page 1,
// slot 1; record 12 gives in_file 7, which is slot 1 of the tail page.
void TZORTemporaryRecordManager::ReadRecord(int64_t n, uint8_t* buffer) {
  const size_t size = static_cast<size_t>(RecordBufferSize);
  if (n < cached_record_count_) {
    std::memcpy(buffer, cache_.get() + n * RecordBufferSize, size);
    return;
  }
  const int64_t in_file = n - cached_record_count_;
  if (in_file >= file_record_count_) {
    std::memcpy(buffer, tail_page_.get() + (in_file - file_record_count_) * RecordBufferSize, size);
    return;
  }
  const int64_t page_no = in_file / records_per_page_;
  if (page_no != read_page_no_) ReadFilePage(page_no);
  std::memcpy(buffer, read_page_.get() + (in_file % records_per_page_) * RecordBufferSize, size);
}

void TZORTemporaryRecordManager::GetRecordBuffer(int32_t /*session_id*/, TZORNavigationInfo& info) {
  if (RecordCount == 0) {
    info.GetRecordResult = grrEOF;
    return;
  }
  // The position flags take precedence over this number in every mode; it counts only when neither
  // flag is set.
  int64_t n = TemporaryRecordNumber(info.RecordID);
  TZORGetRecordResult result = grrOK;
  switch (info.GetRecordMode) {
    case grmCurrent:
      if (info.FirstPosition || info.LastPosition || n >= RecordCount) result = grrError;
      break;
    case grmNext:
      if (info.LastPosition)
        result = grrEOF;
      else if (info.FirstPosition)
        n = 0;
      else if (n >= RecordCount - 1)
        result = grrEOF;
      else
        ++n;
      break;
    case grmPrior:
      if (info.FirstPosition)
        result = grrBOF;
      else if (info.LastPosition)
        n = RecordCount - 1;
      else if (n == 0)
        result = grrBOF;
      else
        n = std::min(n, RecordCount) - 1;
      break;
  }
  info.GetRecordResult = result;
  // At either end or on an error, the caller's id, flags and buffer stay as they were.
  if (result != grrOK) return;
  if (info.RecordBuffer == nullptr) throw EZORException(err::kTemporaryRecordManagerRetrieveFailed);
  info.FirstPosition = info.LastPosition = false;
  info.RecordID = TemporaryRecordID(n);
  ReadRecord(n, info.RecordBuffer);
}

int32_t TZORTemporaryRecordManager::CompareRecordID(const TZORPageItemID& record_id1,
                                                    const TZORPageItemID& record_id2) {
  // Ids order by insertion. The 48-bit numbers are compared, not subtracted, since their
  // difference may not fit the int32 result.
  const int64_t a = TemporaryRecordNumber(record_id1), b = TemporaryRecordNumber(record_id2);
  return a == b ? 0 : (a > b ? 1 : -1);
}

int64_t TZORTemporaryRecordManager::GetApproximateRecNo(int32_t /*session_id*/, const TZORPageItemID& record_id) {
  // The number is exact here, because records are never removed from the middle; -1 means that no
  // record has this id.
  const int64_t n = TemporaryRecordNumber(record_id);
  return n < RecordCount ? n + 1 : -1;
}

}  // namespace zor
