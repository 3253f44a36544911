/*
 * Returns the default text with line breaks put in; `key` is never read.
 */
#include "framework/keyed_text.h"

#include "framework/text_tokens.h"

namespace zetfw {

WideString GetTxt(std::u16string_view key, std::u16string_view default_text) {
  return ReplaceAll(default_text, u"/n", kLineBreak);
}

}  // namespace zetfw
