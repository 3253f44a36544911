// MD5 (RFC 1321), for the standard security handler's keys and the
// document identifier. Not for anything that needs a secure hash: the PDF
// format fixes this algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zetpdf {

class TrpxMD5 {
 public:
  TrpxMD5() { Init(); }

  // Zero bit count and the initial chaining state.
  void Init();
  // Hashes `nInputLen` more bytes; any lengths, any number of calls.
  void Update(const void* chInput, std::size_t nInputLen);
  // Pads, stores the digest and wipes the state, count and buffer: call
  // Init before hashing anew.
  void Finalize();
  // The 16 digest bytes of the last Finalize.
  const std::uint8_t* Digest() const { return m_Digest; }

 private:
  std::uint32_t m_State[4];
  std::uint32_t m_Count[2];  // bits hashed so far, low word first
  std::uint8_t m_Buffer[64];
  std::uint8_t m_Digest[16] = {};
};

// Hashes `Length` bytes of `Data` and copies the 16 digest bytes to `Target`.
void MD5Digest(const void* Data, std::size_t Length, std::uint8_t* Target);
// The digest of the bytes of `Text` as 32 lower-case hexadecimal digits.
std::string MD5String(std::string_view Text);

// The pieces of MD5 that the block-hash framework of the image identities
// (crypto_hash.h) shares with TrpxMD5.
namespace md5_internal {
// The chaining state before the first block.
void InitialState(std::uint32_t state[4]);
// One MD5 compression of a 64-byte block into `state`.
void Transform(std::uint32_t state[4], const std::uint8_t block[64]);
// The state as the 16 digest bytes (each word little-endian).
void StoreDigest(const std::uint32_t state[4], std::uint8_t digest[16]);
}  // namespace md5_internal

}  // namespace zetpdf
