// The index-scan and join-condition operations of the comparison and the
// IS [NOT] NULL nodes.
//
// A node that serves an index writes its constant (NULL for IS [NOT] NULL)
// into a fresh record buffer of its column's cursor, at the column's own
// place, and hands the core a condition on that key. The core merges the
// conditions, chooses one or two for a scan and takes the nodes registered
// with them out of their expressions for the scan's duration: a registered
// node is never evaluated on the rows the scan returns. So a node is
// registered only when the scan returns exactly the rows for which it holds
// (AddAsIndexScanCondition); any other node serves the scan's range and stays in
// its expression. Either way the range must hold every row the node holds
// for, so a comparison serves an index only where it orders rows as the
// index does (ComparesInColumnOrder): an index changes the plan, never the
// rows.
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/managers/zor_scan_condition.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/core/values/zor_types.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

bool SameName(std::string_view a, std::string_view b) { return zet::AnsiUpperCase(a) == zet::AnsiUpperCase(b); }

// Whether the index may serve a node of the calling session: another
// session's temporary index is invisible to it.
bool IndexVisibleTo(const TZORIndexDef& index_def, int32_t session_id) {
  return !index_def.Temporary || index_def.SessionID == session_id;
}

// The scan condition on the index's first column for a comparison written
// with `op` as seen from the column.
TZORSearchCondition ConditionFor(TZORDataOperator op, bool descending) {
  switch (op) {
    case doEQ: return scEqual;
    case doGT: return descending ? scLower : scGreater;
    case doLT: return descending ? scGreater : scLower;
    case doGE: return descending ? scLowerEqual : scGreaterEqual;
    case doLE: return descending ? scGreaterEqual : scLowerEqual;
    default: return scNone;
  }
}

// Whether a record whose first key column is NULL lies in the scan of
// `condition` with a non-NULL key: NULL sorts below every value, and a
// descending column turns that round.
bool NullKeyInRange(TZORSearchCondition condition, bool descending) {
  const int c = descending ? 1 : -1;  // the NULL record against the key
  switch (condition) {
    case scLower: case scLowerEqual: return c < 0;
    case scGreater: case scGreaterEqual: return c > 0;
    default: return false;
  }
}

// Whether `value` is held unchanged by the column, so that the key written
// into the column selects the rows the comparison selects. A value longer
// than the column's room (a text of more characters than a text column
// holds, a number of more digits) is not: the key could not be written,
// and the comparison compares it whole, row by row.
bool ColumnHoldsValue(const TZORVariant& value, const TZORFieldDef& column) {
  if (value.IsNull()) return true;
  try {
    TZORVariant cast;
    cast.Assign(value, true);
    cast.Cast(column.BaseFieldType());
    if (cast.IsNull() || cast.DataSize() > column.MemoryDataSize()) return false;
    return value.Compare(cast, false, false, false) == cmprEqual;
  } catch (const EZORException&) {
    return false;
  } catch (const std::overflow_error&) {
    return false;
  }
}

// Places of the float types by precision; 0 for any other type.
int FloatPrecision(TZORBaseFieldType type) {
  switch (type) {
    case bftSingle: return 1;
    case bftDouble: case bftCurrency: return 2;
    case bftExtended: return 3;
    default: return 0;
  }
}

