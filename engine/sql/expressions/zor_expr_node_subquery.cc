/*
 * Evaluates a nested SELECT as one node of an expression. Construction notes where the query's
 * tokens begin and steps over them, and the binding calls only record the row scopes around it.
 * The query runs through the lexer's runner when a value or a scalar's type or size is first asked
 * for, so binding has to come before those reads. Every use takes its rows from the one kept
 * result, which is replaced on each read if the first run used an outer scope. Predicates reduce
 * the rows to a truth of -1, 0 or 1, turned into a logical value at the end.
 */
#include "engine/sql/expressions/zor_expr_node_subquery.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_outer_scopes.h"
#include "engine/sql/lexer/zor_sql_lexer.h"

namespace zor {

namespace {

TZORSubqueryRunner& RunnerOf(const TZORLexer& lexer) {
  if (lexer.SubqueryRunner == nullptr) throw EZORException(err::kSqlSubqueryNoContext);
  return *lexer.SubqueryRunner;
}

// -1 NULL, 0 FALSE, 1 TRUE: `left op right`, three-valued.
int CompareTruth(const TZORVariant& left, TZORDataOperator op, const TZORVariant& right, bool case_insensitive) {
  if (left.IsNull() || right.IsNull()) return -1;
  return ComparisonHolds(op, left.Compare(right, true, case_insensitive, false), true) ? 1 : 0;
}

}  // namespace

// IN, NOT IN, ANY and ALL read Child(0), so they need a `tested` expression; the other uses do not
// look at it.
TZORExprNodeSubquery::TZORExprNodeSubquery(TZORLexer& lexer, TZORSubqueryUse use, TZORExprNodePtr tested,
                                           TZORDataOperator compare, bool must_have_one_row, bool case_insensitive)
    : TZORExprNode(doEXISTS, case_insensitive, false),
      lexer_(lexer),
      runner_(RunnerOf(lexer)),
      token_no_(lexer.GetCurrentTokenNo()),
      use_(use),
      compare_(compare),
      must_have_one_row_(must_have_one_row) {
  // token_no_ was taken before this call: it is the query's start, which Run and CanBind are given
  // later.
  runner_.Skip(lexer_);
  if (tested) AddChild(std::move(tested));
}

// Returns whether the query used an outer scope, which Result needs to decide on reruns. The row
// and scope wrappers are locals, so they serve this one run only.
bool TZORExprNodeSubquery::RunQuery() {
  result_ = {};
  std::optional<TZOROuterRow> row;
  if (outer_source_ != nullptr) row.emplace(*outer_source_, outer_buffer_);
  if (outer_ao_ == nullptr && further_ao_ == nullptr && further_row_ == nullptr) {
    // The outer row alone, a cursor's record: the query's outer columns
    // bind to its bytes as a cursor's columns do.
    runner_.Run(lexer_, token_no_, row ? &*row : nullptr, nullptr, result_);
    return row && row->Used();
  }
  // Scopes are added from nearest to farthest: the own row or operator, of which binding sets at
  // most one, then the enclosing query's.
  TZOROuterScopes scopes;
  if (row) scopes.AddRow(&*row);
  scopes.AddAO(outer_ao_);
  scopes.AddRow(further_row_);
  scopes.AddAO(further_ao_);
  runner_.Run(lexer_, token_no_, nullptr, &scopes, result_);
  return scopes.Used();
}

// A rerun overwrites the rows behind references returned earlier. Read once for each of 100 outer
// rows, a correlated query runs 100 times, any other once. If the first run throws, has_run_ stays
// false and the next read tries again.
const TZORSubqueryResult& TZORExprNodeSubquery::Result() {
  if (!has_run_ || correlated_) {
    const bool used_outer = RunQuery();
    // Only the first run settles this; until then it is unknown whether an outer scope matters.
    if (!has_run_) correlated_ = used_outer;
    has_run_ = true;
  }
  return result_;
}

void TZORExprNodeSubquery::CheckOneField(const TZORSubqueryResult& result) const {
  if (result.FieldCount() != 1) throw EZORException(err::kSqlSubqueryOneField, {result.FieldCount()});
}

// A negative truth leaves the value as Clear made it, a NULL that still has the logical type.
void TZORExprNodeSubquery::SetTruth(int truth) {
  Value.Clear(bftLogical);
  if (truth >= 0) Value.SetAsBoolean(truth == 1);
}

TZORVariant* TZORExprNodeSubquery::GetDataValue() {
  // Each use reads the query's rows once (a correlated query runs again
  // whenever they are read).
  switch (use_) {
    case TZORSubqueryUse::kScalar:
    case TZORSubqueryUse::kRow: {
      // A query used as a value gives its first row's value (NULL without
      // rows); only the operand of a predicate must give one row.
      const TZORSubqueryResult& result = Result();
      CheckOneField(result);
      if (must_have_one_row_ && result.Rows.size() > 1) throw EZORException(err::kSqlSubqueryOneRow);
      if (result.Rows.empty()) {
        if (must_have_one_row_) throw EZORException(err::kSqlSubqueryNoRow);
        Value.Clear(bftUnknown);
      } else {
        Value.Assign(result.Rows[0][0]);
      }
      return &Value;
    }
    case TZORSubqueryUse::kExists:
      SetTruth(Exists() ? 1 : 0);
      return &Value;
    case TZORSubqueryUse::kIn:
    case TZORSubqueryUse::kNotIn: {
      const int truth = IsValueIn(*Child(0)->GetDataValue());
      // Unknown must survive the negation: 3 NOT IN (1, NULL) finds 0, then -1, so it stays -1 and
      // gives NULL, not TRUE.
      SetTruth(use_ == TZORSubqueryUse::kNotIn && truth >= 0 ? 1 - truth : truth);
      return &Value;
    }
    case TZORSubqueryUse::kAny:
    case TZORSubqueryUse::kAll:
      SetTruth(QuantifiedCompare(compare_, use_ == TZORSubqueryUse::kAll ? qALL : qANY, *Child(0)->GetDataValue()));
      return &Value;
  }
  return &Value;
}

// Looks at rows alone, so the query may have several columns here, unlike in the other uses.
bool TZORExprNodeSubquery::Exists() { return !Result().Rows.empty(); }

int TZORExprNodeSubquery::AnyRowHolds(const TZORSubqueryResult& result, TZORDataOperator op,
                                      const TZORVariant& value) const {
  CheckOneField(result);
  // Each row compares three-valued: a NULL row (or value) leaves the answer
  // open unless another row decides it. Over no rows nothing holds.
  int truth = 0;
  for (const std::vector<TZORVariant>& row : result.Rows) {
    const int t = CompareTruth(value, op, row[0], FCaseInsensitive);
    // TRUE is final, while NULL is only remembered: 5 = ANY (NULL, 5) goes to -1 and then returns
    // 1.
    if (t == 1) return 1;
    if (t < 0) truth = -1;
  }
  return truth;
}

// Remembers the last value tested and its answer, which holds only while the rows stay the same,
// hence not for a correlated query. The remembered value is compared case-sensitively, so 'a' and
// 'A' are each looked up.
int TZORExprNodeSubquery::IsValueIn(const TZORVariant& value) {
  const TZORSubqueryResult& result = Result();
  CheckOneField(result);
  // The same value against the same rows: the same answer.
  if (!correlated_ && has_prior_ && prior_value_.DataType() == value.DataType() &&
      prior_value_.Compare(value, false, false, false) == cmprEqual)
    return prior_truth_;
  prior_truth_ = AnyRowHolds(result, doEQ, value);
  prior_value_.Assign(value);
  has_prior_ = true;
  return prior_truth_;
}

int TZORExprNodeSubquery::QuantifiedCompare(TZORDataOperator op, TZORQuantifier quantifier, const TZORVariant& value) {
  const TZORSubqueryResult& result = Result();
  if (quantifier != qALL) return AnyRowHolds(result, op, value);
  // x op ALL (rows) is NOT (x negated-op ANY (rows)): it fails exactly
  // where some row holds the negation, and stays open where one is NULL.
  // Over no rows nothing fails: TRUE.
  const int truth = AnyRowHolds(result, NegateDataOperator(op), value);
  // 5 > ALL (3, 4) finds no row with 5 <= row, so 0 becomes 1; with (3, NULL) the -1 is kept.
  return truth < 0 ? -1 : 1 - truth;
}

// Call this before GetSubqueryFieldValue, again for each new outer row. It replaces the whole
// vector, so pointers handed out earlier become invalid. Without rows the fields keep their
// default-constructed values.
void TZORExprNodeSubquery::ResetSubqueryFieldValues() {
  const TZORSubqueryResult& result = Result();
  if (result.Rows.size() > 1) throw EZORException(err::kSqlSubqueryOneRow);
  field_values_ = std::vector<TZORVariant>(static_cast<size_t>(result.FieldCount()));
  if (result.Rows.empty()) return;
  for (size_t i = 0; i < field_values_.size(); ++i) field_values_[i].Assign(result.Rows[0][i]);
}

TZORVariant* TZORExprNodeSubquery::GetSubqueryFieldValue(int32_t field_no) {
  if (field_no < 0 || static_cast<size_t>(field_no) >= field_values_.size()) return nullptr;
  return &field_values_[static_cast<size_t>(field_no)];
}

void TZORExprNodeSubquery::AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao,
                                        TZORRecordSource* parent_cursor) {
  TZORExprNode::AssignCursor(cursor, parent_query_ao, parent_cursor);
  outer_source_ = cursor;
  outer_buffer_ = cursor != nullptr ? cursor->CurrentRecordBuffer() : nullptr;
  outer_ao_ = nullptr;
  // The same cursor passed as its own parent must not count as a second, farther scope.
  further_row_ = parent_cursor != cursor ? parent_cursor : nullptr;
  further_ao_ = parent_query_ao;
}

