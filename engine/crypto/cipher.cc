// See cipher.h.
#include "engine/crypto/cipher.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"
#include "engine/crypto/xor_buffers.h"

namespace zorcrypto {
namespace {

// Runs the block cipher of a derived class through the chaining modes, with the message state held
// in vector_, feedback_ and buffer_. Keying goes through StartKey and FinishKey, and coding calls
// throw until FinishKey has set initialized_. EncodeBuffer and DecodeBuffer share BeginBuffer,
// which deals with the MAC modes itself and otherwise moves the input to the destination, so the
// mode loops work in place. The feedback carries over from call to call until Done sets it back to
// the vector.
void XorInto(uint8_t* dst, const uint8_t* src, size_t n) { XorBuffers(dst, src, n, dst); }

}  // namespace

TCipher::TCipher(size_t buf_size, size_t key_size, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)),
      buf_size_(buf_size),
      key_size_(key_size),
      hash_class_(DefaultHashClass()) {
  // The three registers and the local block copies are fixed arrays of kMaxBufSize bytes, of which
  // the first buf_size_ are used.
  assert(buf_size > 0 && buf_size <= kMaxBufSize);
  // The state Protect leaves; the concrete class starts its schedule zeroed.
  std::memset(vector_, 0xFF, sizeof vector_);
  std::memset(feedback_, 0xFF, sizeof feedback_);
  std::memset(buffer_, 0, sizeof buffer_);
}

// Protect cannot be called here: it needs the virtual ContextArea and UserSize, and the derived
// part of the object is already destroyed. Only the base's own registers are wiped.
TCipher::~TCipher() {
  SecureWipe(vector_, sizeof vector_);
  SecureWipe(feedback_, sizeof feedback_);
  SecureWipe(buffer_, sizeof buffer_);
}

void TCipher::SetHashClass(THashClass hash_class) {
  if (hash_class == hash_class_) return;
  // The object was made by the old class; Hash() creates its successor on next use.
  hash_.reset();
  hash_class_ = hash_class != nullptr ? hash_class : DefaultHashClass();
}

THash& TCipher::Hash() {
  if (!hash_) {
    if (hash_class_ == nullptr) hash_class_ = DefaultHashClass();
    hash_ = hash_class_();
  }
  return *hash_;
}

void TCipher::Protect() {
  has_hash_key_ = false;
  initialized_ = false;
  void* context = ContextArea();
  const size_t context_size = UserSize();
  // Two passes of alternating bits, then the final one, which counts and
  // cannot be optimised away: no key material survives in the context.
  for (uint8_t pattern : {uint8_t{0xAA}, uint8_t{0x55}}) {
    std::memset(vector_, pattern, sizeof vector_);
    std::memset(feedback_, pattern, sizeof feedback_);
    std::memset(buffer_, pattern, sizeof buffer_);
    std::memset(context, pattern, context_size);
  }
  SecureWipe(buffer_, sizeof buffer_);
  SecureWipe(context, context_size);
  // FinishKey counts on these 0xFF bytes, both when it enciphers them for a null ivector and when
  // it is handed Vector() itself.
  std::memset(vector_, 0xFF, sizeof vector_);
  std::memset(feedback_, 0xFF, sizeof feedback_);
}

size_t TCipher::StartKey(size_t size) {
  initialized_ = false;
  Protect();
  return std::min(size, key_size_);
}

// The key schedule must be complete before this call, since a null ivector makes it run
// EncodeBlock under the new key.
void TCipher::FinishKey(const void* ivector) {
  if (ivector == nullptr) {
    EncodeBlock(vector_);
  } else if (ivector != vector_) {
    // The storage passes Vector() itself: then V already holds its 0xFF bytes.
    std::memmove(vector_, ivector, buf_size_);
  }
  std::memcpy(feedback_, vector_, buf_size_);
  initialized_ = true;
}

void TCipher::InitKey(std::string_view key, const void* ivector) {
  THash& hash = Hash();
  hash.Init();
  hash.Calc(key.data(), key.size());
  hash.Done();
  // A 32-byte digest keys a cipher of KeySize 16 with its first 16 bytes.
  const size_t k = std::min(hash.DigestKeySize(), key_size_);
  Init(hash.DigestKey(), k, ivector);
  EncodeBuffer(hash.DigestKey(), hash.DigestKey(), hash.DigestKeySize());
  // Enciphering the digest moved the feedback on; this returns it to V so that the first message
  // starts there.
  Done();
  // Set last, because the keying step inside Init runs Protect, which clears it.
  has_hash_key_ = true;
}

const uint8_t* TCipher::TestVector() const { throw Exception("Not implemented 14"); }