// Whether a comparison of a column of type `column` with a constant of
// type `constant` orders the rows as the column's index does. It compares
// in the common type of the two (zor_compare.h), and an index can only
// serve it where that common type keeps the column's order and tells its
// values apart: the column's own type; text of the other width (one
// collation for both); integers with integers (compared by value); a float
// type at least as precise as a float column, or one that holds every
// value of an integer column exactly; a date-time for a date column. Where
// it does not (an integer column against text compares text, so 5 is above
// '10'), the index would return other rows than the comparison: only an
// equality of an integer column with text remains, since an integer's text
// is one text (ColumnHoldsValue then proves the constant is that text).
bool ComparesInColumnOrder(TZORBaseFieldType column, TZORBaseFieldType constant, bool equality) {
  const TZORBaseFieldType common = GetArithmeticResultType(column, constant, true);
  if (common == column) return true;
  if (IsStringBaseFieldType(column)) return IsStringBaseFieldType(common);
  const bool integer_column = IsIntegerBaseFieldType(column);
  if (integer_column && IsIntegerBaseFieldType(constant)) return true;
  if (const int precision = FloatPrecision(column); precision > 0) return FloatPrecision(common) >= precision;
  if (integer_column && FloatPrecision(common) > 0)
    return column != bftSignedInt64 || common == bftExtended;  // 64-bit integers fit only the extended mantissa
  if (integer_column) return equality && IsStringBaseFieldType(common);
  return column == bftDate && common == bftDateTime;
}

// A new condition on `index_def` with a zeroed key buffer of the column's
// cursor.
std::unique_ptr<TZORScanSearchCondition> NewCondition(TZORRecordSource& source, const TZORIndexDef& index_def,
                                                      TZORSearchCondition condition, bool partial_compare) {
  auto result = std::make_unique<TZORScanSearchCondition>();
  result->AllocateKeyRecordBuffer(source.RecordBufferSize());
  result->KeyFieldCount = 0;
  result->IndexID = index_def.ObjectID;
  result->Expression = nullptr;
  result->CreatedFromExpression = true;
  result->PartialCompare = partial_compare;
  result->Condition = condition;
  return result;
}

void WriteKey(TZORScanSearchCondition& condition, TZORExprNodeField& field, const TZORVariant& value) {
  WriteFieldValue(field.LCursor->FieldDefs(), field.FFieldNo, value, condition.KeyRecordBuffer);
  ++condition.KeyFieldCount;
}

void Register(TZORScanSearchCondition& condition, TZORExpression* expression, TZORExprNode* node) {
  condition.ParentExpressions.push_back(expression);
  condition.ParentExpressionNodes.push_back(node);
}

}  // namespace

TZORDataOperator MirrorDataOperator(TZORDataOperator op) {
  switch (op) {
    case doEQ: return doEQ;
    case doNE: return doNE;
    case doGT: return doLT;
    case doLT: return doGT;
    case doGE: return doLE;
    case doLE: return doGE;
    default: return doUNDEFINED;
  }
}

TZORExprNodeField* GetFieldNode(TZORExprNode* node) {
  if (node != nullptr && (node->Operator == doUPPER || node->Operator == doLOWER) && node->ChildCount() > 0)
    return AsFieldNode(node->Child(0));
  return AsFieldNode(node);
}

// --- Comparison -------------------------------------------------------------------

void TZORExprNodeComparison::GetFieldAndConstNodes(TZORExprNodeField*& field_node, TZORExprNode*& const_node) {
  field_node = nullptr;
  const_node = nullptr;
  if (ChildCount() != 2) return;
  for (int32_t i = 0; i < 2; ++i)
    if (CanUseNodeAsConst(Child(i))) const_node = Child(i);
  for (int32_t i = 0; i < 2; ++i) {
    TZORExprNode* operand = Child(i);
    if (!CanUseNodeAsField(operand)) continue;
    if (operand->Operator == doUPPER || operand->Operator == doLOWER) {
      TZORExprNodeConst* constant = AsConstNode(const_node);
      const bool fits = constant != nullptr &&
                        (operand->Operator == doUPPER ? constant->IsUpperCase() : constant->IsLowerCase());
      if (!fits) {
        field_node = nullptr;
        const_node = nullptr;
        return;
      }
      FCaseInsensitive = true;
    }
    field_node = GetFieldNode(operand);
  }
  // A column compared with itself is no column-and-constant pair.
  if (field_node != nullptr && const_node == field_node) const_node = nullptr;
}

