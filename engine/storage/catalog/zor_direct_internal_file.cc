// Direct internal files: the chain is walked once at open, and every later
// transfer follows that list, checking each page's type on the way.
#include "engine/storage/catalog/zor_direct_internal_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"

namespace zor {

namespace {

// Serves random-access reads, writes and byte locks on a stream spread over a linked chain of
// database pages. CreateFile or OpenFile fills file_pages_, the ordered page list, and Locate
// turns a stream position into an index in that list and an offset in the page. Two sizes are kept
// apart: file_size_ bounds reads and Locate, stored_size_ bounds writes. A start_page_no_ of -1
// means closed, which CheckOpen turns into a raise. Creation and removal go through the engine's
// session, while transfers go straight to page regions.
[[noreturn]] void RaiseInvalidFormat() { throw EZORException(err::kInvalidDatabaseFormat); }

}  // namespace

TZORInternalDBDirectAccessFile::TZORInternalDBDirectAccessFile(TZORDiskPageManager* page_manager,
                                                               uint16_t page_type_id)
    : page_manager_(page_manager), page_type_id_(page_type_id) {}

void TZORInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen()) {
    throw EZORException(err::kDirectFileClosed, {std::string(operation)});
  }
}

int64_t TZORInternalDBDirectAccessFile::PagesInFile() const {
  // The division drops an incomplete page at the end of the file, and a file shorter than its
  // first-page offset counts as 0 pages.
  const int64_t bytes = page_manager_->DatabaseFile().GetSize() - page_manager_->OffsetToFirstPage();
  return std::max<int64_t>(bytes / page_manager_->PageSize(), 0);
}

void TZORInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (IsOpen()) {
    throw EZORException(err::kDirectFileAlreadyExists, {start_page_no_});
  }
  if (size < 0) size = 0;
  TZORDiskPageManager& pm = *page_manager_;
  const int64_t d = pm.PageDataSize();
  // Rounds up with the 10-byte head included, so even size 0 takes one page. If a page held 100
  // data bytes, size 90 would need 1 page and size 91 would need 2.
  const int64_t pages = (int64_t{size} + kInternalFileHeadSize + d - 1) / d;
  std::vector<int32_t> numbers;
  TZORPage* previous = pm.AddPage(kEngineSessionID, page_type_id_);
  previous->SetEncryptionEnabled(false);
  uint8_t* head = previous->PageData();
  head[0] = kInternalFileHeadSize;
  WriteInt32(head + 1, size);
  numbers.push_back(previous->PageNo());
  try {
    for (int64_t i = 1; i < pages; ++i) {
      TZORPage* page = pm.AddPage(kEngineSessionID, page_type_id_);
      page->SetEncryptionEnabled(false);
      // A page can be linked only once its successor has a number, so each page is held until the
      // next one has been added.
      WriteInt32(previous->PageBuffer() + page_header::kNextPageNo, page->PageNo());
      pm.PutPage(previous);
      previous = page;
      numbers.push_back(page->PageNo());
    }
  } catch (...) {
    // Gives back the one page still held. The members are set only after the loop, so a failed
    // creation leaves this object closed.
    pm.PutPage(previous);
    throw;
  }
  pm.PutPage(previous);
  start_page_no_ = numbers.front();
  file_pages_ = std::move(numbers);
  file_size_ = size;
  stored_size_ = size;
}

int32_t TZORInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  uint8_t head[kInternalFileHeadSize];
  // Asks the file rather than stored_size_, and leaves both cached sizes as they are.
  page_manager_->ReadPageRegion(head, start_page_no_, kDiskPageHeaderSize, kInternalFileHeadSize);
  return ReadInt32(head + 1);
}

int32_t TZORInternalDBDirectAccessFile::ReadHeaderNext(int32_t page_no) {
  uint8_t header[kDiskPageHeaderSize] = {};
  // Filling the buffer from index 1 keeps the page_header offsets valid although byte 0 is not
  // read.
  page_manager_->ReadPageRegion(header + 1, page_no, 1, kDiskPageHeaderSize - 1);
  return CheckedNext(header);
}

int32_t TZORInternalDBDirectAccessFile::CheckedNext(const uint8_t* header) const {
  const uint16_t type = ReadUInt16(header + page_header::kPageType);
  if (type != page_type_id_) {
    throw EZORException(err::kDirectFileInvalidPageType, {int(type), int(page_type_id_)});
  }
  return ReadInt32(header + page_header::kNextPageNo);
}

