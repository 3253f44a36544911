#include "engine/core/zor_engine_init.h"

#include "engine/core/zor_crypto_adapter.h"
#include "engine/core/zor_crypto_services.h"

namespace zor {

void EngineInit() { InstallCryptoServices(&CryptoLibraryServices()); }

}  // namespace zor
