// Bit array. Counting runs over 8-byte words with the processor's
// population count, so a count or a rank costs one step per 64 bits; the
// padding bits of the last byte are kept clear so whole-byte counts need
// no correction.
#include "engine/core/containers/zor_bits_array.h"

#include <bit>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/metadata/zor_stream_fields.h"

namespace zor {
namespace {

int64_t CountBits(const uint8_t* bytes, int64_t count) {
  int64_t total = 0;
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    total += std::popcount(word);
  }
  for (; i < count; ++i) total += std::popcount(bytes[i]);
  return total;
}

// Clears the bits of the last byte at and beyond `size`.
void MaskPadding(uint8_t* bytes, int64_t size) {
  if (size % 8 != 0) bytes[size / 8] &= static_cast<uint8_t>((1u << (size % 8)) - 1);
}

[[noreturn]] void RaiseInvalidBit(const ZORError& native_error, int64_t bit_no, int64_t limit) {
  throw EZORException(native_error, {bit_no, limit});
}

// Frees an engine block when the scope ends, unless released.
struct BlockGuard {
  uint8_t* block = nullptr;
  ~BlockGuard() {
    try {
      MemoryManager().FreeMem(block);
    } catch (...) {
      // Only a trampled block fails to release, and the manager reported
      // it when it found it; a destructor must not raise.
    }
  }
};

}  // namespace

TZORBitsArray::~TZORBitsArray() {
  try {
    MemoryManager().FreeMem(bits_);
  } catch (...) {
    // The manager has already reported a trampled block; a destructor must
    // not raise.
  }
}

void TZORBitsArray::SetSize(int64_t size) {
  if (size < 0 || size > kMaxSize) throw EZORException(err::kBitsArrayInvalidSize, {size});
  const int64_t old_bytes = ByteCount();
  const int64_t new_bytes = (size + 7) / 8;
  if (new_bytes == 0) {
    MemoryManager().FreeAndNillMem(bits_);
    size_ = 0;
    non_zero_bit_count_ = 0;
    return;
  }
  if (bits_ == nullptr) {
    bits_ = static_cast<uint8_t*>(MemoryManager().AllocMem(new_bytes));
  } else if (new_bytes != old_bytes) {
    MemoryManager().ReallocMemAndClearTail(bits_, new_bytes);
  }
  if (size < size_) {
    MaskPadding(bits_, size);
    non_zero_bit_count_ = static_cast<int32_t>(CountBits(bits_, new_bytes));
  }
  size_ = static_cast<int32_t>(size);
}

bool TZORBitsArray::GetBit(int64_t bit_no) const {
  if (bit_no < 0 || bit_no >= size_) RaiseInvalidBit(err::kBitsArrayGetBitInvalid, bit_no, size_);
  return (bits_[bit_no / 8] >> (bit_no % 8) & 1) != 0;
}

void TZORBitsArray::SetBit(int64_t bit_no, bool value) {
  if (bit_no < 0 || bit_no >= size_) RaiseInvalidBit(err::kBitsArraySetBitInvalid, bit_no, size_);
  uint8_t& byte = bits_[bit_no / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit_no % 8));
  if (((byte & mask) != 0) == value) return;
  if (value) {
    byte = static_cast<uint8_t>(byte | mask);
    ++non_zero_bit_count_;
  } else {
    byte = static_cast<uint8_t>(byte & ~mask);
    --non_zero_bit_count_;
  }
}

void TZORBitsArray::SetAllBits() {
  if (size_ == 0) return;
  std::memset(bits_, 0xFF, static_cast<size_t>(ByteCount()));
  MaskPadding(bits_, size_);
  non_zero_bit_count_ = size_;
}

bool TZORBitsArray::FindBit(bool value, int32_t& bit_no) const {
  const uint8_t skip = value ? 0x00 : 0xFF;
  const int32_t bytes = ByteCount();
  for (int32_t i = 0; i < bytes; ++i) {
    if (bits_[i] == skip) continue;
    const int byte = value ? bits_[i] : static_cast<uint8_t>(~bits_[i]);
    const int64_t found = int64_t{i} * 8 + std::countr_zero(static_cast<unsigned>(byte));
    // A clear padding bit is no bit of the array.
    if (found >= size_) return false;
    bit_no = static_cast<int32_t>(found);
    return true;
  }
  return false;
}