bool TZORExprNodeComparison::CanUseIndex(int32_t index_column_no, TZORSearchCondition condition_search_operator,
                                         const TZORIndexDef& index_def, int32_t session_id) {
  if (FQuantifier != qUNDEFINED) return false;
  TZORExprNodeField* field = nullptr;
  TZORExprNode* constant = nullptr;
  GetFieldAndConstNodes(field, constant);
  if (field == nullptr || constant == nullptr) return false;
  if (index_column_no < 0 || index_column_no >= index_def.ColumnCount()) return false;
  const TZORIndexColumn& column = index_def.GetIndexColumn(index_column_no);
  if (!SameName(field->FFieldName, column.FieldName)) return false;
  if (index_column_no == 0 && !IndexVisibleTo(index_def, session_id)) return false;
  if (field->LCursor == nullptr || field->FFieldNo < 0) return false;
  if (IsBlobBaseFieldType(field->FBaseFieldType)) return false;
  const bool is_text = IsStringBaseFieldType(field->FBaseFieldType);
  if (is_text && column.CaseInsensitive != FCaseInsensitive) return false;
  if (FPartialKey) return false;
  if (Operator != doEQ && Operator != doGT && Operator != doLT && Operator != doGE && Operator != doLE) return false;
  if (is_text && constant->GetDataSize() >= field->FFieldSize) return false;
  if (index_column_no > 0 && (condition_search_operator != scEqual || Operator != doEQ)) return false;
  const TZORVariant& value = *constant->GetDataValue();
  // A NULL meets every type alike (NULLs are ordered before any value).
  if (!value.IsNull() && !ComparesInColumnOrder(field->FBaseFieldType, value.DataType(), Operator == doEQ))
    return false;
  return ColumnHoldsValue(value, *field->LCursor->FieldDefs().GetDef(field->FFieldNo));
}

void TZORExprNodeComparison::AddAsIndexScanCondition(TZORScanSearchConditionArray& conditions,
                                                     const TZORIndexDef& index_def, TZORExpression* expression) {
  TZORExprNodeField* field = nullptr;
  TZORExprNode* constant = nullptr;
  GetFieldAndConstNodes(field, constant);
  if (field == nullptr || constant == nullptr) throw EZORException(err::kSqlComparisonScanConditionNoOperands);
  if (field->LCursor == nullptr) throw EZORException(err::kSqlComparisonScanConditionUnbound);
  if (index_def.ColumnCount() == 0) throw EZORException(err::kSqlComparisonScanConditionNoIndexColumns);
  // 5 < a is a > 5.
  const bool column_first = GetFieldNode(Child(0)) == field;
  const TZORDataOperator op = column_first ? Operator : MirrorDataOperator(Operator);
  const bool descending = index_def.GetIndexColumn(0).Descending;
  const TZORSearchCondition search = ConditionFor(op, descending);
  std::unique_ptr<TZORScanSearchCondition> condition = NewCondition(*field->LCursor, index_def, search, FPartialKey);
  const TZORVariant& key = *constant->GetDataValue();
  WriteKey(*condition, *field, key);
  const bool guaranteed =
      !F3ValueLogic || (!key.IsNull() && (search == scEqual || !NullKeyInRange(search, descending)));
  if (guaranteed) Register(*condition, expression, this);
  conditions.AddOwned(std::move(condition));
}

void TZORExprNodeComparison::ExtendIndexScanCondition(TZORScanSearchCondition& condition, const TZORIndexDef&,
                                                      TZORExpression* expression) {
  TZORExprNodeField* field = nullptr;
  TZORExprNode* constant = nullptr;
  GetFieldAndConstNodes(field, constant);
  if (field == nullptr || constant == nullptr || field->LCursor == nullptr) return;
  const TZORVariant& key = *constant->GetDataValue();
  WriteKey(condition, *field, key);
  // Later columns are equalities (CanUseIndex): exact unless a three-valued
  // comparison meets a NULL key.
  if (!F3ValueLogic || !key.IsNull()) Register(condition, expression, this);
}

