// TZORSQLExpression: one parsed expression tree and the handle through
// which the engine evaluates it.
//
// It implements the core's TZORExpression (zor_sql_services.h) for data-set
// filters, Locate, the "does any record match" search and column DEFAULT
// texts, and offers the same entry points on a TZORRecordSource directly.
// The core's entry points take the engine's cursor; they reach its columns
// through the cursor adapter installed with InstallCursorRecordSourceFactory
// (InstallSQLLayerServices installs zor_cursor_record_source.h) and raise
// 40201 while none is installed.
//
// Filters are parsed completely: a filter text with anything after its
// condition (a second command included) raises 40203 "Unexpected symbol
// '%s' found at line %d, column %d" rather than filtering on part of what
// was written.
//
// Evaluation: GetValue returns the root's value object (owned by the tree,
// valid until the next evaluation); a NULL result reads as FALSE unless
// three-valued logic is asked for (the FALSE is then a value of this
// object's, so the root's own result is left as it is). The preparation
// pass runs after parsing and after each binding through this object;
// binding a record buffer, which a cursor's filter does for every record,
// runs it only when nothing has run it since.
//
// Splitting (zor_filter_splitting.cc, zor_index_scan_conditions.cc): only
// the root and the children of a root AND are ever taken apart; conditions
// under OR or NOT stay whole. The parts go to the relational operators that
// can evaluate them (ApplyFilterParts), become join columns
// (ExtractJoinConditions) or serve index scans of the engine's cursors
// (CreateIndexScanConditions); the nodes an index scan guarantees are
// taken out for the scan's duration and given back afterwards
// (RemoveExtractedNodes, RestoreExtractedNodes).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/services/zor_sql_services.h"
#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "engine/sql/expressions/zor_select_list.h"
#include "engine/sql/lexer/zor_sql_lexer.h"

namespace zor {

// Makes the record-source view of an engine cursor (owned by the caller).
using TZORCursorRecordSourceFactory = std::unique_ptr<TZORRecordSource> (*)(TZORCursor* cursor);
// Installed by the engine's start-up once its cursors exist; null uninstalls.
void InstallCursorRecordSourceFactory(TZORCursorRecordSourceFactory factory);

class TZORSQLExpression : public TZORExpression {
 public:
  TZORSQLExpression() = default;
  explicit TZORSQLExpression(TZORExprNodePtr root) : FRootExprNode(std::move(root)) {}

  // --- TZORExpression ----------------------------------------------------------
  void ParseForFilter(TZORCursor* cursor, std::string_view filter, bool case_insensitive,
                      bool partial_key) override;
  void ParseForLocate(TZORCursor* cursor, std::string_view field_names,
                      std::span<const TZORVariant* const> key_values, bool case_insensitive,
                      bool partial_key) override;
  void ParseForIsAnyRecordMatchCondition(TZORCursor* cursor, std::string_view field_name, TZORDataOperator op,
                                         const TZORVariant& value) override;
  bool ParseForDefaultValueExpression(std::string_view default_value) override;
  TZORVariant* GetValue(bool true_false_null_logic) override;
  bool GetResult() override;
  void AssignCursorBuffer(void* buffer, bool apply_to_parent_query_fields) override;
  void AssignCursor(TZORCursor* cursor, TZORAO* parent_query_ao, TZORCursor* parent_cursor) override;
  bool IsEmpty() const override;
  void CreateIndexScanConditions(const TZORIndexDefs& index_defs, TZORScanSearchConditionArray& conditions,
                                 int32_t session_id) override;
  bool ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition, const TZORIndexDef& index_def) override;
  void RemoveExtractedNodes(TZORScanSearchConditionArray& conditions, int32_t condition_no,
                            int32_t end_condition_no) override;
  void RestoreExtractedNodes() noexcept override;

