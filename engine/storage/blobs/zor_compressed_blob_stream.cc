/*
 * Presents a value stored as separately compressed blocks as one seekable stream of plain bytes.
 * Opening walks and checks the block headers; from then on a position becomes a block index by
 * division, so each block before the last must be full. Read decompresses the blocks it crosses,
 * Write only appends, and SetSize grows through Write or cuts the last kept block. After a change
 * the sizes in the descriptor are brought up to date from the headers. A pass-through mode skips
 * blocks altogether and maps positions straight onto the container, whose own position it then
 * shares.
 */
#include "engine/storage/blobs/zor_compressed_blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_crc32.h"

namespace zor {
namespace {

using Header = TZORCompressedStreamBlockHeader;
constexpr int64_t kHeaderSize = Header::kSize;

// One engine memory block, released when the scope ends.
class EngineBuffer {
 public:
  explicit EngineBuffer(int64_t size, bool zeroed = false)
      : data_(static_cast<uint8_t*>(zeroed ? MemoryManager().AllocMem(size)
                                           : MemoryManager().GetMem(size))) {}
  ~EngineBuffer() {
    try {
      MemoryManager().FreeMem(data_);
    } catch (...) {
      // Only a trampled block fails to release, and the manager has
      // reported that already; a destructor must not raise.
    }
  }
  // A copy would release the same memory block a second time.
  EngineBuffer(const EngineBuffer&) = delete;
  EngineBuffer& operator=(const EngineBuffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_;
};

// Positions taken from stored headers may be anything; messages must not
// overflow computing them.
int64_t SafeAdd(int64_t a, int64_t b) {
  int64_t r;
  // Saturates instead of overflowing, which is enough for a number that only appears in an error
  // message.
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}

[[noreturn]] void RaisePosition(const ZORError& code, int64_t wanted, int64_t position, int64_t size) {
  throw EZORException(code, {wanted, position, size});
}

[[noreturn]] void RaiseTooSmall(const ZORError& code, int64_t size, int64_t needed) {
  throw EZORException(code, {size, needed});
}

}  // namespace

// Supplies the block size when a compressed value is created with block size 0. An existing value
// must bring its own, because the headers hold each block's length but not the nominal size that
// positions are divided by.
int32_t GetBlockSizeByCompressionMode(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

// Keeps a pointer to the caller's container, which must therefore outlive the use of this stream.
// The container is moved to the value's start before the mode is looked at, since both modes begin
// from there.
TZORCompressedBLOBStream::TZORCompressedBLOBStream(TZORStream& stream,
                                                   const TZORBLOBDescriptor& descriptor,
                                                   bool to_create, bool to_repair)
    : container_(&stream), descriptor_(descriptor), repair_(to_repair) {
  algorithm_ = descriptor.CompressionAlgorithm;
  compression_mode_ = descriptor.CompressionMode;
  start_position_ = descriptor.StartPosition;
  const int64_t before = container_->Position();
  if (start_position_ < 0 || container_->Seek(start_position_, soBeginning) != start_position_) {
    RaisePosition(err::kBlobStreamSeekStart, start_position_, before, container_->Size());
  }
  block_size_ = descriptor.BlockSize;
  if (block_size_ > 0) SetBlockSize(descriptor.BlockSize);

  if (PassThrough()) {
    if (container_->Position() != start_position_) {
      RaisePosition(err::kBlobStreamPassThroughNotAtStart, start_position_, container_->Position(), container_->Size());
    }
    if (!to_create) {
      // Plain bytes have no headers to count, so the length comes from the descriptor, with a
      // negative one taken as 0.
      uncompressed_size_ = compressed_size_ = std::max<int64_t>(descriptor.UncompressedSize, 0);
      const int64_t size = container_->Size();
      int64_t end = 0;
      // An end that does not fit becomes the largest offset, so the length test below refuses it
      // like any container that is too short. Normally a start of 100 and a size of 50 need a
      // container of at least 150 bytes.
      if (__builtin_add_overflow(start_position_, uncompressed_size_, &end)) end = INT64_MAX;
      if (!repair_ && size < end) RaiseTooSmall(err::kBlobStreamPassThroughTooShort, size, end);
    }
    descriptor_.UncompressedSize = uncompressed_size_;
    return;
  }

  if (to_create) {
    if (descriptor_.BlockSize == 0) {
      descriptor_.BlockSize = GetBlockSizeByCompressionMode(compression_mode_);
    }
    // With no blocks announced, LoadHeaders reads nothing, whatever bytes the container already
    // holds after the start position.
    descriptor_.NumBlocks = 0;
    block_size_ = descriptor_.BlockSize;
    SetBlockSize(block_size_);
  }
  // Every position maps to a block by dividing by the block size.
  if (block_size_ <= 0) throw EZORException(err::kBlobStreamZeroBlockSize);
  LoadHeaders();
  descriptor_.UncompressedSize = uncompressed_size_;
  current_header_ = 0;
  position_ = 0;
}

// Rebuilds the header array by following each header to the next one. Blocks with 100 and 60
// compressed bytes, starting at 0, have headers at 0 and 120 and end at 200. Only headers are read
// here; the compressed data is checked when a block is decompressed.
void TZORCompressedBLOBStream::LoadHeaders() {
  if (container_->Position() != start_position_) {
    RaisePosition(err::kBlobStreamLoadHeadersNotAtStart, start_position_, container_->Position(), container_->Size());
  }
  headers_.SetSize(0);
  uncompressed_size_ = 0;
  compressed_size_ = 0;
  const int64_t size = container_->Size();
  const int64_t block_size = block_size_;
  for (int64_t i = 0; i < descriptor_.NumBlocks; ++i) {
    const int64_t p = container_->Position();
    // A container that ends early, in the headers or in a block's data,
    // keeps its complete blocks in repair mode.
    auto ended_early = [&](int64_t needed) {
      if (!repair_) RaiseTooSmall(err::kBlobStreamLoadHeadersTooShort, size, needed);
      // Blocks 0 to i - 1 are complete, so i is the new block count; the caller of the lambda must
      // then leave the loop.
      descriptor_.NumBlocks = i;
      headers_.SetSize(i);
    };
    // Comparing the bytes left avoids adding to a position that might overflow.
    if (size - p < kHeaderSize) {
      ended_early(p + kHeaderSize);
      break;
    }
    uint8_t bytes[kHeaderSize];
    ReadStreamBuffer(bytes, kHeaderSize, *container_, err::kBlobStreamLoadHeadersTooShort);
    const Header h = Header::Load(bytes);
    // The stored sizes are checked before they are used for anything.
    if (h.CompressedSize <= 0 || h.OffsetToNextHeader != h.CompressedSize + kHeaderSize) {
      // The sum saturates because the offset has just been found not to fit the header and may
      // hold any value.
      RaisePosition(err::kBlobStreamLoadHeadersNextHeader, SafeAdd(p, h.OffsetToNextHeader), p + kHeaderSize, size);
    }
    if (size - p - kHeaderSize < h.CompressedSize) {
      ended_early(p + kHeaderSize + h.CompressedSize);
      break;
    }
    // Positions map to blocks by division, so only the last block may be
    // short; a block is known not to be the last once the next one is read
    // (repair mode may end the value after a short block).
    const auto refuse_size = [&](int32_t stored) {
      throw EZORException(err::kBlobStreamUncompressedSizeMismatch, {block_size, stored});
    };
    if (h.UncompressedSize <= 0 || h.UncompressedSize > block_size) refuse_size(h.UncompressedSize);
    // With a block size of 1000, stored sizes 1000, 1000, 400 pass, while 1000, 400, 1000 fail
    // when the third header is read and the second proves not to be the last.
    if (i > 0 && headers_.Item(i - 1).UncompressedSize != block_size) {
      refuse_size(headers_.Item(i - 1).UncompressedSize);
    }
    uncompressed_size_ += h.UncompressedSize;
    compressed_size_ += h.CompressedSize;
    // The recorded position is that of the header; the compressed bytes start kHeaderSize further
    // on.
    headers_.AppendItem(h, p);
    const int64_t next = p + h.OffsetToNextHeader;
    if (container_->Seek(next, soBeginning) != next) {
      RaisePosition(err::kBlobStreamLoadHeadersNextHeader, next, p + kHeaderSize, size);
    }
  }
}

// ---------------------------------------------------------------------------
// Blocks

std::vector<uint8_t> TZORCompressedBLOBStream::DecompressBlock(int64_t index) {
  // The reference stays valid because nothing in this method resizes the header array.
  const Header& h = headers_.Item(index);
  const int64_t data_position = headers_.Position(index) + kHeaderSize;
  EngineBuffer compressed(h.CompressedSize);
  SeekStreamPosition(*container_, err::kBlobStreamDecompressRead, data_position);
  ReadStreamBuffer(compressed.data(), h.CompressedSize, *container_, err::kBlobStreamDecompressRead);
  std::vector<uint8_t> block;
  if (!DecompressBuffer(algorithm_, compressed.data(), h.CompressedSize, h.UncompressedSize,
                        block)) {
    throw EZORException(err::kBlobStreamDecompressFailed,
                        {int(algorithm_), h.CompressedSize, static_cast<int64_t>(block.size())});
  }
  // The length is compared before the checksum, so a wrong size is reported as such and callers
  // may rely on the block having exactly the header's UncompressedSize.
  if (static_cast<int64_t>(block.size()) != h.UncompressedSize) {
    throw EZORException(err::kBlobStreamUncompressedSizeMismatch,
                        {static_cast<int64_t>(block.size()), h.UncompressedSize});
  }
  // The checksum covers the plain bytes, so it catches damage in the container as well as a wrong
  // result of decompression.
  const uint32_t crc = CalculateCRC32(0, block.data(), block.size());
  if (crc != h.Crc32) {
    throw EZORException(err::kBlobStreamChecksumMismatch, {crc, h.Crc32});
  }
  return block;
}

// Fills every header field except OffsetToNextHeader, which WriteBlock and Shrink set themselves.
// Nothing is written to the container here.
std::vector<uint8_t> TZORCompressedBLOBStream::CompressBlock(const uint8_t* data, int32_t count,
                                                             Header* header) {
  header->UncompressedSize = count;
  header->Crc32 = CalculateCRC32(0, data, static_cast<size_t>(count));
  std::vector<uint8_t> compressed;
  if (!CompressBuffer(algorithm_, compression_mode_, data, count, compressed)) {
    throw EZORException(err::kBlobStreamCompressFailed, {int(algorithm_), int(compression_mode_), count, 0});
  }
  header->CompressedSize = static_cast<int32_t>(compressed.size());
  return compressed;
}

void TZORCompressedBLOBStream::WriteBlock(int64_t index, const uint8_t* data, int32_t count) {
  // The entry in the array is changed before the container is, and stays changed if writing fails;
  // Write therefore restores the old entry or drops the new one.
  Header& h = headers_.Item(index);
  const std::vector<uint8_t> compressed = CompressBlock(data, count, &h);
  h.OffsetToNextHeader = h.CompressedSize + kHeaderSize;
  // The block goes wherever the array says, so the caller must have set Position(index)
  // beforehand.
  SeekStreamPosition(*container_, err::kBlobStreamWriteBlockSeek, headers_.Position(index));
  uint8_t bytes[kHeaderSize];
  h.Store(bytes);
  WriteStreamBuffer(bytes, kHeaderSize, *container_, err::kBlobStreamWriteBlockHeader);
  WriteStreamBuffer(compressed.data(), h.CompressedSize, *container_, err::kBlobStreamWriteBlockData);
}

// Sums the compressed sizes afresh from the headers, without the 20 bytes of each header. Callers
// must set uncompressed_size_ and the header count first, since both are copied into the
// descriptor from here.
void TZORCompressedBLOBStream::UpdateSizes() {
  compressed_size_ = 0;
  for (int64_t i = 0; i < headers_.ItemCount(); ++i) compressed_size_ += headers_.Item(i).CompressedSize;
  descriptor_.NumBlocks = headers_.ItemCount();
  descriptor_.UncompressedSize = uncompressed_size_;
  CompressionRate();
}

double TZORCompressedBLOBStream::CompressionRate() {
  // The rate is the percentage saved: 1000 bytes stored in 250 give 75, and a value that
  // compression made larger gives a negative rate. An empty value gets 0 rather than a division by
  // zero.
  compression_rate_ =
      PassThrough() || uncompressed_size_ == 0
          ? 0.0
          : (1.0 - static_cast<double>(compressed_size_) / static_cast<double>(uncompressed_size_)) *
                100.0;
  return compression_rate_;
}

// ---------------------------------------------------------------------------
// Stream operations

int32_t TZORCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (PassThrough()) return PassThroughRead(buffer, count);
  if (count <= 0 || position_ >= uncompressed_size_) return 0;
  const int64_t block_size = block_size_;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t result = 0;
  current_header_ = position_ / block_size;
  while (position_ < uncompressed_size_ && result < count) {
    // No block is kept between calls, so reading even one byte decompresses and checks its entire
    // block.
    const std::vector<uint8_t> block = DecompressBlock(current_header_);
    const int64_t offset = position_ % block_size;
    // With blocks of 1000 and a value of 2500, reading 300 bytes at 900 takes 100 bytes from block
    // 0 and 200 from block 1. The third limit stops the read at the end of the value, where fewer
    // bytes than asked are returned.
    const int64_t n = std::min({block_size - offset, count - result, uncompressed_size_ - position_});
    // The headers were checked on opening, so a block always covers its
    // part of the value; the test keeps a damaged layout from reading past
    // the block all the same.
    if (n <= 0 || offset + n > static_cast<int64_t>(block.size())) {
      throw EZORException(err::kBlobStreamReadFailed, {n});
    }
    std::memcpy(out + result, block.data() + offset, static_cast<size_t>(n));
    result += n;
    position_ += n;
    if (result < count) ++current_header_;
  }
  return static_cast<int32_t>(result);
}

int32_t TZORCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (PassThrough()) return PassThroughWrite(buffer, count);
  if (count <= 0) return 0;
  // New content inside the value could compress to another length and no longer fit between its
  // neighbours, so only appending is allowed.
  if (position_ < uncompressed_size_) {
    throw EZORException(err::kBlobStreamWriteInsideValue, {position_, uncompressed_size_});
  }
  if (position_ > uncompressed_size_) {
    const int64_t target = position_;
    // The gap is filled with zeros: at size 100 and position 150, SetSize appends 50 zero bytes.
    // It does so through Grow, which calls Write with the position at the end, so this branch is
    // not entered again.
    SetSize(target);
    if (position_ != target) RaisePosition(err::kBlobStreamWritePositionWrong, target, position_, uncompressed_size_);
    if (uncompressed_size_ != target) {
      throw EZORException(err::kBlobStreamWriteSizeWrong, {uncompressed_size_, target});
    }
  }
  const int64_t block_size = block_size_;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t written = 0;
  const int64_t last = headers_.ItemCount() - 1;
  current_header_ = std::max<int64_t>(last, 0);
  // The position now equals the value's size, so the remainder is the fill of the last block, and
  // 0 means that it is full or that there is none.
  const int64_t used = position_ % block_size;
  const bool partial = used > 0 && last >= 0;
  if (partial) {
    // The last block has room: rewrite it in place with the new bytes.
    EngineBuffer block(block_size);
    const std::vector<uint8_t> old = DecompressBlock(last);
    if (static_cast<int64_t>(old.size()) != used) {
      throw EZORException(err::kBlobStreamUncompressedSizeMismatch, {static_cast<int64_t>(old.size()), used});
    }
    std::memcpy(block.data(), old.data(), old.size());
    // With blocks of 1000 and a value of 2300, writing 1500 bytes puts 700 into the last block and
    // leaves 800 for one new block.
    const int64_t n = std::min<int64_t>(count, block_size - used);
    std::memcpy(block.data() + used, in, static_cast<size_t>(n));
    // WriteBlock overwrites the entry in place, so a copy is needed to put it back on failure.
    const TZORCompressedStreamBlockHeader old_header = headers_.Item(last);
    try {
      WriteBlock(last, block.data(), static_cast<int32_t>(used + n));
    } catch (...) {
      // The value keeps its old size; a half-written block is caught by its
      // checksum when read.
      headers_.Item(last) = old_header;
      throw;
    }
    written = n;
    ++current_header_;
  }
  if (written < count) {
    int64_t next = start_position_;
    if (last >= 0) {
      if (partial) current_header_ = last;
      // Read after the rewrite above, because the last block may have a different compressed
      // length now, and its offset decides where the next block starts.
      next = headers_.Position(last) + headers_.Item(last).OffsetToNextHeader;
    }
    const int64_t remaining = count - written;
    const int64_t first_new = headers_.ItemCount();
    // Rounds up to whole blocks: 800 remaining bytes at a block size of 1000 need one header, 2001
    // need three. All are made current at once and trimmed if a write fails.
    headers_.SetSize(first_new + (remaining + block_size - 1) / block_size);
    current_header_ = first_new;
    try {
      SeekStreamPosition(*container_, err::kBlobStreamAppendSeek, next);
      while (written < count) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - written, block_size));
        // The container stands just behind the previous block's data. The position must be
        // recorded first, as WriteBlock seeks to it.
        headers_.SetPosition(current_header_, container_->Position());
        WriteBlock(current_header_, in + written, n);
        written += n;
        ++current_header_;
      }
    } catch (...) {
      // Keep the blocks that were written completely, so that the value
      // stays consistent with its headers.
      headers_.SetSize(current_header_);
      uncompressed_size_ += written;
      position_ += written;
      UpdateSizes();
      throw;
    }
  }
  uncompressed_size_ += written;
  position_ += written;
  UpdateSizes();
  return static_cast<int32_t>(written);
}