void TZORInternalDBDirectAccessFile::OpenFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_no_ = start_page_no;
  CheckOpen("GetSize");
  file_pages_.clear();
  // The start page's header and the head lie side by side: one read serves
  // both (byte 0, the file's lock byte, is left out as everywhere).
  uint8_t start[kDiskPageHeaderSize + kInternalFileHeadSize] = {};
  page_manager_->ReadPageRegion(start + 1, start_page_no_, 1, sizeof start - 1);
  const int32_t size = ReadInt32(start + kDiskPageHeaderSize + 1);
  const int64_t d = page_manager_->PageDataSize();
  const int64_t in_file = PagesInFile();
  if (size < 0 || start_page_no_ < 0 || start_page_no_ >= in_file) RaiseInvalidFormat();
  // Same count as in CreateFile, written as the page index of the last stream byte plus one. With
  // 100 data bytes per page, size 90 gives 99 / 100 + 1 = 1 and size 91 gives 100 / 100 + 1 = 2.
  const int64_t pages = (int64_t{size} + 9) / d + 1;
  // A chain cannot have more pages than the file, nor visit a page twice.
  if (pages > in_file) RaiseInvalidFormat();
  file_size_ = size;
  stored_size_ = size;
  int32_t page_no = start_page_no_;
  for (int64_t i = 0; i < pages; ++i) {
    // Also catches a chain that ends early, because its -1 link arrives here as the next page
    // number. The link of the last page needed is not followed.
    if (page_no < 0 || page_no >= in_file) RaiseInvalidFormat();
    const int32_t next = i == 0 ? CheckedNext(start) : ReadHeaderNext(page_no);
    file_pages_.push_back(page_no);
    // A start page without a successor ends the walk whatever Size says. The usable size becomes
    // the rest of that page, 90 bytes if it holds 100, while stored_size_ keeps Size as the limit
    // for writes.
    if (i == 0 && next == -1) {
      file_size_ = static_cast<int32_t>(d - kInternalFileHeadSize);
      return;
    }
    page_no = next;
  }
  // A repeated page would map two ranges of the stream onto the same bytes, so a write to one
  // would change the other.
  for (size_t i = 0; i < file_pages_.size(); ++i) {
    for (size_t j = i + 1; j < file_pages_.size(); ++j) {
      if (file_pages_[i] == file_pages_[j]) RaiseInvalidFormat();
    }
  }
}

// Drops the in-memory state only; the chain stays allocated, and no byte lock is released here.
void TZORInternalDBDirectAccessFile::CloseFile() {
  start_page_no_ = -1;
  file_pages_.clear();
  file_size_ = 0;
  stored_size_ = 0;
}

void TZORInternalDBDirectAccessFile::DeleteFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_no_ = start_page_no;
  CheckOpen("DeleteFile");
  const int64_t in_file = PagesInFile();
  int32_t page_no = start_page_no_;
  // Follows the links to -1 instead of using Size or file_pages_, so the file need not have been
  // opened. The walked limit, taken before the first removal, ends a chain that runs in a circle.
  for (int64_t walked = 0; page_no != -1; ++walked) {
    if (walked >= in_file || page_no < 0 || page_no >= in_file) RaiseInvalidFormat();
    // The link has to be read before the page that holds it is removed.
    const int32_t next = ReadHeaderNext(page_no);
    page_manager_->RemovePage(kEngineSessionID, page_no);
    page_no = next;
  }
  CloseFile();
}

void TZORInternalDBDirectAccessFile::Locate(int64_t n, size_t& page_index, int32_t& offset) const {
  const int64_t d = page_manager_->PageDataSize();
  // The head shifts the stream by 10 bytes: with 100 data bytes per page, byte 95 falls at 105, so
  // index 1 and page offset 40 + 5 = 45.
  const int64_t index = (n + kInternalFileHeadSize) / d;
  // A position equal to file_size_ passes as long as its page is in the list, so the byte just
  // past the end can be located when the last page has room.
  if (n < 0 || n > file_size_ || index >= static_cast<int64_t>(file_pages_.size())) {
    throw EZORException(err::kDirectFileSeekBeyondEnd, {file_size_, n});
  }
  page_index = static_cast<size_t>(index);
  offset = static_cast<int32_t>(kDiskPageHeaderSize + (n + kInternalFileHeadSize) % d);
}

