// The engine's encryption services over the cipher library (zorcrypto).
//
// Each call keys a fresh cipher of the algorithm's class from the password
// and runs it over the buffer (engine/crypto/page_cipher.h); the library's
// exceptions never leave the adapter: a failure answers false. EngineInit
// installs it.
#pragma once

#include "engine/core/services/zor_crypto_services.h"

namespace zor {

// The one adapter object of the process; it keeps no state.
TZORCryptoServices& CryptoLibraryServices();

}  // namespace zor
