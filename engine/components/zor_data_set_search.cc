// The engine data set's filters and searches. The data set filters and
// searches nothing itself: it hands the filter text, its options and the
// record-filter callback to the cursor, and asks the cursor to locate.
#include <memory>
#include <vector>

#include "engine/components/zor_data_set.h"
#include "engine/components/zor_data_set_buffers.h"
#include "engine/components/zor_variant_conversion.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"

namespace zor {

// Sets both filter kinds on the cursor and clears whichever is missing, so a repeated call
// replaces the earlier setup. It does not move the cursor; SetFiltered, SetFilterData and
// SetOnFilterRecord call First afterwards.
void TZORDataSet::ActivateFilters() {
  TZORCursor& cursor = CheckedHandle(err::kDataSetActivateFiltersNoHandle);
  // The option is negative but the argument positive: with options 0 the cursor gets
  // case-insensitive false and partial compare true.
  if (!Filter().empty())
    cursor.ActivateFilters(Filter(), (FilterOptions() & zetdb::foCaseInsensitive) != 0,
                           (FilterOptions() & zetdb::foNoPartialCompare) == 0);
  else
    cursor.DeactivateFilters();
  if (OnFilterRecord()) {
    cursor.FilterRecord = [](uint8_t* buffer, void* data_set) {
      return static_cast<TZORDataSet*>(data_set)->InternalFilterRecord(buffer);
    };
    cursor.Dataset = this;
  } else {
    cursor.FilterRecord = nullptr;
  }
  cursor.DisableRecordBitmap();
}

void TZORDataSet::DeactivateFilters() {
  TZORCursor& cursor = CheckedHandle(err::kDataSetDeactivateFiltersNoHandle);
  cursor.DeactivateFilters();
  // Without Filtered the callback accepts every record, so the cursor need
  // not call it at all.
  cursor.FilterRecord = nullptr;
  cursor.DisableRecordBitmap();
}

// Runs the handler in dsFilter state with filter_buffer_ on the cursor's record, so the fields it
// reads come from the record being tested. Buffer, flag and state are put back afterwards because
// the call can nest inside LocateRecord, which has its own filter buffer set.
bool TZORDataSet::InternalFilterRecord(uint8_t* buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  const zetdb::TDataSetState saved = SetTempState(zetdb::dsFilter);
  uint8_t* saved_buffer = filter_buffer_;
  const bool saved_cells = filter_buffer_has_cells_;
  filter_buffer_ = buffer;
  // The cursor's own buffer has no calculated-field cells behind it.
  filter_buffer_has_cells_ = false;
  // A handler that leaves this alone keeps the record; one that sets false and then raises still
  // rejects it.
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    // The exception stops here instead of unwinding through the cursor, and the restoring lines
    // below still run.
    HandleException(std::current_exception());
  }
  filter_buffer_ = saved_buffer;
  filter_buffer_has_cells_ = saved_cells;
  RestoreState(saved);
  return accept;
}

void TZORDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  CheckedHandle(err::kDataSetSetFilteredNoHandle);
  // Only a real change reaches the cursor, but the repositioning below happens either way: setting
  // true twice calls First twice.
  if (value != Filtered()) {
    TDataSet::SetFiltered(value);
    if (value)
      ActivateFilters();
    else
      DeactivateFilters();
  }
  if (value)
    First();
  else
    Refresh();
}

// Takes text and options together so an active filter is rebuilt once. While Filtered is false
// they are only stored, and SetFiltered or FindRecord applies them later.
void TZORDataSet::SetFilterData(const zet::AnsiString& text, zetdb::TFilterOptions options) {
  if (Active()) {
    CheckBrowseMode();
    CheckedHandle(err::kDataSetSetFilterDataNoHandle);
  }
  // The calls name the base class because this class's own setters lead back here and would
  // recurse without end.
  TDataSet::SetFilterText(text);
  TDataSet::SetFilterOptions(options);
  if (Active() && Filtered()) {
    ActivateFilters();
    First();
  }
}

void TZORDataSet::SetFilterText(const zet::AnsiString& text) { SetFilterData(text, FilterOptions()); }

