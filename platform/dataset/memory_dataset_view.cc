// TMemoryDataSet: the view of the table's rows (master range, filter,
// order), the cursor over it, navigation, bookmarks, filters and searches.
//
// The view is a snapshot (shared row pointers) rebuilt lazily: SyncView
// compares the table's change counter and a dirty flag. On a rebuild the
// cursor keeps its record by id; records that left the view are remembered
// in lost_ with the index they would have, carried through later rebuilds,
// so a window buffer that still shows such a record can continue from its
// place.
#include <algorithm>
#include <cstring>

#include "platform/dataset/db_error.h"
#include "platform/dataset/filter_expression.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/collation.h"

namespace zetdb {
namespace {

// Remembered positions of vanished records are bounded; beyond this the
// oldest knowledge is dropped (such a record then counts as unknown).
constexpr size_t kMaxLost = 4096;

// Splits at semicolons, trims spaces and drops empty parts: "A; B;;C" gives A, B and C. The
// results point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitNames(std::string_view names) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  // The bound includes size() itself, where find returns npos and the empty part is dropped; the
  // next step moves past the end and ends the loop.
  while (pos <= names.size()) {
    size_t end = names.find(';', pos);
    if (end == std::string_view::npos) end = names.size();
    std::string_view n = names.substr(pos, end - pos);
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (!n.empty()) out.push_back(n);
    pos = end + 1;
  }
  return out;
}

// Picks the fields that MatchKeys compares as text, where the case and partial-key options apply;
// other types are compared as plain values.
bool IsTextType(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- the view ---------------------------------------------------------------

bool TMemoryDataSet::FilterActive() const { return Filtered() && (filter_expr_ || OnFilterRecord()); }

// Turns the names into 0-based column positions, the first name being the most significant sort
// key. An unknown name raises with the list already changed, so the caller must resolve valid
// names again.
void TMemoryDataSet::ResolveIndex() {
  index_columns_.clear();
  if (!table_) return;
  for (std::string_view name : SplitNames(index_field_names_)) {
    const auto& cols = table_->Columns();
    auto it = std::find_if(cols.begin(), cols.end(), [&](const TMemoryColumn& c) { return SameName(c.name, name); });
    if (it == cols.end()) DatabaseErrorFmt(msg::kFieldNotFound, {name}, this);
    index_columns_.push_back(static_cast<int>(it - cols.begin()));
  }
}

std::vector<TField*> TMemoryDataSet::DetailKeyFields() const {
  const size_t count = master_link_->Fields().size();
  std::vector<TField*> keys;
  const zet::AnsiString& names = index_field_names_.empty() ? master_link_->FieldNames() : index_field_names_;
  for (std::string_view n : SplitNames(names)) {
    // Only as many index fields as there are master fields take part in the range. With the index
    // "A;B;C" and two master fields, A and B are keys and C only sorts.
    if (keys.size() == count) break;
    keys.push_back(FieldByName(n));
  }
  return keys;
}

void TMemoryDataSet::SyncView() {
  // Filter handlers and calculated fields run during a rebuild and may ask for the record count or
  // position; this check stops them from starting another rebuild inside it.
  if (!open_ || rebuilding_) return;
  // The flag covers changes of this data set's own settings, the counter covers changes of the
  // rows, including those made through another data set.
  if (!view_dirty_ && view_stamp_ == table_->ChangeCount()) return;
  RebuildView();
}

// Tests one row through the data set's own fields. The row goes into the scratch buffer, and
// dsFilter, held until return, makes field reads come from there.
bool TMemoryDataSet::RowPasses(const TMemoryRow& row) {
  LoadScratch(row);
  TTempState temp(this, dsFilter);
  if (range_active_) {
    const std::vector<TField*> keys = DetailKeyFields();
    for (size_t i = 0; i < keys.size() && i < range_values_.size(); ++i) {
      const Variant v = keys[i]->Value();
      // Two cleared values count as equal even when the comparison says otherwise, so a master
      // without a key value shows the rows whose key is cleared.
      if (!(v == range_values_[i]) && !(v.IsClear() && range_values_[i].IsClear())) return false;
    }
  }
  if (!FilterActive()) return true;
  // The filter text and the handler must both accept. The handler is asked only about rows that
  // passed the range and the text.
  if (filter_expr_ && !filter_expr_->Evaluate(*this, FilterOptions())) return false;
  // Starts as true, so a handler that doesn't set it keeps the row. After an exception the value
  // it had reached still decides.
  bool accept = true;
  if (OnFilterRecord()) {
    try {
      OnFilterRecord()(this, accept);
    } catch (...) {
      // A failing handler is reported, not allowed to break navigation.
      InternalHandleException();
    }
  }
  return accept;
}

// Builds the new view and index in local variables and installs them at the end. If testing or
// sorting raises, the old view stays in place and still counts as outdated.
void TMemoryDataSet::RebuildView() {
  rebuilding_ = true;
  struct Reset {
    bool& flag;
    // Resets the flag on exceptions too; if it stayed set, SyncView would never rebuild again.
    ~Reset() { flag = false; }
  } reset{rebuilding_};

  // Read before the scan, since a handler may change the table while rows are tested. The last
  // line compares it again and leaves the view dirty in that case.
  const uint64_t stamp = table_->ChangeCount();
  std::vector<std::shared_ptr<TMemoryRow>> fresh;
  const bool test_rows = range_active_ || FilterActive();
  for (const auto& row : table_->Rows()) {
    if (!test_rows || RowPasses(*row)) fresh.push_back(row);
  }
  if (!index_columns_.empty()) {
    // A stable sort keeps rows with equal keys in table order.
    std::stable_sort(fresh.begin(), fresh.end(), [this](const auto& a, const auto& b) {
      for (int c : index_columns_) {
        const int r = table_->CompareColumn(c, *a, *b);
        if (r != 0) return r < 0;
      }
      return false;
    });
  }
  std::unordered_map<uint32_t, int> index;
  index.reserve(fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) index[fresh[i]->id] = static_cast<int>(i);

  // survivor[i]: the new index of the first old row at or after i that is
  // still in the view (the new size when none).
  const size_t old_n = view_.size();
  // The extra last entry stands for the place after the last old row. Old ids 1, 2, 3, 4 with only
  // 1 and 4 remaining give 0, 1, 1, 1, 2, so 2 and 3 are both placed at index 1, in front of 4.
  std::vector<int> survivor(old_n + 1, static_cast<int>(fresh.size()));
  for (size_t i = old_n; i-- > 0;) {
    auto it = index.find(view_[i]->id);
    survivor[i] = it != index.end() ? it->second : survivor[i + 1];
  }
  auto remap = [&](int at) { return survivor[static_cast<size_t>(std::clamp(at, 0, static_cast<int>(old_n)))]; };
  // Older lost positions still refer to the old view and are translated first. The records added
  // next already get new indexes and must not be translated twice.
  for (auto& [id, at] : lost_) at = remap(at);
  for (size_t i = 0; i < old_n; ++i) {
    if (index.find(view_[i]->id) == index.end()) lost_[view_[i]->id] = survivor[i];
  }
  // A record that is back in the view, for example after a filter was removed, is no longer lost.
  for (auto it = lost_.begin(); it != lost_.end();) {
    it = index.count(it->first) != 0 ? lost_.erase(it) : std::next(it);
  }
  if (lost_.size() > kMaxLost) lost_.clear();

  switch (cursor_.kind) {
    case Cursor::kOn:
      // A cursor whose record has gone takes over its remembered place, or index 0 if that isn't
      // known.
      if (index.find(cursor_.id) == index.end()) {
        auto it = lost_.find(cursor_.id);
        cursor_ = Cursor{Cursor::kLost, 0, it != lost_.end() ? it->second : 0};
      }
      break;
    case Cursor::kLost:
      cursor_.at = remap(cursor_.at);
      break;
    default:
      break;
  }
  // Replaced only now, because the position mapping above still reads the old rows.
  view_ = std::move(fresh);
  view_index_ = std::move(index);
  view_stamp_ = stamp;
  view_dirty_ = table_->ChangeCount() != stamp;
}

// All conditions matter: a filter, range or order could hide the changed row or place it elsewhere
// than the table does.
bool TMemoryDataSet::ViewMirrorsTable() const {
  return open_ && !view_dirty_ && !rebuilding_ && !range_active_ && !FilterActive() && index_columns_.empty() &&
         view_stamp_ == table_->ChangeCount();
}

// Mirrors an insert into the table. With ids 5, 6, 7, inserting 9 before 6 gives 5, 9, 6, 7, and
// the indexes from 1 on are written again. An id of 0 or one not in the view appends.
void TMemoryDataSet::ViewInserted(const std::shared_ptr<TMemoryRow>& row, uint32_t before_id) {
  auto it = before_id != 0 ? view_index_.find(before_id) : view_index_.end();
  const int at = it != view_index_.end() ? it->second : static_cast<int>(view_.size());
  view_.insert(view_.begin() + at, row);
  for (size_t i = static_cast<size_t>(at); i < view_.size(); ++i) view_index_[view_[i]->id] = static_cast<int>(i);
  // A vanished record that stood right before the insertion point stays in
  // front of the new record, so walking on from it visits the new one.
  for (auto& [id, pos] : lost_) {
    if (pos > at) ++pos;
  }
}

// Takes out the row, renumbers those behind it and remembers its place. Deleting 6 from 5, 6, 7
// records it as lost at 1, the index 7 moves to.
void TMemoryDataSet::ViewDeleted(uint32_t id) {
  auto it = view_index_.find(id);
  if (it == view_index_.end()) return;
  const int at = it->second;
  view_index_.erase(it);
  view_.erase(view_.begin() + at);
  for (size_t i = static_cast<size_t>(at); i < view_.size(); ++i) view_index_[view_[i]->id] = static_cast<int>(i);
  for (auto& [lost_id, pos] : lost_) {
    // Positions equal to `at` stay, since they now point at the deleted row's successor, which
    // moved there.
    if (pos > at) --pos;
  }
  if (lost_.size() < kMaxLost) lost_[id] = at;
  if (cursor_.kind == Cursor::kOn && cursor_.id == id) cursor_ = Cursor{Cursor::kLost, 0, at};
}

// Sets the cursor by record id. A record outside the view gives a lost cursor at its remembered
// place; an id that isn't remembered goes to index 0, so reading on starts with the first row.
void TMemoryDataSet::PositionOn(uint32_t id) {
  SyncView();
  if (view_index_.count(id) != 0) {
    cursor_ = Cursor{Cursor::kOn, id, 0};
    return;
  }
  auto it = lost_.find(id);
  cursor_ = Cursor{Cursor::kLost, 0, it != lost_.end() ? it->second : 0};
}

// Gives the cursor as a number for stepping: -1 before the first row, the row count after the
// last. It reads the view as it stands, so SyncView must have run before.
int TMemoryDataSet::CursorIndex() const {
  switch (cursor_.kind) {
    case Cursor::kBof: return -1;
    case Cursor::kEof: return static_cast<int>(view_.size());
    case Cursor::kOn: {
      auto it = view_index_.find(cursor_.id);
      return it != view_index_.end() ? it->second : -1;
    }
    case Cursor::kLost: return cursor_.at;
  }
  return -1;
}

// ---- reading records ---------------------------------------------------------

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) {
  SyncView();
  const int n = static_cast<int>(view_.size());
  // Taken after SyncView, as a rebuild may have renumbered the rows or turned the cursor into a
  // lost one.
  const int here = CursorIndex();
  int target = here;
  switch (mode) {
    case gmCurrent:
      if (cursor_.kind != Cursor::kOn) {
        // Only a lost cursor raises here, and only when the caller asks for checking; otherwise
        // the result tells why there is no record.
        if (do_check && cursor_.kind == Cursor::kLost) DatabaseError(msg::kRecordNotFound, this);
        return cursor_.kind == Cursor::kBof ? grBOF : (cursor_.kind == Cursor::kEof ? grEOF : grError);
      }
      break;
    case gmNext:
      // A lost cursor stands in front of the record that took its place.
      target = cursor_.kind == Cursor::kLost ? here : here + 1;
      if (target >= n) {
        cursor_ = Cursor{Cursor::kEof, 0, 0};
        return grEOF;
      }
      break;
    case gmPrior:
      target = here - 1;
      if (cursor_.kind == Cursor::kEof) target = n - 1;
      if (target < 0) {
        cursor_ = Cursor{Cursor::kBof, 0, 0};
        return grBOF;
      }
      break;
  }
  const TMemoryRow& row = *view_[static_cast<size_t>(target)];
  cursor_ = Cursor{Cursor::kOn, row.id, 0};
  FillBuffer(buffer, row);
  // FillBuffer doesn't touch the calculated cells, so values of the row held before would remain
  // if they weren't cleared and computed again.
  ClearCalcFields(buffer);
  GetCalcFields(buffer);
  return grOK;
}

// Stands before the first row, so the next gmNext reads index 0. InternalLast is the counterpart
// for gmPrior.
void TMemoryDataSet::InternalFirst() { cursor_ = Cursor{Cursor::kBof, 0, 0}; }

void TMemoryDataSet::InternalLast() { cursor_ = Cursor{Cursor::kEof, 0, 0}; }

void TMemoryDataSet::InternalGotoBookmark(const void* bookmark) {
  uint32_t id;
  std::memcpy(&id, bookmark, sizeof id);
  PositionOn(id);
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) { PositionOn(BufferId(buffer)); }

bool TMemoryDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // A buffer not flagged bfCurrent, such as a record being inserted, has no stored row to read.
  if (!open_ || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  SyncView();
  // Looks in the table, not the view, so a record that the filter now hides is still found. The
  // result holds the stored values, not unposted edits.
  const TMemoryRow* row = table_->Find(BufferId(ActiveBuffer()));
  if (row == nullptr) return false;
  FillBuffer(buffer, *row);
  return true;
}

int TMemoryDataSet::GetRecordCount() {
  if (!open_) return 0;
  SyncView();
  return static_cast<int>(view_.size());
}

// Numbers start at 1 and follow the view. The result is -1 while closed or inserting and for a
// record that isn't in the view.
int TMemoryDataSet::GetRecNo() {
  if (!open_ || State() == dsInsert) return -1;
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : (IsEmpty() ? nullptr : ActiveBuffer());
  if (b == nullptr || GetBookmarkFlag(b) != bfCurrent) return -1;
  SyncView();
  auto it = view_index_.find(BufferId(b));
  return it != view_index_.end() ? it->second + 1 : -1;
}

void TMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  SyncView();
  // A number out of range, or the present one, is ignored without an error and without scroll
  // events.
  if (value < 1 || value > static_cast<int>(view_.size()) || value == GetRecNo()) return;
  DoBeforeScroll();
  cursor_ = Cursor{Cursor::kOn, view_[static_cast<size_t>(value - 1)]->id, 0};
  Resync(rmCenter);
  DoAfterScroll();
}

