// EngineInit: the one start-up call that joins the engine's folders.
//
// Lower folders of the engine declare the services they need from higher
// ones (zor_sql_services.h, zor_crypto_services.h, the index factory of
// zor_index.h, zor_blob_stream_services.h); EngineInit installs the
// implementations: the cipher library, the SQL layer (with the component
// layer's statement processor), the storage's
// B-trees and the component layer's local BLOB stream. It also makes the
// process's shared MEMORY and TEMP databases and starts the component layer
// (its session "Default" and its list of open databases). A program calls it once
// before it opens a database; calling it again changes nothing. Tests that
// need an engine without some service uninstall it through the Install...
// function of that service.
#pragma once

namespace zor {

void EngineInit();

}  // namespace zor