void TZORExprNodeSubquery::AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  TZORExprNode::AssignAO(ao, parent_query_ao, parent_cursor);
  outer_source_ = nullptr;
  outer_buffer_ = nullptr;
  outer_ao_ = ao;
  further_row_ = parent_cursor;
  further_ao_ = parent_query_ao != ao ? parent_query_ao : nullptr;
}

void TZORExprNodeSubquery::AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) {
  TZORExprNode::AssignCursorBuffer(buffer, apply_to_parent_query_fields);
  // Only the own row's buffer is tracked here; the outer query's row is held as a record source.
  if (!apply_to_parent_query_fields) outer_buffer_ = buffer;
}

bool TZORExprNodeSubquery::CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                                         bool for_having_clause) {
  if (!TZORExprNode::CanBeAssigned(ao, parent_query_ao, parent_cursor, for_having_clause)) return false;
  // Without an operator the cursor's row is the nearest; the outer query's
  // rows lie beyond it.
  TZORRecordSource* row = ao == nullptr ? parent_cursor : nullptr;
  // With an operator present, the cursor belongs to the enclosing query and moves one scope out.
  TZORRecordSource* further_row = ao == nullptr ? nullptr : parent_cursor;
  TZORAO* further_ao = parent_query_ao != ao ? parent_query_ao : nullptr;
  if (further_row == nullptr && further_ao == nullptr) return runner_.CanBind(lexer_, token_no_, ao, row);
  TZOROuterScopes scopes;
  scopes.AddAO(ao);
  scopes.AddRow(row);
  scopes.AddRow(further_row);
  scopes.AddAO(further_ao);
  return runner_.CanBind(lexer_, token_no_, &scopes, nullptr);
}

// For a scalar or row use this runs the query, so its errors can already surface when the type is
// asked for.
TZORAdvancedFieldType TZORExprNodeSubquery::GetDataType() {
  switch (use_) {
    case TZORSubqueryUse::kScalar:
    case TZORSubqueryUse::kRow: {
      const TZORSubqueryResult& result = Result();
      CheckOneField(result);
      return result.FieldTypes[0];
    }
    default:
      return aftBoolean;
  }
}

int32_t TZORExprNodeSubquery::GetDataSize() {
  if (use_ != TZORSubqueryUse::kScalar && use_ != TZORSubqueryUse::kRow) return 0;
  const TZORSubqueryResult& result = Result();
  CheckOneField(result);
  return result.FieldSizes[0];
}

// A scalar subquery gives null too, although both uses evaluate alike in GetDataValue.
TZORExprNodeSubquery* AsRowSubquery(TZORExprNode* node) {
  auto* subquery = dynamic_cast<TZORExprNodeSubquery*>(node);
  return subquery != nullptr && subquery->Use() == TZORSubqueryUse::kRow ? subquery : nullptr;
}

}  // namespace zor
