// The seven block-cipher classes.
//
//   class              block  largest key  algorithm
//   TCipher_Rijndael     16       32       rijndael.h (own 14-round schedule)
//   TCipher_Blowfish      8       56       blowfish.h (keys of 1..56 bytes)
//   TCipher_1DES          8        8       des.h
//   TCipher_3DES          8       24       E(K1) D(K2) E(K3), key zero-padded to
//                                          24 bytes (a 16-byte key gives K3 = 0)
//   TCipher_3TDES        24       24       three DES blocks per block, see below
//   TCipher_Twofish      16       32       twofish.h (own odd subkeys)
//   TCipher_Square       16       16       square.h
//
// Each class is `BasicCipher` over a traits type that names the sizes, the
// key schedule, the block functions and the text of its missing TestVector; the frame (modes, keying from a
// password, wiping) is TCipher's. Constructing with a non-empty password keys
// the object at once with the default hash, as `TCipher.Create` does.
//
// TCipher_3TDES enciphers a 24-byte block as three DES blocks B0, B1, B2:
// each under K1, then bytes 4..7 and 8..11 exchanged, each deciphered under
// K2, the same exchange, each under K3. Only that one pair of 4-byte groups
// moves between the stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/crypto/blowfish.h"
#include "engine/crypto/cipher.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/des.h"
#include "engine/crypto/rijndael.h"
#include "engine/crypto/square.h"
#include "engine/crypto/twofish.h"

namespace zorcrypto {

// A cipher class referred to by its factory, so callers can pick a cipher
// by name and create as many objects of it as they need: creates an object
// of the class, keyed when `password` is not empty.
using TCipherClass = std::unique_ptr<TCipher> (*)(std::string_view password);

template <class Traits>
class BasicCipher final : public TCipher {
 public:
  using Schedule = typename Traits::Schedule;

  explicit BasicCipher(std::string_view password = {}, std::shared_ptr<TProtection> protection = nullptr)
      : TCipher(Traits::kBufSize, Traits::kKeySize, std::move(protection)) {
    if (!password.empty()) InitKey(password, nullptr);
  }
  ~BasicCipher() override { Protect(); }

  static std::unique_ptr<TCipher> Create(std::string_view password) {
    return std::make_unique<BasicCipher>(password);
  }
  static constexpr size_t MaxKeySize() { return Traits::kKeySize; }
  // Not provided: there is no vector to check against (TestVector), so
  // after making sure an object of the class can be made and freed it
  // throws Exception "Not implemented 14".
  static void SelfTest() {
    { BasicCipher scratch; }
    throw Exception("Not implemented 14");
  }

  const char* ClassName() const override { return Traits::kClassName; }
  size_t UserSize() const override { return sizeof(Schedule); }

  void Init(const void* key, size_t size, const void* ivector) override {
    size = StartKey(size);
    Traits::SetKey(schedule_, static_cast<const uint8_t*>(key), size);
    FinishKey(ivector);
  }
  const uint8_t* TestVector() const override { throw Exception(Traits::kTestVectorText); }
  void EncodeBlock(uint8_t* block) override { Traits::Encode(schedule_, block); }
  void DecodeBlock(uint8_t* block) override { Traits::Decode(schedule_, block); }

 protected:
  void* ContextArea() override { return &schedule_; }
  void EncodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback) override {
    if constexpr (requires { Traits::EncodeCTS(schedule_, feedback, data, blocks); }) {
      Traits::EncodeCTS(schedule_, feedback, data, blocks);
    } else {
      TCipher::EncodeCTSBlocks(data, blocks, feedback);
    }
  }
  void DecodeCTSBlocks(uint8_t* data, size_t blocks, uint8_t* feedback) override {
    if constexpr (requires { Traits::DecodeCTS(schedule_, feedback, data, blocks); }) {
      Traits::DecodeCTS(schedule_, feedback, data, blocks);
    } else {
      TCipher::DecodeCTSBlocks(data, blocks, feedback);
    }
  }

 private:
  Schedule schedule_{};
};

struct RijndaelTraits {
  static constexpr const char* kClassName = "TCipher_Rijndael";
  static constexpr const char* kTestVectorText = "TCipher_Rijndael.TestVector not implemented 20";
  static constexpr size_t kBufSize = rijndael::kBlockSize;
  static constexpr size_t kKeySize = rijndael::kMaxKeySize;
  using Schedule = rijndael::Schedule;
  static void SetKey(Schedule& s, const uint8_t* key, size_t size);
  static void Encode(const Schedule& s, uint8_t* block) { rijndael::EncryptBlock(s, block); }
  static void Decode(const Schedule& s, uint8_t* block) { rijndael::DecryptBlock(s, block); }
  // Runs of page-mode blocks, on the AES instructions where present.
  static void EncodeCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
    rijndael::EncryptCTS(s, feedback, data, blocks);
  }
  static void DecodeCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
    rijndael::DecryptCTS(s, feedback, data, blocks);
  }
};

