// Scan conditions of a restricted view: building, merging, choosing and
// running the scan. The merge table and the choice rules are the engine's
// fixed behaviour; the scans return the first record in the cursor's order
// that passes everything the chosen conditions do not already guarantee.
#include "engine/core/managers/zor_scan_planner.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"

namespace zor {

namespace {

using M = TZORMergeOutcome;

// Finds a record of a cursor's restricted view, or marks all matching ones in a bitmap, through an
// index where that looks cheaper than reading everything. Conditions are gathered from keys,
// filters and ranges, widened with index conditions taken from expressions, merged per index, and
// then one or two are chosen. Their places in the array travel on as start_no and end_no, -1
// meaning none, so whatever deletes items has to shift them. RunScan picks one of four scans by
// comparing the chosen index with the cursor's own order. The index search answers for the chosen
// conditions, and RecordPassesConditions tests the others on the record.
bool IsIndexCondition(const TZORScanSearchCondition& item) { return item.Expression == nullptr; }

}  // namespace

void ReadRecord(TZORTableData& table_data, int32_t session_id, TZORNavigationInfo& info, int32_t table_state,
                TZORIndexPositionCache* cache) {
  if (!table_data.RecordManager()) throw EZORException(err::kScanPlannerReadRecordNoRecordManager);
  if (!table_data.IndexManager()) throw EZORException(err::kScanPlannerReadRecordNoCursor);
  if (info.RecordBuffer == nullptr) throw EZORException(err::kScanPlannerReadRecordNoBuffer);
  // Fetching the current record needs no order, so it goes to the record manager even when an
  // index is set. The cache and table_state matter on the index path alone.
  if (info.IndexID != -1 && info.GetRecordMode != grmCurrent)
    table_data.IndexManager()->GetRecordBuffer(session_id, info, cache, table_state);
  else
    table_data.RecordManager()->GetRecordBuffer(session_id, info);
  // After a successful read the same info steps on from the record just found; FullScan's loop
  // depends on this. After a failed read the flags keep their values.
  if (info.GetRecordResult == grrOK) info.FirstPosition = info.LastPosition = false;
}

// Decides what two conditions on one index amount to. r is the sign of the first key against the
// second over the columns both have. For "x > 5" and "x < 3" r is positive, the scGreater/scLower
// row gives its third entry, and that is a contradiction. With "x > 3" and "x < 5" r is negative
// and both are kept as a range.
TZORMergeOutcome MergeOutcome(TZORSearchCondition c1, TZORSearchCondition c2, int32_t r, int32_t k1, int32_t k2) {
  const int32_t kmin = std::min(k1, k2), kmax = std::max(k1, k2);
  const int col = r < 0 ? 0 : (r == 0 ? 1 : 2);
  auto pick = [&](M lower, M equal, M greater) { return col == 0 ? lower : (col == 1 ? equal : greater); };
  // An equality over at least as many columns already implies the inclusive bound: (a,b) = (1,2)
  // makes a <= 1 superfluous. The other way round, a = 1 says nothing about b in (a,b) <= (1,5),
  // so both stay.
  const M k1max_keep = k1 == kmax ? M::kKeepFirst : M::kKeepBoth;
  const M k2max_take = k2 == kmax ? M::kTakeSecond : M::kKeepBoth;
  // The mirror case, with the equality as the second condition.
  const M k1min_empty = k1 == kmin ? M::kContradiction : M::kKeepBoth;
  // A strict bound on the shorter key shuts out the whole group sharing that prefix: a > 1 and
  // (a,b) <= (1,5) cannot both hold. If the strict key is the longer one, as in (a,b) > (1,5) with
  // a <= 1, records such as (1,6) remain.
  const M k2min_empty = k2 == kmin ? M::kContradiction : M::kKeepBoth;
  // x <= 5 with x >= 5 becomes x = 5, but only over equally many columns; a <= 1 with (a,b) >=
  // (1,5) is still a range.
  const M same_eq = k1 == k2 ? M::kEqualLonger : M::kKeepBoth;
  constexpr M E = M::kContradiction, K = M::kKeepFirst, T = M::kTakeSecond, B = M::kKeepBoth;
  switch (c1) {
    case scEqual:
      switch (c2) {
        case scEqual: return pick(E, M::kTakeLonger, E);
        case scLower: return pick(K, E, E);
        case scGreater: return pick(E, E, K);
        case scLowerEqual: return pick(K, k1max_keep, E);
        case scGreaterEqual: return pick(E, k1max_keep, K);
        default: return B;
      }
    case scLower:
      switch (c2) {
        case scEqual: return pick(E, E, T);
        // With equal prefixes the shorter strict key is the tighter one: a < 1 implies (a,b) <
        // (1,5).
        case scLower: return pick(K, M::kTakeShorter, T);
        case scGreater: return pick(E, E, B);
        case scLowerEqual: return pick(K, K, T);
        case scGreaterEqual: return pick(E, k1min_empty, B);
        default: return B;
      }
    case scGreater:
      switch (c2) {
        case scEqual: return pick(T, E, E);
        case scLower: return pick(B, E, E);
        case scGreater: return pick(T, M::kTakeShorter, K);
        case scLowerEqual: return pick(B, k1min_empty, E);
        case scGreaterEqual: return pick(T, K, K);
        default: return B;
      }
    case scLowerEqual:
      switch (c2) {
        case scEqual: return pick(E, k2max_take, T);
        case scLower: return pick(K, B, T);
        case scGreater: return pick(E, k2min_empty, B);
        // For inclusive bounds it is the longer key that is tighter: (a,b) <= (1,5) implies a <=
        // 1.
        case scLowerEqual: return pick(K, M::kTakeLonger, T);
        case scGreaterEqual: return pick(E, same_eq, B);
        default: return B;
      }
    case scGreaterEqual:
      switch (c2) {
        case scEqual: return pick(T, k2max_take, E);
        case scLower: return pick(B, k2min_empty, E);
        case scGreater: return pick(T, T, K);
        case scLowerEqual: return pick(B, same_eq, E);
        case scGreaterEqual: return pick(T, M::kTakeLonger, K);
        default: return B;
      }
    default:
      return B;
  }
}

// The table calls an equality and a strict bound with equal prefixes contradictory, which holds
// only if the equality covers at least as many columns. (a,b) = (1,2) with a < 1 is empty, but a =
// 1 with (a,b) < (1,5) still admits (1,4), so that pair must not reach MergeOutcome.
bool CanMergeConditions(const TZORScanSearchCondition& c1, const TZORScanSearchCondition& c2) {
  auto strict = [](TZORSearchCondition c) { return c == scLower || c == scGreater; };
  if (c1.Condition == scEqual && strict(c2.Condition)) return c1.KeyFieldCount >= c2.KeyFieldCount;
  if (c2.Condition == scEqual && strict(c1.Condition)) return c2.KeyFieldCount >= c1.KeyFieldCount;
  return true;
}

// c is the sign of the record compared with the key, in that order; swapping the sides would turn
// lower into greater. A condition without a comparison holds for nothing.
bool ConditionHoldsFor(TZORSearchCondition condition, int32_t c) {
  switch (condition) {
    case scEqual: return c == 0;
    case scLower: return c < 0;
    case scGreater: return c > 0;
    case scLowerEqual: return c <= 0;
    case scGreaterEqual: return c >= 0;
    default: return false;
  }
}

// --- Building -------------------------------------------------------------------

void TZORScanPlanner::BuildScanConditions(TZORScanSearchConditionArray& conditions, bool go_forward,
                                          TZORExpression* expression, const TZORScanSearchCondition* key_condition) {
  if (key_condition != nullptr) {
    // Checked here to raise the planner's own error before anything has been added.
    if (key_condition->IndexID == -1) throw EZORException(err::kScanPlannerNoActiveIndex);
    conditions.AddCondition(*key_condition);
  }
  if (expression != nullptr) conditions.AddExpression(expression);
  if (cursor_.FilterExpression) conditions.AddExpression(cursor_.FilterExpression.get());
  if (cursor_.SQLFilterExpression != nullptr) conditions.AddExpression(cursor_.SQLFilterExpression);
  // The local condition merely borrows the key, and AddCondition makes the copy, for which the
  // size has to be set. Since it takes the cursor's IndexID, a bound on a cursor without an index
  // is refused by AddOwned with an error.
  auto add_bound = [&](const uint8_t* key, int32_t key_size, TZORSearchCondition condition, int32_t key_count) {
    TZORScanSearchCondition bound(const_cast<uint8_t*>(key));  // external: copied by AddCondition
    bound.KeyRecordBufferSize = key_size;
    bound.Condition = condition;
    bound.KeyFieldCount = key_count;
    bound.IndexID = cursor_.IndexID;
    conditions.AddCondition(bound);
  };
  if (cursor_.RangeStartBuffer != nullptr)
    add_bound(cursor_.RangeStartBuffer, cursor_.KeyBufferSize(), cursor_.RangeStartExclusive ? scGreater : scGreaterEqual,
              cursor_.RangeStartKeyFieldCount);
  if (cursor_.RangeEndBuffer != nullptr)
    add_bound(cursor_.RangeEndBuffer, cursor_.KeyBufferSize(), cursor_.RangeEndExclusive ? scLower : scLowerEqual,
              cursor_.RangeEndKeyFieldCount);
  // Steps past the records that share the last distinct value: after 'A' a forward search asks for
  // keys greater than 'A', a backward one for lower keys. At either end of the view there is no
  // previous value to pass. This buffer is a whole record, hence the record size and not the key
  // size.
  if (cursor_.DistinctRecordBuffer != nullptr && !cursor_.FirstPosition && !cursor_.LastPosition)
    add_bound(cursor_.DistinctRecordBuffer, cursor_.RecordBufferSize(), go_forward ? scGreater : scLower,
              cursor_.DistinctFieldCount);
}

void TZORScanPlanner::CreateIndexScanConditionsFromExpressions(TZORScanSearchConditionArray& conditions,
                                                               int32_t session_id) {
  // The pointers are copied out first because the calls below append to conditions.
  std::vector<TZORExpression*> expressions;
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (conditions.Item(i).Expression != nullptr) expressions.push_back(conditions.Item(i).Expression);
  if (expressions.empty()) return;
  const TZORIndexDefs& index_defs = table_data_.IndexManager()->IndexDefs;
  for (TZORExpression* expression : expressions) expression->CreateIndexScanConditions(index_defs, conditions, session_id);
  // Only an equality made from an expression is extended: later index
  // columns need equality, and a condition of the cursor's own (a key, a
  // range bound) must keep the meaning its owner gave it.
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    TZORScanSearchCondition& condition = conditions.Item(i);
    if (!IsIndexCondition(condition) || !condition.CreatedFromExpression || condition.Condition != scEqual) continue;
    const TZORIndexDef* def = index_defs.GetDefByObjectId(condition.IndexID);
    // A one-column index has nothing further to add to the key.
    if (def == nullptr || def->ColumnCount() < 2) continue;
    bool extended = true;
    // The passes repeat because a column added from one expression can bring the next column
    // within reach of an expression that was asked before it.
    while (extended && condition.KeyFieldCount < def->ColumnCount()) {
      extended = false;
      const int32_t before = condition.KeyFieldCount;
      for (TZORExpression* expression : expressions)
        if (expression->ExtendMultiFieldIndexCondition(condition, *def)) extended = true;
      // A reported extension that did not lengthen the key ends the loop, so it cannot run
      // forever.
      if (condition.KeyFieldCount <= before) extended = false;
    }
  }
}

