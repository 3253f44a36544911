/*
 * XORs each character from 32 up with a value from 1 to 31 derived from the key, so a second pass
 * with the same key restores the text.
 */
#include "framework/text_scrambler.h"

#include <stdexcept>

namespace zetfw {

WideString CodeStr(std::u16string_view text, std::u16string_view key) {
  if (key.empty()) throw std::invalid_argument("CodeStr needs a key");
  WideString result(text);
  for (size_t i = 0; i < result.size(); ++i) {
    const char16_t c = result[i];
    if (c < 32) continue;
    const size_t p = i + 1;  // positions count from 1
    const char16_t k = key[p % key.size()];
    result[i] = static_cast<char16_t>(c ^ (k % 31 + 1));
  }
  return result;
}

}  // namespace zetfw
