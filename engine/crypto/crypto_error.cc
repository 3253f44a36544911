// See crypto_error.h.
#include "engine/crypto/crypto_error.h"

namespace zorcrypto {

std::string NotInitializedText(const std::string& class_name) {
  return class_name + " is not initialized call Init() or InitKey() before.";
}

std::string KeyLengthText(const std::string& class_name, int min_size, int max_size) {
  // The line break is part of the text. Sizes 1 and 56 end the message with "1-56 bytes".
  return "Length from Encryptionkey is invalid.\r\nKeysize for " + class_name + " must be to " +
         std::to_string(min_size) + "-" + std::to_string(max_size) + " bytes";
}

}  // namespace zorcrypto