// --- Merging --------------------------------------------------------------------

int32_t TZORScanPlanner::MergeTwoConditions(TZORScanSearchCondition& kept, const TZORScanSearchCondition& added) {
  // Both conditions must be on the same index. The result is 0 when both stay, 1 when kept now
  // stands for both, and -1 when no record can satisfy the two together.
  TZORIndex& index = table_data_.IndexManager()->OpenIndex(kept.IndexID);
  const int32_t k1 = kept.KeyFieldCount, k2 = added.KeyFieldCount;
  const int32_t r = index.CompareRecordBuffersByIndex(kept.KeyRecordBuffer, added.KeyRecordBuffer, std::min(k1, k2));
  switch (MergeOutcome(kept.Condition, added.Condition, r, k1, k2)) {
    case M::kKeepBoth: return 0;
    case M::kContradiction: return -1;
    case M::kKeepFirst: return 1;
    case M::kTakeSecond: kept.Assign(added); return 1;
    // With keys of equal length kept is left as it is, since the two then say the same.
    case M::kTakeShorter: if (k2 < k1) kept.Assign(added); return 1;
    case M::kTakeLonger: if (k2 > k1) kept.Assign(added); return 1;
    case M::kEqualLonger:
      if (k2 > k1) kept.Assign(added);
      // The two inclusive bounds met at one key, so kept turns from a bound into an equality.
      kept.Condition = scEqual;
      return 1;
  }
  return 0;
}