bool TZORExprNodeComparison::IsJoinCondition(TZORAO* ao1, TZORAO* ao2) {
  if (Operator != doEQ || FQuantifier != qUNDEFINED || ChildCount() != 2) return false;
  TZORExprNodeField* fields[2] = {AsFieldNode(Child(0)), AsFieldNode(Child(1))};
  for (TZORExprNodeField* f : fields)
    if (f == nullptr || f->FGetFromParent) return false;
  int found_in[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    int32_t total = 0;
    int where = -1;
    TZORAO* aos[2] = {ao1, ao2};
    // A qualifier names an alias (or a table without one) before a table's
    // own name behind an alias: in "b JOIN b AS c", b.k is the first b's.
    for (TZORQualifierMatch match : {TZORQualifierMatch::kAliasFirst, TZORQualifierMatch::kAliasOrName}) {
      for (int k = 0; k < 2; ++k) {
        if (aos[k] == nullptr) continue;
        std::vector<int32_t> numbers;
        aos[k]->FieldExists(fields[i]->FFieldName, fields[i]->FTableName, true, numbers, false, false, match);
        total += static_cast<int32_t>(numbers.size());
        if (!numbers.empty()) where = k;
      }
      if (total > 0) break;
    }
    if (total > 1) {
      const std::string name = fields[i]->FTableName.empty() ? fields[i]->FFieldName
                                                             : fields[i]->FTableName + "." + fields[i]->FFieldName;
      throw EZORException(i == 0 ? err::kSqlJoinConditionAmbiguousFirst : err::kSqlJoinConditionAmbiguousSecond,
                          {name});
    }
    if (total != 1) return false;
    found_in[i] = where;
  }
  return found_in[0] != found_in[1];
}

// --- IS NULL and IS NOT NULL ------------------------------------------------------------

bool TZORExprNodeBoolean::CanUseIndex(int32_t index_column_no, TZORSearchCondition condition_search_operator,
                                      const TZORIndexDef& index_def, int32_t session_id) {
  if (Operator != doISNULL && Operator != doISNOTNULL) return false;
  if (ChildCount() != 1 || !CanUseNodeAsField(Child(0))) return false;
  TZORExprNodeField* field = GetFieldNode(Child(0));
  if (field == nullptr || field->LCursor == nullptr || field->FFieldNo < 0) return false;
  if (index_column_no < 0 || index_column_no >= index_def.ColumnCount()) return false;
  if (!SameName(field->FFieldName, index_def.GetIndexColumn(index_column_no).FieldName)) return false;
  if (index_column_no == 0) return IndexVisibleTo(index_def, session_id);
  return Operator == doISNULL && condition_search_operator == scEqual;
}

void TZORExprNodeBoolean::AddAsIndexScanCondition(TZORScanSearchConditionArray& conditions,
                                                  const TZORIndexDef& index_def, TZORExpression* expression) {
  TZORExprNodeField* field = ChildCount() == 1 ? GetFieldNode(Child(0)) : nullptr;
  if (field == nullptr || field->LCursor == nullptr) throw EZORException(err::kSqlNullTestScanConditionUnbound);
  if (index_def.ColumnCount() == 0) throw EZORException(err::kSqlNullTestScanConditionNoIndexColumns);
  const bool descending = index_def.GetIndexColumn(0).Descending;
  const TZORSearchCondition search = Operator == doISNULL ? scEqual : (descending ? scLower : scGreater);
  std::unique_ptr<TZORScanSearchCondition> condition = NewCondition(*field->LCursor, index_def, search, false);
  WriteKey(*condition, *field, TZORVariant(field->FBaseFieldType));
  Register(*condition, expression, this);
  conditions.AddOwned(std::move(condition));
}

void TZORExprNodeBoolean::ExtendIndexScanCondition(TZORScanSearchCondition& condition, const TZORIndexDef&,
                                                   TZORExpression* expression) {
  TZORExprNodeField* field = ChildCount() == 1 ? GetFieldNode(Child(0)) : nullptr;
  if (field == nullptr || field->LCursor == nullptr) return;
  WriteKey(condition, *field, TZORVariant(field->FBaseFieldType));
  Register(condition, expression, this);
}

}  // namespace zor
