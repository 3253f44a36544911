/*
 * Converts block headers to and from their 20-byte little-endian form, and keeps a value's headers
 * and their container positions in two parallel vectors. SetSize does the resizing for both
 * vectors and tracks the storage apart from the count in use; AppendItem goes through it, and
 * FindPosition searches just the part in use.
 */
#include "engine/storage/blobs/zor_blob_block_headers.h"

#include <algorithm>

namespace zor {
namespace {

template <class T>
void PutLe(uint8_t* p, T v) {
  // Widening to 64 bits sign-extends a negative value, and its low bytes remain the right two's
  // complement pattern: an int32_t of -2 is stored as FE FF FF FF on any host.
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

template <class T>
T GetLe(const uint8_t* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{p[i]} << (8 * i);
  return static_cast<T>(v);
}

}  // namespace

void TZORCompressedStreamBlockHeader::Store(uint8_t* bytes) const {
  PutLe(bytes, CompressedSize);
  PutLe(bytes + 4, UncompressedSize);
  PutLe(bytes + 8, Crc32);
  PutLe(bytes + 12, OffsetToNextHeader);
}

TZORCompressedStreamBlockHeader TZORCompressedStreamBlockHeader::Load(const uint8_t* bytes) {
  TZORCompressedStreamBlockHeader h;
  h.CompressedSize = GetLe<int32_t>(bytes);
  h.UncompressedSize = GetLe<int32_t>(bytes + 4);
  h.Crc32 = GetLe<uint32_t>(bytes + 8);
  h.OffsetToNextHeader = GetLe<int64_t>(bytes + 12);
  return h;
}

void TZORCompressedStreamBlockHeadersArray::SetSize(int64_t new_size) {
  if (new_size <= 0) {
    items_.clear();
    positions_.clear();
    alloc_item_count_ = 0;
    item_count_ = 0;
    return;
  }
  if (new_size > alloc_item_count_) {
    // The step doubles before it is used: the first append to a new array allocates 20 elements,
    // and the 21st adds 40 more, 60 in all.
    alloc_by_ = std::min(alloc_by_ * 2, kMaxAllocBy);
    alloc_item_count_ = std::max(alloc_item_count_ + alloc_by_, new_size);
  } else if (new_size < item_count_ && alloc_item_count_ - new_size > dealloc_by_) {
    dealloc_by_ = std::min(dealloc_by_ * 2, kMaxAllocBy);
    alloc_item_count_ = new_size;
  }
  items_.resize(static_cast<size_t>(alloc_item_count_));
  positions_.resize(static_cast<size_t>(alloc_item_count_));
  // Entries that become current start from zero, also when they were used
  // before a shrink that kept the storage.
  for (int64_t i = item_count_; i < new_size; ++i) {
    items_[static_cast<size_t>(i)] = TZORCompressedStreamBlockHeader{};
    positions_[static_cast<size_t>(i)] = 0;
  }
  item_count_ = new_size;
}

void TZORCompressedStreamBlockHeadersArray::AppendItem(const TZORCompressedStreamBlockHeader& value,
                                                       int64_t position) {
  SetSize(item_count_ + 1);
  items_[static_cast<size_t>(item_count_ - 1)] = value;
  positions_[static_cast<size_t>(item_count_ - 1)] = position;
}

int32_t TZORCompressedStreamBlockHeadersArray::FindPosition(int64_t position) const {
  if (item_count_ == 0) return 0;
  const auto begin = positions_.begin();
  // The search must stop at item_count_, since the spare elements behind it need not ascend.
  const auto end = begin + item_count_;
  // The first position greater than the one sought; the answer is just
  // before it. Positions ascend: blocks follow each other in the container.
  const auto after = std::upper_bound(begin, end, position);
  if (after == begin) return 0;
  // With positions 0, 120 and 300, seeking 150 finds 300 at index 2 and returns 1; seeking 120
  // also returns 1.
  return static_cast<int32_t>(after - begin - 1);
}

}  // namespace zor
