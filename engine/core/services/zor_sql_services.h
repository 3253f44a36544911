// What the engine's core, storage and components ask of the SQL layer.
//
// The SQL layer sits above the engine in the same library, yet the engine
// needs it: filters, Locate and the "does any record match" search are
// expressions; a column's DEFAULT text may be an expression evaluated for
// each new record; the index choice takes scan conditions out of a filter;
// the query component runs statements. The engine therefore declares the
// interfaces here and the SQL layer implements them. The implementation is
// installed once at start-up by EngineInit (zor_engine_init.h); nothing
// registers itself.
//
// Until services are installed, every call that needs them raises
// EZORException 40024 "SQL services are not installed". A check that can be
// answered without the SQL layer answers without it: IsDefaultValueExpression
// is false for a NULL, non-text or empty default without asking.
//
// The reserved-word list is the engine's own (zor_reserved_words.h), so
// FindReservedWord needs no installation.
//
// Thread safety: install before the engine is used and uninstall only when
// it is idle; the installed pointer itself is read atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_data_operator.h"
#include "engine/core/text/zor_reserved_words.h"
#include "engine/core/values/zor_variant.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORCursor;                    // the engine's cursor over one table
class TZORIndexDef;                  // zor_index_def.h
class TZORIndexDefs;                 // zor_index_def.h
class TZORScanSearchCondition;       // one index scan condition
class TZORScanSearchConditionArray;  // the scan conditions of one choice
class TZORExprNode;                  // a node of an expression tree (SQL layer)
class TZORAO;                        // a query operator (SQL layer)
class TZORQuery;                     // the query component

// A parsed expression tree with one root node, or none when empty. Made
// empty by NewExpression() and owned by whoever made it.
class TZORExpression {
 public:
  virtual ~TZORExpression() = default;

  // Parses a filter text against the columns of `cursor` and keeps the tree
  // for evaluation on that cursor's records. A text that does not parse
  // raises EZORException with the parser's message and code.
  virtual void ParseForFilter(TZORCursor* cursor, std::string_view filter, bool case_insensitive,
                              bool partial_key) = 0;
  // The search condition of Locate: the key columns (names separated by
  // ";") equal the key values, one value per column.
  virtual void ParseForLocate(TZORCursor* cursor, std::string_view field_names,
                              std::span<const TZORVariant* const> key_values, bool case_insensitive,
                              bool partial_key) = 0;
  // The comparison of one column with `value` by `op`.
  virtual void ParseForIsAnyRecordMatchCondition(TZORCursor* cursor, std::string_view field_name,
                                                 TZORDataOperator op, const TZORVariant& value) = 0;
  // A column's DEFAULT text as one value expression: true only when the text
  // holds exactly one command and nothing follows the expression. Never
  // raises: any failure gives false.
  virtual bool ParseForDefaultValueExpression(std::string_view default_value) = 0;

  // The root's value for the record the expression is bound to (owned by
  // the expression, valid until the next evaluation); null without a root.
  // Without true_false_null_logic a NULL result reads as the Boolean false.
  virtual TZORVariant* GetValue(bool true_false_null_logic) = 0;
  // GetValue(false) as a Boolean; without a root raises 30110 "Value is
  // Null".
  virtual bool GetResult() = 0;

  // Binds every column reference to the memory record buffer `buffer`.
  virtual void AssignCursorBuffer(void* buffer, bool apply_to_parent_query_fields) = 0;
  // Binds the column references to a cursor, with the parent query operator
  // and cursor for correlated references.
  virtual void AssignCursor(TZORCursor* cursor, TZORAO* parent_query_ao, TZORCursor* parent_cursor) = 0;
  // No root, or a root AND without children.
  virtual bool IsEmpty() const = 0;

  // Offers every comparison and IS [NOT] NULL reached from the root through
  // AND nodes to each index in order, appending a scan condition for each
  // index whose first column it can serve.
  virtual void CreateIndexScanConditions(const TZORIndexDefs& index_defs, TZORScanSearchConditionArray& conditions,
                                         int32_t session_id) = 0;
  // Extends a condition by the index's next column where a node can serve
  // it; true when at least one node did.
  virtual bool ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition, const TZORIndexDef& index_def) = 0;
  // Takes the nodes the two chosen conditions were made from out of the
  // tree, so that what the index scan guarantees is not evaluated again. A
  // node is taken only when it is the root or a child of the root; a node
  // deeper down stays where it is (evaluating it again is redundant, never
  // wrong). The expression keeps what it took until RestoreExtractedNodes.
  virtual void RemoveExtractedNodes(TZORScanSearchConditionArray& conditions, int32_t condition_no,
                                    int32_t end_condition_no) = 0;
  // Puts back, each exactly once, every node the last RemoveExtractedNodes
  // took: as the root when the root was taken, else among the root's
  // children. Nothing when nothing was taken. Never raises.
  virtual void RestoreExtractedNodes() noexcept = 0;
};

// One statement parameter: a value with the name the SQL text gives it.
class TZORSQLParam : public TZORVariant {
 public:
  TZORSQLParam() = default;
  zet::AnsiString Name;
};

// The parameters of a statement processor, in order.
class TZORSQLParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // 40021 "List index out of bounds (%d)" outside the list.
  TZORSQLParam& operator[](int32_t index) const;
  // Removes and frees all parameters.
  void Clear() { items_.clear(); }
  // Appends a new empty parameter and returns it (owned by the list).
  TZORSQLParam& AddCreated();

 private:
  std::vector<std::unique_ptr<TZORSQLParam>> items_;
};

// Runs the statements of a query component.
class TZORSQLProcessor {
 public:
  virtual ~TZORSQLProcessor() = default;

  // Keeps a copy of the SQL text (one or more statements); nothing is
  // parsed here.
  virtual void PrepareStatement(std::string_view sql_text) = 0;
  // Runs the kept statements in order and returns the result cursor of the
  // last one, before its first record, or null when it has no result. An
  // empty text raises 30145 "Blank SQL command".
  virtual std::unique_ptr<TZORCursor> OpenQuery() = 0;
  // OpenQuery with the result discarded.
  virtual void ExecuteQuery() = 0;

  bool RequestLive = false;
  bool InMemory = false;
  bool ReadOnly = false;
  int64_t RowsAffected = 0;
  TZORSQLParams SQLParams;
};

// The SQL layer's side, installed by EngineInit.
class TZORSQLServices {
 public:
  virtual ~TZORSQLServices() = default;
  virtual std::unique_ptr<TZORExpression> NewExpression() = 0;
  // Called only for a non-NULL text default with a non-empty text: true
  // when it parses as a value expression that refers to no column, has a
  // value, and that value as wide text differs from the text itself.
  virtual bool IsDefaultValueExpression(const TZORVariant& value) = 0;
  virtual std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery& query) = 0;
};

// Installs the services (not owned; they must outlive their use). Null
// uninstalls.
void InstallSQLServices(TZORSQLServices* services);
// The installed services, or null.
TZORSQLServices* InstalledSQLServices();
// The installed services; raises 40024 when there are none.
TZORSQLServices& SQLServices();

// A new empty expression (raises 40024 without services).
std::unique_ptr<TZORExpression> NewExpression();
// Whether a stored DEFAULT is an expression to evaluate for each new record
// rather than a literal. False for NULL, non-text and empty defaults without
// consulting the SQL layer; otherwise the SQL layer decides (40024 without
// it). Parse failures give false; evaluation errors raise.
bool IsDefaultValueExpression(const TZORVariant& value);
// A statement processor for a query component (raises 40024 without
// services).
std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery& query);

}  // namespace zor