// ---- bookmarks -------------------------------------------------------------------

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort before all others and equal each other.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  if (a.size() != 4 || b.size() != 4) return a < b ? -1 : (b < a ? 1 : 0);
  uint32_t x, y;
  std::memcpy(&x, a.data(), 4);
  std::memcpy(&y, b.data(), 4);
  if (x == y) return 0;
  SyncView();
  // Positions doubled so a vanished record sorts just before its successor.
  auto place = [this](uint32_t id) -> int64_t {
    // A row at index 3 gets 7 and a record lost at 3 gets 6, which falls between row 2, at 5, and
    // row 3. Unknown ids get -1 and come first.
    if (auto it = view_index_.find(id); it != view_index_.end()) return 2 * int64_t{it->second} + 1;
    if (auto it = lost_.find(id); it != lost_.end()) return 2 * int64_t{it->second};
    return -1;
  };
  const int64_t px = place(x), py = place(y);
  if (px != py) return px < py ? -1 : 1;
  // Two lost records can share a place; ordering them by id means different records never compare
  // as equal.
  return x < y ? -1 : 1;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!open_ || bookmark.size() != 4) return false;
  uint32_t id;
  std::memcpy(&id, bookmark.data(), 4);
  SyncView();
  // A record that is only remembered as lost doesn't count, even if the table still holds it.
  return view_index_.count(id) != 0;
}

