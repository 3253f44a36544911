/*
 * Start-up wiring: hands the crypto services to their installer, then installs the SQL layer
 * services.
 */
#include "engine/core/zor_engine_init.h"

#include "engine/core/zor_crypto_adapter.h"
#include "engine/core/zor_crypto_services.h"
#include "engine/sql/zor_sql_expression.h"

namespace zor {

void EngineInit() {
  InstallCryptoServices(&CryptoLibraryServices());
  InstallSQLLayerServices();
}

}  // namespace zor