bool TZORBitsArray::Find(bool restart, bool go_forward, int64_t cur_bit_no, int32_t& found_bit_no) const {
  if (size_ == 0) return false;
  if (go_forward) {
    if (!restart && cur_bit_no >= size_ - 1) return false;
    const int64_t bit = restart || cur_bit_no < 0 ? 0 : cur_bit_no + 1;
    // The rest of the first byte, then whole bytes; padding bits are clear.
    int64_t byte_no = bit / 8;
    unsigned byte = bits_[byte_no] & (0xFFu << (bit % 8));
    const int64_t bytes = ByteCount();
    while (byte == 0) {
      if (++byte_no >= bytes) return false;
      byte = bits_[byte_no];
    }
    found_bit_no = static_cast<int32_t>(byte_no * 8 + std::countr_zero(byte));
    return true;
  }
  if (!restart && cur_bit_no <= 0) return false;
  const int64_t bit = restart || cur_bit_no > size_ ? size_ - 1 : cur_bit_no - 1;
  int64_t byte_no = bit / 8;
  unsigned byte = bits_[byte_no] & (0xFFu >> (7 - bit % 8));
  while (byte == 0) {
    if (--byte_no < 0) return false;
    byte = bits_[byte_no];
  }
  found_bit_no = static_cast<int32_t>(byte_no * 8 + 31 - std::countl_zero(byte));
  return true;
}

int32_t TZORBitsArray::GetBitNoByBitPosition(int64_t bit_position) const {
  if (bit_position < 0 || bit_position >= non_zero_bit_count_) {
    RaiseInvalidBit(err::kBitsArrayInvalidBitPosition, bit_position, non_zero_bit_count_);
  }
  if (non_zero_bit_count_ == size_) return static_cast<int32_t>(bit_position);
  int64_t rank = bit_position;
  int64_t i = 0;
  const int64_t bytes = ByteCount();
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, bits_ + i, 8);
    const int count = std::popcount(word);
    if (rank < count) break;
    rank -= count;
  }
  for (;; ++i) {
    // The rank lies within this byte once it is below the byte's count;
    // the count check above guarantees that happens before the end.
    unsigned byte = bits_[i];
    const int count = std::popcount(byte);
    if (rank >= count) {
      rank -= count;
      continue;
    }
    for (; rank > 0; --rank) byte &= byte - 1;  // drop the lowest set bits
    return static_cast<int32_t>(i * 8 + std::countr_zero(byte));
  }
}

int32_t TZORBitsArray::GetBitPositionByBitNo(int64_t bit_no) const {
  if (bit_no < 0 || bit_no >= size_) RaiseInvalidBit(err::kBitsArrayPositionByBitNoInvalid, bit_no, size_);
  if (non_zero_bit_count_ == size_) return static_cast<int32_t>(bit_no);
  const int64_t byte_no = bit_no / 8;
  const unsigned last = bits_[byte_no] & (0xFFu >> (7 - bit_no % 8));
  return static_cast<int32_t>(CountBits(bits_, byte_no) + std::popcount(last) - 1);
}

void TZORBitsArray::SaveToStream(TZORStream& stream) const {
  WriteStreamInt32(stream, size_, err::kBitsArraySaveSize);
  WriteStreamInt32(stream, non_zero_bit_count_, err::kBitsArraySaveBitCount);
  if (size_ == 0) return;
  if (bits_ == nullptr) throw EZORException(err::kBitsArraySaveNoBuffer);
  WriteStreamBuffer(bits_, ByteCount(), stream, err::kBitsArraySaveBits);
}

void TZORBitsArray::LoadFromStream(TZORStream& stream) {
  const int32_t size = ReadStreamInt32(stream, err::kBitsArrayLoadSize);
  if (size < 0) RaiseInvalidStreamValue(stream, size, err::kBitsArrayLoadSize);
  const int32_t count = ReadStreamInt32(stream, err::kBitsArrayLoadBitCount);
  if (count < 0 || count > size) RaiseInvalidStreamValue(stream, count, err::kBitsArrayLoadBitCount);
  const int32_t bytes = static_cast<int32_t>((int64_t{size} + 7) / 8);
  BlockGuard loaded;
  if (bytes > 0) {
    if (bytes > StreamBytesLeft(stream)) RaiseStreamTooShort(stream, bytes, err::kBitsArrayLoadBits);
    loaded.block = static_cast<uint8_t*>(MemoryManager().GetMem(bytes));
    ReadStreamBuffer(loaded.block, bytes, stream, err::kBitsArrayLoadBits);
    // Stray padding bits are no bits of the array: drop them before
    // counting, so the stored count is checked against the real bits.
    MaskPadding(loaded.block, size);
    if (CountBits(loaded.block, bytes) != count) RaiseInvalidStreamValue(stream, count, err::kBitsArrayLoadBitCount);
  }
  MemoryManager().FreeAndNillMem(bits_);
  bits_ = loaded.block;
  loaded.block = nullptr;
  size_ = size;
  non_zero_bit_count_ = count;
}

}  // namespace zor
