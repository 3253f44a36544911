// The field class of each field type: the kinds of the engine's type table
// and their close relatives. Other types have no field class.
#pragma once

#include <string_view>

#include "platform/types/field_type.h"

namespace zetdb {

class TComponent;
class TField;

// True when CreateFieldOfType can make a field of this type.
bool IsSupportedFieldType(TFieldType type);

// A new field of the class for `type`, owned by `owner`. An unsupported
// type raises "Field '%s' is of an unknown type" with `name`.
TField* CreateFieldOfType(TFieldType type, TComponent* owner, std::string_view name = {});

}  // namespace zetdb