  // --- The same on a record source ----------------------------------------------
  void ParseForFilter(TZORRecordSource* cursor, std::string_view filter, bool case_insensitive, bool partial_key);
  void ParseForLocate(TZORRecordSource* cursor, std::string_view field_names,
                      std::span<const TZORVariant* const> key_values, bool case_insensitive, bool partial_key);
  void ParseForIsAnyRecordMatchCondition(TZORRecordSource* cursor, std::string_view field_name, TZORDataOperator op,
                                         const TZORVariant& value);
  void AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  void AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);
  // Binds to `cursor`, with `outer` (may be null) as the outer row of a
  // nested query whose columns the expression may also name.
  void AssignCursorWithOuterRow(TZORCursor* cursor, TZORRecordSource* outer, TZORAO* parent_query_ao = nullptr);

  // Statement parsers hand their lexer over at the condition or value; the
  // lexer is left on the first token after it.
  void ParseForBooleanExpression(TZORLexer& lexer);
  void ParseForValueExpression(TZORLexer& lexer);
  // "(" SELECT ... ")" whose first row's values an UPDATE assigns; errors
  // inside are the parser's. At the command's end 30497; leaves the
  // expression empty when the lexer is on a token that starts no subquery.
  void ParseForRowSubqueryExpression(TZORLexer& lexer);
  // The row subquery's values for the row the expression is bound to: the
  // query runs (again, when it names the row), and GetSubqueryFieldValue
  // then gives the value of its column `field_no` (from 0), NULL for every
  // column when the query has no row, null past its columns. 20247 for a
  // query of more than one row. Nothing, and null, for an expression of
  // another kind.
  void ResetSubqueryFieldValues();
  TZORVariant* GetSubqueryFieldValue(int32_t field_no);

  // --- Splitting ------------------------------------------------------------------
  // Moves every part that an operator of the tree under `ao` can evaluate
  // into that operator's filter, the deepest operators first (not below an
  // outer join). What no operator takes stays here.
  void ApplyFilterParts(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor, bool allow_recurse,
                        bool for_having_clause);
  // Takes the equalities of a column of `ao1` and a column of `ao2` out of
  // the condition; each pair's first operand goes to `field_list1`, its
  // second to `field_list2`. The number of pairs.
  int32_t ExtractJoinConditions(TZORAO* ao1, TZORAO* ao2, TZORFields& field_list1, TZORFields& field_list2);
  // ANDs `expr`'s condition to this one (nested ANDs flattened) and leaves
  // `expr` empty.
  void AddAndMoveNodesFromExpression(TZORSQLExpression& expr);
  // Takes the root out (the expression is empty afterwards).
  TZORExprNodePtr ReleaseRoot();

  // --- Tree ----------------------------------------------------------------------
  TZORExprNode* Root() const { return FRootExprNode.get(); }
  void AddNode(TZORExprNodePtr node);
  // Dissolves every AND child of a root AND into the root (recursively).
  void MoveAndNodesToRoot();
  bool IsField() const;
  bool IsFieldsExpression() const;
  // The root column's table qualifier and name; 30198 "Node is not a
  // field" otherwise.
  void GetFieldInfo(std::string& table_name, std::string& field_name) const;

  bool IsAggregated() { return FRootExprNode && FRootExprNode->IsAggregated(); }
  bool IsAggregatedCountAll() { return FRootExprNode && FRootExprNode->IsAggregatedCountAll(); }
  void Init() { if (FRootExprNode) FRootExprNode->Init(); }
  void Accumulate() { if (FRootExprNode) FRootExprNode->Accumulate(); }
  void SetCountAll(int32_t record_count) { if (FRootExprNode) FRootExprNode->SetCountAll(record_count); }
  TZORAdvancedFieldType GetDataType() { return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown; }
  int32_t GetDataSize() { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }
  int32_t GetPrecision() { return FRootExprNode ? FRootExprNode->GetPrecision() : 0; }
  bool CanBeUsedInGroupBy(std::string_view fields) { return !FRootExprNode || FRootExprNode->CanBeUsedInGroupBy(fields); }

  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
  bool FInMemory = false;
  // An unnamed select item's text as written, which names its column in
  // messages; empty elsewhere.
  std::string SourceText;

 private:
  void Prepare();
  // The record source for a core cursor, kept for the tree's lifetime.
  TZORRecordSource* SourceOf(TZORCursor* cursor);

  TZORExprNodePtr FRootExprNode;
  // The preparation pass has run since the tree or its binding last
  // changed through this object.
  bool prepared_ = false;
  // FALSE for GetValue(false) on a NULL result.
  TZORVariant false_{bftLogical};
  TZORRecordSource* LCursor = nullptr;
  std::vector<std::unique_ptr<TZORRecordSource>> adapters_;
  // What RemoveExtractedNodes took: the root itself, or children of the
  // root AND. Given back exactly once by RestoreExtractedNodes.
  TZORExprNodePtr extracted_root_;
  std::vector<TZORExprNodePtr> extracted_children_;
};

// Whether a stored DEFAULT text is an expression to evaluate for each new
// record: it parses as one value expression that is no column reference,
// has a value, and that value as text differs from the stored text.
bool SQLIsDefaultValueExpression(const TZORVariant& value);

// Installs the SQL layer's services into the engine (EngineInit calls it).
void InstallSQLLayerServices();

}  // namespace zor
