#include "engine/sql/expressions/zor_expr_node_subquery.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/lexer/zor_sql_lexer.h"

namespace zor {

namespace {

TZORSubqueryRunner& RunnerOf(const TZORLexer& lexer) {
  if (lexer.SubqueryRunner == nullptr) throw EZORException(err::kSqlSubqueryNoContext);
  return *lexer.SubqueryRunner;
}

// The outer row as the subquery sees it: the bound source's columns, read
// from the buffer that holds the row being evaluated (which need not be
// the source's current buffer).
class TOuterRow : public TZORRecordSource {
 public:
  TOuterRow(TZORRecordSource& source, uint8_t* buffer) : source_(source), buffer_(buffer) {}
  const TZORFieldDefs& FieldDefs() const override { return source_.FieldDefs(); }
  const TZORFieldDefs* VisibleFieldDefs() const override { return source_.VisibleFieldDefs(); }
  // Binding a column to a source reads the source's current buffer: a
  // query that reads this one refers to the outer row.
  uint8_t* CurrentRecordBuffer() const override {
    used_ = true;
    return buffer_ != nullptr ? buffer_ : source_.CurrentRecordBuffer();
  }
  bool Used() const { return used_; }
  int32_t RecordBufferSize() const override { return source_.RecordBufferSize(); }
  std::string ReadBlob(uint8_t* buffer, int32_t field_no) override { return source_.ReadBlob(buffer, field_no); }
  bool AnswersTo(std::string_view qualifier, TZORQualifierMatch match) const override {
    return source_.AnswersTo(qualifier, match);
  }

 private:
  TZORRecordSource& source_;
  uint8_t* buffer_;
  mutable bool used_ = false;
};

// The outer row when it is an operator's current row: the operator's
// columns, noting whether the query bound one of them.
class TOuterAO : public TZORAO {
 public:
  explicit TOuterAO(TZORAO& ao) : ao_(ao) {}
  bool FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                   std::vector<int32_t>& field_numbers, bool unhide_children_only, bool scan_only_visible_fields,
                   TZORQualifierMatch qualifier_match) override {
    const bool found = ao_.FieldExists(field_name, table_name, unhide, field_numbers, unhide_children_only,
                                       scan_only_visible_fields, qualifier_match);
    used_ = used_ || found;
    return found;
  }
  std::string GetFieldNameByColumnNo(int32_t field_no) override { return ao_.GetFieldNameByColumnNo(field_no); }
  TZORAdvancedFieldType GetFieldType(int32_t field_no) override { return ao_.GetFieldType(field_no); }
  int32_t GetFieldSize(int32_t field_no) override { return ao_.GetFieldSize(field_no); }
  int32_t GetFieldPrecision(int32_t field_no) override { return ao_.GetFieldPrecision(field_no); }
  void GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) override {
    ao_.GetFieldValue(value, field_no, copy, access_to_hidden);
  }
  bool IsGroupBy() const override { return ao_.IsGroupBy(); }
  bool Used() const { return used_; }

 private:
  TZORAO& ao_;
  bool used_ = false;
};

// -1 NULL, 0 FALSE, 1 TRUE: `left op right`, three-valued.
int CompareTruth(const TZORVariant& left, TZORDataOperator op, const TZORVariant& right, bool case_insensitive) {
  if (left.IsNull() || right.IsNull()) return -1;
  return ComparisonHolds(op, left.Compare(right, true, case_insensitive, false), true) ? 1 : 0;
}

}  // namespace

TZORExprNodeSubquery::TZORExprNodeSubquery(TZORLexer& lexer, TZORSubqueryUse use, TZORExprNodePtr tested,
                                           TZORDataOperator compare, bool must_have_one_row, bool case_insensitive)
    : TZORExprNode(doEXISTS, case_insensitive, false),
      lexer_(lexer),
      runner_(RunnerOf(lexer)),
      token_no_(lexer.GetCurrentTokenNo()),
      use_(use),
      compare_(compare),
      must_have_one_row_(must_have_one_row) {
  runner_.Skip(lexer_);
  if (tested) AddChild(std::move(tested));
}

bool TZORExprNodeSubquery::RunQuery(TZORRecordSource* outer) {
  result_ = {};
  if (outer == nullptr && outer_ao_ == nullptr) {
    runner_.Run(lexer_, token_no_, nullptr, nullptr, result_);
    return false;
  }
  if (outer == nullptr) {
    TOuterAO ao(*outer_ao_);
    runner_.Run(lexer_, token_no_, nullptr, &ao, result_);
    return ao.Used();
  }
  TOuterRow row(*outer, outer_buffer_);
  runner_.Run(lexer_, token_no_, &row, nullptr, result_);
  return row.Used();
}

