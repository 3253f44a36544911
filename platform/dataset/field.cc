// TField: identity, binding to a data set, text and the generic value
// access; TFields: the ordered field list.
#include "platform/dataset/field.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/number_text.h"
#include "platform/text/codepage.h"

namespace zetdb {

// Implements the base behaviour of a field and the ordered list that a data set keeps of its
// fields. A field holds no value of its own: GetData and SetData pass to the bound data set,
// except during Validate, when reads are answered from the buffer being written. Most typed
// accessors here just raise an access error, for field types to override, while the wide-string
// and currency forms and SetAsVariant delegate to other accessors. SetDataSet and the destructor
// keep the field's data set pointer and that data set's list in step.
TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), data_type_(type) {}

TField::~TField() {
  Destroying();
  if (dataset_ != nullptr) {
    // The list holds raw pointers, so the field must leave it before its memory goes away.
    dataset_->fields_.Remove(this);
    dataset_ = nullptr;
  }
}

void TField::SetFieldName(const zet::AnsiString& name) {
  if (name == field_name_) return;
  if (dataset_ != nullptr) {
    dataset_->CheckInactive();
    TField* other = dataset_->FindField(name);
    // The lookup may find this very field, for example when only the case of its name changes;
    // that is no duplicate.
    if (other != nullptr && other != this) DatabaseErrorFmt(msg::kDuplicateFieldName, {name}, dataset_);
  }
  field_name_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataset_ != nullptr) dataset_->CheckInactive();
  field_kind_ = kind;
}

void TField::SetSize(int size) {
  if (dataset_ != nullptr) dataset_->CheckInactive();
  CheckTypeSize(size);
  size_ = size;
}

// The base accepts only size 0. SetSize calls this before storing, so a refused size leaves the
// old one in place.
void TField::CheckTypeSize(int size) const {
  if (size != 0) DatabaseError(msg::kInvalidFieldSize);
}

int TField::Index() const { return dataset_ != nullptr ? dataset_->fields_.IndexOf(this) : -1; }

void TField::SetIndex(int index) {
  if (dataset_ != nullptr) dataset_->fields_.Move(this, index);
}

void TField::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  // Every check on the old and the new data set runs before either list is touched, so an
  // exception leaves the field bound as it was.
  if (dataset_ != nullptr) dataset_->CheckInactive();
  if (dataset != nullptr) {
    dataset->CheckInactive();
    if (!field_name_.empty() && dataset->FindField(field_name_) != nullptr) {
      DatabaseErrorFmt(msg::kDuplicateFieldName, {field_name_}, dataset);
    }
  }
  if (dataset_ != nullptr) dataset_->fields_.Remove(this);
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->fields_.Add(this);
}

bool TField::IsIndexField() const { return dataset_ != nullptr && dataset_->IsIndexField(this); }

bool TField::CanModify() const {
  if (read_only_ || dataset_ == nullptr) return false;
  // While a search key is being set, only index fields accept values, and neither the field's kind
  // nor the data set's CanModify is asked. A read-only field has already been refused above.
  if (dataset_->State() == dsSetKey) return IsIndexField();
  return field_kind_ == fkData && dataset_->CanModify();
}

const zet::AnsiString& TField::DisplayName() const {
  return display_label_.empty() ? field_name_ : display_label_;
}

// ---- data exchange ----------------------------------------------------------

