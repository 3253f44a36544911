// Message digests: MD4, RIPEMD-128 and RIPEMD-256.
//
// A hash runs Init, then Calc over the message in pieces of any size, then
// Done; the digest is then readable at DigestKey (DigestKeySize bytes: the
// state words from word 0 up, each little-endian, which is each algorithm's
// standard byte string). Done does not reset anything; a new message starts
// with Init. The three share MD4's framing: 64-byte blocks, the 0x80 pad byte
// and a 64-bit little-endian bit count, counted here in 64 bits so that
// messages of any length get the standard field.
//
// A cipher keys itself from the digest of a password (cipher.h). As a
// TProtection a hash can also scramble or mask buffers (ProcessBuffer).
//
// Hash classes are referred to by a factory function (THashClass); the
// default for a new cipher is RIPEMD-256. The digest and the block buffer,
// which hold key material while a cipher is keyed, are wiped when the object
// dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/crypto/protection.h"

namespace zorcrypto {

class ByteStream;
class THash;
using THashClass = std::unique_ptr<THash> (*)();

class THash : public TProtection {
 public:
  using TProtection::TProtection;

  virtual const char* ClassName() const = 0;
  virtual void Init() = 0;
  virtual void Calc(const void* data, size_t size) = 0;
  virtual void Done() = 0;
  virtual uint8_t* DigestKey() = 0;
  virtual size_t DigestKeySize() const = 0;

  // The digest as text of a string format (-1: the default, base 64).
  std::string DigestStr(int format = -1);

  // One-call digests with the result as text of a string format (a null
  // class: the default). A hash of the class is made with `protection`
  // chained behind it (none: the data's own digest); a chained object
  // processes each piece first (paCalc), so the digest is that of the data
  // as the chain hands it over: of a cipher's output, for one. The chain's
  // objects keep the state the run leaves them in (a cipher's feedback).
  // The caller's buffer is never changed.
  static std::string CalcBuffer(THashClass hash_class, const void* buffer, size_t size,
                                std::shared_ptr<TProtection> protection = nullptr, int format = -1);
  static std::string CalcString(THashClass hash_class, std::string_view data,
                                std::shared_ptr<TProtection> protection = nullptr, int format = -1);
  // `size` bytes of `stream` from its position (negative: the whole stream
  // from position 0), through CodeStream with paCalc: chunks of at most
  // 4096 bytes (whole units of the chain), the progress hook, and a stop at
  // the end of the stream.
  static std::string CalcStream(THashClass hash_class, ByteStream& stream, int64_t size,
                                std::shared_ptr<TProtection> protection = nullptr, int format = -1);
  // The whole file (a UTF-8 path), read with other readers allowed. Throws
  // zet::OsError when it cannot be opened or read.
  static std::string CalcFile(THashClass hash_class, const std::string& file_name,
                              std::shared_ptr<TProtection> protection = nullptr, int format = -1);

  // The expected digest of the class's self-test. No class carries one: the
  // base throws Exception "Not implemented 14", each hash its own text
  // ("THash_MD4.TestVector not implemented 28", ...).
  virtual const uint8_t* TestVector() const;
  // Not provided, for want of a vector: throws Exception "Not implemented 14".
  static void SelfTest();

  // TProtection: Begin starts a message; End ends it for paCalc and restarts
  // otherwise. ProcessBuffer: paCalc digests the buffer; paScramble and
  // paWipe overwrite it piecewise with digests of itself; paEncode and
  // paDecode mask it piecewise with digests of the running digest.
  void BeginCoding(TPAction action) override;
  void EndCoding(TPAction action) override;
  void ProcessBuffer(uint8_t* buffer, size_t size, TPAction action) override;

 protected:
  size_t ProcessingUnit() const override { return DigestKeySize(); }
};

// MD4 (RFC 1320), and the framing the RIPEMD classes inherit.
class THash_MD4 : public THash {
 public:
  explicit THash_MD4(std::shared_ptr<TProtection> protection = nullptr);
  ~THash_MD4() override;

  static std::unique_ptr<THash> Create() { return std::make_unique<THash_MD4>(); }

  const char* ClassName() const override { return "THash_MD4"; }
  void Init() override;
  void Calc(const void* data, size_t size) override;
  void Done() override;
  uint8_t* DigestKey() override { return digest_; }
  size_t DigestKeySize() const override { return 16; }
  const uint8_t* TestVector() const override;

  // Bytes taken in since Init.
  uint64_t Count() const { return count_; }

 protected:
  virtual void TransformBlock(const uint8_t* block);

  // The chaining state as little-endian words (MD4 and RIPEMD-128 use the
  // first four, RIPEMD-256 all eight).
  uint8_t digest_[32];

 private:
  uint64_t count_ = 0;
  uint8_t buffer_[64];
};

// RIPEMD-128 (Dobbertin, Bosselaers, Preneel): MD4's initial words.
class THash_RipeMD128 : public THash_MD4 {
 public:
  using THash_MD4::THash_MD4;
  static std::unique_ptr<THash> Create() { return std::make_unique<THash_RipeMD128>(); }
  const char* ClassName() const override { return "THash_RipeMD128"; }
  const uint8_t* TestVector() const override;

 protected:
  void TransformBlock(const uint8_t* block) override;
};

// RIPEMD-256: two lines of RIPEMD-128 that swap one chaining word after each
// round; a 32-byte digest.
class THash_RipeMD256 : public THash_MD4 {
 public:
  using THash_MD4::THash_MD4;
  static std::unique_ptr<THash> Create() { return std::make_unique<THash_RipeMD256>(); }
  const char* ClassName() const override { return "THash_RipeMD256"; }
  const uint8_t* TestVector() const override;
  void Init() override;
  size_t DigestKeySize() const override { return 32; }

 protected:
  void TransformBlock(const uint8_t* block) override;
};

// THash_RipeMD256.
THashClass DefaultHashClass();

// The last eight bytes of the final block: the message length in bits as a
// 64-bit little-endian number (byte_count * 8, modulo 2^64).
void PutBitLength(uint8_t* dst, uint64_t byte_count);

}  // namespace zorcrypto
