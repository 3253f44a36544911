#include "engine/core/zor_engine_init.h"

#include "engine/core/zor_crypto_adapter.h"
#include "engine/core/zor_crypto_services.h"
#include "engine/core/zor_index.h"
#include "engine/sql/zor_sql_expression.h"
#include "engine/storage/zor_btree_record_index.h"

namespace zor {

void EngineInit() {
  InstallCryptoServices(&CryptoLibraryServices());
  InstallSQLLayerServices();
  InstallIndexFactory(&BTreeIndexFactory());
}

}  // namespace zor
