// TZORExprNodeSystem: LASTAUTOINC(table [MEMORY], column), the last
// automatic-increment value of a table's column, and ROWNUM, a running
// number of the node's evaluations. TZORExprNodeBlob: MIMETOBIN('text'),
// the bytes of MIME base 64 text as a BLOB value.
//
// LASTAUTOINC reads the table through the statement layer (zor_subquery.h)
// when the node is made, to learn the column's type (30337 for a column the
// table lacks), and again at every evaluation, so it sees inserts made
// since. ROWNUM counts from 1 for the life of the parsed statement: the
// rows of a query are numbered in the order they are evaluated.
//
// MIMETOBIN decodes its text once, when parsed; the value's size is the
// number of decoded bytes, its type a BLOB (so that a select list shows it
// as a BLOB column).
#pragma once

#include <string>

#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORSubqueryRunner;

class TZORExprNodeSystem : public TZORExprNode {
 public:
  // ROWNUM.
  TZORExprNodeSystem();
  // LASTAUTOINC; `runner` not owned.
  TZORExprNodeSystem(TZORSubqueryRunner& runner, std::string table_name, std::string column_name, bool in_memory);

  TZORVariant* GetDataValue() override;
  TZORAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return 0; }

 private:
  TZORSubqueryRunner* runner_ = nullptr;
  std::string FTableName;
  std::string FColumnName;
  bool FInMemory = false;
  TZORAdvancedFieldType FFieldType = aftUnknown;
  int32_t FRowNumValue = 0;
};

class TZORExprNodeBlob : public TZORExprNode {
 public:
  // `mime_text`: the base 64 text (Windows-1252).
  explicit TZORExprNodeBlob(std::string_view mime_text);

  TZORVariant* GetDataValue() override { return &Value; }
  TZORAdvancedFieldType GetDataType() override { return aftBlob; }
  int32_t GetDataSize() override { return Value.IsNull() ? 0 : Value.DataSize(); }
};

}  // namespace zor
