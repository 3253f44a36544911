// Index definitions and the search for an index over given fields.
#include "platform/dataset/index_defs.h"

#include "platform/dataset/component.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/def_list.h"

namespace zetdb {

// Copies the name too, without a check for duplicates, and notifies no data set; a list that needs
// to report the change calls Changed itself.
void TIndexDef::Assign(const TIndexDef& source) {
  name_ = source.name_;
  fields_ = source.fields_;
  desc_fields_ = source.desc_fields_;
  case_ins_fields_ = source.case_ins_fields_;
  expression_ = source.expression_;
  source_ = source.source_;
  options_ = source.options_;
  grouping_level_ = source.grouping_level_;
}

TIndexDef& TIndexDefs::Items(int index) const {
  if (index < 0 || index >= Count()) DatabaseError("List index out of bounds", dataset_);
  return *defs_[static_cast<size_t>(index)];
}

// Empty names may repeat; only a non-empty one must be unique. The reference stays valid while
// others are added, because the list owns each definition through a pointer, and ends with Delete,
// Clear or Assign.
TIndexDef& TIndexDefs::Add(const zet::AnsiString& name, const zet::AnsiString& fields, TIndexOptions options) {
  if (!name.empty() && IndexOf(name) >= 0) DatabaseErrorFmt(msg::kDuplicateIndexName, {name}, dataset_);
  defs_.push_back(std::make_unique<TIndexDef>(name, fields, options));
  Changed();
  return *defs_.back();
}

// The notification goes out while the definition is still blank; what the caller fills in later is
// not reported.
TIndexDef& TIndexDefs::AddIndexDef() {
  defs_.push_back(std::make_unique<TIndexDef>(zet::AnsiString(), zet::AnsiString(), 0));
  Changed();
  return *defs_.back();
}

void TIndexDefs::Delete(int index) {
  // Called only for its range check, since erasing at a bad position would be undefined.
  Items(index);
  defs_.erase(defs_.begin() + index);
  Changed();
}

void TIndexDefs::Clear() {
  defs_.clear();
  Changed();
}

void TIndexDefs::Changed() {
  NotifyDefsChanged(dataset_, updating_, this);
}

void TIndexDefs::Assign(const TIndexDefs& source) {
  if (&source == this) return;
  AssignDefs(defs_, source.defs_, [] { return std::make_unique<TIndexDef>(zet::AnsiString(), zet::AnsiString(), 0); });
  Changed();
}

int TIndexDefs::IndexOf(std::string_view name) const { return IndexOfDef(defs_, name); }

TIndexDef* TIndexDefs::FindDef(std::string_view name) const { return FindDefByName(defs_, name); }

TIndexDef& TIndexDefs::Find(std::string_view name) const {
  TIndexDef* d = FindDef(name);
  if (d == nullptr) DatabaseErrorFmt(msg::kIndexNotFound, {name}, dataset_);
  return *d;
}

// The exact pass runs over the whole list first, so a later "A;B" wins over an earlier "A;B;C". In
// the second pass "A;B" accepts "A;B;C", where a ";" follows the prefix, but not "A;BC".
TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) {
  Update();
  const size_t len = fields.size();
  for (int pass = 0; pass < 2; ++pass) {
    const bool exact = pass == 0;
    for (const auto& d : defs_) {
      if ((d->Options() & (ixDescending | ixExpression)) != 0) continue;
      if (case_insensitive && (d->Options() & ixCaseInsensitive) == 0) continue;
      const std::string_view own = d->Fields();
      if (exact) {
        if (SameName(own, fields)) return d.get();
      } else if (own.size() >= len && SameName(own.substr(0, len), fields) &&
                 (own.size() == len || own[len] == ';')) {
        return d.get();
      }
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* d = GetIndexForFields(fields, false);
  if (d == nullptr) DatabaseErrorFmt(msg::kNoIndexForFields, {fields}, dataset_);
  return *d;
}

// The flag is set before the call so that a nested Update does not ask the data set again. Reset
// clears it even when the refresh throws; the final line is then skipped.
void TIndexDefs::Update() {
  if (!updated_ && dataset_ != nullptr && !updating_) {
    updating_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{updating_};
    dataset_->UpdateIndexDefs();
  }
  updated_ = true;
}

// The copies belong to a list without a data set, marked as updated. One shared flag is enough:
// types of ixPrimary | ixUnique (3) accept a definition whose options are just ixUnique (2).
std::unique_ptr<TIndexDefs> GetIndexDefs(const TIndexDefs& source, TIndexOptions types) {
  auto result = std::make_unique<TIndexDefs>(nullptr);
  for (int i = 0; i < source.Count(); ++i) {
    const TIndexDef& d = source.Items(i);
    if (types == 0 || (d.Options() & types) != 0) result->AddIndexDef().Assign(d);
  }
  result->SetUpdated(true);
  return result;
}

}  // namespace zetdb
