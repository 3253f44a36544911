// The planning and running of one search for the next visible record of a
// restricted cursor view: scan conditions built from the view's
// restrictions, merged per index, chosen by rule or by cost, and one of
// four scans run with them.
//
// Conditions are built from, in order: the key condition of FindKey, the
// search expression of Locate, the filter and SQL filter expressions, the
// range bounds and the distinct bound. Comparisons inside AND-ed filter
// expressions that an index can serve become index conditions too
// (through the SQL layer); conditions on one index are merged, and a
// contradiction ends the search at once without reading a record.
//
// The nodes of the chosen conditions are taken out of their expressions for
// the scan and always put back afterwards (TZORExtractedNodesGuard), also
// when the scan raises.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/containers/zor_index_position.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/managers/zor_scan_condition.h"

namespace zor {

class TZORCursor;
class TZORExpression;
class TZORIndex;
class TZORRecordBitmap;
class TZORTableData;

// The outcome of merging two conditions on one index (the merge table).
enum class TZORMergeOutcome : uint8_t {
  kKeepBoth,      // nothing merged
  kKeepFirst,     // the second is absorbed
  kTakeSecond,    // the first is replaced by the second
  kTakeShorter,   // the one with fewer key columns (the first on a tie)
  kTakeLonger,    // the one with more key columns (the first on a tie)
  kEqualLonger,   // the longer one, made scEqual
  kContradiction  // nothing can satisfy both
};

// The merge table: c1 and c2 with key counts k1 and k2 and r the comparison
// of their keys over the smaller key count (negative, 0, positive).
TZORMergeOutcome MergeOutcome(TZORSearchCondition c1, TZORSearchCondition c2, int32_t r, int32_t k1, int32_t k2);
// True except when one is scEqual and the other scLower or scGreater: then
// only when the equality has at least as many key columns.
bool CanMergeConditions(const TZORScanSearchCondition& c1, const TZORScanSearchCondition& c2);
// Whether a condition holds for a comparison result c of a record with the
// key (record minus key).
bool ConditionHoldsFor(TZORSearchCondition condition, int32_t c);

// One read through an index (IndexID set and a move) or the record manager
// (physical order, or grmCurrent). 10015 / 10380 / 10016 "Nil pointer
// occured" without a record manager, an index manager or a record buffer.
// A successful read clears the position flags.
void ReadRecord(TZORTableData& table_data, int32_t session_id, TZORNavigationInfo& navigation_info,
                int32_t table_state, TZORIndexPositionCache* cache);

// One search step of the shared navigation (called by ScanForRecord).
class TZORScanPlanner {
 public:
  TZORScanPlanner(TZORTableData& table_data, TZORCursor& cursor) : table_data_(table_data), cursor_(cursor) {}

  // Appends the conditions of the view (above). 20258 "No active index is
  // set for Key search. Set Table.IndexName to the index on search fields."
  // for a key condition without an index.
  void BuildScanConditions(TZORScanSearchConditionArray& conditions, bool go_forward, TZORExpression* expression,
                           const TZORScanSearchCondition* key_condition);
  // Index conditions from the expressions; equality conditions they made
  // extended over further index columns where the SQL layer allows.
  void CreateIndexScanConditionsFromExpressions(TZORScanSearchConditionArray& conditions, int32_t session_id);
  // Merges per index; false when the conditions contradict each other (the
  // array is then unchanged).
  bool MergeScanConditions(TZORScanSearchConditionArray& conditions);
  void ChooseScanConditions(int32_t session_id, TZORScanSearchConditionArray& conditions, int32_t& start_no,
                            int32_t& end_no, bool go_forward);
  // Drops the expression-made conditions not chosen, adjusting the numbers.
  static void RemoveUnusedConditionsCreatedFromExpressions(TZORScanSearchConditionArray& conditions,
                                                           int32_t& start_no, int32_t& end_no);
  // Runs the chosen scan; with fill_bitmap every passing record is shown in
  // the bitmap and the answer is false.
  bool RunScan(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
               TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no, int32_t end_no,
               TZORPageItemID& found_id);

  // Whether records must be read and checked beyond the chosen conditions.
  bool NeedsRecordCheck(const TZORScanSearchConditionArray& conditions, int32_t start_no, int32_t end_no) const;
  double IndexScanCost(int32_t session_id, const TZORScanSearchConditionArray& conditions, int32_t start_no,
                       int32_t end_no);
  double FullScanCost(int32_t session_id);

 private:
  bool ChooseByRule(const TZORScanSearchConditionArray& conditions, int32_t& start_no, int32_t& end_no);
  void ChooseByCost(int32_t session_id, const TZORScanSearchConditionArray& conditions, int32_t& start_no,
                    int32_t& end_no);
  bool IsSelectiveIndex(int32_t index_id);
  int32_t MergeTwoConditions(TZORScanSearchCondition& kept, const TZORScanSearchCondition& added);
  void RemoveDuplicateConditions(TZORScanSearchConditionArray& conditions);
  bool ConditionHolds(const TZORScanSearchCondition& condition, const uint8_t* record_buffer);
  bool RecordPassesConditions(const TZORScanSearchConditionArray& conditions, int32_t start_no, int32_t end_no,
                              const uint8_t* record_buffer, const TZORPageItemID& record_id);
  bool ReadRecord(int32_t session_id, const TZORPageItemID& record_id, uint8_t* record_buffer);
  bool FullScan(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no, int32_t end_no,
                TZORPageItemID& found_id);
  bool IndexScanInCursorOrder(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                              TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no,
                              int32_t end_no, TZORPageItemID& found_id);
  bool IndexScanInPhysicalOrder(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                                TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no,
                                int32_t end_no, TZORPageItemID& found_id);
  bool IndexScanInOtherIndexOrder(int32_t session_id, TZORScanSearchConditionArray& conditions, bool fill_bitmap,
                                  TZORRecordBitmap* bitmap, bool go_forward, bool restart, int32_t start_no,
                                  int32_t end_no, TZORPageItemID& found_id);

  TZORTableData& table_data_;
  TZORCursor& cursor_;
};

// Gives the nodes of the chosen conditions back to their expressions when
// it goes out of scope: every expression named by a chosen condition puts
// back what it took, exactly once.
class TZORExtractedNodesGuard {
 public:
  TZORExtractedNodesGuard() = default;
  ~TZORExtractedNodesGuard();
  TZORExtractedNodesGuard(const TZORExtractedNodesGuard&) = delete;
  TZORExtractedNodesGuard& operator=(const TZORExtractedNodesGuard&) = delete;
  // Each distinct parent expression of the two chosen conditions takes out
  // their nodes.
  void Extract(TZORScanSearchConditionArray& conditions, int32_t start_no, int32_t end_no);

 private:
  std::vector<TZORExpression*> expressions_;
};

}  // namespace zor
