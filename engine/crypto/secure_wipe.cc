// See secure_wipe.h.
#include "engine/crypto/secure_wipe.h"

#include <string.h>

namespace zorcrypto {

void SecureWipe(void* data, size_t size) {
  // A null pointer or a zero size leaves memory untouched.
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

}  // namespace zorcrypto
