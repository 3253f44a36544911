#include "engine/core/services/zor_crypto_adapter.h"

#include "engine/core/base/zor_except.h"
#include "engine/crypto/crypto_error.h"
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
  } catch (const zorcrypto::Exception&) {
    // The library's own failure (a cipher that cannot be keyed) is a false
    // answer: the caller raises the error that names the page or the
    // password block it could not encipher.
    return false;
  }
}

// The codec's refusal of a text becomes the engine's error with the codec's
// own words.
template <class Call>
std::string RunCodec(Call call, const ZORError& error) {
  try {
    return call();
  } catch (const zorcrypto::Exception& e) {
    throw EZORException(error, {e.what()});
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
  std::string MimeEncode(std::string_view bytes) override {
    return RunCodec([&] { return zorcrypto::MimeEncode(bytes); }, err::kCryptoMimeEncodeFailed);
  }
  std::string MimeDecode(std::string_view text) override {
    return RunCodec([&] { return zorcrypto::MimeDecode(text); }, err::kCryptoMimeDecodeFailed);
  }
};

}  // namespace

TZORCryptoServices& CryptoLibraryServices() {
  static CryptoLibraryAdapter adapter;
  return adapter;
}

}  // namespace zor
