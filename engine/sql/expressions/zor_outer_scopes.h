// The rows around a query nested in an expression, as the nested query's
// column references reach them (zor_subquery.h).
//
// A nested query may name a column of any query it sits in, however deep:
//   SELECT id FROM t1 u0 WHERE EXISTS (SELECT * FROM t1 u1
//     WHERE EXISTS (SELECT * FROM t1 u2 WHERE u2.id = u0.id))
// Its nearest outer row is the current row of the query that holds it (a
// record of that query's cursor, or an operator's current row); around that
// lie the rows that query had around it in turn, and so on outwards.
//
// TZOROuterRow is one such row that is a cursor's record: the cursor's
// columns, read from the buffer that holds the record being evaluated (which
// need not be the cursor's current buffer). TZOROuterScopes is the whole
// chain as one operator: asked for a column, it asks its scopes innermost
// first, with the caller's qualifier rule, and answers with the first scope
// that has it, so a name binds to the nearest query that carries it (an
// unqualified id in u2's condition is u2's, then u1's, then u0's).
//
// Both note whether a column of theirs was bound (Used): a nested query that
// bound none is not correlated and runs once. A row notes it when a column
// takes its record buffer, so a row the query never names stays unused.
//
// The scopes are borrowed and must outlive the chain and everything bound
// to it; the chain owns only the column nodes that read its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_record_source.h"

namespace zor {

class TZORExprNodeField;

class TZOROuterRow : public TZORRecordSource {
 public:
  // `buffer` holds the record; null: the source's current buffer.
  TZOROuterRow(TZORRecordSource& source, uint8_t* buffer) : source_(source), buffer_(buffer) {}
  const TZORFieldDefs& FieldDefs() const override { return source_.FieldDefs(); }
  const TZORFieldDefs* VisibleFieldDefs() const override { return source_.VisibleFieldDefs(); }
  // Binding a column to a source reads the source's current buffer: a
  // query that reads this one refers to the outer row.
  uint8_t* CurrentRecordBuffer() const override {
    used_ = true;
    return buffer_ != nullptr ? buffer_ : source_.CurrentRecordBuffer();
  }
  int32_t RecordBufferSize() const override { return source_.RecordBufferSize(); }
  std::string ReadBlob(uint8_t* buffer, int32_t field_no) override { return source_.ReadBlob(buffer, field_no); }
  bool AnswersTo(std::string_view qualifier, TZORQualifierMatch match) const override {
    return source_.AnswersTo(qualifier, match);
  }
  bool Used() const { return used_; }

 private:
  TZORRecordSource& source_;
  uint8_t* buffer_;
  mutable bool used_ = false;
};

class TZOROuterScopes : public TZORAO {
 public:
  TZOROuterScopes();
  ~TZOROuterScopes() override;
  TZOROuterScopes(const TZOROuterScopes&) = delete;
  TZOROuterScopes& operator=(const TZOROuterScopes&) = delete;

  // Appends the next scope outwards: an operator's current row, or a
  // cursor's record (the one `row`'s CurrentRecordBuffer holds when a
  // column binds). A null scope is left out.
  void AddAO(TZORAO* ao);
  void AddRow(TZORRecordSource* row);
  bool Empty() const { return scopes_.empty(); }
  bool Used() const { return used_; }

  // --- TZORAO ------------------------------------------------------------------
  // The columns of the innermost scope that has any of that name and
  // qualifier (a cursor's record answers to a qualifier as
  // TZORRecordSource::AnswersTo says, an unqualified name by its column
  // names); numbers of this chain's own.
  bool FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                   std::vector<int32_t>& field_numbers, bool unhide_children_only, bool scan_only_visible_fields,
                   TZORQualifierMatch qualifier_match = TZORQualifierMatch::kAliasOrName) override;
  std::string GetFieldNameByColumnNo(int32_t field_no) override;
  TZORAdvancedFieldType GetFieldType(int32_t field_no) override;
  int32_t GetFieldSize(int32_t field_no) override;
  int32_t GetFieldPrecision(int32_t field_no) override;
  void GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) override;
  // The innermost scope's, when it is an operator.
  bool IsGroupBy() const override;

 private:
  struct Scope {
    TZORAO* ao = nullptr;
    TZORRecordSource* row = nullptr;
  };
  // A column found in a scope: the operator's number, or a node bound to
  // the record's column.
  struct Column {
    size_t scope = 0;
    int32_t field_no = -1;
    std::unique_ptr<TZORExprNodeField> node;
  };
  // 10306 for a number that is not a column of the chain.
  Column& ColumnOf(int32_t field_no);
  // The chain's number of a scope's column, made when it is new.
  int32_t NumberOf(size_t scope, int32_t field_no, std::string_view field_name);

  std::vector<Scope> scopes_;
  std::vector<Column> columns_;
  bool used_ = false;
};

}  // namespace zor
