/*
 * Converts a variant to text, turning clear values and conversions that throw standard exceptions
 * into an empty text.
 */
#include "framework/variant_text.h"

#include <exception>

namespace zetfw {

zet::WideString VarText(const zetdb::Variant& value) {
  if (value.IsClear()) return {};
  try {
    return zetdb::VarToWideStr(value);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zetfw