void TZORScanPlanner::RemoveDuplicateConditions(TZORScanSearchConditionArray& conditions) {
  auto equal = [&](const TZORScanSearchCondition& a, const TZORScanSearchCondition& b) {
    // Expression items carry scNone and drop out here, before OpenIndex could be asked for index
    // -1.
    if (a.IndexID != b.IndexID || a.Condition != b.Condition || a.Condition == scNone ||
        a.KeyFieldCount != b.KeyFieldCount)
      return false;
    TZORIndex& index = table_data_.IndexManager()->OpenIndex(a.IndexID);
    return index.CompareRecordBuffersByIndex(a.KeyRecordBuffer, b.KeyRecordBuffer, a.KeyFieldCount) == 0;
  };
  int32_t i = 0;
  // The earlier twin is deleted and the later one stays. After a deletion i does not move, because
  // the next item has taken its place.
  while (conditions.Count() > 1 && i < conditions.Count()) {
    bool duplicate = false;
    for (int32_t j = 0; j < conditions.Count() && !duplicate; ++j)
      if (j != i && equal(conditions.Item(i), conditions.Item(j))) duplicate = true;
    if (duplicate)
      conditions.Delete(i);
    else
      ++i;
  }
}

bool TZORScanPlanner::MergeScanConditions(TZORScanSearchConditionArray& conditions) {
  // Working through one index id after another puts conditions of the same index side by side in
  // the result. ChooseByCost needs that, since it pairs direct neighbours alone.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TZORScanSearchCondition& item = conditions.Item(i);
    if (IsIndexCondition(item) && std::find(ids.begin(), ids.end(), item.IndexID) == ids.end())
      ids.push_back(item.IndexID);
  }
  TZORScanSearchConditionArray merged;
  for (int32_t id : ids) {
    for (int32_t i = 0; i < conditions.Count(); ++i) {
      const TZORScanSearchCondition& added = conditions.Item(i);
      if (!IsIndexCondition(added) || added.IndexID != id) continue;
      bool absorbed = false;
      // The search goes on after a match, because one condition can replace several. With x >= 3
      // and x <= 9 kept, adding x = 5 turns both of them into x = 5, and RemoveDuplicateConditions
      // then leaves one.
      for (int32_t k = 0; k < merged.Count(); ++k) {
        TZORScanSearchCondition& kept = merged.Item(k);
        if (kept.IndexID != id || !CanMergeConditions(kept, added)) continue;
        const int32_t outcome = MergeTwoConditions(kept, added);
        // False means that no record can match. The caller's array is still untouched, as the work
        // so far went into merged.
        if (outcome < 0) return false;
        if (outcome > 0) absorbed = true;
      }
      if (!absorbed) merged.AddCondition(added);
    }
  }
  RemoveDuplicateConditions(merged);
  // Expression items go in last, so the index conditions occupy the low numbers.
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (!IsIndexCondition(conditions.Item(i))) merged.AddCondition(conditions.Item(i));
  conditions.Swap(merged);
  return true;
}

// --- Choosing -------------------------------------------------------------------

bool TZORScanPlanner::IsSelectiveIndex(int32_t index_id) {
  const TZORIndexDef* def = table_data_.IndexManager()->IndexDefs.GetDefByObjectId(index_id);
  if (def == nullptr) return false;
  // Selective means that a key value is expected to match very few records: the index is unique or
  // primary, or its first column has an auto-increment type.
  if (def->Unique || def->Primary) return true;
  if (def->ColumnCount() == 0) return false;
  const TZORFieldDef* field = table_data_.FieldManager()->FieldDefs.GetFieldDefByName(def->GetIndexColumn(0).FieldName);
  return field != nullptr && IsAutoincAdvancedFieldType(field->AdvancedFieldType());
}

