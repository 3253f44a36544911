// TZORFilterDouble: a filter expression for tests that run before the SQL
// layer exists: an AND of terms "column op constant" (=, <>, <, >, <=, >=),
// where a term may itself be a nested AND group.
//
// It implements the expression seam honestly, as the SQL layer's
// expressions behave for such filters: it evaluates on the record buffer it
// is bound to (a NULL column satisfies no comparison), offers its terms to
// the scan planner as index conditions (walking nested groups too),
// extends equality conditions over further index columns, and takes out
// and gives back the terms the chosen conditions guarantee (only terms that
// are children of the root; nested ones stay). It offers no index condition
// whose range would take in NULL keys (a < c on an ascending column), since
// NULL sorts lowest in an index but fails every comparison.
//
// FilterDoubleServices installs it as the SQL services, so that Locate and
// IsAnyRecordMatchCondition work through the cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/services/zor_sql_services.h"

namespace zor {

struct TZORFilterTerm {
  int32_t Column = -1;  // in the cursor's FieldDefs
  TZORDataOperator Op = doEQ;  // doAND for a nested group
  std::unique_ptr<TZORVariant> Value;
  std::vector<std::unique_ptr<TZORFilterTerm>> Group;
};

class TZORFilterDouble : public TZORExpression {
 public:
  explicit TZORFilterDouble(const TZORCursor* cursor = nullptr) : cursor_(cursor) {}

  // Appends a term to the root (or to `group`) and returns it.
  TZORFilterTerm& AddTerm(int32_t column, TZORDataOperator op, const TZORVariant& value, TZORFilterTerm* group = nullptr);
  TZORFilterTerm& AddGroup();
  // How many terms the tree holds, counting each place a term is in; and
  // whether any term object is in the tree more than once.
  int32_t TermCount() const;
  bool HasDuplicates() const;
  // The filter on a memory record, independent of any binding.
  bool Matches(const uint8_t* record) const;

  void ParseForFilter(TZORCursor* cursor, std::string_view filter, bool case_insensitive, bool partial_key) override;
  void ParseForLocate(TZORCursor* cursor, std::string_view field_names, std::span<const TZORVariant* const> key_values,
                      bool case_insensitive, bool partial_key) override;
  void ParseForIsAnyRecordMatchCondition(TZORCursor* cursor, std::string_view field_name, TZORDataOperator op,
                                         const TZORVariant& value) override;
  bool ParseForDefaultValueExpression(std::string_view) override { return false; }
  TZORVariant* GetValue(bool true_false_null_logic) override;
  bool GetResult() override;
  void AssignCursorBuffer(void* buffer, bool) override { bound_ = static_cast<const uint8_t*>(buffer); }
  void AssignCursor(TZORCursor* cursor, TZORAO*, TZORCursor*) override { cursor_ = cursor; }
  bool IsEmpty() const override { return root_.empty(); }
  void CreateIndexScanConditions(const TZORIndexDefs& index_defs, TZORScanSearchConditionArray& conditions,
                                 int32_t session_id) override;
  bool ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition, const TZORIndexDef& index_def) override;
  void RemoveExtractedNodes(TZORScanSearchConditionArray& conditions, int32_t condition_no,
                            int32_t end_condition_no) override;
  void RestoreExtractedNodes() noexcept override;

  // Calls of the planner, for tests.
  int32_t RemoveCalls = 0;
  int32_t RestoreCalls = 0;

 private:
  bool TermHolds(const TZORFilterTerm& term, const uint8_t* record) const;
  void OfferTerm(TZORFilterTerm& term, const TZORIndexDefs& index_defs, TZORScanSearchConditionArray& conditions,
                 int32_t session_id);
  bool ExtendFrom(TZORFilterTerm& term, TZORScanSearchCondition& condition, const TZORIndexDef& index_def);

  const TZORCursor* cursor_;
  std::vector<std::unique_ptr<TZORFilterTerm>> root_;
  std::vector<std::unique_ptr<TZORFilterTerm>> parked_;
  const uint8_t* bound_ = nullptr;
  TZORVariant result_;
};

class TZORFilterDoubleServices : public TZORSQLServices {
 public:
  std::unique_ptr<TZORExpression> NewExpression() override { return std::make_unique<TZORFilterDouble>(); }
  bool IsDefaultValueExpression(const TZORVariant&) override { return false; }
  std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery&) override { return nullptr; }
};

}  // namespace zor