struct BlowfishTraits {
  static constexpr const char* kClassName = "TCipher_Blowfish";
  static constexpr const char* kTestVectorText = "TCipher_Blowfish.TestVector not implemented 21";
  static constexpr size_t kBufSize = blowfish::kBlockSize;
  static constexpr size_t kKeySize = blowfish::kMaxKeySize;
  using Schedule = blowfish::Schedule;
  // Throws ECipherException (code 2) for an empty key.
  static void SetKey(Schedule& s, const uint8_t* key, size_t size);
  static void Encode(const Schedule& s, uint8_t* block) { blowfish::EncryptBlock(s, block); }
  static void Decode(const Schedule& s, uint8_t* block) { blowfish::DecryptBlock(s, block); }
};

struct DES1Traits {
  static constexpr const char* kClassName = "TCipher_1DES";
  static constexpr const char* kTestVectorText = "TCipher_1DES.TestVector not implemented";
  static constexpr size_t kBufSize = des::kBlockSize;
  static constexpr size_t kKeySize = des::kKeySize;
  struct Schedule {
    des::Subkeys enc, dec;
  };
  static void SetKey(Schedule& s, const uint8_t* key, size_t size);
  static void Encode(const Schedule& s, uint8_t* block) { des::CryptBlock(s.enc, block); }
  static void Decode(const Schedule& s, uint8_t* block) { des::CryptBlock(s.dec, block); }
};

// Subkeys of the three DES keys, both directions.
struct TripleDesSchedule {
  des::Subkeys enc[3], dec[3];
};
void SetTripleDesKey(TripleDesSchedule& s, const uint8_t* key, size_t size);

struct DES3Traits {
  static constexpr const char* kClassName = "TCipher_3DES";
  static constexpr const char* kTestVectorText = "TCipher_3DES.TestVector not implemented 24";
  static constexpr size_t kBufSize = des::kBlockSize;
  static constexpr size_t kKeySize = 3 * des::kKeySize;
  using Schedule = TripleDesSchedule;
  static void SetKey(Schedule& s, const uint8_t* key, size_t size) { SetTripleDesKey(s, key, size); }
  static void Encode(const Schedule& s, uint8_t* block);
  static void Decode(const Schedule& s, uint8_t* block);
};

struct TDES3Traits {
  static constexpr const char* kClassName = "TCipher_3TDES";
  static constexpr const char* kTestVectorText = "TCipher_3TDES.TestVector not implemented 25";
  static constexpr size_t kBufSize = 3 * des::kBlockSize;
  static constexpr size_t kKeySize = 3 * des::kKeySize;
  using Schedule = TripleDesSchedule;
  static void SetKey(Schedule& s, const uint8_t* key, size_t size) { SetTripleDesKey(s, key, size); }
  static void Encode(const Schedule& s, uint8_t* block);
  static void Decode(const Schedule& s, uint8_t* block);
};

struct TwofishTraits {
  static constexpr const char* kClassName = "TCipher_Twofish";
  static constexpr const char* kTestVectorText = "TCipher_Twofish.TestVector not implemented 26";
  static constexpr size_t kBufSize = twofish::kBlockSize;
  static constexpr size_t kKeySize = twofish::kMaxKeySize;
  using Schedule = twofish::Schedule;
  static void SetKey(Schedule& s, const uint8_t* key, size_t size) {
    twofish::SetKey(s, key, size, twofish::OddSubkeys::kHalvedB);
  }
  static void Encode(const Schedule& s, uint8_t* block) { twofish::EncryptBlock(s, block); }
  static void Decode(const Schedule& s, uint8_t* block) { twofish::DecryptBlock(s, block); }
};

struct SquareTraits {
  static constexpr const char* kClassName = "TCipher_Square";
  static constexpr const char* kTestVectorText = "TCipher_Square.TestVector not implemented 27";
  static constexpr size_t kBufSize = square::kBlockSize;
  static constexpr size_t kKeySize = square::kKeySize;
  using Schedule = square::Schedule;
  static void SetKey(Schedule& s, const uint8_t* key, size_t size) { square::SetKey(s, key, size); }
  static void Encode(const Schedule& s, uint8_t* block) { square::EncryptBlock(s, block); }
  static void Decode(const Schedule& s, uint8_t* block) { square::DecryptBlock(s, block); }
};

using TCipher_Rijndael = BasicCipher<RijndaelTraits>;
using TCipher_Blowfish = BasicCipher<BlowfishTraits>;
using TCipher_1DES = BasicCipher<DES1Traits>;
using TCipher_3DES = BasicCipher<DES3Traits>;
using TCipher_3TDES = BasicCipher<TDES3Traits>;
using TCipher_Twofish = BasicCipher<TwofishTraits>;
using TCipher_Square = BasicCipher<SquareTraits>;

extern template class BasicCipher<RijndaelTraits>;
extern template class BasicCipher<BlowfishTraits>;
extern template class BasicCipher<DES1Traits>;
extern template class BasicCipher<DES3Traits>;
extern template class BasicCipher<TDES3Traits>;
extern template class BasicCipher<TwofishTraits>;
extern template class BasicCipher<SquareTraits>;

}  // namespace zorcrypto
