#include "engine/zor_engine_init.h"

#include "engine/core/services/zor_crypto_adapter.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/managers/zor_index.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/storage/btree/zor_btree_record_index.h"

namespace zor {

void EngineInit() {
  InstallCryptoServices(&CryptoLibraryServices());
  InstallSQLLayerServices();
  InstallIndexFactory(&BTreeIndexFactory());
}

}  // namespace zor
