// EngineInit: the one start-up call that joins the engine's folders.
//
// Lower folders of the engine declare the services they need from higher
// ones (zor_sql_services.h, zor_crypto_services.h, the index factory of
// zor_index.h); EngineInit installs the implementations: the cipher
// library, the SQL layer and the storage's B-trees. A program calls it once
// before it opens a database; calling it again changes nothing. Tests that
// need an engine without some service uninstall it through the Install...
// function of that service.
#pragma once

namespace zor {

void EngineInit();

}  // namespace zor
