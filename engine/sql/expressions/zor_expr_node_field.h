// TZORExprNodeField: a column reference.
//
// The node binds either to a record source (a cursor: the column's bytes in
// a record buffer) or to a query operator (the column of the operator's
// current row). A column of the outer query (FGetFromParent, found while a
// correlated subquery is bound) takes the outer row's buffer; every other
// column takes the own row's, so one AssignCursorBuffer call per side feeds
// both kinds.
//
// Evaluation links `Value` to the column's bytes in the buffer without
// copying (text BLOBs are read whole through the source); a set null bit
// gives NULL. A text value spans its characters and terminator only, not
// the column's whole room, since its size is what tells its length. The
// buffer must be one of the bound source's record buffers: binding refuses
// a column whose bytes would lie outside such a buffer.
#pragma once

#include <string>

#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORExprNodeField : public TZORExprNode {
 public:
  // Names stored, unbound; with a cursor the node is bound at once
  // (AssignCursor(cursor, nullptr, nullptr)).
  TZORExprNodeField(TZORRecordSource* cursor, std::string_view field_name, std::string_view table_name);

  TZORVariant* GetDataValue() override;
  void AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;
  void AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;
  void AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) override;
  TZORAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return FFieldSize; }
  int32_t GetPrecision() override { return FFieldPrecision; }
  bool CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                     bool for_having_clause) override;
  bool CanBeUsedInGroupBy(std::string_view group_by_fields) override;

  // Binds to the first column of `ao` that the names select, the
  // qualifier matched as `qualifier_match` says; false when there is none
  // (or `ao` is null).
  bool TryAssignAO(TZORAO* ao, TZORQualifierMatch qualifier_match = TZORQualifierMatch::kAliasOrName);

  TZORRecordSource* LCursor = nullptr;
  TZORAO* LAO = nullptr;
  uint8_t* LRecordBuffer = nullptr;
  std::string FTableName;
  std::string FFieldName;
  std::string FFieldNameInAO;
  int32_t FFieldNo = -1;
  int32_t FFieldOffsetInBuffer = 0;
  TZORAdvancedFieldType FFieldType = aftUnknown;
  TZORBaseFieldType FBaseFieldType = bftUnknown;
  int32_t FFieldSize = 0;
  int32_t FFieldPrecision = 0;
  bool FGetFromParent = false;
  bool FScanOnlyVisibleFieldsInAO = false;
  // Set by the statement before a condition's parts are pushed down: the
  // name was found among the columns of the query's own FROM, with its
  // qualifier matched against aliases first (kAliasFirst). Such a column
  // binds only to an operator that answers to it that way, never to the
  // outer query's
  // row and never to another table of the FROM that an operator below
  // happens to hold alone ("FROM t JOIN t AS u ... WHERE u.a < t.a": t.a
  // is not u's).
  bool FOwnScope = false;

  // The column's number in the source's FieldDefs, by name, then through
  // the visible (projected) columns, then the same by FFieldNameInAO; false
  // (and -1) when the source has no such column or is null.
  bool FindInCursor(TZORRecordSource* cursor, int32_t& field_no) const;

 private:
  // Whether the outer query's row holds the column, answering to the
  // qualifier as a scope does under `match`; an unqualified name is looked
  // up there once (on the kAliasFirst round).
  bool FoundInOuterRow(TZORRecordSource* parent_cursor, TZORQualifierMatch match) const;
};

}  // namespace zor
