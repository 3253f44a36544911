// Keyed texts: every message names a key and its German default text.
//
// The program has no translation table, so the text shown is always the
// default text; the key documents which message it is ("dbMod.q_del_rec"
// asks a question, "e_..." reports an error, "i_..." informs). Inside a
// keyed text "/n" stands for a line break. Only keyed texts are read that
// way: a message built from a path or from user data keeps every "/n".
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The text to show for `key`: `default_text` with every "/n" made a line
// break (CR LF).
WideString GetTxt(std::u16string_view key, std::u16string_view default_text);

}  // namespace zetfw
