// TZORAOOperator: the common part of every operator of a query's tree
// (table leaves, joins, grouping, projection, set operations, TOP).
//
// An operator has columns (field links): each either comes from a child
// (the child's column FieldNo), is computed by an expression the link
// points at, or, for a table leaf, is a column of the leaf's cursor. A link
// remembers the table leaf its value started from (TableName, TableAlias,
// ColumnName), so that a qualified reference resolves on any operator
// above the leaf without asking the children: FieldExists looks at the
// operator's own links only, which stay valid after the children are gone.
//
// Execution: Execute runs the children first, then reads the operator's
// own rows (InternalFirst/Next/Eof of the derived class) into memory:
// the rows its filter keeps, every link's value. DISTINCT then keeps the
// first of equal rows (over the result columns, NULL equal to NULL) and
// ORDER BY sorts them stably (NULL lowest); TOP is an operator of its own
// above. From then on the operator is materialised: its current row is one
// of its own rows (First/Next/Eof, or a position a parent sets), and its
// children's rows are freed. The statement layer copies the root's rows into the
// query's result table.
//
// Values compare with the engine's value comparison (numbers of different
// types as numbers, text case-sensitively); this is also the order the
// join, set and group walks expect of their sorted inputs.
//
// Ownership: an operator owns its children, its filter and the expressions
// it was given to own; a link may also borrow an expression that lives in
// the statement's select list (the statement outlives the tree).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "engine/sql/relational/zor_ao_rows.h"

namespace zor {

class TZORAOOperator;

struct TZORFieldLink {
  std::string FieldName;    // unique within the operator
  std::string DisplayName;  // the name the result shows; empty: FieldName
  // What a reference matches: the source column's own name and the table
  // leaf it came from (empty for an expression's column).
  std::string ColumnName;
  std::string TableName, TableAlias;
  TZORAdvancedFieldType FieldType = aftUnknown;
  // For text, the length a column or an expression declares; 0 when it is
  // declared nowhere (UPPER of a MEMO, a number turned into text): a
  // result column of such a link is as wide as its longest value
  // (SizedByValues).
  int32_t FieldSize = 0;
  int32_t FieldPrecision = 0;
  uint8_t BLOBCompressionAlgorithm = 0;
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize = 0;
  TZORAOOperator* AO = nullptr;  // the child that delivers the value
  int32_t FieldNo = -1;          // in AO, or in the leaf's cursor
  TZORSQLExpression* Expr = nullptr;  // an expression's column
  // What messages call a column whose name is made up and that has no
  // expression of its own to name it: the text of the unnamed expression
  // it comes from (a set operation's column: the left side's). Empty: the
  // name.
  std::string Title;
  bool IsAggregate = false;
  // The column of a NULL constant alone (SELECT NULL ...): beside another
  // query's column in a set operation it takes that column's type.
  bool NullAlone = false;
};

// Copies what describes a column's values (type, size, precision, BLOB
// settings, whether it is a NULL alone) from one link to another.
void CopyColumnShape(const TZORFieldLink& from, TZORFieldLink& to);

// What a message calls a column: an unnamed expression's column by the
// expression's text (its name is made up), a column carrying a title by
// it, any other by its name.
std::string MessageName(const TZORFieldLink& link);
// A column made of another whose name is made up is called in messages
// what the other is called.
void CopyColumnTitle(const TZORFieldLink& from, TZORFieldLink& to);

// A text column whose width its values decide (FieldSize 0).
bool SizedByValues(const TZORFieldLink& link);

struct TZORAOSortKey {
  int32_t FieldNo = 0;  // link number
  bool Descending = false;
};

class TZORAOOperator : public TZORAO {
 public:
  TZORAOOperator(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right);
  ~TZORAOOperator() override;
  TZORAOOperator(const TZORAOOperator&) = delete;
  TZORAOOperator& operator=(const TZORAOOperator&) = delete;