// ---- filters ------------------------------------------------------------------------

void TMemoryDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  // Comes before the property changes, so if it raises, the old setting still stands.
  CheckBrowseMode();
  TDataSet::SetFiltered(value);
  view_dirty_ = true;
  // Switching on may hide the current record, so it starts from the first match. Switching off
  // hides nothing, so the position can be kept.
  if (value) {
    First();
  } else {
    Refresh();
  }
}

void TMemoryDataSet::SetFilterText(const zet::AnsiString& text) {
  std::unique_ptr<TFilterExpression> expr;
  // Parsed into a local first, so text with a syntax error raises while the old text and
  // expression are still in force.
  if (!text.empty()) expr = std::make_unique<TFilterExpression>(text);
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilterText(text);
  filter_expr_ = std::move(expr);
  if (Active() && Filtered()) {
    view_dirty_ = true;
    First();
  }
}

void TMemoryDataSet::SetFilterOptions(TFilterOptions options) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilterOptions(options);
  if (Active() && Filtered()) {
    view_dirty_ = true;
    First();
  }
}

void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetOnFilterRecord(std::move(handler));
  if (Active()) {
    // With Filtered off the handler doesn't affect the view, and only FindRecord uses it.
    view_dirty_ = true;
    if (Filtered()) First();
  }
}

