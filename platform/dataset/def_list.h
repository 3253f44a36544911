// What the definition lists (TFieldDefs, TIndexDefs) share: both own their
// definitions as a vector of unique pointers, copy them by Assign and find
// them by name without regard to case.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/dataset.h"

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

// Tells the list's data set that the list changed, except while the data
// set itself writes it (`updating`) or is being loaded.
template <class Defs>
void NotifyDefsChanged(TDataSet* dataset, bool updating, Defs* defs) {
  if (dataset != nullptr && !updating && !dataset->HasState(csLoading)) dataset->DefChanged(defs);
}

// Replaces `defs` with copies of `source`'s definitions, each made blank by
// `make` and then assigned its source (the caller guards self-assignment).
template <class Def, class Make>
void AssignDefs(std::vector<std::unique_ptr<Def>>& defs, const std::vector<std::unique_ptr<Def>>& source, Make make) {
  defs.clear();
  for (const auto& d : source) {
    defs.push_back(make());
    defs.back()->Assign(*d);
  }
}

}  // namespace zetdb
