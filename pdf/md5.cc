// MD5 as RFC 1321 publishes it: 64-byte blocks, little-endian words, the
// sine-derived constants, and the padding of a 0x80 byte, zeros and the bit
// length as eight little-endian bytes.
#include "pdf/md5.h"

#include <cstring>

namespace zetpdf {

namespace md5_internal {

namespace {

// Transform adds entry i in step i, so the order counts as much as the values: one moved or
// altered entry changes every digest.
constexpr std::uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// Rotation of each step, one row for each round of sixteen. The amounts run from 4 to 23, inside
// the range Rotl can take.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// `n` must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: the bytes
// 01 02 03 04 give 0x04030201.
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

void InitialState(std::uint32_t state[4]) {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
}

void StoreDigest(const std::uint32_t state[4], std::uint8_t digest[16]) {
  for (int i = 0; i < 4; ++i) {
    // Low byte first, the inverse of LoadLE32: 0x67452301 is stored as 01 23 45 67.
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (8 * j));
  }
}

void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round reads all sixteen words once in its own order. Here i = 16, 17, 18 pick words
      // 1, 6, 11; the next round starts 5, 8, 11 and the last 0, 7, 14.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The old `d` becomes the new `a`, but `a` is still needed for the sum below, so it waits in
    // `t`. For the same reason `c` takes `b` before `b` changes.
    const std::uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kK[i] + x[g], kShift[i]);
    a = t;
  }
  // Adding to the incoming state, not replacing it, chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace md5_internal

void TrpxMD5::Init() {
  m_Count[0] = m_Count[1] = 0;
  md5_internal::InitialState(m_State);
  std::memset(m_Buffer, 0, sizeof m_Buffer);
}

void TrpxMD5::Update(const void* chInput, std::size_t nInputLen) {
  const auto* in = static_cast<const std::uint8_t*>(chInput);
  // Bytes waiting in m_Buffer, derived from the bit count: after 70 bytes the count is 560, and 70
  // mod 64 leaves 6. The low word is enough, since 2^32 bits are a whole number of blocks.
  std::size_t index = (m_Count[0] >> 3) & 0x3F;
  // The bit count is kept modulo 2^64, as the format defines it.
  const std::uint64_t bits = (static_cast<std::uint64_t>(m_Count[1]) << 32 | m_Count[0]) +
                             (static_cast<std::uint64_t>(nInputLen) << 3);
  m_Count[0] = static_cast<std::uint32_t>(bits);
  m_Count[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t i = 0;
  const std::size_t part = 64 - index;
  // Completes the waiting block, then hashes whole blocks straight from the input. With 60 bytes
  // waiting and 80 arriving, 4 fill the buffer, 64 are hashed in place and 12 remain for the
  // buffer.
  if (nInputLen >= part) {
    std::memcpy(m_Buffer + index, in, part);
    md5_internal::Transform(m_State, m_Buffer);
    for (i = part; i + 63 < nInputLen; i += 64) md5_internal::Transform(m_State, in + i);
    index = 0;
  }
  // The test skips memcpy when nothing is left, so an empty input may come with a null pointer.
  if (nInputLen > i) std::memcpy(m_Buffer + index, in + i, nInputLen - i);
}

void TrpxMD5::Finalize() {
  // The length is saved before padding, because Update counts the padding bytes too.
  std::uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<std::uint8_t>(m_Count[0] >> (8 * i));
    bits[4 + i] = static_cast<std::uint8_t>(m_Count[1] >> (8 * i));
  }
  const std::size_t index = (m_Count[0] >> 3) & 0x3F;
  // Fills up to byte 56 of a block, leaving room for the eight length bytes, and adds at least one
  // byte: index 55 gives 1, index 56 gives 64, index 63 gives 57. The 64 bytes of kPadding
  // therefore suffice.
  const std::size_t pad = index < 56 ? 56 - index : 120 - index;
  static const std::uint8_t kPadding[64] = {0x80};
  Update(kPadding, pad);
  Update(bits, 8);
  md5_internal::StoreDigest(m_State, m_Digest);
  std::memset(m_State, 0, sizeof m_State);
  std::memset(m_Count, 0, sizeof m_Count);
  std::memset(m_Buffer, 0, sizeof m_Buffer);
}

void MD5Digest(const void* Data, std::size_t Length, std::uint8_t* Target) {
  TrpxMD5 md5;
  md5.Update(Data, Length);
  md5.Finalize();
  // Finalize wipes the state but leaves m_Digest, so the result can still be read here.
  std::memcpy(Target, md5.Digest(), 16);
}

std::string MD5String(std::string_view Text) {
  std::uint8_t digest[16];
  MD5Digest(Text.data(), Text.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace zetpdf
