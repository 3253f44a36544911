// Erasing secret bytes.
//
// Keys, key schedules, digests and password copies are cleared when an object
// lets go of them. A plain memset before a free or at the end of a lifetime is
// a dead store that the optimiser may drop; SecureWipe is an external call
// (explicit_bzero) that it must keep.
#pragma once

#include <cstddef>

namespace zorcrypto {

void SecureWipe(void* data, size_t size);

}  // namespace zorcrypto

namespace zorcrypto {

// Wipes a fixed memory range when the scope ends, however it ends.
class WipeOnExit {
 public:
  WipeOnExit(void* data, size_t size) : data_(data), size_(size) {}
  ~WipeOnExit() { SecureWipe(data_, size_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* data_;
  size_t size_;
};

}  // namespace zorcrypto