void TCipher::Done() {
  // After a message that moved F, buffer_ holds its final value, which is where a MAC can be read.
  // If F equals V, buffer_ keeps what it had.
  if (std::memcmp(feedback_, vector_, buf_size_) != 0) {
    std::memcpy(buffer_, feedback_, buf_size_);
    std::memcpy(feedback_, vector_, buf_size_);
  }
}

void TCipher::CheckInitialized() const {
  if (!initialized_) {
    throw ECipherException(ECipherException::kErrNotInitialized, NotInitializedText(ClassName()));
  }
}

uint8_t* TCipher::BeginBuffer(const void* source, void* dest, size_t size) {
  // Comes before the size test, so an unkeyed cipher throws even for an empty buffer.
  CheckInitialized();
  if (size == 0) return nullptr;
  switch (Mode) {
    case TCipherMode::cmCTSMAC:
    case TCipherMode::cmCBCMAC:
    case TCipherMode::cmCFBMAC:
      RunMac(static_cast<const uint8_t*>(source), size);
      // Null tells the callers to skip the in-place step, so dest is not written in the MAC modes.
      return nullptr;
    default:
      break;
  }
  // Refused before the copy, so dest is still unchanged when this throws, as for 20 bytes with
  // 16-byte blocks.
  if (Mode == TCipherMode::cmECB && size % buf_size_ != 0) {
    throw ECipherException(ECipherException::kErrGeneric,
                           std::string(ClassName()) + ": cmECB cannot cipher a partial block");
  }
  uint8_t* data = static_cast<uint8_t*>(dest);
  if (source != dest) std::memmove(data, source, size);
  return data;
}

void TCipher::EncodeBuffer(const void* source, void* dest, size_t size) {
  if (uint8_t* data = BeginBuffer(source, dest, size)) EncodeInPlace(data, size);
}

void TCipher::DecodeBuffer(const void* source, void* dest, size_t size) {
  if (uint8_t* data = BeginBuffer(source, dest, size)) DecodeInPlace(data, size);
}

void TCipher::EncodeFeedback() {
  std::memcpy(buffer_, feedback_, buf_size_);
  EncodeBlock(buffer_);
}

// B = E(F); the r bytes take the first r bytes of B; F ^= B.
void TCipher::KeyStreamTail(uint8_t* data, size_t size) {
  // Enciphering and deciphering a tail are the same operation: the key stream depends on F alone,
  // and F's update does not involve the data. F moves on by a whole block even if only a few bytes
  // of the stream were used.
  EncodeFeedback();
  XorInto(data, buffer_, size);
  XorInto(feedback_, buffer_, buf_size_);
}

void TCipher::ShiftFeedback(uint8_t last) {
  // The ranges overlap, hence memmove. Registers 1 2 3 4 with last = 9 become 2 3 4 9.
  std::memmove(feedback_, feedback_ + 1, buf_size_ - 1);
  feedback_[buf_size_ - 1] = last;
}

void TCipher::EncodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback) {
  const size_t n = buf_size_;
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* p = data + i * n;
    XorInto(p, feedback, n);
    EncodeBlock(p);
    XorInto(feedback, p, n);
  }
}

void TCipher::DecodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback) {
  const size_t n = buf_size_;
  uint8_t saved[kMaxBufSize];
  // Undoes EncodeCTSBlocks. With one-byte blocks, F = 5 and P = 3, encoding gave C = E(6) and F =
  // 5 ^ C. Here F first becomes 5 ^ C, D(C) yields 6, and 6 ^ (5 ^ C) ^ C is 3 again.
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* p = data + i * n;
    XorInto(feedback, p, n);  // F ^= C before C turns into P
    std::memcpy(saved, p, n);
    DecodeBlock(p);
    XorInto(p, feedback, n);
    XorInto(p, saved, n);  // P = D(C) ^ F_old = D(C) ^ (F_new ^ C)
  }
  SecureWipe(saved, sizeof saved);
}

void TCipher::EncodeInPlace(uint8_t* data, size_t size) {
  const size_t n = buf_size_;
  // Size rounded down to whole blocks: 20 bytes with n = 16 give 16, leaving a tail of 4.
  const size_t whole = size - size % n;
  switch (Mode) {
    case TCipherMode::cmCTS:
      EncodeCTSBlocks(data, whole / n, feedback_);
      if (whole < size) KeyStreamTail(data + whole, size - whole);
      break;
    case TCipherMode::cmCBC:
      for (size_t pos = 0; pos < whole; pos += n) {
        uint8_t* p = data + pos;
        XorInto(p, feedback_, n);
        EncodeBlock(p);
        std::memcpy(feedback_, p, n);
      }
      if (whole < size) KeyStreamTail(data + whole, size - whole);
      break;
    case TCipherMode::cmCFB:
      for (size_t i = 0; i < size; ++i) {
        EncodeFeedback();
        data[i] ^= buffer_[0];
        // The cipher byte, already XORed, enters the register; the decoder must shift in the same
        // one.
        ShiftFeedback(data[i]);
      }
      break;
    case TCipherMode::cmOFB:
      for (size_t i = 0; i < size; ++i) {
        EncodeFeedback();
        data[i] ^= buffer_[0];
        // The key stream byte is fed back instead of the data, so the stream is independent of the
        // data and decoding can reuse this loop.
        ShiftFeedback(buffer_[0]);
      }
      break;
    case TCipherMode::cmECB:
      // Stepping to size is enough, as BeginBuffer has refused partial blocks.
      for (size_t pos = 0; pos < size; pos += n) EncodeBlock(data + pos);
      break;
    default:
      assert(false && "MAC modes do not change data");
  }
}

