// TZORScanSearchCondition: one condition of an index scan, and
// TZORScanSearchConditionArray: the conditions of one search.
//
// A condition compares a record's first KeyFieldCount columns of index
// IndexID with the key in KeyRecordBuffer (a record or key buffer holding
// the key values at the columns' own places). An item with Expression set
// instead carries a whole filter expression (Condition scNone, IndexID -1).
//
// Conditions derived from a filter expression remember the expressions and
// nodes they came from (ParentExpressions / ParentExpressionNodes, not
// owned). While a scan runs, the nodes of the chosen conditions are taken
// out of their expressions so that they are not evaluated twice; the
// expressions themselves keep the detached nodes and put back exactly what
// they detached (TZORExtractedConditions), also when the scan raises.
//
// The key buffer is owned (an engine memory block) unless external.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/services/zor_sql_services.h"

namespace zor {

class TZORScanSearchCondition {
 public:
  // With an external key buffer (owned by the caller, never freed here).
  explicit TZORScanSearchCondition(uint8_t* external_key_record_buffer = nullptr);
  ~TZORScanSearchCondition();
  TZORScanSearchCondition(const TZORScanSearchCondition&) = delete;
  TZORScanSearchCondition& operator=(const TZORScanSearchCondition&) = delete;

  // Copies every member; the key buffer is copied into a block of its own.
  void Assign(const TZORScanSearchCondition& source);
  // Frees the key buffer unless it is external.
  void ClearKeyRecordBuffer();
  // Takes a new owned key buffer of `size` bytes, zero-filled.
  void AllocateKeyRecordBuffer(int32_t size);
  bool ExternalKeyRecordBuffer() const { return external_; }

  TZORExpression* Expression = nullptr;  // not owned
  TZORSearchCondition Condition = scNone;
  uint8_t* KeyRecordBuffer = nullptr;
  int32_t KeyRecordBufferSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
  bool CreatedFromExpression = false;
  std::vector<TZORExpression*> ParentExpressions;  // not owned
  std::vector<TZORExprNode*> ParentExpressionNodes;  // not owned
  bool PartialCompare = false;

 private:
  bool external_ = false;
};

class TZORScanSearchConditionArray {
 public:
  TZORScanSearchConditionArray() = default;
  TZORScanSearchConditionArray(const TZORScanSearchConditionArray&) = delete;
  TZORScanSearchConditionArray& operator=(const TZORScanSearchConditionArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TZORScanSearchCondition& Item(int32_t item_no) const { return *items_[static_cast<size_t>(item_no)]; }

  // An item holding only the expression.
  void AddExpression(TZORExpression* expression);
  // Appends a copy; 10388 "Invalid scan condition - indexID = %d, count =
  // %d" for a condition with neither expression nor index.
  void AddCondition(const TZORScanSearchCondition& condition);
  // Appends `condition` itself (owned from now on), same check.
  void AddOwned(std::unique_ptr<TZORScanSearchCondition> condition);
  // 10413 "Invalid item number - ItemNo = %d, ItemCount = %d".
  void Delete(int32_t item_no);
  void Clear() { items_.clear(); }
  void Swap(TZORScanSearchConditionArray& other) { items_.swap(other.items_); }

 private:
  std::vector<std::unique_ptr<TZORScanSearchCondition>> items_;
};

}  // namespace zor
