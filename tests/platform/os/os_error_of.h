// The error number an action fails with, for the tests of the files layer.
#pragma once

#include <functional>

#include "platform/os/os_error.h"

namespace zettest {

// The errno of the OsError the action raises, or -1 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const zet::OsError& e) {
    return e.error();
  }
  return -1;
}

}  // namespace zettest
