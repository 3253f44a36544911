// The filter expression double: evaluation, index conditions, extraction.
#include "tests/engine/doubles/zor_filter_double.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_compare.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/managers/zor_scan_condition.h"
#include "platform/text/case_map.h"
#include "tests/engine/doubles/zor_double_errors.h"

namespace zor {

namespace {

// Evaluates a tree of column comparisons on raw record buffers and plays the expression's part in
// index scan planning. Matches, GetValue and GetResult all end in TermHolds, which finds fields
// through cursor_, so a cursor must be set first; the latter two also need a bound record. For
// planning, OfferTerm turns terms into index conditions and ExtendFrom adds key columns to them,
// both noting the term's address in the condition. RemoveExtractedNodes uses that address to move
// terms from root_ to parked_, and RestoreExtractedNodes moves them back.
bool IsComparison(TZORDataOperator op) {
  return op == doEQ || op == doNE || op == doLT || op == doGT || op == doLE || op == doGE;
}

// Lists the address of each term, groups included, parent before children. Repeats are kept, which
// HasDuplicates relies on.
void CountTerms(const std::vector<std::unique_ptr<TZORFilterTerm>>& terms, std::vector<const TZORFilterTerm*>& seen) {
  for (const auto& term : terms) {
    seen.push_back(term.get());
    CountTerms(term->Group, seen);
  }
}

}  // namespace

// The returned reference survives later additions, because the list holds pointers and the term
// itself does not move. A group passed in must be a doAND term, since Group is read for no other
// operator.
TZORFilterTerm& TZORFilterDouble::AddTerm(int32_t column, TZORDataOperator op, const TZORVariant& value,
                                          TZORFilterTerm* group) {
  auto term = std::make_unique<TZORFilterTerm>();
  term->Column = column;
  term->Op = op;
  term->Value = std::make_unique<TZORVariant>();
  term->Value->Assign(value);
  auto& list = group != nullptr ? group->Group : root_;
  list.push_back(std::move(term));
  return *list.back();
}

// A group has no Value, so code that walks the tree must test for doAND before it touches Value or
// Column. A group without children holds for every record.
TZORFilterTerm& TZORFilterDouble::AddGroup() {
  auto term = std::make_unique<TZORFilterTerm>();
  term->Op = doAND;
  root_.push_back(std::move(term));
  return *root_.back();
}

// Terms parked by RemoveExtractedNodes are not counted until they are restored.
int32_t TZORFilterDouble::TermCount() const {
  std::vector<const TZORFilterTerm*> seen;
  CountTerms(root_, seen);
  return static_cast<int32_t>(seen.size());
}

bool TZORFilterDouble::HasDuplicates() const {
  std::vector<const TZORFilterTerm*> seen;
  CountTerms(root_, seen);
  // Sorting puts equal addresses side by side, where adjacent_find can see them.
  std::sort(seen.begin(), seen.end());
  return std::adjacent_find(seen.begin(), seen.end()) != seen.end();
}

bool TZORFilterDouble::TermHolds(const TZORFilterTerm& term, const uint8_t* record) const {
  if (term.Op == doAND)
    return std::all_of(term.Group.begin(), term.Group.end(),
                       [&](const auto& child) { return TermHolds(*child, record); });
  // Comes before the comparison so that NULL fails every operator, doNE included: c <> 5 is false
  // when c is NULL.
  if (IsNullField(record, term.Column) || term.Value->IsNull()) return false;
  const TZORFieldDef& def = *cursor_->FieldDefs.GetDef(term.Column);
  TZORVariant value;
  value.SetData(record + def.MemoryOffset(), def.MemoryDataSize(), def.BaseFieldType(), true);
  const TZORCompareResult r = value.Compare(*term.Value, false, false, false);
  switch (term.Op) {
    case doEQ: return r == cmprEqual;
    case doNE: return r != cmprEqual;
    case doLT: return r == cmprLower;
    case doGT: return r == cmprGreater;
    // Written as a negation so that equality counts: 5 <= 5 compares as cmprEqual, which is not
    // cmprGreater.
    case doLE: return r != cmprGreater;
    case doGE: return r != cmprLower;
    default: return false;
  }
}

// With no terms this is true for every record, whereas GetValue returns null and GetResult throws
// in that case.
bool TZORFilterDouble::Matches(const uint8_t* record) const {
  return std::all_of(root_.begin(), root_.end(), [&](const auto& term) { return TermHolds(*term, record); });
}

// Unlike the other two parse methods it keeps root_, so terms added beforehand stay in force.
void TZORFilterDouble::ParseForFilter(TZORCursor* cursor, std::string_view, bool, bool) {
  // Filters of this double are built with AddTerm, not parsed.
  cursor_ = cursor;
}

void TZORFilterDouble::ParseForLocate(TZORCursor* cursor, std::string_view field_names,
                                      std::span<const TZORVariant* const> key_values, bool, bool) {
  cursor_ = cursor;
  root_.clear();
  size_t start = 0, i = 0;
  // For "A;B" the passes take positions 0 to 1 and 2 to 3; start then becomes 4, past the size of
  // 3, and the loop ends. When no separator is left, find returns npos and min cuts it to the
  // size.
  while (start <= field_names.size()) {
    const size_t end = std::min(field_names.find(';', start), field_names.size());
    const int32_t column = cursor->FieldDefs.GetDefNumberByName(field_names.substr(start, end - start));
    if (column < 0 || i >= key_values.size()) throw EZORException(doubles::kInvalidLocateFields);
    AddTerm(column, doEQ, *key_values[i++]);
    start = end + 1;
  }
}

void TZORFilterDouble::ParseForIsAnyRecordMatchCondition(TZORCursor* cursor, std::string_view field_name,
                                                         TZORDataOperator op, const TZORVariant& value) {
  cursor_ = cursor;
  // Destroys the earlier terms, so references obtained from AddTerm or AddGroup are no longer
  // valid.
  root_.clear();
  AddTerm(cursor->FieldDefs.GetDefNumberByName(field_name), op, value);
}

// The pointer refers to a member that the next call overwrites. Without a bound record the value
// is false.
TZORVariant* TZORFilterDouble::GetValue(bool) {
  if (root_.empty()) return nullptr;
  result_.Clear(bftLogical);
  result_.SetAsBoolean(bound_ != nullptr && Matches(bound_));
  return &result_;
}

bool TZORFilterDouble::GetResult() {
  if (root_.empty()) throw EZORException(err::kSqlExpressionNoRoot);
  return bound_ != nullptr && Matches(bound_);
}

// Makes one condition for each index whose first column is the term's field, so a single term may
// yield several for the planner to choose from.
void TZORFilterDouble::OfferTerm(TZORFilterTerm& term, const TZORIndexDefs& index_defs,
                                 TZORScanSearchConditionArray& conditions, int32_t session_id) {
  if (term.Op == doAND) {
    for (auto& child : term.Group) OfferTerm(*child, index_defs, conditions, session_id);
    return;
  }
  // Inequality would need two ranges, one on each side of the constant, and a NULL constant
  // matches nothing, so neither is offered.
  if (term.Op == doNE || !IsComparison(term.Op) || term.Value->IsNull()) return;
  const TZORFieldDef& field = *cursor_->FieldDefs.GetDef(term.Column);
  if (IsBlobBaseFieldType(field.BaseFieldType())) return;
  for (int32_t i = 0; i < index_defs.Count(); ++i) {
    const TZORIndexDef& def = *index_defs.GetDef(i);
    // A temporary index is usable only in the session that made it.
    if (def.ColumnCount() == 0 || (def.Temporary && def.SessionID != session_id)) continue;
    const TZORIndexColumn& column = def.GetIndexColumn(0);
    if (zet::AnsiUpperCase(column.FieldName) != zet::AnsiUpperCase(field.Name) || column.CaseInsensitive) continue;
    TZORSearchCondition condition;
    // Conditions speak of index order, not of values. In a descending index 9 stands before 5, so
    // c > 5 becomes scLower. The default branch is doLE, as the other operators have been handled
    // or returned by now.
    switch (term.Op) {
      case doEQ: condition = scEqual; break;
      case doGT: condition = column.Descending ? scLower : scGreater; break;
      case doLT: condition = column.Descending ? scGreater : scLower; break;
      case doGE: condition = column.Descending ? scLowerEqual : scGreaterEqual; break;
      default: condition = column.Descending ? scGreaterEqual : scLowerEqual; break;
    }
    // NULL keys sort first in index order (last when descending): a range
    // open towards them would take them in.
    const bool towards_nulls = column.Descending ? (condition == scGreater || condition == scGreaterEqual)
                                                 : (condition == scLower || condition == scLowerEqual);
    // In effect doLT and doLE are dropped for both directions: c < 5 gives scLower on an ascending
    // column and scGreater on a descending one, and each runs towards the NULLs. Such terms still
    // act when the filter is evaluated.
    if (towards_nulls) continue;
    TZORScanSearchCondition made;
    // A whole record is allocated, not just the one key field, because ExtendFrom later writes
    // further columns into the same buffer.
    made.AllocateKeyRecordBuffer(cursor_->RecordBufferSize());
    cursor_->SetFieldValue(*term.Value, term.Column, true, made.KeyRecordBuffer);
    made.Condition = condition;
    made.KeyFieldCount = 1;
    made.IndexID = def.ObjectID;
    made.CreatedFromExpression = true;
    // The two lists run in parallel: entry i of one belongs to entry i of the other, so they must
    // grow together.
    made.ParentExpressions.push_back(this);
    made.ParentExpressionNodes.push_back(reinterpret_cast<TZORExprNode*>(&term));
    conditions.AddCondition(made);
  }
}

void TZORFilterDouble::CreateIndexScanConditions(const TZORIndexDefs& index_defs,
                                                 TZORScanSearchConditionArray& conditions, int32_t session_id) {
  for (auto& term : root_) OfferTerm(*term, index_defs, conditions, session_id);
}

// Adds at most one column per call. For an index on A, B, C and a condition A = 1, KeyFieldCount
// is 1, so column 1, B, is wanted; a term B = 2 raises the count to 2, and only another call looks
// for C.
bool TZORFilterDouble::ExtendFrom(TZORFilterTerm& term, TZORScanSearchCondition& condition,
                                  const TZORIndexDef& index_def) {
  if (term.Op == doAND) {
    for (auto& child : term.Group)
      if (ExtendFrom(*child, condition, index_def)) return true;
    return false;
  }
  // The count is checked before it serves as a column number below. Only an equality can grow,
  // since a further column narrows the scan only while the ones before it are fixed.
  if (condition.KeyFieldCount >= index_def.ColumnCount() || condition.Condition != scEqual) return false;
  if (term.Op != doEQ || term.Value->IsNull()) return false;
  const TZORIndexColumn& column = index_def.GetIndexColumn(condition.KeyFieldCount);
  const TZORFieldDef& field = *cursor_->FieldDefs.GetDef(term.Column);
  if (zet::AnsiUpperCase(column.FieldName) != zet::AnsiUpperCase(field.Name) || column.CaseInsensitive) return false;
  cursor_->SetFieldValue(*term.Value, term.Column, true, condition.KeyRecordBuffer);
  ++condition.KeyFieldCount;
  condition.ParentExpressions.push_back(this);
  condition.ParentExpressionNodes.push_back(reinterpret_cast<TZORExprNode*>(&term));
  return true;
}

// Starts again from the first term each time, so the terms need not be in the index's column
// order. False means that none fits the next column.
bool TZORFilterDouble::ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition,
                                                      const TZORIndexDef& index_def) {
  for (auto& term : root_)
    if (ExtendFrom(*term, condition, index_def)) return true;
  return false;
}

