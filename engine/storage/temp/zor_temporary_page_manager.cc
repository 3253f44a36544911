// Temporary index pages: the memory part through the inner memory store,
// the rest in a temporary file, enciphered for an encrypted database.
#include "engine/storage/temp/zor_temporary_page_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/tables/zor_record_buffer.h"

namespace zor {

namespace {

// Hands out, reads, writes and frees index pages, splitting them by number between an inner memory
// store and a temporary file. A new page goes to memory while the store's next number is under the
// limit, and to the file after that. Reading, writing and removing first check the number in one
// map shared by both halves, then compare it with the same limit to pick the half. File pages pass
// through the cipher only when there is a spill password.
int32_t MemoryPageLimit() {
  // With 419,430,400 bytes free, a tenth is 41,943,040, which makes 10,240 pages of 4,096. A
  // result of 0 sends every page to the file when temporary files are allowed.
  const int64_t pages = MemoryManager().GetFreeMemorySize() / 10 / TZORTemporaryPageManager::kPageSize;
  return static_cast<int32_t>(std::clamp<int64_t>(pages, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The limit has to stay fixed from here on, because it decides both which half holds a page and
// where a file page lies.
TZORTemporaryPageManager::TZORTemporaryPageManager(bool disable_temp_files, const TZORPassword& spill_password)
    : max_memory_page_count_(MemoryPageLimit()),
      memory_page_manager_(std::make_unique<TZORMemoryPageManager>()),
      disable_temp_files_(disable_temp_files),
      spill_password_(spill_password) {
  SetPageGeometry(kPageSize, 0);
  SetCacheCapacity(TZORMemoryPageManager::kCacheCapacity);
}

TZORTemporaryPageManager::~TZORTemporaryPageManager() = default;

bool TZORTemporaryPageManager::IsPageInUse(int32_t page_no) const {
  return page_no >= 0 && page_no < allocated_page_map_.Size() && allocated_page_map_.GetBit(page_no);
}

void TZORTemporaryPageManager::MarkInUse(int32_t page_no) {
  if (page_no >= allocated_page_map_.Size()) {
    // The map grows in steps, as the memory store's does.
    allocated_page_map_.SetSize(std::min<int64_t>(int64_t{page_no} + TZORMemoryPageManager::kAllocateBy,
                                                  TZORBitsArray::kMaxSize));
  }
  allocated_page_map_.SetBit(page_no, true);
  // This is a high-water mark that removal does not lower, while the page count field follows the
  // pages in use.
  allocated_page_count_ = std::max(allocated_page_count_, page_no + 1);
  SetPageCountField(GetPageCount() + 1);
}

TZORFileStream& TZORTemporaryPageManager::PageFileForWriting() {
  if (!page_file_) page_file_ = TZORFileStream::CreateTemporary();
  return *page_file_;
}

void TZORTemporaryPageManager::InternalAddPage(TZORPage* page) {
  const int32_t memory_no = memory_page_manager_->NextPageNo();
  if (disable_temp_files_ || memory_no < max_memory_page_count_) {
    memory_page_manager_->InternalAddPage(page);
    MarkInUse(page->PageNo());
    return;
  }
  int32_t page_no;
  if (!free_file_pages_.empty()) {
    page_no = free_file_pages_.back();
    free_file_pages_.pop_back();
  } else {
    // With a limit of 100, the first file page is number 100 at position 0 and the next is 101 at
    // position 4,096.
    page_no = std::max(allocated_page_count_, max_memory_page_count_);
    // The largest int32 is refused because MarkInUse adds one to the number.
    if (page_no == std::numeric_limits<int32_t>::max()) throw EZORException(err::kTemporaryPageManagerNoPageNumber);
  }
  TZORFileStream& file = PageFileForWriting();
  const int64_t needed = FilePosition(page_no) + kPageSize;
  // The file grows by half again what it needs, so that its size changes
  // seldom.
  if (file.GetSize() < needed) file.SetSize(needed + needed / 2);
  // Marking comes after the file has grown, so if growing throws, the number is not counted as in
  // use.
  MarkInUse(page_no);
  page->SetPageNo(page_no);
  page->AllocPageBuffer();
}

void TZORTemporaryPageManager::InternalRemovePage(int32_t page_no) {
  // Without this test a second removal would list a file number twice, and two pages would then
  // share one place in the file.
  if (!IsPageInUse(page_no)) throw EZORException(err::kTemporaryPageManagerRemoveUnallocated, {page_no});
  if (IsFilePage(page_no)) {
    free_file_pages_.push_back(page_no);
  } else {
    memory_page_manager_->InternalRemovePage(page_no);
  }
  allocated_page_map_.SetBit(page_no, false);
  SetPageCountField(GetPageCount() - 1);
}

bool TZORTemporaryPageManager::InternalReadPage(TZORPage* page) {
  const int32_t page_no = page->PageNo();
  if (!IsPageInUse(page_no)) throw EZORException(err::kTemporaryPageManagerReadUnallocated);
  if (!IsFilePage(page_no)) return memory_page_manager_->InternalReadPage(page);
  if (!page_file_) throw EZORException(err::kTemporaryPageManagerNoFile);
  page->AllocPageBuffer();
  SeekStreamPosition(*page_file_, err::kTemporaryPageManagerReadPage, FilePosition(page_no));
  ReadStreamBuffer(page->PageBuffer(), kPageSize, *page_file_, err::kTemporaryPageManagerReadPage);
  // Deciphered in place, in the page's own buffer; with an empty password the file holds the bytes
  // as they are.
  if (!spill_password_.Password.empty() && !DecryptBuffer(spill_password_, page->PageBuffer(), kPageSize))
    throw EZORException(err::kTemporaryPageManagerDecipherFailed, {page_no});
  return true;
}

void TZORTemporaryPageManager::InternalWritePage(TZORPage* page) {
  const int32_t page_no = page->PageNo();
  if (!IsPageInUse(page_no)) throw EZORException(err::kTemporaryPageManagerWriteUnallocated);
  if (!IsFilePage(page_no)) return memory_page_manager_->InternalWritePage(page);
  TZORFileStream& file = PageFileForWriting();
  const uint8_t* bytes = page->PageBuffer();
  // Declared outside the branch so that the enciphered copy lives until the stream write.
  TZORBuffer enciphered;
  if (!spill_password_.Password.empty()) {
    // The cached page stays plain; only its copy on the way to the file is
    // enciphered.
    enciphered = AllocBuffer(kPageSize);
    std::memcpy(enciphered.get(), bytes, kPageSize);
    if (!EncryptBuffer(spill_password_, enciphered.get(), kPageSize))
      throw EZORException(err::kTemporaryPageManagerEncipherFailed, {page_no});
    bytes = enciphered.get();
  }
  SeekStreamPosition(file, err::kTemporaryPageManagerWritePage, FilePosition(page_no));
  WriteStreamBuffer(bytes, kPageSize, file, err::kTemporaryPageManagerWritePage);
}

}  // namespace zor