bool TZORScanPlanner::ChooseByRule(const TZORScanSearchConditionArray& conditions, int32_t& start_no,
                                   int32_t& end_no) {
  start_no = end_no = -1;
  if (conditions.Count() == 0) return false;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TZORScanSearchCondition& item = conditions.Item(i);
    if (!IsIndexCondition(item) || item.Condition != scEqual || !IsSelectiveIndex(item.IndexID)) continue;
    const TZORIndexDef* def = table_data_.IndexManager()->IndexDefs.GetDefByObjectId(item.IndexID);
    // The index must have a single column: with a unique index on (a,b), a = 1 alone can still
    // match many records. Such an equality is taken without estimating costs, and end_no stays -1.
    if (def != nullptr && def->ColumnCount() == 1) {
      start_no = i;
      return true;
    }
  }
  int32_t index_conditions = 0, only = -1;
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (IsIndexCondition(conditions.Item(i))) {
      ++index_conditions;
      only = i;
    }
  // A sole index condition on the cursor's own index is also taken unseen, as that scan already
  // delivers the cursor's order. The variable only holds a meaningful number when exactly one was
  // counted.
  if (index_conditions == 1 && conditions.Item(only).IndexID == cursor_.IndexID) {
    start_no = only;
    return true;
  }
  return false;
}

bool TZORScanPlanner::NeedsRecordCheck(const TZORScanSearchConditionArray& conditions, int32_t start_no,
                                       int32_t end_no) const {
  if (cursor_.FilterRecord) return true;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == start_no || i == end_no) continue;
    const TZORScanSearchCondition& item = conditions.Item(i);
    // A condition left out of the choice but made from an expression asks for no check of its own,
    // because its expression item is in the list and does. Empty expressions restrict nothing.
    if (item.Expression != nullptr ? !item.Expression->IsEmpty() : !item.CreatedFromExpression) return true;
  }
  return false;
}

namespace {
// A table without a page size counts every entry and record as a page.
double PageSize(const TZORTableData& table_data) {
  const int32_t size = table_data.GetPageDataSize();
  return size > 0 ? size : 1.0;
}
}  // namespace

double TZORScanPlanner::IndexScanCost(int32_t session_id, const TZORScanSearchConditionArray& conditions,
                                      int32_t start_no, int32_t end_no) {
  const TZORScanSearchCondition& start = conditions.Item(start_no);
  // Without an end condition the start condition serves as both limits of the estimate.
  const TZORScanSearchCondition& end = end_no >= 0 ? conditions.Item(end_no) : start;
  if (table_data_.IndexManager()->IndexDefs.GetDefByObjectId(start.IndexID) == nullptr)
    throw EZORException(err::kScanPlannerNilIndex);
  TZORIndex& index = table_data_.IndexManager()->OpenIndex(start.IndexID);
  const double n = static_cast<double>(
      index.GetApproxRangeRecordCount(session_id, table_data_.RecordManager()->RecordCount, &start, &end));
  const double e = index.GetIndexEntrySize();
  const double page = PageSize(table_data_);
  const double record = table_data_.FieldManager()->FieldDefs.GetDiskRecordBufferSize();
  const bool other_order = cursor_.IndexID != -1 && cursor_.IndexID != start.IndexID;
  // The cost is counted in pages. For 1000 matches, 20-byte entries and 4000-byte pages, reading
  // the entries costs 1000 * 20 / 4000 = 5.
  double cost = n * e / page;
  // Reading the records is added if they must be tested or placed in another order: with 200-byte
  // records, 1000 * 200 / 4000 = 50 more.
  if (NeedsRecordCheck(conditions, start_no, end_no) || other_order) cost += n * (record / page);
  // Finding the places in the cursor's own index is charged like the entry scan again, which
  // brings the example to 60.
  if (other_order) cost += n * e / page;
  return cost;
}

double TZORScanPlanner::FullScanCost(int32_t session_id) {
  const double m = static_cast<double>(table_data_.RecordManager()->RecordCount -
                                       table_data_.RecordManager()->GetApproximateRecNo(session_id, cursor_.CurrentRecordID));
  // In index order neighbouring entries can point to records far apart, so each remaining record
  // is charged as a page.
  if (cursor_.IndexID != -1) return m;
  // In physical order a page serves several records: 1000 records of 200 bytes on 4000-byte pages
  // cost 50, against 1000 in index order.
  return m * (table_data_.FieldManager()->FieldDefs.GetDiskRecordBufferSize() / PageSize(table_data_));
}

void TZORScanPlanner::ChooseByCost(int32_t session_id, const TZORScanSearchConditionArray& conditions,
                                   int32_t& start_no, int32_t& end_no) {
  // An index scan has to beat one page per record of the table. The comparison is strict, so on a
  // tie no index is chosen, and among equal candidates the first wins.
  double best = static_cast<double>(table_data_.RecordManager()->RecordCount);
  start_no = end_no = -1;
  for (int32_t i = 0; i < conditions.Count();) {
    if (!IsIndexCondition(conditions.Item(i))) {
      ++i;
      continue;
    }
    int32_t end = -1;
    // Two neighbours on the same index are costed together as the start and end of one range.
    if (i + 1 < conditions.Count() && IsIndexCondition(conditions.Item(i + 1)) &&
        conditions.Item(i + 1).IndexID == conditions.Item(i).IndexID)
      end = i + 1;
    const double cost = IndexScanCost(session_id, conditions, i, end);
    if (cost < best) {
      best = cost;
      start_no = i;
      end_no = end;
    }
    // A pair is skipped as a whole, so its second half is not costed again on its own.
    i = end >= 0 ? end + 1 : i + 1;
  }
  // Even the best index scan gives way if reading everything is cheaper. Without a page size the
  // two costs have no common unit, and the index choice stands.
  if (start_no >= 0 && table_data_.GetPageDataSize() != 0 && FullScanCost(session_id) < best) start_no = end_no = -1;
}

