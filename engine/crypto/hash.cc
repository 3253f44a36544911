// MD4, RIPEMD-128 and RIPEMD-256.
//
// The RIPEMD lines use the message orders r/r' and rotations s/s' of the
// RIPEMD family (the first four rounds, 64 steps per line). Each transform
// loads the chaining words from digest_, works on locals and stores them back,
// so the digest bytes are always the standard little-endian string.
#include "engine/crypto/hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/crypto/byte_order.h"
#include "engine/crypto/byte_stream.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"
#include "engine/crypto/string_format.h"

namespace zorcrypto {
namespace {

constexpr uint32_t kMD4Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
// The first four words start the left line and the last four the right line of
// THash_RipeMD256::TransformBlock.
constexpr uint32_t kRipeMD256Init[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                        0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};

// The digest bytes hold the running state between blocks; n is 4 for the 128-bit hashes and 8 for
// RIPEMD-256.
void LoadState(const uint8_t* digest, uint32_t* h, int n) {
  for (int i = 0; i < n; ++i) h[i] = LoadLE32(digest + 4 * i);
}

void StoreState(uint8_t* digest, const uint32_t* h, int n) {
  for (int i = 0; i < n; ++i) StoreLE32(digest + 4 * i, h[i]);
}

// Holds one 64-byte block as sixteen little-endian words. The destructor wipes them, so the
// message does not linger on the stack after a transform.
struct MessageWords {
  uint32_t x[16];
  explicit MessageWords(const uint8_t* block) {
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  }
  ~MessageWords() { SecureWipe(x, sizeof x); }
};

// ---- RIPEMD ----

constexpr uint8_t kR[64] = {0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15,
                            7, 4, 13, 1,  10, 6,  15, 3,  12, 0, 9, 5,  2,  14, 11, 8,
                            3, 10, 14, 4, 9,  15, 8,  1,  2, 7, 0,  6,  13, 11, 5,  12,
                            1, 9, 11, 10, 0,  8,  12, 4,  13, 3, 7, 15, 14, 5,  6,  2};
// Each row of sixteen is a permutation of 0..15, so a round feeds every message word into the
// right line exactly once.
constexpr uint8_t kRp[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                             6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                             15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                             8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
// Rotations are looked up by step number j, not by the message word used in that step.
constexpr uint8_t kS[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                            7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                            11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                            11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kSp[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                             9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                             9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                             15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
// One constant per round: the left line adds nothing in its first round, the right line nothing in
// its last.
constexpr uint32_t kK[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kKp[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Expects round in 0..3. Case 1 uses x to choose between the bits of y and z, while the default
// case uses z to choose between x and y.
inline uint32_t RipeF(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

// One round (16 steps) of each line; the right line takes the functions in
// reverse order.
inline void RipeRound(int round, const uint32_t* x, uint32_t* l, uint32_t* r) {
  for (int j = 16 * round; j < 16 * round + 16; ++j) {
    uint32_t t = std::rotl(l[0] + RipeF(round, l[1], l[2], l[3]) + x[kR[j]] + kK[round], kS[j]);
    // The words move one place per step and the new value lands in slot 1. After four steps every
    // word is back in its own slot, so a round of sixteen steps ends aligned, which the swaps and
    // final sums of the callers rely on.
    l[0] = l[3];
    l[3] = l[2];
    l[2] = l[1];
    l[1] = t;
    t = std::rotl(r[0] + RipeF(3 - round, r[1], r[2], r[3]) + x[kRp[j]] + kKp[round], kSp[j]);
    r[0] = r[3];
    r[3] = r[2];
    r[2] = r[1];
    r[1] = t;
  }
}

}  // namespace

void PutBitLength(uint8_t* dst, uint64_t byte_count) {
  const uint64_t bits = byte_count << 3;  // modulo 2^64, as the standards count
  // The low byte goes first: 3 bytes are 24 bits, stored as 0x18 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// ---- THash ----

std::string THash::DigestStr(int format) {
  // Formats whatever the digest holds now and does not finish the hash, so Done has to run first.
  return BinaryToFormat(DigestKey(), static_cast<ptrdiff_t>(DigestKeySize()), format);
}

namespace {

std::unique_ptr<THash> MakeHash(THashClass hash_class, std::shared_ptr<TProtection> protection) {
  // A null hash_class selects the default hash.
  std::unique_ptr<THash> h = (hash_class ? hash_class : DefaultHashClass())();
  h->SetProtection(std::move(protection));  // a new object: never a loop
  return h;
}

}  // namespace

std::string THash::CalcBuffer(THashClass hash_class, const void* buffer, size_t size,
                              std::shared_ptr<TProtection> protection, int format) {
  std::unique_ptr<THash> h = MakeHash(hash_class, std::move(protection));
  // Without a protection the caller's bytes are hashed where they lie, with no copy made.
  if (h->Protection() == nullptr) {
    h->Init();
    h->Calc(buffer, size);
    h->Done();
    return h->DigestStr(format);
  }
  // The chain works in place: on a copy, wiped afterwards, since a cipher
  // leaves its output there.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  // Declared after the vector, so it is destroyed first and wipes memory the vector still owns,
  // also when CodeBuffer throws.
  WipeOnExit wipe(copy.data(), copy.size());
  h->CodeBuffer(copy.data(), copy.size(), TPAction::paCalc);
  return h->DigestStr(format);
}

std::string THash::CalcString(THashClass hash_class, std::string_view data, std::shared_ptr<TProtection> protection,
                              int format) {
  return CalcBuffer(hash_class, data.data(), data.size(), std::move(protection), format);
}

std::string THash::CalcStream(THashClass hash_class, ByteStream& stream, int64_t size,
                              std::shared_ptr<TProtection> protection, int format) {
  std::unique_ptr<THash> h = MakeHash(hash_class, std::move(protection));
  h->CodeStream(&stream, nullptr, size, TPAction::paCalc);
  return h->DigestStr(format);
}

std::string THash::CalcFile(THashClass hash_class, const std::string& file_name,
                            std::shared_ptr<TProtection> protection, int format) {
  FileStream file(zet::File::Open(file_name, zet::FileAccess::kReadOnly, zet::FileShare::kShared));
  return CalcStream(hash_class, file, -1, std::move(protection), format);
}

const uint8_t* THash::TestVector() const { throw Exception("Not implemented 14"); }

void THash::SelfTest() { throw Exception("Not implemented 14"); }

void THash::BeginCoding(TPAction action) {
  // The restart comes before the paWipe test, so a refused call still resets the hash but never
  // reaches the base class.
  Init();
  if (action == TPAction::paWipe) throw Exception("Not implemented 12");
  TProtection::BeginCoding(action);
}

void THash::EndCoding(TPAction action) {
  TProtection::EndCoding(action);
  // Only paCalc wants a digest, so only then is the hash finished. After the other actions Init
  // discards the state that the coding left behind.
  if (action == TPAction::paCalc) {
    Done();
  } else {
    Init();
  }
}

void THash::ProcessBuffer(uint8_t* buffer, size_t size, TPAction action) {
  // The protection runs before the hash step except when decoding, where it runs after it.
  // Decoding thus undoes the steps of encoding in reverse order.
  if (action != TPAction::paDecode) TProtection::ProcessBuffer(buffer, size, action);
  if (Actions.Contains(action) && buffer != nullptr) {
    const size_t c = DigestKeySize();
    switch (action) {
      case TPAction::paCalc:
        Calc(buffer, size);
        break;
      case TPAction::paScramble:
      case TPAction::paWipe:
        // Each piece is replaced by the digest taken after hashing it; with a 32-byte digest, 70
        // bytes go as 32, 32 and 6, the last keeping the first 6 digest bytes. There is no Init
        // between pieces, so each result also depends on the pieces before it.
        for (size_t pos = 0; pos < size; pos += c) {
          const size_t n = std::min(c, size - pos);
          Calc(buffer + pos, n);
          Done();
          std::memcpy(buffer + pos, DigestKey(), n);
        }
        break;
      case TPAction::paEncode:
      case TPAction::paDecode:
        // The digest is hashed again for each piece and XORed over the data. The data never enters
        // the hash, so encoding and decoding are the same operation. Every call starts with a new
        // digest, so decoding must split the data where encoding did, unless the splits fall on
        // multiples of the digest size.
        for (size_t pos = 0; pos < size; pos += c) {
          const size_t n = std::min(c, size - pos);
          // The whole digest is fed in even when the last piece is shorter than it.
          Calc(DigestKey(), c);
          Done();
          const uint8_t* d = DigestKey();
          for (size_t i = 0; i < n; ++i) buffer[pos + i] ^= d[i];
        }
        break;
    }
  }
  if (action == TPAction::paDecode) TProtection::ProcessBuffer(buffer, size, action);
}

// Callers that pass a null class get this hash, so changing it changes their digests.
THashClass DefaultHashClass() { return &THash_RipeMD256::Create; }

// ---- THash_MD4 ----

THash_MD4::THash_MD4(std::shared_ptr<TProtection> protection) : THash(std::move(protection)) {
  // This is not yet a valid starting state: Init has to store the initial words before the first
  // Calc.
  std::memset(digest_, 0, sizeof digest_);
  std::memset(buffer_, 0, sizeof buffer_);
}

THash_MD4::~THash_MD4() {
  SecureWipe(digest_, sizeof digest_);
  SecureWipe(buffer_, sizeof buffer_);
}

const uint8_t* THash_MD4::TestVector() const { throw Exception("THash_MD4.TestVector not implemented 28"); }

void THash_MD4::Init() {
  std::memset(buffer_, 0, sizeof buffer_);
  // Clears the whole array, including any room beyond the sixteen bytes that the next line fills.
  std::memset(digest_, 0, sizeof digest_);
  StoreState(digest_, kMD4Init, 4);
  count_ = 0;
}

void THash_MD4::Calc(const void* data, size_t size) {
  // Returning early keeps a null data pointer with size 0 away from memcpy.
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The fill level is implied by the byte count, so it must be read before count_ is advanced.
  size_t filled = static_cast<size_t>(count_ % 64);
  count_ += size;
  if (filled > 0) {
    // Tops up a partly filled block first. With 60 bytes waiting and 10 arriving, 4 complete the
    // block and the other 6 start the next one.
    const size_t n = std::min(size, 64 - filled);
    std::memcpy(buffer_ + filled, p, n);
    p += n;
    size -= n;
    // The block is still incomplete, so the bytes wait in buffer_ for the next Calc or Done.
    if (filled + n < 64) return;
    TransformBlock(buffer_);
  }
  // Whole blocks are transformed straight from the caller's memory; only the remainder is copied.
  for (; size >= 64; p += 64, size -= 64) TransformBlock(p);
  if (size > 0) std::memcpy(buffer_, p, size);
}

void THash_MD4::Done() {
  size_t i = static_cast<size_t>(count_ % 64);
  // Calc never leaves a full block waiting, so there is always room for this marker byte.
  buffer_[i++] = 0x80;
  // The length needs the last eight bytes. With 55 bytes waiting, the marker ends at 56 and all
  // fits in one block; with 56 it ends at 57, so this block is closed with zeros and the length
  // goes into another one.
  if (i > 56) {
    std::memset(buffer_ + i, 0, 64 - i);
    TransformBlock(buffer_);
    i = 0;
  }
  std::memset(buffer_ + i, 0, 64 - i);
  PutBitLength(buffer_ + 56, count_);
  TransformBlock(buffer_);
  // Removes the message tail. count_ and digest_ stay, so further data continues from this state,
  // as the piecewise loops of ProcessBuffer do; a new message needs Init.
  std::memset(buffer_, 0, sizeof buffer_);
}

void THash_MD4::TransformBlock(const uint8_t* block) {
  const MessageWords m(block);
  const uint32_t* x = m.x;
  uint32_t h[4];
  LoadState(digest_, h, 4);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];

  // Each helper updates its first argument in place. The calls below rotate the roles of a, b, c
  // and d, so no values have to be moved between steps.
  auto round1 = [&](uint32_t& w, uint32_t p, uint32_t q, uint32_t r, int k, int s) {
    w = std::rotl(w + ((p & q) | (~p & r)) + x[k], s);
  };
  auto round2 = [&](uint32_t& w, uint32_t p, uint32_t q, uint32_t r, int k, int s) {
    w = std::rotl(w + ((p & q) | (p & r) | (q & r)) + x[k] + 0x5A827999u, s);
  };
  auto round3 = [&](uint32_t& w, uint32_t p, uint32_t q, uint32_t r, int k, int s) {
    w = std::rotl(w + (p ^ q ^ r) + x[k] + 0x6ED9EBA1u, s);
  };
  for (int k = 0; k < 16; k += 4) {
    round1(a, b, c, d, k, 3);
    round1(d, a, b, c, k + 1, 7);
    round1(c, d, a, b, k + 2, 11);
    round1(b, c, d, a, k + 3, 19);
  }
  // Round 2 takes the message words by columns: 0, 4, 8, 12, then 1, 5, 9, 13 and so on.
  for (int k = 0; k < 4; ++k) {
    round2(a, b, c, d, k, 3);
    round2(d, a, b, c, k + 4, 5);
    round2(c, d, a, b, k + 8, 9);
    round2(b, c, d, a, k + 12, 13);
  }
  // Together with the offsets 8, 4 and 12 this gives the order 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5,
  // 13, 3, 11, 7, 15.
  static constexpr int kOrder3[4] = {0, 2, 1, 3};
  for (int k : kOrder3) {
    round3(a, b, c, d, k, 3);
    round3(d, a, b, c, k + 8, 9);
    round3(c, d, a, b, k + 4, 11);
    round3(b, c, d, a, k + 12, 15);
  }
  // Adding the old state keeps the transform from being run backwards step by step, and it chains
  // this block to the ones before.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  StoreState(digest_, h, 4);
}

// ---- THash_RipeMD128 ----

const uint8_t* THash_RipeMD128::TestVector() const {
  throw Exception("THash_RipeMD128.TestVector not implemented 30");
}

void THash_RipeMD128::TransformBlock(const uint8_t* block) {
  const MessageWords m(block);
  uint32_t h[4];
  LoadState(digest_, h, 4);
  uint32_t l[4] = {h[0], h[1], h[2], h[3]};
  uint32_t r[4] = {h[0], h[1], h[2], h[3]};
  // Both lines start from the same state and read the same words; they differ in word order,
  // rotations, constants and functions.
  for (int round = 0; round < 4; ++round) RipeRound(round, m.x, l, r);
  // The new h[0] waits in t because the sum for h[3] still needs the old one. The other sums are
  // ordered so that each reads its old word before that word is replaced.
  const uint32_t t = h[1] + l[2] + r[3];
  h[1] = h[2] + l[3] + r[0];
  h[2] = h[3] + l[0] + r[1];
  h[3] = h[0] + l[1] + r[2];
  h[0] = t;
  StoreState(digest_, h, 4);
}

// ---- THash_RipeMD256 ----

const uint8_t* THash_RipeMD256::TestVector() const {
  throw Exception("THash_RipeMD256.TestVector not implemented 31");
}

void THash_RipeMD256::Init() {
  // The base call resets the buffer and count but stores the MD4 words, so it must come first; the
  // eight words then replace them.
  THash_MD4::Init();
  StoreState(digest_, kRipeMD256Init, 8);
}

void THash_RipeMD256::TransformBlock(const uint8_t* block) {
  const MessageWords m(block);
  uint32_t h[8];
  LoadState(digest_, h, 8);
  // Unlike RIPEMD-128, each line has its own half of the state.
  uint32_t l[4] = {h[0], h[1], h[2], h[3]};
  uint32_t r[4] = {h[4], h[5], h[6], h[7]};
  for (int round = 0; round < 4; ++round) {
    RipeRound(round, m.x, l, r);
    // These swaps are the only exchange between the lines. Without them the two halves of the
    // digest would be computed independently of each other.
    std::swap(l[round], r[round]);  // A after round 1, B after round 2, ...
  }
  // Each line is added to its own half, with no crossing over as in RIPEMD-128, so all eight words
  // survive as output.
  for (int i = 0; i < 4; ++i) {
    h[i] += l[i];
    h[4 + i] += r[i];
  }
  StoreState(digest_, h, 8);
}

}  // namespace zorcrypto
