// TZORExprNodeSubquery: a query nested in an expression, in each of its
// uses: a scalar value, a row of values (UPDATE ... SET (a, b) = (SELECT
// ...)), EXISTS, [NOT] IN, and the quantified comparisons op ANY / SOME /
// ALL.
//
// The node keeps the query's place in the lexer and runs it through the
// statement layer (zor_subquery.h). A query that refers to no column of
// the outer row runs once, the first time its rows are wanted, and keeps
// them for the node's life (so an IN over many rows searches one result);
// one that does (correlated) runs again for every evaluation, with the
// outer row the node was last given (AssignCursorBuffer). Whether a query
// is correlated is learnt on its first run: it is correlated when one of
// its columns was bound to the outer row.
//
// The outer row is the current row of the query this node sits in; that
// query may itself be nested, and the rows around it are reached beyond
// its own (zor_outer_scopes.h), so a column of a query any number of
// levels out binds, to the nearest query that has it.
//
// The tested operand of IN and of a quantified comparison is the node's
// one child, so binding reaches it as any child.
//
// Results:
//   scalar      the one column of the one row; no row gives NULL, or 20249
//               where one row is required (an operand of a comparison);
//               more than one row raises 20247; another field count 20246.
//   row         one value per column of the first row; NULLs for no row;
//               more than one row raises 20247.
//   EXISTS      TRUE when there is a row (never NULL).
//   op ANY      TRUE when the comparison holds for some row; else NULL when
//               some comparison had a NULL; else FALSE (also for no rows).
//   op ALL      NOT (x negated-op ANY): FALSE when the comparison fails for
//               some row; else NULL when some comparison had a NULL; else
//               TRUE (also for no rows: nothing fails).
//   IN          = ANY, and NOT IN is NOT (= ANY), which is <> ALL: TRUE
//               when a row equals the value; else NULL when the value or a
//               row is NULL; else FALSE. Over no rows IN is FALSE and NOT IN
//               TRUE, for a NULL value too.
// This is SQL's three-valued logic of a comparison with each row, one rule
// for IN, NOT IN, ANY and ALL. An IN list keeps its own two-valued rule (a
// NULL element matches nothing, so 2 NOT IN (1, NULL) holds): that is the
// list form as the dialect has always read it (zor_expr_node_boolean.h).
// Comparisons follow the parser's case rule, as "=" does.
#pragma once

#include <memory>

#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "engine/sql/expressions/zor_subquery.h"

namespace zor {

class TZORLexer;

enum class TZORSubqueryUse : uint8_t { kScalar, kRow, kExists, kIn, kNotIn, kAny, kAll };

class TZORExprNodeSubquery : public TZORExprNode {
 public:
  // Starts on the query's first token (SELECT or "(") and leaves the lexer
  // after it. `tested` is the left operand of IN, ANY and ALL (null for
  // the other uses); `compare` the operator of ANY and ALL. 42403 when the
  // lexer has no runner.
  TZORExprNodeSubquery(TZORLexer& lexer, TZORSubqueryUse use, TZORExprNodePtr tested, TZORDataOperator compare,
                       bool must_have_one_row, bool case_insensitive);

  TZORVariant* GetDataValue() override;
  void ResetSubqueryFieldValues() override;
  TZORVariant* GetSubqueryFieldValue(int32_t field_no) override;
  void AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;
  void AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) override;
  void AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;
  // The tested operand binds there, and the query finds every outer column
  // it names among `ao`'s columns (or `parent_cursor`'s when `ao` is null).
  bool CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                     bool for_having_clause) override;
  TZORAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  TZORSubqueryUse Use() const { return use_; }

  // The tests behind the results above, on the query's rows for the
  // current outer row; -1 NULL, 0 FALSE, 1 TRUE. 20246 unless the query
  // has one column (Exists takes any).
  bool Exists();
  // `value` = ANY (the rows); the answer for the last value is kept for
  // the next test of an equal value while the rows stay the same.
  int IsValueIn(const TZORVariant& value);
  // `value` op ANY or ALL (the rows).
  int QuantifiedCompare(TZORDataOperator op, TZORQuantifier quantifier, const TZORVariant& value);

 private:
  // The query's rows for the current outer row (see above).
  const TZORSubqueryResult& Result();
  // Runs the query with the rows around it; whether it read one of them.
  bool RunQuery();
  // 20246 unless the result has one column.
  void CheckOneField(const TZORSubqueryResult& result) const;
  // Whether `value` op holds for some row of `result`: 1 yes, else -1
  // when some row left it open (a NULL), else 0. 20246 unless the result
  // has one column.
  int AnyRowHolds(const TZORSubqueryResult& result, TZORDataOperator op, const TZORVariant& value) const;
  void SetTruth(int truth);  // 1 TRUE, 0 FALSE, -1 NULL

  TZORLexer& lexer_;
  TZORSubqueryRunner& runner_;
  int32_t token_no_ = 0;
  TZORSubqueryUse use_;
  TZORDataOperator compare_;
  bool must_have_one_row_;
  TZORSubqueryResult result_;
  bool has_run_ = false;
  bool correlated_ = false;
  std::vector<TZORVariant> field_values_;
  // The last IN test of a query that is not correlated: its value and
  // answer, for rows that test the same value again.
  TZORVariant prior_value_;
  int prior_truth_ = 0;
  bool has_prior_ = false;
  // The outer row: the bound source, and the buffer that holds the row.
  TZORRecordSource* outer_source_ = nullptr;
  uint8_t* outer_buffer_ = nullptr;
  // Or the operator whose current row is the outer row (not owned).
  TZORAO* outer_ao_ = nullptr;
  // The rows around the query that holds this node (its own outer row or
  // operator, given where this node was bound; not owned): a query nested
  // in this one's reaches them beyond this one's row (zor_outer_scopes.h).
  TZORRecordSource* further_row_ = nullptr;
  TZORAO* further_ao_ = nullptr;
};

// The node of `expression`'s root when it is a row subquery; null
// otherwise.
TZORExprNodeSubquery* AsRowSubquery(TZORExprNode* node);

}  // namespace zor
