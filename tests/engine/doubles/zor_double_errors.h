// Codes the test doubles raise for failures of their own. They lie in
// 49900-49999, the block the engine's error registry keeps free for test
// doubles, so that no test mistakes one of them for an engine failure.
// Where a double stands in for an engine failure, it raises the engine's
// own registry entry instead.
#pragma once

#include "engine/core/base/zor_error_codes.h"

namespace zor::doubles {

inline constexpr ZORError kInvalidIndexPosition{49900, "Invalid index position %d"};
inline constexpr ZORError kNoBlobColumns{49901, "BLOB columns are not kept by the test double"};
inline constexpr ZORError kTableNotFound{49902, "Table '%s' not found"};
inline constexpr ZORError kInvalidLocateFields{49903, "Invalid Locate field list"};
inline constexpr ZORError kNoBlobStreams{49904, "BLOB streams are not kept by the test cursor"};
inline constexpr ZORError kIndexRefused{49905, "index refused"};
inline constexpr ZORError kTableLocked{49906, "Table is locked"};
inline constexpr ZORError kFieldChangeRefused{49907, "Field change refused"};

}  // namespace zor::doubles
