/*
 * Appends a new GUID to the prefix, so equal prefixes still give different names.
 */
#include "engine/core/containers/zor_unique_name.h"

#include "platform/os/guid.h"

namespace zor {

zet::AnsiString MakeUniqueName(std::string_view prefix) {
  zet::AnsiString name(prefix);
  name += zet::NewGuidString();
  return name;
}

}  // namespace zor
