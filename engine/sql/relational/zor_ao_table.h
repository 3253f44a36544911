// TZORAOTable: a leaf of the operator tree, one table of FROM read through
// an engine cursor.
//
// Its links are the cursor's visible columns, qualified by the table's name
// and alias; a BLOB column's value is its contents. The filter that the splitting gave the leaf goes to the cursor
// as its SQL filter: the cursor's scan planner turns the parts an index can
// answer into index scans (CreateIndexScanConditions) and checks the rest
// record by record, so the leaf reads only the rows it keeps.
//
// The cursor is opened by the statement layer (it knows databases and
// sessions); the leaf owns it from then on, and the statement keeps what
// the cursor's connection needs alive until the tree is freed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/sql/expressions/zor_select_list.h"
#include "engine/sql/relational/zor_ao_operator.h"

namespace zor {

// A column of a leaf as the result shows it (declared type, size, BLOB
// settings).
struct TZORAOColumn {
  std::string Name;
  TZORAdvancedFieldType FieldType = aftUnknown;
  int32_t FieldSize = 0;
  uint8_t BLOBCompressionAlgorithm = 0;
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize = 0;
};

class TZORAOTable : public TZORAOOperator {
 public:
  // `columns` describe the cursor's visible columns, in order.
  TZORAOTable(std::string table_name, std::string table_alias, std::unique_ptr<TZORCursor> cursor,
              const std::vector<TZORAOColumn>& columns);
  ~TZORAOTable() override;

  const std::string& TableName() const { return table_name_; }
  const std::string& TableAlias() const { return table_alias_; }
  TZORCursor& Cursor() { return *cursor_; }
  void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;

  // The select list of a query of this one table: an item qualified by a
  // name that is neither the table's nor its alias (ignoring case) raises
  // 30327 "Invalid table name in reference...". The result's columns are
  // the projection's above the leaf, which the statement gives them.
  void SetResultFields(const std::vector<TZORSelectListItem>& items) const;
  // Hands this leaf's ORDER BY to the operator above it when no index of
  // the table gives that order (the table has no current index, and none
  // over those columns, directions and case-sensitive): the keys move to
  // `order_by`, as this leaf's column numbers, and the answer is true. A
  // leaf whose table has such an index keeps its order and sorts its rows
  // itself. 10513 "Nil pointer occured" for a leaf without a cursor.
  bool TransferIndexToParentIfNeeded(std::vector<TZORAOSortKey>& order_by);

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return eof_; }
  void ReadLinkValue(TZORVariant& value, int32_t field_no) override;

 private:
  std::string table_name_, table_alias_;
  std::unique_ptr<TZORCursor> cursor_;
  std::unique_ptr<TZORSQLExpression> cursor_filter_;  // the cursor's SQL filter
  bool eof_ = true;
};

}  // namespace zor
