// TDataSet: opening and closing, states, fields and their binding,
// calculated and lookup fields, data events and the data conversions of the
// exchange forms. Navigation and editing live in dataset_navigation.cc and
// dataset_editing.cc.
#include "platform/dataset/dataset.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/dataset/data_source.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_type_names.h"
#include "platform/dataset/stream.h"

namespace zetdb {
namespace {

// Runs a data set's life from opening to closing and keeps its fields, calculated values and
// listeners in step. SetActive drives OpenCursor and OpenCursorComplete one way and CloseCursor
// the other, with internal_open_complete_ recording whether the open got through. SetState
// announces a state change through DataEvent, which forwards events to the data sources unless
// controls are disabled or block reading is on. BindFields lays out the calculated part of a
// record, which GetCalcFields later fills for a given buffer. State changes made for a short task
// write state_ directly and send no event.
bool IsDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

// The value form of a date and time type is at most a TSQLTimeStamp.
constexpr size_t kValueFormSize = 16;

int32_t LoadI32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

double LoadDouble(const void* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(this), field_defs_(this), index_defs_(this) {}

TDataSet::~TDataSet() {
  Destroying();
  // Descendants close in their own destructors; their buffers cannot be
  // released from here.
  assert(buffers_.empty());
  // Detach the data sources without calling back into this half-destroyed
  // object (which TDataSource::SetDataSet would do).
  std::vector<TDataSource*> sources;
  sources.swap(data_sources_);
  for (TDataSource* s : sources) {
    // UpdateState then sees no data set, so the source and its links turn inactive.
    s->dataset_ = nullptr;
    s->UpdateState();
  }
  // Fields owned by this data set go with ~TComponent; others are only
  // detached.
  for (TField* f : fields_.list_) f->dataset_ = nullptr;
  // Members are destroyed before the TComponent base, so fields deleted there must no longer point
  // to this data set or its list.
  fields_.list_.clear();
}

// ---- opening and closing --------------------------------------------------

void TDataSet::SetActive(bool value) {
  // While the component is being read, the request is only remembered; Loaded carries it out once
  // reading has finished.
  if (HasState(csReading)) {
    stream_active_ = value;
    return;
  }
  if (Active() == value) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      // Cleans up whatever the partial open left behind, then lets the original exception
      // continue. AfterOpen does not fire.
      CloseAfterFailedOpen();
      throw;
    }
    OpenCursorComplete();
  } else {
    if (!HasState(csDestroying)) Fire(BeforeClose);
    // The listeners learn of the inactive state before CloseCursor releases the buffers they have
    // been showing.
    SetState(dsInactive);
    CloseCursor();
    if (!HasState(csDestroying)) Fire(AfterClose);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (stream_active_) {
    // Cleared before opening, so an open that throws does not leave the request pending.
    stream_active_ = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor(bool info_query) {
  if (info_query) {
    InternalInitFieldDefs();
  } else if (state_ != dsOpening) {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Taken before InternalOpen, so fields that appear during the open do not change the answer.
  default_fields_ = FieldCount() == 0;
  ClearBuffers();
  InternalOpen();
  // Reached only if InternalOpen did not throw; OpenCursorComplete relies on it to choose between
  // browsing and closing.
  internal_open_complete_ = true;
  UpdateBufferCount();
  bof_ = true;
}

void TDataSet::OpenCursorComplete() {
  if (internal_open_complete_) {
    SetState(dsBrowse);
    Fire(AfterOpen);
    // An empty data set has no record to scroll to, so only AfterOpen fires.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(dsInactive);
    CloseCursor();
  }
}

void TDataSet::CloseAfterFailedOpen() noexcept {
  try {
    // Written directly instead of through SetState, so a failed open sends no state event.
    state_ = dsInactive;
    CloseCursor();
  } catch (...) {
    // The open failed already; its exception is the one to report.
  }
}

// Also serves opens that never completed and queries for definitions only. Buffers are released
// before InternalClose ends the cursor.
void TDataSet::CloseCursor() {
  internal_open_complete_ = false;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  buffer_count_ = 0;
  default_fields_ = false;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(msg::kDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(msg::kDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(msg::kDataSetReadOnly, this);
}

void TDataSet::InitFieldDefs() {
  // An open cursor can supply the definitions as it is. Otherwise one is opened just for them and
  // closed again, on failure too.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    CloseAfterFailedOpen();
    throw;
  }
  CloseCursor();
}

// ---- states ------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  // Each real change of state resets the modified flag, so it covers only the current state.
  modified_ = false;
  DataEvent(deUpdateState);
}

// Swaps the state without an event and raises the disable count, so that controls see nothing of
// the temporary state. Each call needs a RestoreState with the returned value; TTempState pairs
// them even when an exception is thrown.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState saved = state_;
  state_ = state;
  ++disable_count_;
  return saved;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  if (disable_count_ > 0) --disable_count_;
}

TTempState::TTempState(TDataSet* dataset, TDataSetState state)
    : dataset_(dataset), saved_(dataset->SetTempState(state)) {}

TTempState::~TTempState() { dataset_->RestoreState(saved_); }

void TDataSet::DisableControls() {
  // Only the outermost call records the state; nested calls just raise the count, and
  // EnableControls compares against that first state.
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  --disable_count_;
  if (disable_count_ == 0) {
    // The state event goes first, so listeners know the new state before they refresh. The refresh
    // is skipped if the data set was inactive at either end.
    if (disable_state_ != state_) DataEvent(deUpdateState);
    if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_);
  }
}

// ---- data events ---------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  // Decided before the handling below, so a handler that enables or disables controls does not
  // affect this event.
  const bool notify = !ControlsDisabled() && state_ != dsBlockRead;
  switch (event) {
    case deFieldChange:
      if (info.field != nullptr &&
          (info.field->FieldKind() == fkData || info.field->FieldKind() == fkInternalCalc)) {
        SetModified(true);
      }
      // Calculated values are refreshed before the field's Change runs, so code reached from there
      // reads values that match the new data.
      UpdateCalcFields();
      if (info.field != nullptr) info.field->Change();
      break;
    case dePropertyChange:
      field_defs_.SetUpdated(false);
      break;
    default:
      break;
  }
  if (notify) {
    // A data source may detach itself while being told.
    const std::vector<TDataSource*> sources = data_sources_;
    for (TDataSource* s : sources) {
      if (std::find(data_sources_.begin(), data_sources_.end(), s) != data_sources_.end()) s->DataEvent(event, info);
    }
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // A suppressed close or layout change is remembered as a layout change. Closing and reopening
    // with controls disabled thus ends in deLayoutChange instead of the default deDataSetChange.
    enable_event_ = deLayoutChange;
  }
}

void TDataSet::AddDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source), data_sources_.end());
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  // A chain longer than any sane master-detail tree is a cycle already.
  for (int guard = 0; source != nullptr && guard < 1000; ++guard) {
    const TDataSet* ds = source->DataSet();
    if (ds == nullptr) return false;
    if (ds == this) return true;
    source = ds->GetDataSource();
  }
  // A source left over after 1000 steps means a cycle, which is reported as linked.
  return source != nullptr;
}