// ---- master-detail -------------------------------------------------------------------

void TMemoryDataSet::HandleMasterChange() {
  // Nothing to do while closed, as InternalOpen reads the master's values itself.
  if (!Active()) return;
  CheckBrowseMode();
  range_values_.clear();
  // Copied, so the range stays the same until the link reports the next change.
  for (TField* f : master_link_->Fields()) range_values_.push_back(f->Value());
  range_active_ = true;
  view_dirty_ = true;
  First();
}

void TMemoryDataSet::HandleMasterDisable() {
  if (!range_active_) return;
  // Cleared before the Active check, so the range is also dropped while closed. The stored values
  // can stay, as they are read only while the flag is set.
  range_active_ = false;
  if (!Active()) return;
  CheckBrowseMode();
  view_dirty_ = true;
  First();
}

// ---- searching ----------------------------------------------------------------------

bool TMemoryDataSet::MatchKeys(const std::vector<TField*>& fields, const std::vector<Variant>& keys,
                               TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // A missing key counts as null, so with three fields and two keys the third field must be null
    // to match.
    const Variant& key = i < keys.size() ? keys[i] : Variant::Null();
    TField* f = fields[i];
    // A cleared key matches only a null field, and a null field matches only a cleared key.
    if (key.IsClear()) {
      if (!f->IsNull()) return false;
      continue;
    }
    if (f->IsNull()) return false;
    if (IsTextType(f->DataType())) {
      const zet::WideString a = f->AsWideString();
      const zet::WideString b = key.ToWideString();
      const zet::CaseSensitivity cs =
          (options & loCaseInsensitive) ? zet::CaseSensitivity::kInsensitive : zet::CaseSensitivity::kSensitive;
      if (options & loPartialKey) {
        // The length test is needed because the comparison covers b.size() characters: the key
        // "An" finds "Anna", but the key "Anna" must not find "An".
        if (a.size() < b.size() || zet::CompareWidePrefix(a, b, b.size(), cs) != 0) return false;
      } else if (zet::CompareWide(a, b, cs) != 0) {
        return false;
      }
    } else if (!(f->Value() == key)) {
      return false;
    }
  }
  return true;
}