void TZORDataSet::SetFilterOptions(zetdb::TFilterOptions options) { SetFilterData(Filter(), options); }

void TZORDataSet::SetOnFilterRecord(zetdb::TFilterRecordEvent handler) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckedHandle(err::kDataSetSetOnFilterRecordNoHandle);
  CheckBrowseMode();
  const bool had = static_cast<bool>(OnFilterRecord());
  TDataSet::SetOnFilterRecord(std::move(handler));
  // Only gaining or losing a handler matters here; the installed callback asks OnFilterRecord on
  // each call and so finds a replacement itself.
  if (had != static_cast<bool>(OnFilterRecord())) {
    if (Filtered())
      ActivateFilters();
    else
      DeactivateFilters();
  }
  if (Filtered()) First();
}

void TZORDataSet::InternalRefresh() {
  // A handler's answer may depend on program state outside the record, so results kept from
  // earlier calls cannot be relied on after a refresh.
  if (Active() && handle_ != nullptr && Filtered() && OnFilterRecord()) handle_->DisableRecordBitmap();
}

bool TZORDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  TZORCursor& cursor = CheckedHandle(err::kDataSetFindRecordNoHandle);
  // Puts the cursor on the active record, from which a search without restart continues.
  UpdateCursorPos();
  CursorPosChanged();
  const bool was_filtered = Filtered();
  // An unfiltered data set searches with its Filter and OnFilterRecord for
  // the length of the search; InternalFilterRecord asks Filtered.
  if (!was_filtered) {
    // The base setter changes just the flag; the override would also move the data set through
    // First.
    TDataSet::SetFiltered(true);
    ActivateFilters();
  }
  // The search reads into a buffer of its own, leaving the displayed records alone until Resync.
  uint8_t* scratch = AllocateDataSetBuffer();
  zetdb::TGetResult result = zetdb::grError;
  auto end_search = [&]() {
    MemoryManager().FreeAndNillMem(scratch);
    if (!was_filtered) {
      TDataSet::SetFiltered(false);
      DeactivateFilters();
    }
  };
  try {
    if (go_forward) {
      if (restart) cursor.InternalFirst();
      result = GetRecord(scratch, zetdb::gmNext, false);
    } else {
      if (restart) cursor.InternalLast();
      result = GetRecord(scratch, zetdb::gmPrior, false);
    }
  } catch (...) {
    end_search();
    throw;
  }
  // Must precede Resync, so that the rows around the match are loaded under the data set's own
  // filter setting and not the temporary one.
  end_search();
  if (result == zetdb::grOK) {
    Resync(zetdb::rmExact | zetdb::rmCenter);
    SetFound(true);
  }
  if (Found()) DoAfterScroll();
  return Found();
}

// On success the cursor stands on the match and the record is in TempBuffer, which Lookup relies
// on. The displayed rows are not touched.
bool TZORDataSet::LocateRecord(std::string_view key_fields, const zetdb::Variant& key_values,
                               zetdb::TLocateOptions options) {
  if (handle_ == nullptr) throw EZORException(err::kDataSetLocateClosed);
  TZORCursor& cursor = *handle_;
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<std::unique_ptr<TZORVariant>> values;
  if (key_values.IsArray()) {
    for (const zetdb::Variant& v : key_values.Elements()) {
      values.push_back(std::make_unique<TZORVariant>());
      SetAsVariant(*values.back(), v);
    }
  } else {
    values.push_back(std::make_unique<TZORVariant>());
    SetAsVariant(*values.back(), key_values);
  }
  // These pointers borrow from values, which has to outlive the Locate call.
  std::vector<const TZORVariant*> pointers;
  for (const auto& v : values) pointers.push_back(v.get());
  zetdb::TTempState filter_state(this, zetdb::dsFilter);
  uint8_t* saved_buffer = filter_buffer_;
  const bool saved_cells = filter_buffer_has_cells_;
  filter_buffer_ = TempBuffer();
  filter_buffer_has_cells_ = true;
  bool found;
  try {
    CursorBuffers lend(cursor, filter_buffer_);
    found = cursor.Locate(key_fields, pointers, (options & zetdb::loCaseInsensitive) != 0,
                          (options & zetdb::loPartialKey) != 0);
    // Reads the match into the lent buffer; a record that cannot be read counts as not found.
    if (found && cursor.GetRecordBuffer(grmCurrent) != grrOK) found = false;
  } catch (...) {
    filter_buffer_ = saved_buffer;
    filter_buffer_has_cells_ = saved_cells;
    throw;
  }
  filter_buffer_ = saved_buffer;
  filter_buffer_has_cells_ = saved_cells;
  return found;
}

