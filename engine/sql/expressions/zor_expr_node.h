// TZORExprNode: the base of every node of an expression tree.
//
// A parsed expression (a filter, a Locate condition, a DEFAULT text, a
// select item or condition of a query) is a tree of nodes. Each node owns
// its children and one TZORVariant, `Value`, into which it evaluates on
// demand: GetDataValue pulls the children's values first and returns a
// pointer to `Value`, which stays the node's and is overwritten by the next
// evaluation. Values of column nodes link the record's bytes instead of
// copying them, so a result is valid only while the record buffer is.
//
// NULL rules (shared by all node classes): an empty string is NULL;
// comparisons give TRUE or FALSE only; NOT, AND, OR, IN, BETWEEN and LIKE
// are three-valued; the expression as a whole reads a final NULL as FALSE.
//
// Binding: column nodes bind to a record source (a cursor, zor_record_source.h)
// or to a query operator (zor_ao.h). The base class runs every binding and
// grouping operation on its children, so a subclass overrides only what it
// does itself.
//
// Index scans and joins (zor_index_scan_nodes.cc): comparisons and IS
// [NOT] NULL tests of a column can serve an index scan and equalities of two
// columns can join two operators; every other node answers no.
//
// Invariants: no child is null; Operator never holds doTRUE or doFALSE. A
// tree is used by one thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_data_operator.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORAO;
class TZORRecordSource;
class TZORExprNode;
class TZORExpression;
class TZORIndexDef;
class TZORScanSearchCondition;
class TZORScanSearchConditionArray;

using TZORExprNodePtr = std::unique_ptr<TZORExprNode>;
using TZORExprNodeArray = std::vector<TZORExprNode*>;

// GetDataSize of a text expression whose length is declared nowhere (UPPER
// of a MEMO, a column of such an expression): the values tell it, and a
// result column of it is as wide as its longest value.
inline constexpr int32_t kSizeOfValues = -1;

class TZORExprNode {
 public:
  TZORExprNode(bool case_insensitive, bool partial_key);
  TZORExprNode(TZORDataOperator op, bool case_insensitive, bool partial_key);
  TZORExprNode(TZORDataOperator op, TZORExprNodePtr node, bool case_insensitive, bool partial_key);
  TZORExprNode(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2, bool case_insensitive,
               bool partial_key);
  TZORExprNode(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2, TZORExprNodePtr node3,
               bool case_insensitive, bool partial_key);
  virtual ~TZORExprNode();
  TZORExprNode(const TZORExprNode&) = delete;
  TZORExprNode& operator=(const TZORExprNode&) = delete;

  // --- Evaluation ------------------------------------------------------------
  // A pass after parsing and binding that lets nodes adapt constants to the
  // columns they meet (base: each child).
  virtual void PrepareConstants();
  // Evaluates the node into `Value` and returns it (never null).
  virtual TZORVariant* GetDataValue() = 0;
  virtual void ResetSubqueryFieldValues() {}
  virtual TZORVariant* GetSubqueryFieldValue(int32_t /*field_no*/) { return nullptr; }

  // --- Grouping (driven by the grouping operator) ----------------------------
  // True when some child is aggregated.
  virtual bool IsAggregated();
  virtual bool IsAggregatedCountAll() { return false; }
  virtual void Init();        // each child
  virtual void Accumulate();  // each child
  virtual void SetCountAll(int32_t /*record_count*/) {}