// Moves only the logical position; the container is positioned later, when a block is read or
// written. Moves before the start stop at 0, so -150 from the end of a 100-byte value gives 0.
// Overflow and positions that the value could never reach give -1 and change nothing.
int64_t TZORCompressedBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (PassThrough()) return PassThroughSeek(offset, origin);
  int64_t base;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = position_; break;
    case soEnd: base = uncompressed_size_; break;
    default: return position_;
  }
  int64_t result;
  if (__builtin_add_overflow(base, offset, &result)) return -1;
  // Positions past the end are allowed up to the largest possible size, because a later Write
  // fills the gap.
  if (result > uncompressed_size_ && result > MaxValueSize()) return -1;
  position_ = result <= 0 ? 0 : result;
  return position_;
}

int64_t TZORCompressedBLOBStream::MaxValueSize() {
  const int64_t container = container_->MaxSize();
  int64_t limit = container > start_position_ ? container - start_position_ : 0;
  // Keeps the number of blocks within 32 bits, the width in which FindPosition returns an index
  // and users of the descriptor take NumBlocks.
  if (!PassThrough()) limit = std::min(limit, int64_t{INT32_MAX} * block_size_);
  return limit;
}

int64_t TZORCompressedBLOBStream::GetSize() {
  // Follows the container's present end, and gives 0 if that lies before the value's start.
  if (PassThrough()) return std::max<int64_t>(container_->Size() - start_position_, 0);
  return uncompressed_size_;
}