const TZORSubqueryResult& TZORExprNodeSubquery::Result() {
  if (!has_run_ || correlated_) {
    const bool used_outer = RunQuery(outer_source_);
    if (!has_run_) correlated_ = used_outer;
    has_run_ = true;
  }
  return result_;
}

void TZORExprNodeSubquery::CheckOneField(const TZORSubqueryResult& result) const {
  if (result.FieldCount() != 1) throw EZORException(err::kSqlSubqueryOneField, {result.FieldCount()});
}

void TZORExprNodeSubquery::SetTruth(int truth) {
  Value.Clear(bftLogical);
  if (truth >= 0) Value.SetAsBoolean(truth == 1);
}

TZORVariant* TZORExprNodeSubquery::GetDataValue() {
  const TZORSubqueryResult& result = Result();
  switch (use_) {
    case TZORSubqueryUse::kScalar:
    case TZORSubqueryUse::kRow: {
      CheckOneField(result);
      if (result.Rows.size() > 1) throw EZORException(err::kSqlSubqueryOneRow);
      if (result.Rows.empty()) {
        if (must_have_one_row_) throw EZORException(err::kSqlSubqueryNoRow);
        Value.Clear(bftUnknown);
      } else {
        Value.Assign(result.Rows[0][0]);
      }
      return &Value;
    }
    case TZORSubqueryUse::kExists:
      SetTruth(result.Rows.empty() ? 0 : 1);
      return &Value;
    case TZORSubqueryUse::kIn:
    case TZORSubqueryUse::kNotIn: {
      CheckOneField(result);
      const TZORVariant* tested = Child(0)->GetDataValue();
      int truth = 0;
      // A NULL tested value is unknown, in IN and NOT IN alike (SQL's rule
      // for NULL: an unknown value may or may not be among the rows), so
      // NOT (NULL IN (...)) does not hold either. A NULL row, on the other
      // hand, never matches, as a NULL element of an IN list does not: a
      // value not among the other rows is NOT IN them (the list's
      // two-valued rule, kept alike for both forms).
      if (tested->IsNull()) {
        truth = -1;
      } else if (!correlated_ && has_prior_ && prior_value_.Compare(*tested, false, false, false) == cmprEqual &&
                 prior_value_.DataType() == tested->DataType()) {
        // The same value against the same rows: the same answer.
        truth = prior_truth_;
      } else {
        for (const std::vector<TZORVariant>& row : result.Rows)
          if (CompareTruth(*tested, doEQ, row[0], FCaseInsensitive) == 1) {
            truth = 1;
            break;
          }
        prior_value_.Assign(*tested);
        prior_truth_ = truth;
        has_prior_ = true;
      }
      SetTruth(use_ == TZORSubqueryUse::kNotIn && truth >= 0 ? 1 - truth : truth);
      return &Value;
    }
    case TZORSubqueryUse::kAny:
    case TZORSubqueryUse::kAll: {
      CheckOneField(result);
      const TZORVariant* tested = Child(0)->GetDataValue();
      const bool any = use_ == TZORSubqueryUse::kAny;
      // ANY stops at the first TRUE, ALL at the first FALSE. Over no rows
      // nothing decides: ANY is FALSE and ALL is TRUE (SQL's logic of the
      // empty set: no row holds, so every row holds). Each row compares
      // three-valued: a NULL row (or value) leaves the answer unknown unless
      // another row decides it.
      const int decisive = any ? 1 : 0;
      int truth = any ? 0 : 1;
      for (const std::vector<TZORVariant>& row : result.Rows) {
        const int t = CompareTruth(*tested, compare_, row[0], FCaseInsensitive);
        if (t == decisive) {
          truth = decisive;
          break;
        }
        if (t < 0) truth = -1;
      }
      SetTruth(truth);
      return &Value;
    }
  }
  return &Value;
}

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
}

void TZORExprNodeSubquery::AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  TZORExprNode::AssignAO(ao, parent_query_ao, parent_cursor);
  outer_source_ = nullptr;
  outer_buffer_ = nullptr;
  outer_ao_ = ao;
}

void TZORExprNodeSubquery::AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) {
  TZORExprNode::AssignCursorBuffer(buffer, apply_to_parent_query_fields);
  if (!apply_to_parent_query_fields) outer_buffer_ = buffer;
}

bool TZORExprNodeSubquery::CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                                         bool for_having_clause) {
  if (!TZORExprNode::CanBeAssigned(ao, parent_query_ao, parent_cursor, for_having_clause)) return false;
  return runner_.CanBind(lexer_, token_no_, ao, ao == nullptr ? parent_cursor : nullptr);
}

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

TZORExprNodeSubquery* AsRowSubquery(TZORExprNode* node) {
  auto* subquery = dynamic_cast<TZORExprNodeSubquery*>(node);
  return subquery != nullptr && subquery->Use() == TZORSubqueryUse::kRow ? subquery : nullptr;
}

}  // namespace zor
