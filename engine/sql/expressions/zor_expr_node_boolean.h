// TZORExprNodeBoolean: NOT, AND, OR, IN, BETWEEN, LIKE, IS [NOT] NULL.
//
// Three-valued: NOT of NULL is NULL; AND is FALSE as soon as one child is
// FALSE, else NULL when one was NULL; OR is TRUE as soon as one child is
// TRUE, else NULL when one was NULL (both stop at the deciding child). IN
// and BETWEEN give NULL for a NULL tested value, and a NULL list element or
// bound never matches; LIKE gives NULL only for a NULL pattern (a NULL
// value is matched as the empty text). IS [NOT] NULL is never NULL.
//
// IN and BETWEEN compare three-valued and ignoring case; LIKE follows the
// node's FCaseInsensitive. The list form of IN keeps the dialect's rule
// that a NULL element matches nothing, so 2 NOT IN (1, NULL) is TRUE; the
// subquery forms (IN a subquery, EXISTS) are nodes of their own and follow
// SQL's rule for the rows of a query, where that NOT IN is NULL
// (zor_expr_node_subquery.h).
#pragma once

#include <string>

#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_result.h"

namespace zor {

class TZORExprNodeBoolean : public TZORExprNode {
 public:
  TZORExprNodeBoolean(bool case_insensitive, bool partial_key);
  TZORExprNodeBoolean(TZORDataOperator op, bool case_insensitive, bool partial_key, std::string escape_str = {});
  TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node, bool case_insensitive, bool partial_key);
  TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2, bool case_insensitive,
                      bool partial_key);
  TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2, TZORExprNodePtr node3,
                      bool case_insensitive, bool partial_key);

  TZORVariant* GetDataValue() override;

  // --- Index scans (zor_index_scan_nodes.cc): IS NULL and IS NOT NULL ----
  // A column (or UPPER/LOWER of one) tested for NULL serves an index whose
  // column it is; on a later index column only IS NULL after an equality.
  bool CanUseIndex(int32_t index_column_no, TZORSearchCondition condition_search_operator,
                   const TZORIndexDef& index_def, int32_t session_id) override;
  // IS NULL gives scEqual, IS NOT NULL scGreater (ascending) or scLower
  // (descending), with a NULL key. 20254 "Pointer is nil" for a column
  // bound to no cursor, 20255 "Invalid index for search" for an index
  // without columns.
  void AddAsIndexScanCondition(TZORScanSearchConditionArray& conditions, const TZORIndexDef& index_def,
                               TZORExpression* expression) override;
  void ExtendIndexScanCondition(TZORScanSearchCondition& condition, const TZORIndexDef& index_def,
                                TZORExpression* expression) override;

  std::string EscapeStr;  // LIKE's escape text (Windows-1252); empty: none

 private:
  // The child's value read as a truth value: 1 TRUE, 0 FALSE, -1 NULL.
  int Truth(int32_t child);
  void SetResult(int truth);  // -1 NULL
  int EvaluateIn();
  int EvaluateBetween();
  int EvaluateLike();

  TZORNodeResult result_;
};

}  // namespace zor