void TZORScanPlanner::ChooseScanConditions(int32_t session_id, TZORScanSearchConditionArray& conditions,
                                           int32_t& start_no, int32_t& end_no, bool go_forward) {
  if (!ChooseByRule(conditions, start_no, end_no)) ChooseByCost(session_id, conditions, start_no, end_no);
  // A single condition needs no ordering, because it is the start in both directions.
  if (start_no >= 0 && end_no >= 0) {
    TZORIndex& index = table_data_.IndexManager()->OpenIndex(conditions.Item(start_no).IndexID);
    const TZORSearchCondition start = conditions.Item(start_no).Condition;
    const TZORSearchCondition end = conditions.Item(end_no).Condition;
    // The lower bound starts a forward scan and the upper bound a backward
    // one; an equality ranks between them.
    const int32_t start_rank = index.CompareConditions(start, end) * (go_forward ? 1 : -1);
    const int32_t end_rank = index.CompareConditions(end, start) * (go_forward ? 1 : -1);
    // Only the numbers change places. For x <= 9 and x >= 3 a forward scan gets x >= 3 as its
    // start, and a backward one x <= 9.
    if (end_rank < start_rank) std::swap(start_no, end_no);
  }
}

void TZORScanPlanner::RemoveUnusedConditionsCreatedFromExpressions(TZORScanSearchConditionArray& conditions,
                                                                   int32_t& start_no, int32_t& end_no) {
  // Runs from the end so that a deletion does not move items still to be visited. Dropping these
  // conditions loses nothing, since the expressions they were made from remain in the list and
  // test the same.
  for (int32_t i = conditions.Count() - 1; i >= 0; --i) {
    const TZORScanSearchCondition& item = conditions.Item(i);
    if (!item.CreatedFromExpression || i == start_no || i == end_no) continue;
    conditions.Delete(i);
    // The chosen numbers follow their items: with start 2 and end 3, deleting item 0 leaves 1 and
    // 2.
    if (start_no > i) --start_no;
    if (end_no > i) --end_no;
  }
}

// --- Running --------------------------------------------------------------------

bool TZORScanPlanner::ConditionHolds(const TZORScanSearchCondition& condition, const uint8_t* record_buffer) {
  // Answered before IndexID is used, which may be -1 for such an item.
  if (condition.Condition == scNone) return false;
  int32_t c;
  if (condition.PartialCompare) {
    const TZORIndexDef* def = table_data_.IndexManager()->IndexDefs.GetDefByObjectId(condition.IndexID);
    if (def == nullptr) throw EZORException(err::kIndexNotFound);
    // The record stands on the left here as in the other branch, so the sign has the same meaning
    // for ConditionHoldsFor.
    c = CompareRecordsByIndexColumns(*def, table_data_.FieldManager()->FieldDefs, record_buffer,
                                     condition.KeyRecordBuffer, condition.KeyFieldCount, true);
  } else {
    c = table_data_.IndexManager()->OpenIndex(condition.IndexID)
            .CompareRecordBuffersByIndex(record_buffer, condition.KeyRecordBuffer, condition.KeyFieldCount);
  }
  return ConditionHoldsFor(condition.Condition, c);
}

bool TZORScanPlanner::RecordPassesConditions(const TZORScanSearchConditionArray& conditions, int32_t start_no,
                                             int32_t end_no, const uint8_t* record_buffer,
                                             const TZORPageItemID& record_id) {
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    // The index search yields only entries that satisfy the chosen conditions, so testing them
    // again would be wasted work.
    if (i == start_no || i == end_no) continue;
    const TZORScanSearchCondition& item = conditions.Item(i);
    if (IsIndexCondition(item)) {
      if (!ConditionHolds(item, record_buffer)) return false;
    } else if (!item.Expression->IsEmpty() && !item.Expression->GetResult()) {
      return false;
    }
  }
  if (!cursor_.FilterRecord) return true;
  // The callback gets a scratch copy laid out like the cursor's records, so whatever it does to
  // the buffer does not reach the scan's own.
  TZORBuffer buffer = AllocBuffer(cursor_.RecordBufferSize());
  // Copies no further than the bookmark's place or the stored record's size, whichever is smaller.
  // The record id is then put at the bookmark offset if the buffer has room for it.
  std::memcpy(buffer.get(), record_buffer, static_cast<size_t>(std::min(cursor_.BookmarkOffset(), table_data_.RecordManager()->RecordBufferSize)));
  if (cursor_.BookmarkOffset() + kPageItemIDSize <= cursor_.RecordBufferSize())
    StorePageItemID(buffer.get() + cursor_.BookmarkOffset(), record_id);
  const bool accepted = cursor_.FilterRecord(buffer.get(), cursor_.Dataset);
  // Releases blobs cached in the copy during the callback; this must happen before the buffer
  // itself goes at the return.
  table_data_.ClearBlobsCacheInRecordBuffer(buffer.get());
  return accepted;
}

