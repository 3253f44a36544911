// The text of a data-set value, for the framework's tolerant field writers.
#pragma once

#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetfw {

// The variant as text (numbers and dates in the user's format); empty for
// Null and Empty and when the value has no text form (arrays, or bytes
// that are no text).
zet::WideString VarText(const zetdb::Variant& value);

}  // namespace zetfw
