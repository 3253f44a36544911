// The installed encryption services: one atomic pointer, set by the start-up
// call, and the password check built on deciphering.
#include "engine/core/services/zor_crypto_services.h"

#include "engine/core/base/zor_crc32.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

void WipeText(zet::AnsiString& text) {
  // The whole capacity: a shorter text may have been assigned over a longer
  // one in the same buffer.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace

TZORPassword& TZORPassword::operator=(const TZORPassword& other) {
  if (this != &other) {
    WipeText(Password);
    Password = other.Password;
    CryptoAlgorithm = other.CryptoAlgorithm;
  }
  return *this;
}

TZORPassword::~TZORPassword() { WipeText(Password); }
namespace {

std::atomic<TZORCryptoServices*> installed_services{nullptr};

}  // namespace

void InstallCryptoServices(TZORCryptoServices* services) {
  installed_services.store(services, std::memory_order_release);
}

TZORCryptoServices* InstalledCryptoServices() { return installed_services.load(std::memory_order_acquire); }

TZORCryptoServices& CryptoServices() {
  TZORCryptoServices* services = InstalledCryptoServices();
  if (services == nullptr) {
    throw EZORException(err::kCryptoServicesNotInstalled);
  }
  return *services;
}

bool EncryptBuffer(const TZORPassword& password, void* buffer, int32_t size) {
  return CryptoServices().EncryptBuffer(password.CryptoAlgorithm, buffer, size, password.Password);
}

bool DecryptBuffer(const TZORPassword& password, void* buffer, int32_t size) {
  return CryptoServices().DecryptBuffer(password.CryptoAlgorithm, buffer, size, password.Password);
}

std::string MimeEncode(std::string_view bytes) { return CryptoServices().MimeEncode(bytes); }

std::string MimeDecode(std::string_view text) { return CryptoServices().MimeDecode(text); }

bool CheckPasswordBlock(const TZORPassword& password, const void* block, int32_t size, uint32_t block_crc) {
  TZORCryptoServices& services = CryptoServices();
  if (size < 0 || (size > 0 && block == nullptr)) return false;
  std::vector<uint8_t> plain(static_cast<size_t>(size));
  // The plain block is the secret a wrong password must not learn.
  struct Wipe {
    std::vector<uint8_t>& bytes;
    ~Wipe() { explicit_bzero(bytes.data(), bytes.size()); }
  } wipe{plain};
  if (size > 0) std::memcpy(plain.data(), block, plain.size());
  return services.DecryptBuffer(password.CryptoAlgorithm, plain.data(), size, password.Password) &&
         CalculateCRC32(0, plain.data(), plain.size()) == block_crc;
}

}  // namespace zor
