// The block-cipher frame: keying from a password, chaining modes, wiping.
//
// A `TCipher` owns the state of one message: the initial vector V, the
// feedback register F and a scratch block B, each BufSize bytes, plus the key
// schedule of the concrete cipher (ciphers.h). Keying (`Init` with raw key
// bytes, `InitKey` with a password) sets V and F; `EncodeBuffer` and
// `DecodeBuffer` advance F, so consecutive calls continue one message until
// `Done` returns F to V. `Protect` wipes everything and leaves the object
// unkeyed; it runs at the start of every keying and when the object dies.
//
// Modes, n = BufSize, E/D = one block enciphered/deciphered in place:
//   cmCTS  the database's mode: each whole block C = E(P ^ F), F ^= C; a tail
//          of r < n bytes is XORed with the first r bytes of B = E(F), and
//          F ^= B. (Not the ciphertext stealing of the literature: the tail is
//          a key stream, and F carries the XOR of all cipher blocks so far.)
//   cmCBC  C = E(P ^ F), F = C; tail as cmCTS
//   cmCFB, cmOFB  byte-wise, one encipherment per byte
//   cmECB  whole blocks only; a partial block is refused, since no rule
//          for it could be deciphered again
//   cmCTSMAC, cmCBCMAC, cmCFBMAC  leave the data alone and only run F as the
//          MAC of what passed
// Any size of 0 or more is allowed (except cmECB's tails); source and
// destination may be the same buffer or overlap.
//
// Key derivation (`InitKey`): the password's bytes are digested by the hash
// class (RIPEMD-256 unless set), the cipher is keyed with the first
// min(DigestKeySize, KeySize) digest bytes, and the digest inside the hash
// object is then enciphered in place so the key bytes do not stay readable.
// Without an IVector, V = E(0xFF...) under the new key; the storage passes
// `Vector()`, which keying has just filled with 0xFF bytes, so its V is all
// 0xFF bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/crypto/hash.h"
#include "engine/crypto/protection.h"

namespace zorcrypto {

enum class TCipherMode : uint8_t { cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

class TCipher : public TProtection {
 public:
  static constexpr size_t kMaxBufSize = 24;

  ~TCipher() override;

  virtual const char* ClassName() const = 0;

  TCipherMode Mode = TCipherMode::cmCTS;

  size_t BufSize() const { return buf_size_; }
  size_t KeySize() const { return key_size_; }
  // Bytes of key schedule.
  virtual size_t UserSize() const = 0;

  THashClass HashClass() const { return hash_class_; }
  // The same class keeps the hash object; another one (null = the default)
  // releases it, and the next use of Hash() makes a new one.
  void SetHashClass(THashClass hash_class);
  THash& Hash();

  bool HasHashKey() const { return has_hash_key_; }
  bool Initialized() const { return initialized_; }

  uint8_t* Vector() { return vector_; }
  const uint8_t* Feedback() const { return feedback_; }
  const uint8_t* Buffer() const { return buffer_; }

  // Keys the cipher with `size` raw key bytes (`key` may be null only when
  // `size` is 0); a longer key is cut to KeySize. `ivector` points to
  // BufSize bytes of initial vector, or is null.
  virtual void Init(const void* key, size_t size, const void* ivector) = 0;
  // Keys the cipher from a password through the hash class.
  void InitKey(std::string_view key, const void* ivector);

  // Throw ECipherException (code 3) when the cipher is not keyed.
  void EncodeBuffer(const void* source, void* dest, size_t size);
  void DecodeBuffer(const void* source, void* dest, size_t size);

  // The expected bytes of the class's self-test. No class carries one: the
  // base throws Exception "Not implemented 14", each cipher its own text
  // ("TCipher_Rijndael.TestVector not implemented 20", ...).
  virtual const uint8_t* TestVector() const;

  // Ends a message: B receives F and F returns to V (when they differ).
  void Done();
  // Wipes key schedule, V, F and B; V and F end as 0xFF bytes.
  void Protect();

  // One block of BufSize bytes in place.
  virtual void EncodeBlock(uint8_t* block) = 0;
  virtual void DecodeBlock(uint8_t* block) = 0;

  void BeginCoding(TPAction action) override;
  void EndCoding(TPAction action) override;
  void ProcessBuffer(uint8_t* buffer, size_t size, TPAction action) override;

 protected:
  TCipher(size_t buf_size, size_t key_size, std::shared_ptr<TProtection> protection);

  // First and last step of every Init: StartKey unkeys and wipes the object
  // and returns the key size cut to KeySize; FinishKey sets V and F.
  size_t StartKey(size_t size);
  void FinishKey(const void* ivector);

  size_t ProcessingUnit() const override { return buf_size_; }

  // The key schedule's memory (UserSize bytes), for wiping.
  virtual void* ContextArea() = 0;

  // `blocks` whole blocks of cmCTS in place, with the feedback register:
  // block by block through EncodeBlock/DecodeBlock here; a cipher with a
  // faster way to run many blocks overrides them with one that gives the
  // same bytes.
  virtual void EncodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback);
  virtual void DecodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback);

 private:
  void CheckInitialized() const;
  // The part EncodeBuffer and DecodeBuffer share: the checks, the MAC modes
  // (which only run the bytes through the MAC) and the copy of `source`
  // into `dest`. The bytes left to cipher in place, or null when none are.
  uint8_t* BeginBuffer(const void* source, void* dest, size_t size);
  void EncodeInPlace(uint8_t* data, size_t size);
  void DecodeInPlace(uint8_t* data, size_t size);
  void RunMac(const uint8_t* data, size_t size);
  void KeyStreamTail(uint8_t* data, size_t size);
  // B = E(F): the next block of key stream, into the buffer.
  void EncodeFeedback();
  void ShiftFeedback(uint8_t last);

  const size_t buf_size_;
  const size_t key_size_;
  bool has_hash_key_ = false;
  bool initialized_ = false;
  THashClass hash_class_;
  std::unique_ptr<THash> hash_;
  uint8_t vector_[kMaxBufSize];
  uint8_t feedback_[kMaxBufSize];
  uint8_t buffer_[kMaxBufSize];
};

}  // namespace zorcrypto