// ---- fields ------------------------------------------------------------------

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {name}, this);
  return f;
}

std::vector<zet::AnsiString> TDataSet::GetFieldNames() const {
  std::vector<zet::AnsiString> names;
  for (TField* f : fields_) names.push_back(f->FieldName());
  return names;
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> list;
  size_t pos = 0;
  // The bound includes the end of the text, so an empty list or a trailing separator gives one
  // last empty name, which is skipped. "A; B;" yields A and B. An unknown name throws from
  // FieldByName.
  while (pos <= names.size()) {
    size_t end = names.find(';', pos);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(pos, end - pos);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) list.push_back(FieldByName(name));
    pos = end + 1;
  }
  return list;
}

Variant TDataSet::FieldValues(std::string_view names) const {
  // The separator decides the form of the result: one name gives a plain value, a list gives an
  // array in the order of the names.
  if (names.find(';') == std::string_view::npos) return FieldByName(names)->Value();
  std::vector<Variant> values;
  for (TField* f : GetFieldList(names)) values.push_back(f->Value());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& values) {
  if (names.find(';') == std::string_view::npos) {
    FieldByName(names)->SetValue(values);
    return;
  }
  const std::vector<TField*> list = GetFieldList(names);
  for (size_t i = 0; i < list.size(); ++i) {
    // Fields beyond the end of the array become NULL. A value that is not an array sets every
    // listed field to NULL.
    list[i]->SetValue(values.IsArray() && i < values.ArrayLength() ? values[i] : Variant::Null());
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    if (def.DataType() == ftUnknown || (def.Attributes() & faHiddenCol) != 0) continue;
    def.CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  // Works on a copy, since removing a field changes the list. Owned fields are deleted; those
  // owned elsewhere are only detached.
  const std::vector<TField*> list = fields_.list_;
  for (TField* f : list) {
    if (f->Owner() == this) {
      delete f;
    } else {
      fields_.Remove(f);
      f->dataset_ = nullptr;
    }
  }
}

void TDataSet::BindFields(bool binding) {
  // Positions are rebuilt from zero on every call. Unbinding leaves the size at 0, which also
  // switches off GetCalcFields.
  calc_fields_size_ = 0;
  for (TField* f : fields_) {
    f->field_no_ = 0;
    f->offset_ = 0;
    if (!binding) continue;
    if (f->FieldKind() == fkData) {
      const TFieldDef* def = field_defs_.FindDef(f->FieldName());
      if (def == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {f->DisplayName()}, this);
      if (def->DataType() != f->DataType()) {
        DatabaseErrorFmt(msg::kFieldTypeMismatch,
                         {f->DisplayName(), FieldTypeDisplayName(f->DataType()), FieldTypeDisplayName(def->DataType())},
                         this);
      }
      // The data set fills DataSize bytes sized by its column; a field of
      // another size would read or write past its own buffer.
      if (def->Size() != f->Size() && !f->IsBlob()) {
        DatabaseErrorFmt(msg::kFieldSizeMismatch, {f->DisplayName(), f->Size(), def->Size()}, this);
      }
      f->field_no_ = def->FieldNo();
    } else {
      if (f->IsBlob()) DatabaseErrorFmt("Field '%s' cannot be a calculated or lookup field", {f->DisplayName()}, this);
      if (f->FieldKind() == fkLookup &&
          (f->LookupDataSet() == nullptr || f->LookupDataSet() == this || f->KeyFields().empty() ||
           f->LookupKeyFields().empty() || f->LookupResultField().empty())) {
        DatabaseErrorFmt(msg::kLookupInfoError, {f->DisplayName()}, this);
      }
      f->offset_ = calc_fields_size_;
      // Each calculated or lookup field takes its data size plus one byte. Fields of 4 and 8 bytes
      // get offsets 0 and 5, for a total of 14.
      calc_fields_size_ += f->DataSize() + 1;
    }
  }
}

// ---- calculated fields ---------------------------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calc_fields_size_ <= 0) return;
  // Restores the state even if a handler throws. Both changes bypass SetState, so no event is sent
  // and the modified flag survives.
  struct Restore {
    TDataSet* ds;
    TDataSetState saved;
    ~Restore() { ds->state_ = saved; }
  } restore{this, state_};
  state_ = dsCalcFields;
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calc_buffer_ = buffer;
  if (state_ != dsInternalCalc) {
    // Values are cleared first, so a lookup that finds no usable key does not keep the result of
    // an earlier record. Lookups run before OnCalcFields, whose handler can therefore read them.
    ClearCalcFields(buffer);
    for (TField* f : fields_) {
      if (f->Lookup()) CalcLookupValue(f);
    }
  }
  Fire(OnCalcFields);
}