void TZORFilterDouble::RemoveExtractedNodes(TZORScanSearchConditionArray& conditions, int32_t condition_no,
                                            int32_t end_condition_no) {
  ++RemoveCalls;
  // Either number may lie outside the array, which means there is no such condition. If both name
  // the same one, the second pass finds its root terms already gone.
  for (int32_t no : {condition_no, end_condition_no}) {
    if (no < 0 || no >= conditions.Count()) continue;
    const TZORScanSearchCondition& condition = conditions.Item(no);
    for (size_t i = 0; i < condition.ParentExpressions.size(); ++i) {
      // A condition can carry nodes of other expressions; only those noted by this object may be
      // cast back to TZORFilterTerm.
      if (condition.ParentExpressions[i] != this) continue;
      auto* node = reinterpret_cast<TZORFilterTerm*>(condition.ParentExpressionNodes[i]);
      auto it = std::find_if(root_.begin(), root_.end(), [&](const auto& term) { return term.get() == node; });
      if (it == root_.end()) continue;  // nested, or taken already: stays where it is
      // The term is moved out first, so erase removes just an empty pointer and the term keeps its
      // address.
      parked_.push_back(std::move(*it));
      root_.erase(it);
    }
  }
}

void TZORFilterDouble::RestoreExtractedNodes() noexcept {
  ++RestoreCalls;
  // Terms return at the end, so A, B, C with A parked becomes B, C, A; an AND gives the same
  // result in any order.
  for (auto& term : parked_) root_.push_back(std::move(term));
  // Drops the emptied pointers, so a second call adds nothing to root_.
  parked_.clear();
}

}  // namespace zor
