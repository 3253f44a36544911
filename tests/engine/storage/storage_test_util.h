// Helpers shared by the storage tests.
#pragma once

#include <functional>

#include "engine/core/base/zor_except.h"

namespace storagetest {

// The native code of the engine error the action raises; 0 when it raises
// none.
inline int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const zor::EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

}  // namespace storagetest
