/*
 * Both functions pass straight through to the shared case mapping, adding no step of their own.
 */
#include "engine/core/text/zor_wide_case.h"

#include "platform/text/case_map.h"

namespace zor {

zet::WideString FastWideUpperCase(std::u16string_view text) { return zet::WideUpperCase(text); }

zet::WideString FastWideLowerCase(std::u16string_view text) { return zet::WideLowerCase(text); }

}  // namespace zor