bool TZORScanPlanner::ReadRecord(int32_t session_id, const TZORPageItemID& record_id, uint8_t* record_buffer) {
  TZORNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = record_id;
  info.RecordBuffer = record_buffer;
  zor::ReadRecord(table_data_, session_id, info, table_data_.GetTableState(), nullptr);
  // A record that can no longer be read gives false; whether that ends the scan or skips the
  // record is up to the caller.
  return info.GetRecordResult == grrOK;
}

namespace {

// Binds the expression items to the scan's record buffer.
void BindExpressions(const TZORScanSearchConditionArray& conditions, uint8_t* record_buffer) {
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (TZORExpression* expression = conditions.Item(i).Expression) expression->AssignCursorBuffer(record_buffer, false);
}

void ResetBitmap(TZORRecordBitmap& bitmap, int32_t table_state, bool index_based) {
  bitmap.Clear();
  bitmap.SetTableState(table_state);
  bitmap.SetIndexBased(index_based);
}

}  // namespace

// Runs the scan that fits the chosen start condition. True means that found_id is set. While a
// bitmap is being filled the result is false even if records matched, because the answer is then
// in the bitmap.
bool TZORScanPlanner::RunScan(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                              TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no,
                              int32_t end_no, TZORPageItemID& found_id) {
  if (start_no < 0)
    return FullScan(session_id, conditions, fill_bitmap, bitmap, go_forward, restart, start_no, end_no, found_id);
  // Checked before the first Item call, which does no range check of its own.
  if (start_no >= conditions.Count())
    throw EZORException(err::kScanPlannerInvalidConditionNo, {start_no, conditions.Count()});
  // Without a cursor index the records are wanted in physical order. If the cursor's index is the
  // chosen one, the hits already come in the right order; otherwise each hit has to be placed in
  // the cursor's index.
  if (cursor_.IndexID == -1)
    return IndexScanInPhysicalOrder(session_id, conditions, fill_bitmap, bitmap, go_forward, restart, start_no, end_no,
                                    found_id);
  if (cursor_.IndexID == conditions.Item(start_no).IndexID)
    return IndexScanInCursorOrder(session_id, conditions, fill_bitmap, bitmap, go_forward, restart, start_no, end_no,
                                  found_id);
  return IndexScanInOtherIndexOrder(session_id, conditions, fill_bitmap, bitmap, go_forward, restart, start_no, end_no,
                                    found_id);
}

bool TZORScanPlanner::FullScan(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                               TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no,
                               int32_t end_no, TZORPageItemID& found_id) {
  // With nothing to restrict and dense record positions, all bits can be set without reading a
  // single record.
  if (table_data_.RecordPositionsAreDense() && fill_bitmap && bitmap != nullptr && conditions.Count() == 0 &&
      !cursor_.FilterRecord && cursor_.IndexID == -1) {
    bitmap->SetSize(table_data_.GetBitmapRecordCount(session_id));
    bitmap->SetAllBits();
    return false;
  }
  TZORBuffer buffer = AllocBuffer(cursor_.RecordBufferSize());
  // A continued scan starts from the cursor's record, and index navigation needs its keys in the
  // buffer as well as its id.
  if (!restart && cursor_.CurrentRecordBuffer != nullptr)
    std::memcpy(buffer.get(), cursor_.CurrentRecordBuffer, static_cast<size_t>(cursor_.RecordBufferSize()));
  BindExpressions(conditions, buffer.get());
  TZORNavigationInfo info;
  info.GetRecordMode = go_forward ? grmNext : grmPrior;
  info.IndexID = cursor_.IndexID;
  info.RecordID = cursor_.CurrentRecordID;
  // Reads and expressions share this one buffer, so each record read is at once what the
  // expressions evaluate.
  info.RecordBuffer = buffer.get();
  info.FirstPosition = restart && go_forward;
  info.LastPosition = restart && !go_forward;
  std::unique_ptr<TZORIndexPositionCache> cache;
  TZORIndex* index = cursor_.IndexID != -1 ? &table_data_.IndexManager()->OpenIndex(cursor_.IndexID) : nullptr;
  if (index != nullptr) cache = std::make_unique<TZORIndexPositionCache>(index->CreateIndexPosition());
  std::unique_ptr<TZORIndexPosition> position = index != nullptr ? index->CreateIndexPosition() : nullptr;
  for (;;) {
    zor::ReadRecord(table_data_, session_id, info, table_data_.GetTableState(), cache.get());
    // Any result other than success ends the scan, be it the end of the table or an error.
    if (info.GetRecordResult != grrOK) return false;
    // A rejected record stays in info and becomes the start of the next step.
    if (!RecordPassesConditions(conditions, start_no, end_no, buffer.get(), info.RecordID)) continue;
    if (bitmap != nullptr) {
      // The marks must match the kind of bitmap: places in the index for an index-based one,
      // otherwise record ids.
      if (bitmap->IndexBased() && index != nullptr) {
        if (index->GetIndexPosition(session_id, info.RecordID, buffer.get(), *position))
          bitmap->ShowRecord(cursor_.IndexID, *position);
      } else {
        bitmap->ShowRecord(info.RecordID);
      }
    }
    if (!fill_bitmap) {
      found_id = info.RecordID;
      return true;
    }
  }
}

