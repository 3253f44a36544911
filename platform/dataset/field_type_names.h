// Names of the field types: the identifier ("ftString") that the framework
// shows and matches against, and the short display name ("String") of the
// framework's messages.
#pragma once

#include "platform/types/field_type.h"

namespace zetdb {

// "ftUnknown", "ftString", ... "ftSingle"; "ft?" for a value out of range.
const char* FieldTypeIdentifier(TFieldType type);

// "Unknown", "String", "SmallInt", ... as in "Type mismatch" messages.
const char* FieldTypeDisplayName(TFieldType type);

}  // namespace zetdb