  // --- TZORAO ---------------------------------------------------------------
  // Every link whose column name (or display name) is `field_name`, with
  // `table_name` matching its leaf's alias or name as `qualifier_match`
  // says; "*" every link (of that table) that is no expression. The
  // visibility flags are not used: every column can be referenced. Both
  // columns of a USING or NATURAL pair are links of their own; an
  // unqualified name two tables carry finds both, in link order (left
  // before right), and a reference takes the first.
  bool FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                   std::vector<int32_t>& field_numbers, bool unhide_children_only, bool scan_only_visible_fields,
                   TZORQualifierMatch qualifier_match = TZORQualifierMatch::kAliasOrName) override;
  std::string GetFieldNameByColumnNo(int32_t field_no) override;
  TZORAdvancedFieldType GetFieldType(int32_t field_no) override;
  int32_t GetFieldSize(int32_t field_no) override;
  int32_t GetFieldPrecision(int32_t field_no) override;
  void GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) override;
  TZORAO* LeftAO() const override { return left_.get(); }
  TZORAO* RightAO() const override { return right_.get(); }
  // A further filter is ANDed to the one there is.
  void SetFilter(std::unique_ptr<TZORSQLExpression> filter) override;

  // --- Building ---------------------------------------------------------------
  int32_t FieldCount() const { return static_cast<int32_t>(links_.size()); }
  const TZORFieldLink& Link(int32_t field_no) const;
  TZORFieldLink& Link(int32_t field_no);
  TZORAOOperator* Left() const { return left_.get(); }
  TZORAOOperator* Right() const { return right_.get(); }
  TZORSQLExpression* Filter() const { return filter_.get(); }
  // Hands the filter to a caller that evaluates it itself (a live result
  // reads a table leaf's rows through the leaf's cursor, not the tree).
  std::unique_ptr<TZORSQLExpression> TakeFilter();
  // A column computed by `expr` (borrowed, or owned when `owned` is given),
  // bound to this operator now. Its number.
  int32_t AddExpressionLink(TZORSQLExpression* expr, std::unique_ptr<TZORSQLExpression> owned, std::string name,
                            TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  // A second link with the same source as `field_no` (a column the select
  // list shows twice, under two names). Its number.
  int32_t AddColumnCopy(int32_t field_no);
  // The result's columns, in order (link numbers); empty: every link.
  std::vector<int32_t> ResultOrder;
  bool Distinct = false;
  std::vector<TZORAOSortKey> OrderBy;
  // The result's columns as link numbers (ResultOrder, or every link).
  std::vector<int32_t> ResultColumns() const;

  // --- Running ----------------------------------------------------------------
  // Runs the children, then materialises this operator (see above).
  virtual void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  bool IsMaterialized() const { return materialized_; }
  int64_t RecordCount() const { return static_cast<int64_t>(rows_.Count()); }
  void First() { position_ = 0; }
  void Next() { ++position_; }
  bool Eof() const { return position_ >= rows_.Count(); }
  size_t Position() const { return position_; }
  void SetPosition(size_t position) { position_ = position; }
  // A materialised row's value (an untyped NULL past the end).
  const TZORAOValue& RowValue(size_t row, int32_t field_no) const;
  // Reorders the materialised rows stably on `keys` and lays them out in
  // memory in that order (TZORAORows::Compact), for the walk that follows.
  void SortRows(const std::vector<TZORAOSortKey>& keys);

 protected:
  // The operator's own rows before materialisation.
  virtual void InternalFirst() = 0;
  virtual void InternalNext() = 0;
  virtual bool InternalEof() = 0;
  // Called on each row before the filter (the grouping operator's HAVING
  // reads aggregates that are ready by then). Default: nothing.
  virtual void BeforeFilter() {}
  // A link's value on the current own row; default: the expression, or the
  // child's current value (NULL while that side is NULL-extended).
  virtual void ReadLinkValue(TZORVariant& value, int32_t field_no);
  // Whether the current own row shows the left (right) child NULL.
  virtual bool LeftNull() const { return false; }
  virtual bool RightNull() const { return false; }

  // A link delivering column `field_no` of `child` under its names,
  // qualifiers and shape.
  static TZORFieldLink LinkTo(TZORAOOperator& child, int32_t field_no);
  // A link for each column of `child` (from it, same names and types).
  void MirrorLinks(TZORAOOperator& child);
  // Gives every link a distinct FieldName: a repeated name gets "_1", then
  // further digits appended to the name as it stands.
  void MakeFieldNamesUnique();
  // Frees the children's rows once this operator holds its own; the
  // operators themselves (and the tables their leaves keep open and
  // locked) stay until the tree is freed.
  void FreeChildren();

  std::vector<TZORFieldLink> links_;
  std::vector<std::unique_ptr<TZORSQLExpression>> owned_expressions_;
  std::unique_ptr<TZORSQLExpression> filter_;
  std::unique_ptr<TZORAOOperator> left_, right_;

 private:
  void ApplyDistinct();
  bool materialized_ = false;
  TZORAORows rows_;
  size_t position_ = 0;
  std::vector<TZORVariant> row_values_;  // a row being read, before it is kept
};

// Whether two names are equal, ignoring case.
bool SameSQLName(std::string_view a, std::string_view b);
// The engine's order of two values, NULL lowest: negative, zero, positive.
int CompareSQLValues(const TZORVariant& a, const TZORVariant& b);

}  // namespace zor
