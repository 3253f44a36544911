// Case mapping of UTF-16 values for the SQL functions UPPER and LOWER.
//
// The engine maps case by the fixed tables of platform/text/case_map.h, so
// the result never depends on the machine's locale: one unit always becomes
// one unit and the text keeps its length.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zor {

zet::WideString FastWideUpperCase(std::u16string_view text);
zet::WideString FastWideLowerCase(std::u16string_view text);

}  // namespace zor
