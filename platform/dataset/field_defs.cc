// Field definitions.
#include "platform/dataset/field_defs.h"

#include "platform/dataset/component.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/def_list.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_factory.h"

namespace zetdb {

// attributes_ already holds its initial 0 when the body runs, so SetRequired can set or clear its
// one bit.
TFieldDef::TFieldDef(TFieldDefs* owner, zet::AnsiString name, TFieldType type, int size, bool required)
    : owner_(owner), name_(std::move(name)), data_type_(type), size_(size) {
  SetRequired(required);
}

void TFieldDef::SetRequired(bool required) {
  if (required) {
    attributes_ |= faRequired;
  } else {
    // ~faRequired is computed as an int (-5 for faRequired = 4); the cast brings it back to the
    // byte 251, which clears this bit and keeps the others.
    attributes_ &= static_cast<TFieldAttributes>(~faRequired);
  }
}

// Searches the owner's list for this very object, so the position follows deletions made before
// it. A definition that is not in the list gets -1, and FieldNo then gives 0.
int TFieldDef::Index() const {
  for (int i = 0; i < owner_->Count(); ++i) {
    if (owner_->defs_[static_cast<size_t>(i)].get() == this) return i;
  }
  return -1;
}

int TFieldDef::FieldNo() const { return Index() + 1; }

TField* TFieldDef::CreateField(TComponent* owner) const {
  TField* field = CreateFieldOfType(data_type_, owner, name_);
  // If a setter throws, the half-made field is deleted before the exception passes on. An
  // unsupported type raises in CreateFieldOfType above, when there is nothing to delete yet.
  try {
    field->SetSize(size_);
    field->SetFieldName(name_);
    field->SetRequired(Required());
    if ((attributes_ & faReadonly) != 0) field->SetReadOnly(true);
    if (internal_calc_) field->SetFieldKind(fkInternalCalc);
    field->SetPrecisionFromDef(precision_);
    // Attached last, once name, size and kind are set; a list without a data set leaves the field
    // unattached.
    if (owner_->DataSet() != nullptr) field->SetDataSet(owner_->DataSet());
  } catch (...) {
    delete field;
    throw;
  }
  return field;
}

// Copies everything except owner_, so the definition stays bound to the list that holds it.
void TFieldDef::Assign(const TFieldDef& source) {
  name_ = source.name_;
  data_type_ = source.data_type_;
  size_ = source.size_;
  precision_ = source.precision_;
  attributes_ = source.attributes_;
  internal_calc_ = source.internal_calc_;
}

TFieldDef& TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(msg::kFieldIndexError, dataset_);
  return *defs_[static_cast<size_t>(index)];
}

TFieldDef& TFieldDefs::Add(const zet::AnsiString& name, TFieldType type, int size, bool required) {
  if (name.empty()) DatabaseError("Field name missing", dataset_);
  // Each definition is allocated on its own, so references returned earlier survive the vector's
  // growth; Delete and Clear end them.
  defs_.push_back(std::make_unique<TFieldDef>(this, name, type, size, required));
  Changed();
  return *defs_.back();
}

TFieldDef& TFieldDefs::AddFieldDef() {
  defs_.push_back(std::make_unique<TFieldDef>(this, zet::AnsiString(), ftUnknown, 0, false));
  Changed();
  return *defs_.back();
}

void TFieldDefs::Delete(int index) {
  if (index < 0 || index >= Count()) DatabaseError(msg::kFieldIndexError, dataset_);
  defs_.erase(defs_.begin() + index);
  Changed();
}

void TFieldDefs::Clear() {
  defs_.clear();
  Changed();
}

void TFieldDefs::Changed() {
  NotifyDefsChanged(dataset_, updating_, this);
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  if (&source == this) return;
  AssignDefs(defs_, source.defs_,
             [this] { return std::make_unique<TFieldDef>(this, zet::AnsiString(), ftUnknown, 0, false); });
  Changed();
}

int TFieldDefs::IndexOf(std::string_view name) const { return IndexOfDef(defs_, name); }

TFieldDef* TFieldDefs::FindDef(std::string_view name) const { return FindDefByName(defs_, name); }

TFieldDef& TFieldDefs::Find(std::string_view name) const {
  TFieldDef* d = FindDef(name);
  if (d == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {name}, dataset_);
  return *d;
}

void TFieldDefs::Update() {
  // The updating_ test stops a nested call, made while InitFieldDefs runs, from reading the
  // definitions again.
  if (!updated_ && dataset_ != nullptr && !updating_) {
    updating_ = true;
    // Clears updating_ on every way out. If InitFieldDefs throws, the assignment of updated_ below
    // is skipped, so this call does not mark the list up to date.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{updating_};
    dataset_->InitFieldDefs();
  }
  updated_ = true;
}

}  // namespace zetdb
