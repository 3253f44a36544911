/*
 * Builds expression trees from text or from field names and key values, binds them to a cursor,
 * record source or operator, and evaluates them. The overloads taking an engine cursor wrap it
 * through the installed factory and continue in their record source counterparts. Parsing replaces
 * the root and clears prepared_; constants are then adapted at once where a source is known, or by
 * a later binding. Evaluation reads through the latest binding, so a tree with columns has to be
 * bound to a record before its value is asked for.
 */
#include "engine/sql/expressions/zor_sql_expression.h"

#include <atomic>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_cursor_record_source.h"
#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_expr_parser.h"
#include "engine/sql/expressions/zor_expr_result.h"
#include "engine/sql/expressions/zor_field_name_list.h"

namespace zor {
namespace {

// Shared by all expressions of the process and atomic, so that installing it on one thread and
// reading it on another is no data race.
std::atomic<TZORCursorRecordSourceFactory> cursor_factory{nullptr};

class TZORSQLLayerServices : public TZORSQLServices {
 public:
  std::unique_ptr<TZORExpression> NewExpression() override { return std::make_unique<TZORSQLExpression>(); }
  bool IsDefaultValueExpression(const TZORVariant& value) override { return SQLIsDefaultValueExpression(value); }
  std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery&) override {
    // Statements come with the SQL processor; until then a query cannot run.
    throw EZORException(err::kSqlStatementsUnavailable);
  }
};

}  // namespace

void InstallCursorRecordSourceFactory(TZORCursorRecordSourceFactory factory) { cursor_factory.store(factory); }

// The services object is a function-local static, so the pointer handed over stays valid until the
// program ends. The factory is installed first, so expressions made through the services can
// already reach cursors.
void InstallSQLLayerServices() {
  static TZORSQLLayerServices services;
  InstallCursorRecordSourceFactory(&MakeCursorRecordSource);
  InstallSQLServices(&services);
}

// The adapter is owned by adapters_ and stays there, because nodes bound earlier may still point
// to it. Growth of the vector moves the owning pointers, not the adapters, so addresses already
// handed out hold. A null cursor gives a null source and needs no factory.
TZORRecordSource* TZORSQLExpression::SourceOf(TZORCursor* cursor) {
  if (cursor == nullptr) return nullptr;
  TZORCursorRecordSourceFactory factory = cursor_factory.load();
  if (factory == nullptr) throw EZORException(err::kSqlCursorAccessNotInstalled);
  adapters_.push_back(factory(cursor));
  return adapters_.back().get();
}

// --- Parsing ----------------------------------------------------------------------

void TZORSQLExpression::ParseForFilter(TZORCursor* cursor, std::string_view filter, bool case_insensitive,
                                       bool partial_key) {
  ParseForFilter(SourceOf(cursor), filter, case_insensitive, partial_key);
}

void TZORSQLExpression::ParseForFilter(TZORRecordSource* cursor, std::string_view filter, bool case_insensitive,
                                       bool partial_key) {
  // The old tree goes first, so a parse that throws cannot leave the previous condition in force.
  FRootExprNode.reset();
  prepared_ = false;
  // These three are set before the parse because ParseForBooleanExpression hands them to the
  // parser.
  LCursor = cursor;
  FCaseInsensitive = case_insensitive;
  FPartialKey = partial_key;
  TZORLexer lexer(filter, false, nullptr);
  if (lexer.NumCommands() == 0) throw EZORException(err::kSqlExpressionBlankCommand);
  lexer.GetNextCommand();
  ParseForBooleanExpression(lexer);
  // Whatever follows the condition (in this command or a next one) would
  // otherwise be dropped without a word.
  TToken rest;
  // The current command is checked first, and a further command is fetched only when nothing is
  // left in it. For "a = 1 b" the token left over is b, and its position goes into the error.
  if (!lexer.GetCurrentToken(rest) && lexer.GetNextCommand()) lexer.GetCurrentToken(rest);
  if (rest.TokenType != tktNone) {
    // The tree for the first part is complete by now, so it has to be dropped or the object would
    // go on filtering by it.
    FRootExprNode.reset();
    prepared_ = false;
    throw EZORException(err::kSqlExpressionUnexpectedSymbol, {rest.Text, rest.LineNum, rest.ColumnNum});
  }
}

