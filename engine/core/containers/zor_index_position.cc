/*
 * Builds the cache by moving the position in, then tests the member, since the parameter is null
 * after the move.
 */
#include "engine/core/containers/zor_index_position.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

TZORIndexPositionCache::TZORIndexPositionCache(std::unique_ptr<TZORIndexPosition> position)
    : position_(std::move(position)) {
  if (position_ == nullptr) throw EZORException(err::kIndexPositionCacheNoTableData);
}

}  // namespace zor
