/*
 * Connects the engine's service interfaces to their implementations and then brings up the state
 * shared by the process. All Install calls come first, so the crypto, SQL, index and BLOB services
 * are already registered when the shared memory and temporary databases are created and the
 * components unit starts.
 */
#include "engine/zor_engine_init.h"

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/core/services/zor_blob_stream_services.h"
#include "engine/core/services/zor_crypto_adapter.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/managers/zor_index.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"

namespace zor {

void EngineInit() {
  InstallCryptoServices(&CryptoLibraryServices());
  InstallSQLLayerServices();
  InstallSQLProcessorServices();
  InstallIndexFactory(&BTreeIndexFactory());
  InstallBLOBStreamServices(&LocalBLOBStreamServices());
  CreateSharedMemoryDatabase();
  CreateSharedTemporaryDatabase();
  StartComponentsUnit();
}

}  // namespace zor