void TCipher::DecodeInPlace(uint8_t* data, size_t size) {
  const size_t n = buf_size_;
  const size_t whole = size - size % n;
  uint8_t saved[kMaxBufSize];
  switch (Mode) {
    case TCipherMode::cmCTS:
      DecodeCTSBlocks(data, whole / n, feedback_);
      if (whole < size) KeyStreamTail(data + whole, size - whole);
      break;
    case TCipherMode::cmCBC:
      for (size_t pos = 0; pos < whole; pos += n) {
        uint8_t* p = data + pos;
        // DecodeBlock overwrites the cipher block, which is still needed as the feedback for the
        // next one.
        std::memcpy(saved, p, n);
        DecodeBlock(p);
        XorInto(p, feedback_, n);
        std::memcpy(feedback_, saved, n);
      }
      if (whole < size) KeyStreamTail(data + whole, size - whole);
      break;
    case TCipherMode::cmCFB:
      for (size_t i = 0; i < size; ++i) {
        // Decoding enciphers the register too, since both sides need the same key stream byte.
        EncodeFeedback();
        const uint8_t c = data[i];
        ShiftFeedback(c);
        data[i] = c ^ buffer_[0];
      }
      break;
    case TCipherMode::cmOFB:
      EncodeInPlace(data, size);
      break;
    case TCipherMode::cmECB:
      for (size_t pos = 0; pos < size; pos += n) DecodeBlock(data + pos);
      break;
    default:
      assert(false && "MAC modes do not change data");
  }
  SecureWipe(saved, sizeof saved);
}

void TCipher::RunMac(const uint8_t* data, size_t size) {
  const size_t n = buf_size_;
  const size_t whole = size - size % n;
  if (Mode == TCipherMode::cmCFBMAC) {
    for (size_t i = 0; i < size; ++i) {
      EncodeFeedback();
      ShiftFeedback(data[i] ^ buffer_[0]);
    }
    return;
  }
  for (size_t pos = 0; pos < whole; pos += n) {
    // The block is worked on in buffer_ because the caller's data must stay as it is.
    std::memcpy(buffer_, data + pos, n);
    XorInto(buffer_, feedback_, n);
    EncodeBlock(buffer_);
    // cmCTSMAC accumulates the XOR of the cipher blocks in F, while cmCBCMAC keeps just the latest
    // one, as in the matching cipher modes.
    if (Mode == TCipherMode::cmCTSMAC) {
      XorInto(feedback_, buffer_, n);
    } else {
      std::memcpy(feedback_, buffer_, n);
    }
  }
  if (whole < size) {
    // The tail's bytes are not read: only F moves on.
    EncodeFeedback();
    XorInto(feedback_, buffer_, n);
  }
}

void TCipher::BeginCoding(TPAction action) {
  CheckInitialized();
  if (action != TPAction::paCalc) {
    if (action == TPAction::paWipe) throw Exception("Not implemented 12");
    // Makes coding start from V whatever earlier calls left in F; with paCalc the feedback is left
    // as it stands.
    Done();
  }
  TProtection::BeginCoding(action);
}

void TCipher::EndCoding(TPAction action) {
  TProtection::EndCoding(action);
  if (action != TPAction::paCalc) {
    if (action == TPAction::paWipe) throw Exception("Not implemented 12");
    Done();
  }
}

void TCipher::ProcessBuffer(uint8_t* buffer, size_t size, TPAction action) {
  // The base step runs after deciphering but before enciphering, so the two directions mirror each
  // other. Actions other than paDecode take the second branch, and the cipher runs only if Actions
  // contains the action.
  if (action == TPAction::paDecode) {
    if (Actions.Contains(action)) DecodeBuffer(buffer, buffer, size);
    TProtection::ProcessBuffer(buffer, size, action);
  } else {
    TProtection::ProcessBuffer(buffer, size, action);
    if (Actions.Contains(action)) EncodeBuffer(buffer, buffer, size);
  }
}

}  // namespace zorcrypto