uint32_t TMemoryDataSet::LocateId(std::string_view key_fields, const Variant& key_values, TLocateOptions options) {
  CheckActive();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  std::vector<Variant> keys;
  // An array is split into keys only when there are several fields; with a single field the whole
  // value is its key.
  if (fields.size() > 1 && key_values.IsArray()) {
    keys = key_values.Elements();
  } else {
    keys.push_back(key_values);
  }
  SyncView();
  // The view must not change under the scan (a calculated field could
  // touch the table); work on a copy of its rows.
  const std::vector<std::shared_ptr<TMemoryRow>> rows = view_;
  for (size_t i = 0; i < rows.size(); ++i) {
    LoadScratch(*rows[i]);
    // Declared inside the loop, so dsFilter ends with each row and the next LoadScratch computes
    // calculated fields in the normal state again.
    TTempState temp(this, dsFilter);
    if (MatchKeys(fields, keys, options)) return rows[i]->id;
  }
  return 0;
}

bool TMemoryDataSet::Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options) {
  CheckBrowseMode();
  // Raised before the search, so it also comes when nothing is found; the scroll event after it
  // comes only on success.
  DoBeforeScroll();
  const uint32_t id = LocateId(key_fields, key_values, options);
  SetFound(id != 0);
  // The cursor hasn't been set to another record yet, so a failed search leaves the current record
  // as it is.
  if (id == 0) return false;
  cursor_ = Cursor{Cursor::kOn, id, 0};
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

Variant TMemoryDataSet::Lookup(std::string_view key_fields, const Variant& key_values,
                               std::string_view result_fields) {
  CheckBrowseMode();
  // Without options the text must match in full and in case. The cursor isn't moved to the row
  // that is found.
  const uint32_t id = LocateId(key_fields, key_values, 0);
  const TMemoryRow* row = id != 0 ? table_->Find(id) : nullptr;
  if (row == nullptr) return Variant::Null();
  LoadScratch(*row);
  // In this state the result fields are read from the found row in the scratch buffer instead of
  // the current record.
  TTempState temp(this, dsFilter);
  return FieldValues(result_fields);
}

bool TMemoryDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  SyncView();
  const int n = static_cast<int>(view_.size());
  int start;
  if (restart) {
    start = go_forward ? 0 : n - 1;
  } else {
    UpdateCursorPos();
    // An empty data set has no record to start from, so the search begins at the near end:
    // forward, -1 leads to index 0; backward, n leads to the last row.
    const int here = IsEmpty() ? (go_forward ? -1 : n) : CursorIndex();
    start = go_forward ? here + 1 : here - 1;
    // The lost record's successor already stands at this index; starting one further would skip
    // it.
    if (cursor_.kind == Cursor::kLost && go_forward) start = here;
  }
  // An unfiltered data set searches with its filter for this one call; a
  // filtered one already shows only matching records.
  const bool use_filter = !Filtered();
  // A handler may change the table and cause a rebuild, so the loop walks a copy of the rows.
  const std::vector<std::shared_ptr<TMemoryRow>> rows = view_;
  for (int i = start; i >= 0 && i < n; i += go_forward ? 1 : -1) {
    // Without any filter the first row in the search direction is accepted, so the call works as a
    // plain step.
    bool accept = true;
    if (use_filter && (filter_expr_ || OnFilterRecord())) {
      LoadScratch(*rows[static_cast<size_t>(i)]);
      TTempState temp(this, dsFilter);
      if (filter_expr_ && !filter_expr_->Evaluate(*this, FilterOptions())) {
        accept = false;
      } else if (OnFilterRecord()) {
        try {
          OnFilterRecord()(this, accept);
        } catch (...) {
          InternalHandleException();
        }
      }
    }
    if (accept) {
      // Set by id and not by index, so it still names this record if the view was rebuilt during
      // the search.
      cursor_ = Cursor{Cursor::kOn, rows[static_cast<size_t>(i)]->id, 0};
      Resync(rmExact | rmCenter);
      SetFound(true);
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

}  // namespace zetdb
