// What the engine asks of the encryption library.
//
// An encrypted database file enciphers the data part of every page and a
// 256-byte password block in its header, under the database password, with
// one of eight cipher choices stored in the file. The SQL export writes
// BLOB values as MIME base 64 and MIMETOBIN reads them back. The engine
// declares these needs here; the adapter over the cipher library
// (zor_crypto_adapter.h) implements them and EngineInit installs it. Nothing
// registers itself.
//
// Until services are installed, every call raises EZORException 40025
// "Encryption services are not installed".
//
// Enciphering answers false when it could not be done (an algorithm value
// out of range, a cipher failure); callers must not write a buffer whose
// encipherment failed.
//
// Thread safety: the services may be used from any thread. Install before
// the engine is used and uninstall only when it is idle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/basic_types.h"

namespace zor {

// The cipher choice of an encrypted database, stored as one byte.
enum TZORCryptoAlgorithm : uint8_t {
  craRijndael_128,  // 0
  craRijndael_256,  // 1
  craDES_Single,    // 2
  craDES_Triple,    // 3
  craBlowfish,      // 4
  craTwofish_128,   // 5
  craTwofish_256,   // 6
  craSquare,        // 7
};

inline constexpr int kCryptoAlgorithmCount = craSquare + 1;

// The password of a database file and the cipher it is used with. The text
// is wiped when the object lets go of it (explicit_bzero, which the
// optimiser keeps).
struct TZORPassword {
  TZORPassword() = default;
  TZORPassword(zet::AnsiString password, TZORCryptoAlgorithm algorithm)
      : Password(std::move(password)), CryptoAlgorithm(algorithm) {}
  TZORPassword(const TZORPassword&) = default;
  TZORPassword& operator=(const TZORPassword& other);
  ~TZORPassword();

  zet::AnsiString Password;  // single-byte text; empty: not encrypted
  TZORCryptoAlgorithm CryptoAlgorithm = craRijndael_128;
};

// The encryption library's side, installed by EngineInit.
class TZORCryptoServices {
 public:
  virtual ~TZORCryptoServices() = default;
  // Encipher or decipher `size` bytes at `buffer` in place, every buffer
  // independently of every other and to the same length. False when it
  // could not be done; a size of 0 does nothing and succeeds.
  virtual bool EncryptBuffer(TZORCryptoAlgorithm algorithm, void* buffer, int32_t size,
                             std::string_view password) = 0;
  virtual bool DecryptBuffer(TZORCryptoAlgorithm algorithm, void* buffer, int32_t size,
                             std::string_view password) = 0;
  // MIME base 64 without line breaks, and back (characters outside the
  // alphabet are skipped).
  virtual std::string MimeEncode(std::string_view bytes) = 0;
  virtual std::string MimeDecode(std::string_view text) = 0;
};

// Installs the services (not owned; they must outlive their use). Null
// uninstalls.
void InstallCryptoServices(TZORCryptoServices* services);
// The installed services, or null.
TZORCryptoServices* InstalledCryptoServices();
// The installed services; raises 40025 when there are none.
TZORCryptoServices& CryptoServices();

// Through the installed services (40025 without them).
bool EncryptBuffer(const TZORPassword& password, void* buffer, int32_t size);
bool DecryptBuffer(const TZORPassword& password, void* buffer, int32_t size);
std::string MimeEncode(std::string_view bytes);
std::string MimeDecode(std::string_view text);

// Whether `password` opens a database: deciphers a copy of its enciphered
// password block and compares the engine's CRC-32 (seed 0) of the result
// with the checksum stored beside the block. False also when deciphering
// fails. The deciphered copy is wiped.
bool CheckPasswordBlock(const TZORPassword& password, const void* block, int32_t size, uint32_t block_crc);

}  // namespace zor
