// Lookups by name shared by the definition lists (TFieldDefs, TIndexDefs),
// which both own their definitions as a vector of unique pointers and find
// them by name without regard to case.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/component.h"

namespace zetdb {

// The position of the first definition named `name`, or -1.
template <class Def>
int IndexOfDef(const std::vector<std::unique_ptr<Def>>& defs, std::string_view name) {
  for (size_t i = 0; i < defs.size(); ++i) {
    if (SameName(defs[i]->Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

// The first definition named `name`, or null.
template <class Def>
Def* FindDefByName(const std::vector<std::unique_ptr<Def>>& defs, std::string_view name) {
  const int i = IndexOfDef(defs, name);
  return i < 0 ? nullptr : defs[static_cast<size_t>(i)].get();
}

}  // namespace zetdb