void TZORCompressedBLOBStream::SetSize(int64_t new_size) {
  if (PassThrough()) return PassThroughSetSize(new_size);
  new_size = std::max<int64_t>(new_size, 0);
  if (new_size > uncompressed_size_) {
    // Checked before Grow starts, so an impossible size raises without any zeros having been
    // written.
    if (new_size > MaxValueSize()) {
      throw EZORException(err::kBlobStreamSizeBeyondContainer, {new_size, start_position_});
    }
    Grow(new_size);
  } else if (new_size < uncompressed_size_) {
    Shrink(new_size);
  }
}

void TZORCompressedBLOBStream::Grow(int64_t new_size) {
  const int64_t old_size = uncompressed_size_;
  const int64_t extension = new_size - old_size;
  if (extension <= 0) {
    throw EZORException(err::kBlobStreamInvalidExtension, {new_size, old_size, extension});
  }
  const int64_t kept_position = position_;
  // One block of zeros at most is held in memory, however large the extension is.
  const int64_t piece = std::min<int64_t>(block_size_, extension);
  EngineBuffer zeros(piece, /*zeroed=*/true);
  // Write accepts data only at or after the end, so the position is moved there for the time of
  // the extension and put back at the end.
  position_ = old_size;
  int64_t done = 0;
  while (done < extension) {
    // Pieces need not line up with blocks. Growing 2300 to 4000 with blocks of 1000 writes 1000
    // and then 700 zeros: the first piece fills block 2 and begins block 3, the second completes
    // it.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(piece, extension - done));
    const int64_t at = position_;
    const int32_t w = Write(zeros.data(), n);
    if (w != n) {
      throw EZORException(err::kBlobStreamGrowWrite,
                          "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                          {at, uncompressed_size_, n, w});
    }
    done += n;
  }
  position_ = kept_position;
}

void TZORCompressedBLOBStream::Shrink(int64_t new_size) {
  const int64_t block_size = block_size_;
  // k blocks stay whole and r bytes remain of the next. Cutting 2300 to 1400 with blocks of 1000
  // gives k = 1 and r = 400, so block 1 is compressed again from its first 400 bytes.
  const int64_t k = new_size / block_size;
  const int64_t r = new_size % block_size;
  if (r > 0) {
    // The block must be decompressed and compressed again before the container is cut, since the
    // cut removes its stored bytes.
    const std::vector<uint8_t> old = DecompressBlock(k);
    // A copy, so that a failed compression leaves the array as it was, and resizing the array
    // below cannot invalidate it.
    Header h = headers_.Item(k);
    const std::vector<uint8_t> compressed = CompressBlock(old.data(), static_cast<int32_t>(r), &h);
    headers_.SetSize(k + 1);
    descriptor_.NumBlocks = k + 1;
    const int64_t at = headers_.Position(k);
    // Cuts at the old block's header, so the shortened block takes the same place and ends the
    // container.
    container_->SetSize(at);
    if (container_->Size() != at) {
      throw EZORException(err::kBlobStreamShrinkSizeWrong, {container_->Size(), at});
    }
    const int64_t end = container_->Seek(0, soEnd);
    if (end != container_->Size())
      RaisePosition(err::kBlobStreamShrinkSeekEnd, container_->Size(), end, container_->Size());
    h.OffsetToNextHeader = h.CompressedSize + kHeaderSize;
    headers_.Item(k) = h;
    headers_.SetPosition(k, end);
    uint8_t bytes[kHeaderSize];
    h.Store(bytes);
    if (container_->Write(bytes, kHeaderSize) != kHeaderSize) {
      throw EZORException(err::kBlobStreamShrinkWriteHeader);
    }
    if (container_->Write(compressed.data(), h.CompressedSize) != h.CompressedSize) {
      throw EZORException(err::kBlobStreamShrinkWriteData);
    }
  } else {
    headers_.SetSize(k);
    descriptor_.NumBlocks = k;
  }
  // Must come before UpdateSizes, which passes it on to the descriptor and computes the rate from
  // it.
  uncompressed_size_ = new_size;
  UpdateSizes();
  if (position_ > new_size) position_ = new_size;
}

// ---------------------------------------------------------------------------
// Pass-through mode

void TZORCompressedBLOBStream::RaiseSizeBeyondContainer(int64_t new_size) {
  throw EZORException(err::kBlobStreamPassThroughSizeBeyondContainer, {new_size, start_position_});
}

int32_t TZORCompressedBLOBStream::PassThroughRead(void* buffer, int32_t count) {
  const int32_t n = container_->Read(buffer, count);
  // The container does the moving in this mode, so the stream's position is derived from it after
  // each transfer, also when fewer bytes were moved than asked.
  position_ = container_->Position() - start_position_;
  return n;
}

int32_t TZORCompressedBLOBStream::PassThroughWrite(const void* buffer, int32_t count) {
  const int32_t n = container_->Write(buffer, count);
  position_ = container_->Position() - start_position_;
  // The container's end is the value's end here, so the size also stays right when the write
  // overlapped existing bytes instead of extending them.
  uncompressed_size_ = compressed_size_ = container_->Size() - start_position_;
  descriptor_.UncompressedSize = uncompressed_size_;
  return n;
}

int64_t TZORCompressedBLOBStream::PassThroughSeek(int64_t offset, TSeekOrigin origin) {
  int64_t base;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = position_; break;
    case soEnd: base = GetSize(); break;
    default: return position_;
  }
  int64_t result;
  if (__builtin_add_overflow(base, offset, &result)) return -1;
  // Never before the value: the bytes there belong to the container's owner.
  result = std::max<int64_t>(result, 0);
  // A position whose container offset does not fit is refused like any
  // other move the stream cannot make (-1, nothing moved).
  int64_t target;
  if (__builtin_add_overflow(start_position_, result, &target)) return -1;
  if (result > uncompressed_size_ && result > MaxValueSize()) return -1;
  // Unlike Seek for blocks, this must move the container at once, because pass-through reads and
  // writes start wherever it stands.
  const int64_t at = container_->Seek(target, soBeginning);
  // A container that refuses the move answers with something below the start, which is reported as
  // -1 with position_ unchanged.
  if (at < start_position_) return -1;
  position_ = at - start_position_;
  return position_;
}