void TZORInternalDBDirectAccessFile::ReadBuffer(void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectReadBuffer");
  if (count <= 0) return;
  // Bytes past the usable size are not the file's, even where its last
  // page has room for them.
  if (int64_t{position} + count > file_size_) {
    throw EZORException(err::kDirectFileSeekBeyondEnd, {file_size_, int64_t{position} + count});
  }
  size_t index = 0;
  int32_t offset = 0;
  // Rejects a negative position, which the size check above lets through.
  Locate(position, index, offset);
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (true) {
    // A read that runs out of pages is an error, never a short success.
    if (index >= file_pages_.size()) {
      throw EZORException(err::kDirectFileSeekBeyondEnd, {file_size_, int64_t{position} + count});
    }
    // Called for its type check alone; the link it returns is ignored. A page that now has another
    // type raises before its bytes are copied, though earlier chunks may already be in the buffer.
    ReadHeaderNext(file_pages_[index]);
    // The first chunk ends at the page's edge and later ones start right after the header. With
    // 140-byte pages, 25 bytes from offset 130 split into 10 and then 15 from offset 40.
    const int32_t n = std::min(int32_t{page_manager_->PageSize()} - offset, count - done);
    page_manager_->ReadPageRegion(out + done, file_pages_[index], static_cast<uint16_t>(offset),
                                  static_cast<uint16_t>(n));
    done += n;
    if (done >= count) return;
    ++index;
    offset = kDiskPageHeaderSize;
  }
}

void TZORInternalDBDirectAccessFile::WriteBuffer(const void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectWriteBuffer");
  if (count <= 0) return;
  // A write cannot extend the file: it must fit the size loaded at open or creation, and the head
  // is not changed here. The sum is taken in 64 bits so that it cannot wrap.
  if (position < 0 || int64_t{position} + count > stored_size_) {
    throw EZORException(err::kDirectFileWriteAfterEnd, {stored_size_, position, count});
  }
  size_t index = 0;
  int32_t offset = 0;
  Locate(position, index, offset);
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (true) {
    if (index >= file_pages_.size()) RaiseInvalidFormat();
    // The type is checked before each chunk, so a page of another type is not overwritten. Chunks
    // written before a raise stay in the file.
    ReadHeaderNext(file_pages_[index]);
    const int32_t n = std::min(int32_t{page_manager_->PageSize()} - offset, count - done);
    page_manager_->WritePageRegion(in + done, file_pages_[index], static_cast<uint16_t>(offset),
                                   static_cast<uint16_t>(n));
    done += n;
    if (done >= count) return;
    ++index;
    offset = kDiskPageHeaderSize;
  }
}

bool TZORInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  // This byte lies in the page header, outside the stream, so it cannot clash with a LockByte on
  // the same page.
  return page_manager_->LockPageByte(start_page_no_, 0);
}

bool TZORInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return page_manager_->UnlockPageByte(start_page_no_, 0);
}

bool TZORInternalDBDirectAccessFile::LockByte(int32_t byte_no) {
  CheckOpen("LockByte");
  size_t index = 0;
  int32_t offset = 0;
  // Only the position is worked out; the byte's value is neither read nor changed.
  Locate(byte_no, index, offset);
  return page_manager_->LockPageByte(file_pages_[index], offset);
}

bool TZORInternalDBDirectAccessFile::UnlockByte(int32_t byte_no) {
  CheckOpen("UnlockByte");
  size_t index = 0;
  int32_t offset = 0;
  Locate(byte_no, index, offset);
  return page_manager_->UnlockPageByte(file_pages_[index], offset);
}

bool TZORInternalDBDirectAccessFile::IsByteLocked(int32_t byte_no) {
  CheckOpen("IsByteLocked");
  size_t index = 0;
  int32_t offset = 0;
  Locate(byte_no, index, offset);
  return page_manager_->IsPageByteLocked(file_pages_[index], offset);
}

bool TZORInternalDBDirectAccessFile::IsRegionLocked(int32_t byte_no, int32_t byte_count) {
  CheckOpen("IsRegionLocked");
  if (byte_count <= 0) return false;
  size_t first = 0, last = 0;
  int32_t first_offset = 0, last_offset = 0;
  Locate(byte_no, first, first_offset);
  // Locates the last byte of the region, not the one after it, which might fall on a page outside
  // the list.
  Locate(int64_t{byte_no} + byte_count - 1, last, last_offset);
  const int32_t page_size = page_manager_->PageSize();
  if (first == last) return page_manager_->IsPageRegionLocked(file_pages_[first], first_offset, byte_count);
  // The region is tested page by page, since neighbours in the stream need not be neighbours in
  // the file and the headers between them must not count.
  if (page_manager_->IsPageRegionLocked(file_pages_[first], first_offset, page_size - first_offset)) return true;
  for (size_t i = first + 1; i < last; ++i) {
    if (page_manager_->IsPageRegionLocked(file_pages_[i], kDiskPageHeaderSize, page_size - kDiskPageHeaderSize)) {
      return true;
    }
  }
  // The last byte is included, hence the + 1: a last_offset of 40 tests one byte.
  return page_manager_->IsPageRegionLocked(file_pages_[last], kDiskPageHeaderSize,
                                           last_offset - kDiskPageHeaderSize + 1);
}

}  // namespace zor
