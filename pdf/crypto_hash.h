// Block hashes, the identities of the images a document holds (an image is
// written once per page for each distinct digest, pdf_objects.h).
//
// TCryptoHash is the framing: bytes pushed one at a time, as a buffer or as
// a whole stream are gathered in a block of the hash's size (FChunk) and
// each full block is compressed into the hash's state; FLength counts every
// byte pushed. GetDigest ends the message with the length block (the MD
// family's: a 0x80 byte, zeros up to eight bytes before a block's end, then
// the message's length in bits as eight little-endian bytes, modulo 2^64),
// copies the digest out and starts the hash on a new message, as Reset does.
//
// TCryptoMD5 is MD5 (RFC 1321) on this framing. Its compression is the one
// of the security handler's MD5 (md5.h), which keeps its own framing for
// the keys and the document identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

namespace zetpdf {

class TCryptoHash {
 public:
  virtual ~TCryptoHash() = default;
  TCryptoHash(const TCryptoHash&) = delete;
  TCryptoHash& operator=(const TCryptoHash&) = delete;

  // Forgets everything pushed: the next byte starts a new message.
  virtual void Reset();
  // Ends the message and writes its digest, `Size` bytes, to `Digest`; the
  // hash then starts a new message. A size other than DigestSize throws
  // std::invalid_argument and changes nothing.
  virtual void GetDigest(std::uint8_t* Digest, std::size_t Size) = 0;
  virtual std::size_t DigestSize() const = 0;
  // The size of a block.
  std::size_t ChunkSize() const { return FChunk.size(); }

  void Push(std::uint8_t b);
  void Push(const void* Data, std::size_t Size);
  // The whole stream from its first byte, read a block's size at a time
  // until a read gives nothing. A stream that cannot be set to its start or
  // fails while it is read throws std::runtime_error "Stream read error";
  // what was pushed of it stays pushed.
  void Push(std::istream& Stream);

 protected:
  // `ChunkSize` bytes a block; at least 16 (room for the length block).
  explicit TCryptoHash(std::size_t ChunkSize);

  // Compresses the full block in FChunk into the state.
  virtual void Compress() = 0;
  // Pushes the length block, which compresses the last block.
  virtual void Finish();

  std::vector<std::uint8_t> FChunk;  // the block being filled
  std::uint64_t FLength = 0;         // bytes pushed since Reset
};

class TCryptoMD5 : public TCryptoHash {
 public:
  TCryptoMD5();

  // The length, and the initial state of RFC 1321.
  void Reset() override;
  // `Size` must be 16.
  void GetDigest(std::uint8_t* Digest, std::size_t Size) override;
  std::size_t DigestSize() const override { return 16; }

 protected:
  void Compress() override;

 private:
  std::uint32_t FState[4] = {};
};

}  // namespace zetpdf