bool TZORScanPlanner::IndexScanInCursorOrder(int32_t session_id, TZORScanSearchConditionArray& conditions,
                                             bool fill_bitmap, TZORRecordBitmap* bitmap, bool go_forward, bool restart,
                                             int32_t start_no, int32_t end_no, TZORPageItemID& found_id) {
  TZORIndex& index = table_data_.IndexManager()->OpenIndex(conditions.Item(start_no).IndexID);
  TZORBuffer from = AllocBuffer(cursor_.RecordBufferSize());
  TZORPageItemID id = cursor_.CurrentRecordID;
  // A continued scan needs the keys of the current record to find its place, so it ends with no
  // result if that record cannot be read.
  if (!restart && !ReadRecord(session_id, id, from.get())) return false;
  // Candidates go into a buffer of their own, leaving the start record in the other one intact for
  // FindRecord.
  TZORBuffer record = AllocBuffer(cursor_.RecordBufferSize());
  BindExpressions(conditions, record.get());
  const bool check = NeedsRecordCheck(conditions, start_no, end_no);
  std::unique_ptr<TZORIndexSearchInfo> search = index.CreateSearchInfo();
  std::unique_ptr<TZORIndexPosition> position = index.CreateIndexPosition();
  const TZORScanSearchCondition* end = end_no >= 0 ? &conditions.Item(end_no) : nullptr;
  bool first = true;
  while (index.FindRecord(session_id, restart && first, go_forward, &conditions.Item(start_no), end, from.get(), id,
                          *search)) {
    first = false;
    // If nothing has to be tested or marked, the index entry alone settles the match and the
    // record is not read.
    const bool read = check || bitmap != nullptr;
    if (read && !ReadRecord(session_id, id, record.get())) continue;
    if (check && !RecordPassesConditions(conditions, start_no, end_no, record.get(), id)) continue;
    if (bitmap != nullptr && index.GetIndexPosition(session_id, id, record.get(), *position))
      bitmap->ShowRecord(cursor_.IndexID, *position);
    if (!fill_bitmap) {
      found_id = id;
      return true;
    }
  }
  return false;
}

bool TZORScanPlanner::IndexScanInPhysicalOrder(int32_t session_id, TZORScanSearchConditionArray& conditions,
                                               bool fill_bitmap, TZORRecordBitmap* bitmap, bool go_forward,
                                               bool restart, int32_t start_no, int32_t end_no,
                                               TZORPageItemID& found_id) {
  // Hits come in key order while the cursor wants record-id order, so the loop visits the matches
  // and remembers the nearest one beyond the current record. Going forward from id 10 over hits
  // 25, 7 and 14, it takes 25, passes over 7 and then replaces 25 with 14.
  const TZORScanSearchCondition& start = conditions.Item(start_no);
  TZORIndex& index = table_data_.IndexManager()->OpenIndex(start.IndexID);
  const bool one_column = index.IndexDef && index.IndexDef->ColumnCount() == 1;
  // For a full equality on a one-column index the hits are themselves in record-id order, which
  // allows stopping at the first suitable one.
  const bool single_key_hit = start.Condition == scEqual && !start.PartialCompare && one_column;
  TZORBuffer from = AllocBuffer(cursor_.RecordBufferSize());
  const TZORPageItemID current = cursor_.CurrentRecordID;
  TZORPageItemID id = current;
  // Equal keys lie in record-id order, so a continued equality search can
  // go on from the current record's entry.
  const bool continue_in_index = !restart && start.Condition == scEqual && one_column;
  if (continue_in_index && !ReadRecord(session_id, id, from.get())) return false;
  if (restart && bitmap != nullptr) ResetBitmap(*bitmap, table_data_.GetTableState(), false);
  TZORBuffer record = AllocBuffer(cursor_.RecordBufferSize());
  BindExpressions(conditions, record.get());
  const bool check = NeedsRecordCheck(conditions, start_no, end_no);
  std::unique_ptr<TZORIndexSearchInfo> search = index.CreateSearchInfo();
  const TZORScanSearchCondition* end = end_no >= 0 ? &conditions.Item(end_no) : nullptr;
  TZORBaseRecordManager& records = *table_data_.RecordManager();
  bool found = false;
  TZORPageItemID best;
  bool first = true;
  // The bitmap is inactive here unless it is being filled (an active one
  // answers before any scan), and a single-key hit leaves it so: nothing
  // reads its marks, and marking a record far into a big table would size
  // and clear the whole bitmap for one look-up.
  const bool mark = bitmap != nullptr && (fill_bitmap || !single_key_hit);
  // Unless the search continues from the current entry, it starts over at the start condition, and
  // hits already passed are sorted out below.
  while (index.FindRecord(session_id, !continue_in_index && first, go_forward, &start, end, from.get(), id, *search)) {
    first = false;
    if (check && (!ReadRecord(session_id, id, record.get()) ||
                  !RecordPassesConditions(conditions, start_no, end_no, record.get(), id)))
      continue;
    if (mark) bitmap->ShowRecord(id);
    // Filling needs no nearest record, only the marks.
    if (fill_bitmap) continue;
    if (!restart) {
      const int32_t side = records.CompareRecordID(id, current);
      // Drops the current record and those on the wrong side of it.
      if (go_forward ? side <= 0 : side >= 0) continue;
    }
    const bool nearer = !found || (go_forward ? records.CompareRecordID(id, best) < 0 : records.CompareRecordID(id, best) > 0);
    if (nearer) best = id;
    found = true;
    // In these cases the first hit that gets this far is already the nearest one.
    if (single_key_hit && (restart || go_forward)) break;
  }
  // The bitmap is switched on only after a restarted scan that visited all matches, because later
  // answers will rest on its marks. A single-key hit may have stopped early and marked nothing.
  if (restart && bitmap != nullptr && !fill_bitmap && !single_key_hit) bitmap->SetActive(true);
  if (found) found_id = best;
  // While filling, found was never set, as the loop skips that part.
  return found && !fill_bitmap;
}