void TZORSQLExpression::ParseForBooleanExpression(TZORLexer& lexer) {
  FRootExprNode.reset();
  prepared_ = false;
  // Past the end the parser stands where the command ends (its last token).
  TZORExprParser parser(lexer, LCursor, FCaseInsensitive, FPartialKey);
  if (parser.AtEnd()) parser.Raise(err::kSqlExpressionBooleanUnexpectedEnd);
  FRootExprNode = parser.SearchCondition();
  // This is the case of a token that starts no condition; a command with no token left was
  // reported above.
  if (!FRootExprNode) parser.Raise(err::kSqlExpressionBooleanExpected, {parser.Token().Text});
  MoveAndNodesToRoot();
  // Without a source the column types are not known yet, and the pass waits for AssignCursor or
  // AssignAO. prepared_ stays false here, so the first AssignCursorBuffer runs the pass once more.
  if (LCursor != nullptr) FRootExprNode->PrepareConstants();
}

void TZORSQLExpression::ParseForValueExpression(TZORLexer& lexer) {
  FRootExprNode.reset();
  prepared_ = false;
  TZORExprParser parser(lexer, LCursor, FCaseInsensitive, FPartialKey);
  if (parser.AtEnd()) parser.Raise(err::kSqlExpressionFilterUnexpectedEnd);
  // No error is raised here for a null root, so callers have to check for one, as
  // ParseForDefaultValueExpression does. Constants are not prepared here either; a later binding
  // does that.
  FRootExprNode = parser.ValueExpression();
}

void TZORSQLExpression::ParseForRowSubqueryExpression(TZORLexer& lexer) {
  FRootExprNode.reset();
  prepared_ = false;
  TZORExprParser parser(lexer, LCursor, FCaseInsensitive, FPartialKey);
  if (parser.AtEnd()) parser.Raise(err::kSqlExpressionRowSubqueryUnexpectedEnd);
  FRootExprNode = parser.RowSubquery();
}

bool TZORSQLExpression::ParseForDefaultValueExpression(std::string_view default_value) {
  // Text that is no expression is an ordinary answer here, so every exception of the lexer or
  // parser becomes false, with the tree emptied.
  try {
    FRootExprNode.reset();
    prepared_ = false;
    TZORLexer lexer(default_value, true, nullptr);
    if (lexer.NumCommands() != 1) return false;
    lexer.GetNextCommand();
    ParseForValueExpression(lexer);
    TToken rest;
    // Both a value and the end of the text are required: "5 6" yields the value 5 but fails on the
    // remaining 6.
    return FRootExprNode != nullptr && !lexer.GetCurrentToken(rest);
  } catch (...) {
    FRootExprNode.reset();
    prepared_ = false;
    return false;
  }
}

void TZORSQLExpression::ParseForLocate(TZORCursor* cursor, std::string_view field_names,
                                       std::span<const TZORVariant* const> key_values, bool case_insensitive,
                                       bool partial_key) {
  ParseForLocate(SourceOf(cursor), field_names, key_values, case_insensitive, partial_key);
}

void TZORSQLExpression::ParseForLocate(TZORRecordSource* cursor, std::string_view field_names,
                                       std::span<const TZORVariant* const> key_values, bool case_insensitive,
                                       bool partial_key) {
  FRootExprNode.reset();
  prepared_ = false;
  LCursor = cursor;
  F3ValueLogic = false;
  const std::vector<std::string> fields = SplitFieldNameList(field_names);
  // Names and keys are paired by position, so the counts must agree before key_values is indexed
  // below.
  if (fields.size() != key_values.size())
    throw EZORException(err::kSqlExpressionLocateCountMismatch,
                        {static_cast<int32_t>(fields.size()), static_cast<int32_t>(key_values.size())});
  std::vector<TZORExprNodePtr> comparisons;
  for (size_t i = 0; i < fields.size(); ++i) {
    auto field = std::make_unique<TZORExprNodeField>(cursor, fields[i], "");
    auto constant = std::make_unique<TZORExprNodeConst>();
    // The key is copied, so the caller's variants need not outlive this call. A null pointer
    // leaves the constant as it was constructed.
    if (key_values[i] != nullptr) constant->Value.Assign(*key_values[i], true);
    TZORVariant& key = constant->Value;
    // A plain number given for a date or time column is taken as a TDateTime: a key of 1.5 becomes
    // the moment 1.5 with type bftDateTime. Currency keys and NULL are left as they are.
    if (IsDateTimeBaseFieldType(field->FBaseFieldType) && !key.IsNull() &&
        (IsNumericBaseFieldType(key.DataType()) && key.DataType() != bftCurrency)) {
      // The number has to be read before Clear, which discards it while changing the type.
      const zet::TDateTime moment = key.AsDouble();
      key.Clear(bftDateTime);
      key.SetAsTDateTime(moment);
    }
    comparisons.push_back(std::make_unique<TZORExprNodeComparison>(doEQ, std::move(field), std::move(constant), false,
                                                                   case_insensitive, partial_key));
  }
  // A single comparison is the root itself, and several become children of one AND. With no fields
  // and no keys the AND has no children, which IsEmpty reports as empty.
  if (comparisons.size() == 1) {
    FRootExprNode = std::move(comparisons.front());
  } else {
    auto all = std::make_unique<TZORExprNodeBoolean>(doAND, true, false);
    for (TZORExprNodePtr& c : comparisons) all->AddChild(std::move(c));
    FRootExprNode = std::move(all);
  }
  if (LCursor != nullptr) FRootExprNode->PrepareConstants();
}