  // --- Binding ---------------------------------------------------------------
  virtual void AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  virtual void AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  virtual void AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields);
  // True when every child can be bound there (true without children).
  virtual bool CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                             bool for_having_clause);
  // True when every child can be (true without children). `group_by_fields`
  // is a ";"-separated column list.
  virtual bool CanBeUsedInGroupBy(std::string_view group_by_fields);

  // --- Index scans and joins -------------------------------------------------
  // Whether the node can give a condition on column `index_column_no` of
  // the index; for a later column `condition_search_operator` is the
  // condition made so far on the first one.
  virtual bool CanUseIndex(int32_t /*index_column_no*/, TZORSearchCondition /*condition_search_operator*/,
                           const TZORIndexDef& /*index_def*/, int32_t /*session_id*/) {
    return false;
  }
  // Appends the node's condition on the index's first column.
  virtual void AddAsIndexScanCondition(TZORScanSearchConditionArray& /*conditions*/,
                                       const TZORIndexDef& /*index_def*/, TZORExpression* /*expression*/) {}
  // Adds the node's key value for the condition's next column.
  virtual void ExtendIndexScanCondition(TZORScanSearchCondition& /*condition*/, const TZORIndexDef& /*index_def*/,
                                        TZORExpression* /*expression*/) {}
  // An equality of a column of `ao1` and a column of `ao2`.
  virtual bool IsJoinCondition(TZORAO* /*ao1*/, TZORAO* /*ao2*/) { return false; }

  // --- Type ------------------------------------------------------------------
  // Base: the children's types folded as text is (TextResultTypeOf); none
  // or aftUnknown raises 30283 "Cannot determine expression type".
  virtual TZORAdvancedFieldType GetDataType();
  // Base: for a text-typed doADD, doCONCAT or doCAST the sum of the
  // children's sizes (kSizeOfValues when a child's is), else 0.
  virtual int32_t GetDataSize();
  virtual int32_t GetPrecision() { return 0; }

  // --- Tree ------------------------------------------------------------------
  int32_t ChildCount() const { return static_cast<int32_t>(Children.size()); }
  TZORExprNode* Child(int32_t i) const { return Children[static_cast<size_t>(i)].get(); }
  void AddChild(TZORExprNodePtr node);
  // Takes a child out of the tree without destroying it.
  TZORExprNodePtr ReleaseChild(int32_t i);
  // Takes out every child that `take` accepts, in their order; the others
  // keep theirs. One pass over the children, where releasing them one at a
  // time moves the rest each time (a WHERE of many ANDed parts would cost
  // the square of their count). `take` sees every child before any moves,
  // so when it throws the children stay as they were.
  template <class Take>
  std::vector<TZORExprNodePtr> ReleaseChildrenIf(Take take) {
    std::vector<bool> taking(Children.size());
    for (size_t i = 0; i < Children.size(); ++i) taking[i] = take(Children[i].get());
    std::vector<TZORExprNodePtr> taken;
    taken.reserve(static_cast<size_t>(std::count(taking.begin(), taking.end(), true)));
    size_t kept = 0;
    for (size_t i = 0; i < Children.size(); ++i) {
      if (taking[i]) {
        taken.push_back(std::move(Children[i]));
      } else {
        if (kept != i) Children[kept] = std::move(Children[i]);
        ++kept;
      }
    }
    Children.resize(kept);
    return taken;
  }
  // Puts `node` in place of child `old_child`; returns the old child.
  TZORExprNodePtr ReplaceChild(const TZORExprNode* old_child, TZORExprNodePtr node);

  std::vector<TZORExprNodePtr> Children;
  TZORDataOperator Operator = doUNDEFINED;
  TZORVariant Value;
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
};

// The SQL text of an operator for messages ("=", "AND", "COUNT(*)" ...);
// "unknown" for the functions that have none.
std::string_view DataOperatorToText(TZORDataOperator op);

// Whether the nodes of one class are meant: column and constant nodes are
// what the index and partial-key rules look for.
class TZORExprNodeConst;
class TZORExprNodeField;
TZORExprNodeConst* AsConstNode(TZORExprNode* node);
TZORExprNodeField* AsFieldNode(TZORExprNode* node);

// A constant whose value is NULL: the NULL literal, a NULL parameter, ''.
bool IsNullConstant(TZORExprNode* node);

// The type of a value made of `nodes`, joined or one of them chosen: their
// types folded from the first through GetTextResultAdvancedType (so a MEMO
// beside text stays a MEMO). A NULL constant adds no value of its own and
// takes the others' type; only NULLs give the first one's. 30283 "Cannot
// determine expression type" for no node or no common type.
TZORAdvancedFieldType TextResultTypeOf(const TZORExprNodeArray& nodes);
// The same with the types already asked of the nodes: known[i] is node i's,
// aftUnknown where it was not asked. A node is asked at most once, so a
// choice nested in a choice costs its depth, not twice per level.
TZORAdvancedFieldType TextResultTypeOf(const TZORExprNodeArray& nodes, const std::vector<TZORAdvancedFieldType>& known);

// A column node not taken from the outer query, or UPPER/LOWER of one.
bool CanUseNodeAsField(TZORExprNode* node);
// A constant node, or a column node of the outer query.
bool CanUseNodeAsConst(TZORExprNode* node);

}  // namespace zor
