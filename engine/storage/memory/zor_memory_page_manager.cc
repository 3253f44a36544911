// The in-memory page store: an allocation map and one buffer per page
// number; pages above it are private copies (see the header).
#include "engine/storage/memory/zor_memory_page_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"

namespace zor {

namespace {

// Codes of the stream form, in field order.
const ZORError* const kSaveCodes[] = {&err::kMemoryPageManagerSaveAllocatedCount, &err::kMemoryPageManagerSaveLastPageNo,
                                      &err::kMemoryPageManagerSaveAllocateBy,      &err::kMemoryPageManagerSavePageSize,
                                      &err::kMemoryPageManagerSaveHeaderSize,      &err::kMemoryPageManagerSavePageCount,
                                      &err::kMemoryPageManagerSavePages};
// An index names the same field here as in kSaveCodes; index 6 stands for the page bytes.
const ZORError* const kLoadCodes[] = {&err::kMemoryPageManagerLoadAllocatedCount, &err::kMemoryPageManagerLoadLastPageNo,
                                      &err::kMemoryPageManagerLoadAllocateBy,      &err::kMemoryPageManagerLoadPageSize,
                                      &err::kMemoryPageManagerLoadHeaderSize,      &err::kMemoryPageManagerLoadPageCount,
                                      &err::kMemoryPageManagerLoadPages};

void WriteField(TZORStream& stream, const ZORError* code, const void* bytes, int32_t size) {
  WriteStreamBuffer(bytes, size, stream, *code);
}

int32_t ReadInt32Field(TZORStream& stream, const ZORError* code) {
  uint8_t bytes[4];
  ReadStreamBuffer(bytes, 4, stream, *code);
  return ReadInt32(bytes);
}

uint16_t ReadUInt16Field(TZORStream& stream, const ZORError* code) {
  uint8_t bytes[2];
  ReadStreamBuffer(bytes, 2, stream, *code);
  return ReadUInt16(bytes);
}

// Shares the code of the failed read of the same field but brings its own message, so a bad value
// can be told from a short stream.
[[noreturn]] void RaiseInvalid(const ZORError* code, const char* what, int64_t value) {
  throw EZORException(*code, "Invalid memory page store: %s = %d", {what, value});
}

}  // namespace

TZORMemoryPageManager::TZORMemoryPageManager() {
  SetPageGeometry(kPageSize, 0);
  SetCacheCapacity(kCacheCapacity);
}

TZORMemoryPageManager::~TZORMemoryPageManager() = default;

// The range is tested before the map, so GetBit is not asked about a number outside it.
bool TZORMemoryPageManager::IsPageInUse(int32_t page_no) const {
  return page_no >= 0 && page_no < allocated_page_count_ && allocated_page_map_.GetBit(page_no);
}

// Makes the same search as InternalAddPage without taking the number. With a full map the answer
// is the first number the next growth step would add: 50 for a map of 50 used numbers.
int32_t TZORMemoryPageManager::NextPageNo() const {
  int32_t page_no = -1;
  return allocated_page_map_.FindBit(false, page_no) ? page_no : allocated_page_count_;
}

void TZORMemoryPageManager::CheckInUse(int32_t page_no, const ZORError& native_error) const {
  if (!IsPageInUse(page_no)) throw EZORException(native_error);
}

// The pointer leads into the store's own buffer, not a copy: a later InternalWritePage changes the
// bytes under it, and LoadFromStream frees them.
const uint8_t* TZORMemoryPageManager::StoredPage(int32_t page_no) const {
  CheckInUse(page_no, err::kMemoryPageManagerStoredPageUnallocated);
  return data_ptrs_[static_cast<size_t>(page_no)].get();
}

// Picks a free number, makes sure that map and buffer list both cover it, then marks it in use.
// With 50 numbers all taken, the map grows to 100 and the page gets number 50.
void TZORMemoryPageManager::InternalAddPage(TZORPage* page) {
  int32_t page_no = -1;
  if (!allocated_page_map_.FindBit(false, page_no)) {
    // Every number of the map is in use: the map grows by a step.
    const int64_t grown = int64_t{allocated_page_count_} + allocate_by_;
    // The sum is formed in 64 bits because allocate_by_ may come from a stream and be large enough
    // to overflow 32 bits.
    if (grown > TZORBitsArray::kMaxSize) throw EZORException(err::kMemoryPageManagerNoPageNumber);
    allocated_page_map_.SetSize(grown);
    page_no = allocated_page_count_;
    allocated_page_count_ = static_cast<int32_t>(grown);
  }
  // Tested apart from the map's growth, since the buffer list has a length of its own.
  if (static_cast<size_t>(page_no) >= data_ptrs_.size()) {
    // Covers at least the new number and otherwise adds a full step: page 50 with 50 buffers gives
    // max(51, 100) = 100.
    const size_t wanted = std::max<size_t>(static_cast<size_t>(page_no) + 1, data_ptrs_.size() + allocate_by_);
    std::vector<TZORBuffer> grown;
    grown.reserve(wanted);
    for (auto& buffer : data_ptrs_) grown.push_back(std::move(buffer));
    while (grown.size() < wanted) grown.push_back(AllocBuffer(kPageSize));
    data_ptrs_ = std::move(grown);
  }
  allocated_page_map_.SetBit(page_no, true);
  SetPageCountField(GetPageCount() + 1);
  // A high-water mark: InternalRemovePage does not lower it, so it may name a page that is free by
  // now.
  if (page_no > last_allocated_page_no_) last_allocated_page_no_ = page_no;
  page->SetPageNo(page_no);
  // A new page starts empty in a private buffer; the store's buffer may
  // still hold a freed page's bytes and gets the page's bytes when applied.
  page->AllocPageBuffer();
}

// Clears the bit and lowers the count; the buffer stays in the list for the next page that gets
// this number.
void TZORMemoryPageManager::InternalRemovePage(int32_t page_no) {
  if (!IsPageInUse(page_no)) throw EZORException(err::kMemoryPageManagerRemoveUnallocated, {page_no});
  allocated_page_map_.SetBit(page_no, false);
  SetPageCountField(GetPageCount() - 1);
}

bool TZORMemoryPageManager::InternalReadPage(TZORPage* page) {
  CheckInUse(page->PageNo(), err::kMemoryPageManagerReadUnallocated);
  page->AllocPageBuffer();
  std::memcpy(page->PageBuffer(), data_ptrs_[static_cast<size_t>(page->PageNo())].get(), kPageSize);
  // There is no false answer: a number not in use has already thrown.
  return true;
}

void TZORMemoryPageManager::InternalWritePage(TZORPage* page) {
  CheckInUse(page->PageNo(), err::kMemoryPageManagerWriteUnallocated);
  uint8_t* stored = data_ptrs_[static_cast<size_t>(page->PageNo())].get();
  // memcpy must not be given overlapping ranges, so a page that already works on the stored buffer
  // is skipped.
  if (page->PageBuffer() != stored) std::memcpy(stored, page->PageBuffer(), kPageSize);
}

// The six fields are laid out in one array but written one by one, so that a failed write is
// reported under its own field's code.
void TZORMemoryPageManager::SaveToStream(TZORStream& stream) {
  uint8_t header[22];
  WriteInt32(header, allocated_page_count_);
  WriteInt32(header + 4, last_allocated_page_no_);
  WriteInt32(header + 8, allocate_by_);
  WriteUInt16(header + 12, PageSize());
  WriteUInt16(header + 14, PageHeaderSize());
  WriteInt32(header + 16, GetPageCount());
  // Must match the offsets used above: the running sums 0, 4, 8, 12, 14 and 16 are where the
  // fields begin, and 20 bytes are written in all.
  const int32_t sizes[] = {4, 4, 4, 2, 2, 4};
  int32_t offset = 0;
  for (int i = 0; i < 6; ++i) {
    WriteField(stream, kSaveCodes[i], header + offset, sizes[i]);
    offset += sizes[i];
  }
  allocated_page_map_.SaveToStream(stream);
  // Free pages are written too, so page n lies n x 4096 bytes after the map and the loader can
  // work out the size from the page count alone.
  for (int32_t page_no = 0; page_no < allocated_page_count_; ++page_no)
    WriteField(stream, kSaveCodes[6], data_ptrs_[static_cast<size_t>(page_no)].get(), kPageSize);
}

// Reads into locals and checks them first; the members change after Destroy has succeeded, so a
// refused stream leaves the store as it was.
void TZORMemoryPageManager::LoadFromStream(TZORStream& stream) {
  const int32_t allocated = ReadInt32Field(stream, kLoadCodes[0]);
  const int32_t last = ReadInt32Field(stream, kLoadCodes[1]);
  const int32_t allocate_by = ReadInt32Field(stream, kLoadCodes[2]);
  const uint16_t page_size = ReadUInt16Field(stream, kLoadCodes[3]);
  const uint16_t header_size = ReadUInt16Field(stream, kLoadCodes[4]);
  const int32_t page_count = ReadInt32Field(stream, kLoadCodes[5]);
  if (allocated < 0) RaiseInvalid(kLoadCodes[0], "AllocatedPageCount", allocated);
  // -1 is accepted for a store that never gave out a page; with 0 allocated pages it is the one
  // value that passes.
  if (last < -1 || last >= allocated) RaiseInvalid(kLoadCodes[1], "LastAllocatedPageNo", last);
  // A step of 0 would let InternalAddPage hand out a number that the map does not cover.
  if (allocate_by < 1) RaiseInvalid(kLoadCodes[2], "AllocateBy", allocate_by);
  // The buffers and copies here use the constant kPageSize, so a store with another page size
  // cannot be taken over.
  if (page_size != kPageSize) RaiseInvalid(kLoadCodes[3], "PageSize", page_size);
  if (header_size != 0) RaiseInvalid(kLoadCodes[4], "PageHeaderSize", header_size);
  TZORBitsArray map;
  map.LoadFromStream(stream);
  // IsPageInUse trusts allocated_page_count_ as the map's bound, so the two sizes have to agree.
  if (map.Size() != allocated) RaiseInvalid(kLoadCodes[0], "AllocatedPageCount", allocated);
  if (page_count != map.NonZeroBitCount()) RaiseInvalid(kLoadCodes[5], "PageCount", page_count);
  const int64_t remaining = stream.Size() - stream.Position();
  // Compared in 64 bits before the buffers are made, so a wrong count cannot cause a huge
  // allocation: 50 pages need 204800 bytes still in the stream.
  if (int64_t{allocated} * kPageSize > remaining)
    throw EZORException(*kLoadCodes[6], "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {stream.Position(), stream.Size(), int64_t{kPageSize}, int64_t{0}});
  std::vector<TZORBuffer> pages;
  pages.reserve(static_cast<size_t>(allocated));
  for (int32_t page_no = 0; page_no < allocated; ++page_no) {
    pages.push_back(AllocBuffer(kPageSize));
    ReadStreamBuffer(pages.back().get(), kPageSize, stream, *kLoadCodes[6]);
  }
  // Cached copies of the old store must not outlive it.
  Destroy();
  // Shrinking to 0 first drops the old bits; the loop below then has to set bits but not clear
  // them.
  allocated_page_map_.SetSize(0);
  allocated_page_map_.SetSize(allocated);
  for (int32_t bit = 0; bit < allocated; ++bit)
    if (map.GetBit(bit)) allocated_page_map_.SetBit(bit, true);
  allocated_page_count_ = allocated;
  last_allocated_page_no_ = last;
  allocate_by_ = allocate_by;
  data_ptrs_ = std::move(pages);
  SetPageCountField(page_count);
}

}  // namespace zor