void TZORSQLExpression::ParseForIsAnyRecordMatchCondition(TZORCursor* cursor, std::string_view field_name,
                                                          TZORDataOperator op, const TZORVariant& value) {
  ParseForIsAnyRecordMatchCondition(SourceOf(cursor), field_name, op, value);
}

void TZORSQLExpression::ParseForIsAnyRecordMatchCondition(TZORRecordSource* cursor, std::string_view field_name,
                                                          TZORDataOperator op, const TZORVariant& value) {
  FRootExprNode.reset();
  prepared_ = false;
  LCursor = cursor;
  F3ValueLogic = false;
  auto constant = std::make_unique<TZORExprNodeConst>();
  constant->Value.Assign(value, true);
  // The last two arguments are those ParseForLocate fills with case_insensitive and partial_key;
  // false for both asks for a case-sensitive comparison of the whole value.
  FRootExprNode = std::make_unique<TZORExprNodeComparison>(
      op, std::make_unique<TZORExprNodeField>(cursor, field_name, ""), std::move(constant), false, false, false);
  if (LCursor != nullptr) FRootExprNode->PrepareConstants();
}

// --- Evaluation and binding ---------------------------------------------------------

TZORVariant* TZORSQLExpression::GetValue(bool true_false_null_logic) {
  // An empty expression gives null here, which callers have to check, whereas GetResult raises an
  // error.
  if (!FRootExprNode) return nullptr;
  TZORVariant* value = FRootExprNode->GetDataValue();
  if (value->IsNull() && !true_false_null_logic) {
    // The root's value is the root's own result (it may link the node's
    // storage); a NULL read as FALSE is answered by a value of our own.
    if (false_.DataType() != bftLogical) false_.Clear(bftLogical);  // a caller may have cast it
    // Set on every call, since callers receive a writable pointer to this value and may have
    // changed it.
    false_.SetAsBoolean(false);
    return &false_;
  }
  return value;
}

bool TZORSQLExpression::GetResult() {
  if (!FRootExprNode) throw EZORException(err::kSqlExpressionNoRoot);
  // Only a truth of 1 passes; any other answer, including that for NULL, rejects the record.
  return TruthOf(*FRootExprNode->GetDataValue()) == 1;
}

void TZORSQLExpression::Prepare() {
  if (FRootExprNode) FRootExprNode->PrepareConstants();
  // Set for an empty tree too; AddNode and the parse methods clear it again when the tree changes.
  prepared_ = true;
}

void TZORSQLExpression::AssignCursorBuffer(void* buffer, bool apply_to_parent_query_fields) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(static_cast<uint8_t*>(buffer), apply_to_parent_query_fields);
  // The preparation pass adapts constants to the columns' types, which a
  // record buffer does not change: once after each binding is enough, and
  // a cursor's filter binds a buffer for every record.
  if (!prepared_) Prepare();
}

void TZORSQLExpression::AssignCursor(TZORCursor* cursor, TZORAO* parent_query_ao, TZORCursor* parent_cursor) {
  if (!FRootExprNode) return;
  TZORRecordSource* source = SourceOf(cursor);
  // When both cursors are the same one, they share a single adapter, so the nodes see one source
  // and not two views of it.
  AssignCursor(source, parent_query_ao, parent_cursor == cursor ? source : SourceOf(parent_cursor));
}

void TZORSQLExpression::ResetSubqueryFieldValues() {
  if (FRootExprNode) FRootExprNode->ResetSubqueryFieldValues();
}

TZORVariant* TZORSQLExpression::GetSubqueryFieldValue(int32_t field_no) {
  return FRootExprNode ? FRootExprNode->GetSubqueryFieldValue(field_no) : nullptr;
}

void TZORSQLExpression::AssignCursorWithOuterRow(TZORCursor* cursor, TZORRecordSource* outer,
                                                 TZORAO* parent_query_ao) {
  if (!FRootExprNode) return;
  // The outer row is already a record source, so it is passed on unwrapped and stays borrowed;
  // only the cursor gets an adapter owned here.
  AssignCursor(SourceOf(cursor), parent_query_ao, outer);
}

void TZORSQLExpression::AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao,
                                     TZORRecordSource* parent_cursor) {
  if (!FRootExprNode) return;
  LCursor = cursor;
  FRootExprNode->AssignCursor(cursor, parent_query_ao, parent_cursor);
  // Runs even if an earlier binding was prepared, because the new source's columns may have other
  // types.
  Prepare();
}