bool TZORDataSet::Locate(std::string_view key_fields, const zetdb::Variant& key_values,
                         zetdb::TLocateOptions options) {
  DoBeforeScroll();
  const bool found = LocateRecord(key_fields, key_values, options);
  if (found) {
    Resync(zetdb::rmExact | zetdb::rmCenter);
    DoAfterScroll();
  }
  return found;
}

zetdb::Variant TZORDataSet::Lookup(std::string_view key_fields, const zetdb::Variant& key_values,
                                   std::string_view result_fields) {
  zetdb::Variant result = zetdb::Variant::Null();
  // Options 0 ask for a case-sensitive match on the whole key; no match returns Null.
  if (!LocateRecord(key_fields, key_values, 0)) return result;
  // The record stands in the spare buffer, which the filter state reads,
  // with its calculated fields computed.
  GetCalcFields(TempBuffer());
  zetdb::TTempState filter_state(this, zetdb::dsFilter);
  uint8_t* saved_buffer = filter_buffer_;
  const bool saved_cells = filter_buffer_has_cells_;
  filter_buffer_ = TempBuffer();
  filter_buffer_has_cells_ = true;
  try {
    result = FieldValues(result_fields);
  } catch (...) {
    filter_buffer_ = saved_buffer;
    filter_buffer_has_cells_ = saved_cells;
    throw;
  }
  filter_buffer_ = saved_buffer;
  filter_buffer_has_cells_ = saved_cells;
  return result;
}

void TZORDataSet::SetSQLFilter(TZORExpression* filter_expr, TZORAO* parent_query_ao, TZORCursor* parent_cursor) {
  CheckedHandle(err::kDataSetSetSQLFilterNoHandle).SetSQLFilter(filter_expr, parent_query_ao, parent_cursor);
}

void TZORDataSet::ApplyProjection(const std::vector<zet::AnsiString>& field_names,
                                  const std::vector<zet::AnsiString>& aliases) {
  TZORCursor& cursor = CheckedHandle(err::kDataSetApplyProjectionNoHandle);
  cursor.ApplyProjection(field_names, aliases);
  cursor.ProjectionInProgress = true;
  // The data set closes and reopens on the same cursor, which it keeps.
  std::unique_ptr<TZORCursor> kept = std::move(owned_handle_);
  // With owned_handle_ emptied into kept, Close cannot free the cursor, and Open takes it as an
  // external one.
  external_handle_ = &cursor;
  cursor.FirstPosition = true;
  // From here on the data set owns the cursor again; one it could not
  // open on goes with `kept`.
  auto adopt = [&]() {
    cursor.ProjectionInProgress = false;
    external_handle_ = nullptr;
    // If reopening failed, handle_ is not this cursor and kept frees it on return. A cursor that
    // was external from the start leaves kept empty.
    if (kept && handle_ == &cursor) owned_handle_ = std::move(kept);
  };
  const auto reopen = [&]() {
    Close();
    // Set again because closing forgets an external cursor.
    external_handle_ = &cursor;
    Open();
    // The cursor reads through the session of the database the data set
    // holds, whatever session made it.
    if (Database() != nullptr && Database()->Handle() != nullptr) cursor.Session = Database()->Handle();
  };
  try {
    reopen();
  } catch (...) {
    // The data set shows the cursor's columns as they were rather than
    // nothing; the projection's failure is what the caller learns.
    try {
      cursor.ProjectionInProgress = false;
      reopen();
    } catch (...) {
    }
    adopt();
    // Rethrows the first failure; one from the second reopen was swallowed above.
    throw;
  }
  adopt();
}

}  // namespace zor
