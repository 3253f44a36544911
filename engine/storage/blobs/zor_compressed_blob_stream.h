// TZORCompressedBLOBStream: a BLOB value as a seekable stream of its
// uncompressed bytes, kept in another stream (the container) as
// independently compressed blocks.
//
// Stored form, from the descriptor's StartPosition on: block records (see
// zor_blob_block_headers.h) one after the other without gaps. Every block
// but the last holds exactly BlockSize uncompressed bytes, the last 1 to
// BlockSize; an empty value has no blocks. Block i therefore covers the
// positions i x BlockSize .. (i + 1) x BlockSize - 1, and a read touches only
// the blocks it needs, each decompressed anew (nothing is cached; callers
// read in large pieces).
//
// Writing appends: a write at the end recompresses only a partial last
// block and adds new blocks after it; a write past the end first fills the
// gap with zeros. A write inside the value would have to move every later
// block, so it is refused with 40101 rather than losing the bytes; callers
// that rewrite a value cut it first (SetSize) and append.
//
// Positions and sizes the container cannot hold are refused before any
// work, in both modes: a seek past the end to one answers -1 (nothing
// moved), a size change to one raises (41700 pass-through, 42704
// compressed). The bound is what the container could hold of the value
// plain (its MaxSize: the memory stream's int32 sizes, a file's free
// space), whatever the compression, so that no seek or size change can
// start a zero fill without end; writes of the caller's own bytes are not
// bounded beyond what the container takes.
//
// A column without compression (acaNone) uses the same class in
// pass-through mode: the container holds the plain bytes from StartPosition
// on, and reads, writes, seeks and size changes go straight to it.
//
// Opening checks every block header against the container before anything
// is allocated for it: the compressed bytes must lie within the container
// (10082), the next header must follow them directly (10083), and the
// uncompressed size must fit the block layout (10088). Repair mode accepts a
// container that ends early and keeps the blocks that are complete. Reading
// a block checks its decompressed length (10088) and checksum (10089), so a
// damaged block fails alone and the others stay readable.
//
// The container is not owned; the stream owns its header array. The
// descriptor is kept current (block size, block count, size) for the owner
// to store after writing.
//
// Thread safety: none of its own; a stream belongs to one cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/zor_stream.h"
#include "engine/storage/blobs/zor_blob_block_headers.h"
#include "engine/storage/compression/zor_compression.h"

namespace zor {

// What the owner of a container records about one stored value.
struct TZORBLOBDescriptor {
  int32_t BlockSize = 0;         // uncompressed bytes per block; 0 when creating: by mode
  int64_t NumBlocks = 0;         // block records
  int64_t UncompressedSize = 0;  // size of the value
  int64_t StartPosition = 0;     // container position of the first block (or plain byte)
  TZORCompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;   // 0 .. 9
  uint8_t Reserved[2] = {0, 0};
};

// The default block size of a compression mode: 102400 for mode 0, 512 KiB
// for 1 to 3, 1 MiB for 4 to 6, 1.5 MiB for 7 and above.
int32_t GetBlockSizeByCompressionMode(uint8_t mode);

class TZORCompressedBLOBStream : public TZORStream {
 public:
  // to_create starts an empty value at the descriptor's StartPosition;
  // otherwise the stored value the descriptor describes is opened.
  // to_repair tolerates a container that ends early. Raises 10103 when the
  // container cannot be positioned at StartPosition, 40100 for a
  // compressed value without a block size, and the opening errors above.
  TZORCompressedBLOBStream(TZORStream& stream, const TZORBLOBDescriptor& descriptor,
                           bool to_create, bool to_repair = false);
  ~TZORCompressedBLOBStream() override = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // From the beginning, the position or the end; a result below 0 becomes 0.
  // The position may lie beyond the end (a later write fills the gap), as
  // far as the container can hold; beyond that, -1 and nothing moved.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Grows with zero bytes (the position is kept) or cuts (a position beyond
  // the new end moves to it). A size the container cannot hold raises
  // before anything changes.
  void SetSize(int64_t new_size) override;
  int64_t GetSize() override;

  TZORStream& CompressedStream() const { return *container_; }
  TZORCompressionAlgorithm CompressionAlgorithm() const { return algorithm_; }
  // (1 - compressed / uncompressed) x 100, headers not counted; 0 for an
  // empty value and in pass-through mode.
  double CompressionRate();
  // The container's size (headers included).
  int64_t GetCompressedSize() { return container_->Size(); }
  const TZORBLOBDescriptor& BLOBDescriptor() const { return descriptor_; }
  bool Repair() const { return repair_; }
  bool PassThrough() const { return algorithm_ == acaNone; }
  // The block headers (empty in pass-through mode).
  const TZORCompressedStreamBlockHeadersArray& Headers() const { return headers_; }

 private:
  void LoadHeaders();
  std::vector<uint8_t> DecompressBlock(int64_t index);
  std::vector<uint8_t> CompressBlock(const uint8_t* data, int32_t count,
                                     TZORCompressedStreamBlockHeader* header);
  void WriteBlock(int64_t index, const uint8_t* data, int32_t count);
  void Grow(int64_t new_size);
  void Shrink(int64_t new_size);
  void UpdateSizes();

  // The largest size the value may take: what the container could hold
  // plain from StartPosition on, and for a compressed value no more blocks
  // than an int32 counts (values store their block count as one).
  int64_t MaxValueSize();
  // The value cannot grow to new_size in its container.
  [[noreturn]] void RaiseSizeBeyondContainer(int64_t new_size);
  int32_t PassThroughRead(void* buffer, int32_t count);
  int32_t PassThroughWrite(const void* buffer, int32_t count);
  int64_t PassThroughSeek(int64_t offset, TSeekOrigin origin);
  void PassThroughSetSize(int64_t new_size);

  TZORStream* container_;
  TZORBLOBDescriptor descriptor_;
  // The block layout of the value, fixed at construction (the base class's
  // BlockSize only sizes its copy buffer and may be changed by callers).
  int64_t block_size_ = 0;
  bool repair_;
  TZORCompressedStreamBlockHeadersArray headers_;
  int64_t uncompressed_size_ = 0;
  int64_t compressed_size_ = 0;
  int64_t start_position_ = 0;
  int64_t current_header_ = 0;
  int64_t position_ = 0;
  uint8_t compression_mode_ = 0;
  TZORCompressionAlgorithm algorithm_ = acaNone;
  double compression_rate_ = 0;
};

}  // namespace zor