void TZORSQLExpression::AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  if (!FRootExprNode) return;
  // LCursor is left alone: it names the source that later parses use, and an operator is not one.
  FRootExprNode->AssignAO(ao, parent_query_ao, parent_cursor);
  Prepare();
}

// --- Tree ---------------------------------------------------------------------------

bool TZORSQLExpression::IsEmpty() const {
  if (!FRootExprNode) return true;
  // A boolean node without children states no condition, so it counts as empty like a missing
  // root.
  return dynamic_cast<TZORExprNodeBoolean*>(FRootExprNode.get()) != nullptr && FRootExprNode->ChildCount() == 0;
}

// The first node becomes the root and later ones become its children, whatever its operator. To
// combine conditions, add the AND or OR node first.
void TZORSQLExpression::AddNode(TZORExprNodePtr node) {
  prepared_ = false;
  if (!FRootExprNode) {
    FRootExprNode = std::move(node);
  } else {
    FRootExprNode->AddChild(std::move(node));
  }
}

void TZORSQLExpression::MoveAndNodesToRoot() {
  if (!FRootExprNode || FRootExprNode->Operator != doAND) return;
  TZORExprNode& root = *FRootExprNode;
  // An AND gives its children to the end of the list, where they are
  // examined in their turn, so nested ANDs flatten completely; the parts
  // keep the order in which the list meets them. One pass over a list that
  // only grows at its end: taking each AND out of the root's children in
  // place moved all that followed it, the square of the parts in all.
  // Both lists are sized before the first node moves, so that no
  // allocation can fail with nodes half moved.
  size_t listed = 0, parts = 0;
  // Counts without moving anything: every child met goes into listed, and those that are not ANDs
  // into parts. The order in which the stack is emptied does not matter for the totals.
  for (std::vector<const TZORExprNode*> open{&root}; !open.empty();) {
    const TZORExprNode* node = open.back();
    open.pop_back();
    for (const TZORExprNodePtr& child : node->Children) {
      ++listed;
      if (child->Operator == doAND) open.push_back(child.get());
      else ++parts;
    }
  }
  std::vector<TZORExprNodePtr> list;
  list.reserve(listed);
  std::vector<TZORExprNodePtr> flat;
  flat.reserve(parts);
  for (TZORExprNodePtr& child : root.Children) list.push_back(std::move(child));
  // Indexed, with the size read anew each time, because the loop appends to the list it walks. For
  // (a AND (b AND c)) AND d the list starts as [AND, d] and grows to [AND, d, a, AND, b, c], so
  // listed is 6, parts is 4, and flat ends as d, a, b, c.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->Operator != doAND) {
      flat.push_back(std::move(list[i]));
      continue;
    }
    // Taking ownership keeps the AND alive while its children move out; the emptied node is freed
    // at the end of this pass.
    const TZORExprNodePtr and_node = std::move(list[i]);
    for (TZORExprNodePtr& child : and_node->Children) list.push_back(std::move(child));
  }
  root.Children = std::move(flat);
}

bool TZORSQLExpression::IsField() const { return AsFieldNode(FRootExprNode.get()) != nullptr; }

bool TZORSQLExpression::IsFieldsExpression() const {
  if (IsField()) return true;
  if (!FRootExprNode) return false;
  // Covers the root's direct children, so "a + 1" counts through its left operand.
  for (auto& child : FRootExprNode->Children)
    if (AsFieldNode(child.get()) != nullptr) return true;
  return false;
}

void TZORSQLExpression::GetFieldInfo(std::string& table_name, std::string& field_name) const {
  TZORExprNodeField* field = AsFieldNode(FRootExprNode.get());
  // Raised before either output is written, so the caller's strings keep their values.
  if (field == nullptr) throw EZORException(err::kSqlExpressionNotAField);
  table_name = field->FTableName;
  field_name = field->FFieldName;
}

bool SQLIsDefaultValueExpression(const TZORVariant& value) {
  if (!value.IsStringDataType() || value.IsNull() || value.AsAnsiString().empty()) return false;
  TZORSQLExpression expression;
  if (!expression.ParseForDefaultValueExpression(value.AsAnsiString())) return false;
  // Columns are ruled out before evaluation, because no record is bound here for them to read.
  if (expression.IsFieldsExpression()) return false;
  // Three-valued logic keeps a NULL result as NULL; otherwise it would come back as FALSE and pass
  // for a value.
  const TZORVariant* result = expression.GetValue(true);
  // The stored text "5" evaluates to 5, which reads the same, so it is a plain value. The text "1
  // + 2" evaluates to 3, which differs, so it is an expression to evaluate.
  return result != nullptr && result->AsWideString() != value.AsWideString();
}

}  // namespace zor
