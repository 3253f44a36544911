// The block records of a compressed BLOB value.
//
// A compressed value is stored in its container as independent blocks, each
// a 20-byte header followed by the block's compressed bytes (all integers
// little-endian, packed):
//
//   offset  size  field
//   0       4     CompressedSize      int32   compressed bytes after the header
//   4       4     UncompressedSize    int32   bytes the block decompresses to
//   8       4     Crc32               uint32  CalculateCRC32(0, uncompressed)
//   12      8     OffsetToNextHeader  int64   always 20 + CompressedSize
//   20      ...   the compressed bytes
//
// TZORCompressedStreamBlockHeadersArray keeps the headers of one value in
// memory together with the container position of each, growing its storage
// in steps that double up to MaxAllocBy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zor {

struct TZORCompressedStreamBlockHeader {
  static constexpr int kSize = 20;

  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t OffsetToNextHeader = 0;

  // The stored form (kSize bytes).
  void Store(uint8_t* bytes) const;
  static TZORCompressedStreamBlockHeader Load(const uint8_t* bytes);

  bool operator==(const TZORCompressedStreamBlockHeader&) const = default;
};

class TZORCompressedStreamBlockHeadersArray {
 public:
  TZORCompressedStreamBlockHeadersArray() = default;

  // Makes new_size headers current. Growing past the storage doubles the
  // growth step (up to MaxAllocBy) and adds a step, or exactly enough when
  // a step is too little; shrinking by more than DeAllocBy doubles that
  // step and cuts the storage to new_size; 0 empties everything. Headers
  // that become current are zero.
  void SetSize(int64_t new_size);
  // Appends a header and its container position.
  void AppendItem(const TZORCompressedStreamBlockHeader& value, int64_t position);
  // The last header whose position is not greater than `position`: 0 when
  // empty or before the first, ItemCount() - 1 beyond the last.
  int32_t FindPosition(int64_t position) const;

  int64_t ItemCount() const { return item_count_; }
  int64_t AllocItemCount() const { return alloc_item_count_; }
  int64_t AllocBy() const { return alloc_by_; }
  int64_t DeAllocBy() const { return dealloc_by_; }
  static constexpr int64_t kMaxAllocBy = 10000;

  TZORCompressedStreamBlockHeader& Item(int64_t i) { return items_[static_cast<size_t>(i)]; }
  const TZORCompressedStreamBlockHeader& Item(int64_t i) const {
    return items_[static_cast<size_t>(i)];
  }
  int64_t Position(int64_t i) const { return positions_[static_cast<size_t>(i)]; }
  void SetPosition(int64_t i, int64_t position) { positions_[static_cast<size_t>(i)] = position; }

 private:
  int64_t alloc_by_ = 10;
  int64_t dealloc_by_ = 10;
  int64_t alloc_item_count_ = 0;
  int64_t item_count_ = 0;
  std::vector<TZORCompressedStreamBlockHeader> items_;  // alloc_item_count_ elements
  std::vector<int64_t> positions_;                      // alloc_item_count_ elements
};

}  // namespace zor
