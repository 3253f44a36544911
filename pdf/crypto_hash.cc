// Block framing and MD5 on it.
#include "pdf/crypto_hash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pdf/md5.h"

namespace zetpdf {

// --- framing ---------------------------------------------------------------

TCryptoHash::TCryptoHash(std::size_t ChunkSize) : FChunk(ChunkSize, 0) {
  // FChunk is already sized when this test runs; throwing here keeps a block size of 0 away from
  // the modulo in the Push methods and leaves Finish its eight bytes for the length.
  if (ChunkSize < 16) throw std::invalid_argument("TCryptoHash: a block holds at least 16 bytes");
}

void TCryptoHash::Reset() {
  FLength = 0;
  std::fill(FChunk.begin(), FChunk.end(), 0);
}

void TCryptoHash::Push(std::uint8_t b) {
  FChunk[FLength % FChunk.size()] = b;
  ++FLength;
  if (FLength % FChunk.size() == 0) Compress();
}

void TCryptoHash::Push(const void* Data, std::size_t Size) {
  const auto* in = static_cast<const std::uint8_t*>(Data);
  const std::size_t block = FChunk.size();
  while (Size > 0) {
    const std::size_t at = FLength % block;
    const std::size_t piece = std::min(Size, block - at);
    std::memcpy(FChunk.data() + at, in, piece);
    FLength += piece;
    in += piece;
    Size -= piece;
    // With 60 bytes waiting in a 64-byte block, a push of 10 copies 4, compresses, and then puts
    // the other 6 at offset 0.
    if (at + piece == block) Compress();
  }
}

void TCryptoHash::Push(std::istream& Stream) {
  // A stream already read to its end may still carry failbit, and seekg fails on such a stream, so
  // the flags are cleared first.
  Stream.clear();
  if (!Stream.seekg(0)) throw std::runtime_error("Stream read error");
  std::vector<char> piece(FChunk.size());
  for (;;) {
    Stream.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const std::streamsize got = Stream.gcount();
    if (got <= 0) break;
    Push(piece.data(), static_cast<std::size_t>(got));
  }
  // The end of the stream ends the reading; anything else is a failure.
  if (Stream.bad() || !Stream.eof()) throw std::runtime_error("Stream read error");
}

void TCryptoHash::Finish() {
  // Taken before the padding, because each Push below raises FLength. In 64-byte blocks a 3-byte
  // message gets 0x80, 52 zeros and 8 length bytes; a 56-byte message has no room left for them
  // and spills into a second block.
  const std::uint64_t bits = FLength * 8;  // modulo 2^64
  const std::size_t block = FChunk.size();
  Push(0x80);
  while (FLength % block != block - 8) Push(0);
  for (int i = 0; i < 8; ++i) Push(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// --- MD5 -------------------------------------------------------------------

TCryptoMD5::TCryptoMD5() : TCryptoHash(64) { Reset(); }

void TCryptoMD5::Reset() {
  TCryptoHash::Reset();
  md5_internal::InitialState(FState);
}

void TCryptoMD5::Compress() { md5_internal::Transform(FState, FChunk.data()); }

void TCryptoMD5::GetDigest(std::uint8_t* Digest, std::size_t Size) {
  // Tested before Finish, which would already have padded the message.
  if (Size != DigestSize()) throw std::invalid_argument("TCryptoMD5: the digest has 16 bytes");
  Finish();
  md5_internal::StoreDigest(FState, Digest);
  Reset();
}

}  // namespace zetpdf