void TZORCompressedBLOBStream::PassThroughSetSize(int64_t new_size) {
  new_size = std::max<int64_t>(new_size, 0);
  const int64_t old_end = container_->Size();
  int64_t new_end;
  // A size the container cannot take raises before anything changes; the
  // bytes before the value belong to the container's owner.
  if (__builtin_add_overflow(start_position_, new_size, &new_end)) RaiseSizeBeyondContainer(new_size);
  if (new_size > uncompressed_size_ && new_size > MaxValueSize()) RaiseSizeBeyondContainer(new_size);
  // Remembered because both the rollback and the zero fill below have to put the container back
  // where it stood.
  const int64_t position = container_->Position();
  container_->SetSize(new_end);
  if (container_->Size() != new_end) {
    // The container may have changed its size without reaching the one asked for, so the old end
    // is set again before raising.
    container_->SetSize(old_end);
    container_->SetPosition(position);
    RaiseSizeBeyondContainer(new_size);
  }
  if (new_end > old_end) {
    // Containers do not clear what they grow by; a value grows by zeros, as
    // a compressed one does, never by stale heap bytes.
    const int64_t piece = std::min<int64_t>(new_end - old_end, 65536);
    EngineBuffer zeros(piece, /*zeroed=*/true);
    SeekStreamPosition(*container_, err::kBlobStreamGrowWrite, old_end);
    for (int64_t at = old_end; at < new_end; at += piece) {
      WriteStreamBuffer(zeros.data(), static_cast<int32_t>(std::min(piece, new_end - at)), *container_,
                        err::kBlobStreamGrowWrite);
    }
    container_->SetPosition(position);
  }
  uncompressed_size_ = compressed_size_ = container_->Size() - start_position_;
  descriptor_.UncompressedSize = uncompressed_size_;
  // Derived afresh because the container may have moved its position when it was cut; a position
  // before the value's start counts as 0.
  position_ = std::max<int64_t>(container_->Position() - start_position_, 0);
}

}  // namespace zor
