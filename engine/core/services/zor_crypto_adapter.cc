#include "engine/core/services/zor_crypto_adapter.h"

#include <exception>

#include "engine/crypto/page_cipher.h"
#include "engine/crypto/string_format.h"

namespace zor {
namespace {

// The stored byte selects the same cipher in both libraries.
static_assert(kCryptoAlgorithmCount == zorcrypto::kCryptoAlgorithmCount);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Rijndael_128) == craRijndael_128);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Rijndael_256) == craRijndael_256);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::DES_Single) == craDES_Single);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::DES_Triple) == craDES_Triple);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Blowfish) == craBlowfish);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Twofish_128) == craTwofish_128);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Twofish_256) == craTwofish_256);
static_assert(static_cast<int>(zorcrypto::CryptoAlgorithm::Square) == craSquare);

using CipherCall = void (*)(zorcrypto::CryptoAlgorithm, void*, size_t, std::string_view);

bool RunCipher(CipherCall call, TZORCryptoAlgorithm algorithm, void* buffer, int32_t size,
               std::string_view password) {
  if (!zorcrypto::IsCryptoAlgorithm(algorithm) || size < 0) return false;
  if (size == 0) return true;
  if (buffer == nullptr) return false;
  try {
    call(static_cast<zorcrypto::CryptoAlgorithm>(algorithm), buffer, static_cast<size_t>(size), password);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class CryptoLibraryAdapter final : public TZORCryptoServices {
 public:
  bool EncryptBuffer(TZORCryptoAlgorithm algorithm, void* buffer, int32_t size, std::string_view password) override {
    return RunCipher(&zorcrypto::EncipherBuffer, algorithm, buffer, size, password);
  }
  bool DecryptBuffer(TZORCryptoAlgorithm algorithm, void* buffer, int32_t size, std::string_view password) override {
    return RunCipher(&zorcrypto::DecipherBuffer, algorithm, buffer, size, password);
  }
  std::string MimeEncode(std::string_view bytes) override { return zorcrypto::MimeEncode(bytes); }
  std::string MimeDecode(std::string_view text) override { return zorcrypto::MimeDecode(text); }
};

}  // namespace

TZORCryptoServices& CryptoLibraryServices() {
  static CryptoLibraryAdapter adapter;
  return adapter;
}

}  // namespace zor