bool TField::GetData(void* buffer, bool native) const {
  if (dataset_ == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  if (validating_buffer_ != nullptr) {
    // Inside OnValidate the field reads the value being written.
    if (buffer != nullptr) {
      // The pending buffer holds the native form. Only the date and time types need converting for
      // a non-native read; others are copied as they are, so the caller's buffer must hold
      // DataSize bytes.
      if (native || (data_type_ != ftDate && data_type_ != ftTime && data_type_ != ftDateTime &&
                     data_type_ != ftTimeStamp)) {
        std::memcpy(buffer, validating_buffer_, static_cast<size_t>(DataSize()));
      } else {
        dataset_->DataConvert(Self(), validating_buffer_, buffer, false);
      }
    }
    // Validate never stores a null buffer, so a field being validated always counts as having a
    // value.
    return true;
  }
  return dataset_->GetFieldData(Self(), buffer, native);
}

void TField::SetData(const void* buffer, bool native) {
  if (dataset_ == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  dataset_->SetFieldData(this, buffer, native);
}

bool TField::ReadData(std::vector<uint8_t>& buffer, bool native) const {
  // The buffer is zeroed and at least 16 bytes long: a 4-byte field gets 16, a 40-byte field 40.
  // The result is false when the field is null.
  buffer.assign(static_cast<size_t>(std::max(DataSize(), 16)), 0);
  return GetData(buffer.data(), native);
}

void TField::Validate(const void* buffer) {
  // Clearing a field passes a null buffer, so OnValidate is not called for it.
  if (!OnValidate || buffer == nullptr) return;
  validating_buffer_ = buffer;
  // The guard resets the pointer even if the handler throws; otherwise later reads would come from
  // a buffer that may no longer exist.
  struct Reset {
    const void*& p;
    ~Reset() { p = nullptr; }
  } reset{validating_buffer_};
  OnValidate(this);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (dataset_ != nullptr) dataset_->DataEvent(deFocusControl, {this, 0});
}

// A null buffer asks only whether there is a value, without copying it.
bool TField::GetIsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

// ---- generic conversions ----------------------------------------------------

void TField::AccessError(const char* type_name) const {
  DatabaseErrorFmt(msg::kFieldAccessError, {DisplayName(), type_name});
}

void TField::RangeError(double value, double min, double max) const {
  DatabaseErrorFmt(msg::kFieldRangeError, {value, DisplayName(), min, max});
}

// Strips the leading T and the trailing Field from the class name, and uses capitals when the
// field has a value: TBlobField gives (Blob) when null and (BLOB) otherwise.
zet::AnsiString TField::ClassDesc() const {
  zet::AnsiString name = ClassName();
  if (name.size() > 1 && name[0] == 'T') name.erase(0, 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, "Field") == 0) name.resize(name.size() - 5);
  zet::AnsiString text = "(" + name + ")";
  if (!IsNull()) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  return text;
}

zet::AnsiString TField::GetAsString() const { return ClassDesc(); }
zet::WideString TField::GetAsWideString() const { return zet::AnsiToWide(GetAsString()); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() const { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
zet::TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
std::vector<uint8_t> TField::GetAsBytes() const { AccessError("Bytes"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }

void TField::SetAsString(const zet::AnsiString&) { AccessError("String"); }
void TField::SetAsWideString(const zet::WideString& v) { SetAsString(zet::WideToAnsi(v)); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
void TField::SetAsCurrency(Currency v) { SetAsFloat(v.ToDouble()); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsDateTime(zet::TDateTime) { AccessError("DateTime"); }
void TField::SetAsBytes(const std::vector<uint8_t>&) { AccessError("Bytes"); }

void TField::SetAsVariant(const Variant& v) {
  // A clear Variant makes the field null, so SetVarValue only has to deal with real values.
  if (v.IsClear()) {
    Clear();
  } else {
    SetVarValue(v);
  }
}

void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

void TField::GetText(zet::AnsiString& text, bool display) const { text = GetAsString(); }

zet::AnsiString TField::Text() const {
  zet::AnsiString text;
  // A handler replaces GetText entirely. The text starts empty, so a handler that leaves it alone
  // yields an empty string.
  if (OnGetText) {
    OnGetText(Self(), text, false);
  } else {
    GetText(text, false);
  }
  return text;
}

zet::AnsiString TField::DisplayText() const {
  zet::AnsiString text;
  if (OnGetText) {
    OnGetText(Self(), text, true);
  } else {
    GetText(text, true);
  }
  return text;
}

void TField::SetText(const zet::AnsiString& text) {
  if (OnSetText) {
    OnSetText(this, text);
  } else {
    ApplyText(text);
  }
}

Variant TField::OldValue() const {
  if (dataset_ == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  // The temporary state lasts until the return value has been built, so the read happens under
  // dsOldValue.
  TTempState temp(dataset_, dsOldValue);
  return GetAsVariant();
}

Variant TField::NewValue() const {
  if (dataset_ == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  TTempState temp(dataset_, dsNewValue);
  return GetAsVariant();
}

void TField::Assign(const TField& source) {
  // Null is passed on by clearing, so the source's GetAsVariant is called only when it has a
  // value.
  if (source.IsNull()) {
    Clear();
  } else {
    SetAsVariant(source.GetAsVariant());
  }
}

// ---- TFields ----------------------------------------------------------------

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(msg::kFieldIndexError, dataset_);
  return list_[static_cast<size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* f : list_) {
    if (SameName(f->FieldName(), name)) return f;
  }
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {name}, dataset_);
  return f;
}

TField* TFields::FieldByNumber(int field_no) const {
  for (TField* f : list_) {
    // Numbers of zero or below never match, even if a field carries such a number.
    if (f->FieldNo() == field_no && field_no > 0) return f;
  }
  return nullptr;
}

void TFields::Add(TField* field) { list_.push_back(field); }

// The other fields keep their order, and removing a field that is not listed does nothing.
void TFields::Remove(TField* field) { list_.erase(std::remove(list_.begin(), list_.end(), field), list_.end()); }

void TFields::Move(TField* field, int index) {
  Remove(field);
  // The clamp follows the removal, so the index is the final position: moving A to 5 in A, B, C
  // clamps to 2 and gives B, C, A.
  index = std::clamp(index, 0, Count());
  list_.insert(list_.begin() + index, field);
}

}  // namespace zetdb