void TDataSet::CalcLookupValue(TField* field) {
  TDataSet* source = field->LookupDataSet();
  if (source == nullptr || !source->Active()) return;
  const Variant keys = FieldValues(field->KeyFields());
  // A NULL key, or one NULL among several, ends the lookup before the source is searched, and the
  // field keeps its cleared value.
  if (keys.IsClear()) return;
  if (keys.IsArray()) {
    for (const Variant& k : keys.Elements()) {
      if (k.IsClear()) return;
    }
  }
  field->SetValue(source->Lookup(field->LookupKeyFields(), keys, field->LookupResultField()));
}

void TDataSet::UpdateCalcFields() {
  // ActiveBuffer is asked for only when buffers exist. Set-key state is left out because its
  // buffer holds search keys instead of a record.
  if (state_ != dsSetKey && calc_fields_size_ > 0 && auto_calc_fields_ && !buffers_.empty()) {
    GetCalcFields(ActiveBuffer());
  }
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

// Must be called from within a catch block, since std::current_exception is null elsewhere.
void TDataSet::InternalHandleException() { HandleException(std::current_exception()); }

// ---- field data ------------------------------------------------------------------

bool TDataSet::GetFieldData(TField* field, void* buffer, bool native) {
  // Only date and time types differ between native and value form; other types, and calls without
  // a buffer, go straight through.
  if (native || buffer == nullptr || !IsDateTimeType(field->DataType())) return GetFieldData(field, buffer);
  // The buffer fits the larger of the two forms: a 4-byte date still gets 16 bytes. If the read
  // reports false, the caller's buffer stays untouched.
  std::vector<uint8_t> temp(std::max<size_t>(static_cast<size_t>(field->DataSize()), kValueFormSize));
  if (!GetFieldData(field, temp.data())) return false;
  DataConvert(field, temp.data(), buffer, false);
  return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool native) {
  if (native || buffer == nullptr || !IsDateTimeType(field->DataType())) {
    SetFieldData(field, buffer);
    return;
  }
  std::vector<uint8_t> temp(std::max<size_t>(static_cast<size_t>(field->DataSize()), kValueFormSize));
  // Converts into a separate buffer, so the caller's value is never altered.
  DataConvert(field, buffer, temp.data(), true);
  SetFieldData(field, temp.data());
}

// Translates between the stored form and the value form, a double counting days for date, time and
// date-time. memcpy is used because the raw buffers need not be aligned.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool to_native) {
  switch (field->DataType()) {
    case ftDate:
      if (to_native) {
        const int32_t day = DateTimeToTimeStamp(LoadDouble(source)).Date;
        std::memcpy(dest, &day, sizeof day);
      } else {
        // The time part is 0, so a stored date reads back as midnight of that day.
        const double v = TimeStampToDateTime(TTimeStamp{0, LoadI32(source)});
        std::memcpy(dest, &v, sizeof v);
      }
      return;
    case ftTime:
      if (to_native) {
        const int32_t ms = DateTimeToTimeStamp(LoadDouble(source)).Time;
        std::memcpy(dest, &ms, sizeof ms);
      } else {
        // Milliseconds become a fraction of a day: 43200000, which is noon, gives 0.5. The cast
        // keeps the division in floating point.
        const double v = static_cast<double>(LoadI32(source)) / kMSecsPerDay;
        std::memcpy(dest, &v, sizeof v);
      }
      return;
    case ftDateTime:
      if (to_native) {
        // Both forms are doubles here but in different units, milliseconds when stored and days as
        // a value, so a plain copy would be wrong.
        const double ms = TimeStampToMSecs(DateTimeToTimeStamp(LoadDouble(source)));
        std::memcpy(dest, &ms, sizeof ms);
      } else {
        const double v = TimeStampToDateTime(MSecsToTimeStamp(LoadDouble(source)));
        std::memcpy(dest, &v, sizeof v);
      }
      return;
    case ftTimeStamp:
      // Both forms are the same structure, so either direction is a plain copy.
      std::memcpy(dest, source, kSQLTimeStampSize);
      return;
    default:
      std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
      return;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) { return nullptr; }

// ---- searching defaults ------------------------------------------------------------

bool TDataSet::Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options) {
  return false;
}

Variant TDataSet::Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields) {
  // A lookup field whose source keeps this default is set to NULL.
  return Variant::Null();
}

bool TDataSet::FindRecord(bool restart, bool go_forward) { return false; }

// ---- provider defaults --------------------------------------------------------------

int TDataSet::PSExecuteStatement(const zet::AnsiString& sql, TParams* params, std::unique_ptr<TDataSet>* result_set) {
  // The caller's result set is emptied before the error is raised, so no earlier result remains in
  // it.
  if (result_set != nullptr) result_set->reset();
  DatabaseErrorFmt(msg::kProviderSQLNotSupported, {ClassName()}, this);
}

void TDataSet::PSExecute() { DatabaseErrorFmt(msg::kProviderExecuteNotSupported, {ClassName()}, this); }

}  // namespace zetdb