bool TZORScanPlanner::IndexScanInOtherIndexOrder(int32_t session_id, TZORScanSearchConditionArray& conditions,
                                                 bool fill_bitmap, TZORRecordBitmap* bitmap, bool go_forward,
                                                 bool restart, int32_t start_no, int32_t end_no,
                                                 TZORPageItemID& found_id) {
  TZORIndex& order = table_data_.IndexManager()->OpenIndex(cursor_.IndexID);
  TZORIndex& scan = table_data_.IndexManager()->OpenIndex(conditions.Item(start_no).IndexID);
  const TZORPageItemID current = cursor_.CurrentRecordID;
  TZORBuffer record = AllocBuffer(cursor_.RecordBufferSize());
  std::unique_ptr<TZORIndexPosition> current_position = order.CreateIndexPosition();
  // The errors name the cursor's index and the page and item number of the record concerned.
  auto fail = [&](const ZORError& code, const TZORPageItemID& id) {
    return EZORException(code, {cursor_.IndexID, id.PageNo, static_cast<int32_t>(id.PageItemNo)});
  };
  if (!restart) {
    // The current record's place in the cursor's index is the yardstick for all hits, so a
    // continued scan raises an error if it cannot be determined.
    if (!ReadRecord(session_id, current, record.get()))
      throw fail(err::kScanPlannerOtherOrderRecordUnreadable, current);
    if (!order.GetIndexPosition(session_id, current, record.get(), *current_position))
      throw fail(err::kScanPlannerOtherOrderNoPosition, current);
  }
  if (restart && bitmap != nullptr) ResetBitmap(*bitmap, table_data_.GetTableState(), true);
  BindExpressions(conditions, record.get());
  std::unique_ptr<TZORIndexSearchInfo> search = scan.CreateSearchInfo();
  std::unique_ptr<TZORIndexPosition> position = order.CreateIndexPosition();
  std::unique_ptr<TZORIndexPosition> best = order.CreateIndexPosition();
  const TZORScanSearchCondition* end = end_no >= 0 ? &conditions.Item(end_no) : nullptr;
  bool found = false;
  TZORPageItemID id = current;
  TZORPageItemID best_id;
  bool first = true;
  // Starts over at the start condition even when continuing, because a place in the scanned index
  // says nothing about the cursor's order.
  while (scan.FindRecord(session_id, first, go_forward, &conditions.Item(start_no), end, record.get(), id, *search)) {
    first = false;
    // The record is read even if nothing needs testing, since its keys are required to find its
    // place in the cursor's index.
    if (!ReadRecord(session_id, id, record.get())) continue;
    if (!RecordPassesConditions(conditions, start_no, end_no, record.get(), id)) continue;
    // A passing record without a place in the cursor's index cannot be ordered against the others,
    // so the scan raises an error instead of leaving it out.
    if (!order.GetIndexPosition(session_id, id, record.get(), *position))
      throw fail(err::kScanPlannerOtherOrderPassingNoPosition, id);
    if (bitmap != nullptr) bitmap->ShowRecord(cursor_.IndexID, *position);
    if (fill_bitmap) continue;
    if (!restart) {
      const int32_t side = order.CompareRecordPositionsInIndex(*position, *current_position);
      // With the current record at "F" and hits "M", "B" and "H", a forward scan skips "B" here,
      // and "H" then replaces "M" as the nearest.
      if (go_forward ? side <= 0 : side >= 0) continue;
    }
    const bool nearer = !found || (go_forward ? order.CompareRecordPositionsInIndex(*position, *best) < 0
                                              : order.CompareRecordPositionsInIndex(*position, *best) > 0);
    if (nearer) {
      // The place is copied because position is overwritten by the next hit.
      best->Assign(*position);
      best_id = id;
    }
    found = true;
  }
  // The loop has no early exit, so after a restart all passing records are marked and the bitmap
  // can answer from now on.
  if (restart && bitmap != nullptr && !fill_bitmap) bitmap->SetActive(true);
  if (found) found_id = best_id;
  return found && !fill_bitmap;
}

// --- Extraction -----------------------------------------------------------------

void TZORExtractedNodesGuard::Extract(TZORScanSearchConditionArray& conditions, int32_t start_no, int32_t end_no) {
  // Either number may be -1, which is skipped.
  for (int32_t no : {start_no, end_no}) {
    if (no < 0 || no >= conditions.Count()) continue;
    // An expression is listed once, even if both chosen conditions came from it, so that it is
    // asked to remove and to restore a single time.
    for (TZORExpression* expression : conditions.Item(no).ParentExpressions)
      if (expression != nullptr && std::find(expressions_.begin(), expressions_.end(), expression) == expressions_.end())
        expressions_.push_back(expression);
  }
  // The list is complete before the first removal. If one of these calls raises, the destructor
  // still reaches all the expressions listed.
  for (TZORExpression* expression : expressions_) expression->RemoveExtractedNodes(conditions, start_no, end_no);
}

// Keep the guard alive until the scan has ended: from here on the expressions evaluate the
// extracted nodes again.
TZORExtractedNodesGuard::~TZORExtractedNodesGuard() {
  for (TZORExpression* expression : expressions_) expression->RestoreExtractedNodes();
}

}  // namespace zor
