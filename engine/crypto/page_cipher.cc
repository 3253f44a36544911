// See page_cipher.h.
//
// A cipher made with the password would be keyed once with the default hash
// and then again with the chosen hash; the second keying wipes the first
// without a trace, so each cipher is keyed once, with the chosen hash.
#include "engine/crypto/page_cipher.h"

#include <string>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/crypto_error.h"

namespace zorcrypto {
namespace {

struct Choice {
  const char* name;
  TCipherClass cipher_class;
  THashClass hash_class;
};

const Choice& ChoiceOf(CryptoAlgorithm algorithm) {
  static const Choice kChoices[kCryptoAlgorithmCount] = {
      {"Rijndael_128", &TCipher_Rijndael::Create, &THash_RipeMD128::Create},
      {"Rijndael_256", &TCipher_Rijndael::Create, &THash_RipeMD256::Create},
      {"DES_Single", &TCipher_1DES::Create, &THash_RipeMD128::Create},
      {"DES_Triple", &TCipher_3TDES::Create, &THash_RipeMD128::Create},
      {"Blowfish", &TCipher_Blowfish::Create, &THash_RipeMD256::Create},
      {"Twofish_128", &TCipher_Twofish::Create, &THash_RipeMD128::Create},
      {"Twofish_256", &TCipher_Twofish::Create, &THash_RipeMD256::Create},
      {"Square", &TCipher_Square::Create, &THash_RipeMD128::Create},
  };
  const int value = static_cast<int>(algorithm);
  if (!IsCryptoAlgorithm(value)) {
    throw ECipherException(ECipherException::kErrGeneric, "Unknown cipher algorithm " + std::to_string(value));
  }
  return kChoices[value];
}

}  // namespace

const char* CryptoAlgorithmName(CryptoAlgorithm algorithm) {
  if (!IsCryptoAlgorithm(static_cast<int>(algorithm))) return "";
  return ChoiceOf(algorithm).name;
}

std::unique_ptr<TCipher> CreatePageCipher(CryptoAlgorithm algorithm, std::string_view password) {
  const Choice& choice = ChoiceOf(algorithm);
  std::unique_ptr<TCipher> cipher = choice.cipher_class({});
  cipher->SetHashClass(choice.hash_class);
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

void EncipherBuffer(CryptoAlgorithm algorithm, void* buffer, size_t size, std::string_view password) {
  CreatePageCipher(algorithm, password)->EncodeBuffer(buffer, buffer, size);
}

void DecipherBuffer(CryptoAlgorithm algorithm, void* buffer, size_t size, std::string_view password) {
  CreatePageCipher(algorithm, password)->DecodeBuffer(buffer, buffer, size);
}

}  // namespace zorcrypto
