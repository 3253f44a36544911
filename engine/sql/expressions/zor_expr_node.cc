// The base node: child ownership, the default tree walks, the combined type.
#include "engine/sql/expressions/zor_expr_node.h"

#include <cassert>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"

namespace zor {

TZORExprNode::TZORExprNode(bool case_insensitive, bool partial_key)
    : FCaseInsensitive(case_insensitive), FPartialKey(partial_key) {}

TZORExprNode::TZORExprNode(TZORDataOperator op, bool case_insensitive, bool partial_key)
    : Operator(op), FCaseInsensitive(case_insensitive), FPartialKey(partial_key) {}

TZORExprNode::TZORExprNode(TZORDataOperator op, TZORExprNodePtr node, bool case_insensitive, bool partial_key)
    : TZORExprNode(op, case_insensitive, partial_key) {
  AddChild(std::move(node));
}

TZORExprNode::TZORExprNode(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                           bool case_insensitive, bool partial_key)
    : TZORExprNode(op, case_insensitive, partial_key) {
  AddChild(std::move(node1));
  AddChild(std::move(node2));
}

TZORExprNode::TZORExprNode(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                           TZORExprNodePtr node3, bool case_insensitive, bool partial_key)
    : TZORExprNode(op, case_insensitive, partial_key) {
  AddChild(std::move(node1));
  AddChild(std::move(node2));
  AddChild(std::move(node3));
}

TZORExprNode::~TZORExprNode() = default;

// The tree walks call through every child without a null test, so a null must not get in; the
// assert catches it only in builds that keep asserts.
void TZORExprNode::AddChild(TZORExprNodePtr node) {
  assert(node != nullptr);
  Children.push_back(std::move(node));
}

// Later children move down one place, so releasing child 0 twice yields the first and then the
// second. The index is not checked.
TZORExprNodePtr TZORExprNode::ReleaseChild(int32_t i) {
  TZORExprNodePtr node = std::move(Children[static_cast<size_t>(i)]);
  Children.erase(Children.begin() + i);
  return node;
}

// Looks at direct children only. The swap keeps the position and leaves the old child in `node`,
// so its ownership passes to the caller. When `old_child` is not found the result is null and the
// new node is destroyed with the parameter.
TZORExprNodePtr TZORExprNode::ReplaceChild(const TZORExprNode* old_child, TZORExprNodePtr node) {
  for (auto& child : Children) {
    if (child.get() == old_child) {
      std::swap(child, node);
      return node;
    }
  }
  return nullptr;
}

void TZORExprNode::PrepareConstants() {
  for (auto& child : Children) child->PrepareConstants();
}

bool TZORExprNode::IsAggregated() {
  for (auto& child : Children)
    if (child->IsAggregated()) return true;
  return false;
}

void TZORExprNode::Init() {
  for (auto& child : Children) child->Init();
}

void TZORExprNode::Accumulate() {
  for (auto& child : Children) child->Accumulate();
}

void TZORExprNode::AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  for (auto& child : Children) child->AssignAO(ao, parent_query_ao, parent_cursor);
}

void TZORExprNode::AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao,
                                TZORRecordSource* parent_cursor) {
  for (auto& child : Children) child->AssignCursor(cursor, parent_query_ao, parent_cursor);
}

void TZORExprNode::AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) {
  for (auto& child : Children) child->AssignCursorBuffer(buffer, apply_to_parent_query_fields);
}

// One refusing child refuses the whole subtree; a node without children accepts.
bool TZORExprNode::CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                                 bool for_having_clause) {
  for (auto& child : Children)
    if (!child->CanBeAssigned(ao, parent_query_ao, parent_cursor, for_having_clause)) return false;
  return true;
}

bool TZORExprNode::CanBeUsedInGroupBy(std::string_view group_by_fields) {
  for (auto& child : Children)
    if (!child->CanBeUsedInGroupBy(group_by_fields)) return false;
  return true;
}

// The array only borrows the children for the call. A node without children has nothing to
// combine, so this raises kSqlExpressionTypeUnknown.
TZORAdvancedFieldType TZORExprNode::GetDataType() {
  TZORExprNodeArray nodes;
  nodes.reserve(Children.size());
  for (const TZORExprNodePtr& child : Children) nodes.push_back(child.get());
  return TextResultTypeOf(nodes);
}

bool IsNullConstant(TZORExprNode* node) {
  const TZORExprNodeConst* constant = AsConstNode(node);
  return constant != nullptr && constant->Value.IsNull();
}

TZORAdvancedFieldType TextResultTypeOf(const TZORExprNodeArray& nodes) {
  return TextResultTypeOf(nodes, std::vector<TZORAdvancedFieldType>(nodes.size(), aftUnknown));
}

// Folds the node types from left to right, letting NULL constants count only while no other node
// has been seen. For NULL, a text column, NULL: the first sets a provisional type, the column
// replaces it, and the last is skipped. An entry in `known` other than aftUnknown is used instead
// of asking the node; `known` may be shorter than `nodes`.
TZORAdvancedFieldType TextResultTypeOf(const TZORExprNodeArray& nodes, const std::vector<TZORAdvancedFieldType>& known) {
  TZORAdvancedFieldType type = aftUnknown;
  bool typed = false;  // by a node that is no NULL constant
  for (size_t i = 0; i < nodes.size(); ++i) {
    TZORExprNode* node = nodes[i];
    const bool null = IsNullConstant(node);
    if (typed && null) continue;
    const TZORAdvancedFieldType t = i < known.size() && known[i] != aftUnknown ? known[i] : node->GetDataType();
    if (type == aftUnknown || (!typed && !null)) {
      type = t;
    } else {
      type = GetTextResultAdvancedType(type, t);
      // Without the break the next node would find aftUnknown and start the combination afresh,
      // hiding the types that did not combine.
      if (type == aftUnknown) break;
    }
    typed = typed || !null;
  }
  // Reached also for an empty list and when no node could tell its type.
  if (type == aftUnknown) throw EZORException(err::kSqlExpressionTypeUnknown);
  return type;
}

// Adds up the children's sizes for text results of these three operators: 20 and 30 give 50.
// Everything else is 0. It can raise, since it asks GetDataType first.
int32_t TZORExprNode::GetDataSize() {
  if (Operator != doADD && Operator != doCONCAT && Operator != doCAST) return 0;
  if (!IsStringBaseFieldType(AdvancedToBaseFieldType(GetDataType()))) return 0;
  int64_t size = 0;
  for (auto& child : Children) {
    const int32_t part = child->GetDataSize();
    // kSizeOfValues is a marker, not a length, so it must be passed up before it gets into the
    // sum.
    if (part == kSizeOfValues) return kSizeOfValues;
    size += part;
  }
  // The sum is kept in 64 bits so that many large children saturate at INT32_MAX instead of
  // wrapping.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// The views point at string literals, so they stay valid for the whole run. An operator without a
// case, such as doCAST, gives "unknown".
std::string_view DataOperatorToText(TZORDataOperator op) {
  switch (op) {
    case doEQ: return "=";
    case doNE: return "<>";
    case doGT: return ">";
    case doLT: return "<";
    case doGE: return ">=";
    case doLE: return "<=";
    case doNOT: return "NOT";
    case doAND: return "AND";
    case doOR: return "OR";
    case doLIKE: return "LIKE";
    case doNOTLIKE: return "NOT LIKE";
    case doISNULL: return "IS NULL";
    case doISNOTNULL: return "IS NOT NULL";
    case doADD: return "+";
    case doSUB: return "-";
    case doMUL: return "*";
    case doDIV: return "/";
    case doCONCAT: return "||";
    case doUPPER: return "UPPER";
    case doLOWER: return "LOWER";
    case doTRIM: return "TRIM";
    case doLTRIM: return "LTRIM";
    case doRTRIM: return "RTRIM";
    case doSUM: return "SUM";
    case doAVG: return "AVG";
    case doMIN: return "MIN";
    case doMAX: return "MAX";
    case doCOUNT: return "COUNT";
    case doCOUNTALL: return "COUNT(*)";
    default: return "unknown";
  }
}

// A null node gives null here and in AsFieldNode, so callers need only test the result.
TZORExprNodeConst* AsConstNode(TZORExprNode* node) { return dynamic_cast<TZORExprNodeConst*>(node); }
TZORExprNodeField* AsFieldNode(TZORExprNode* node) { return dynamic_cast<TZORExprNodeField*>(node); }

// A field qualifies bare or directly under UPPER or LOWER; UPPER(LOWER(name)) does not, as only
// the first child is examined. A field with FGetFromParent set is refused in both forms.
bool CanUseNodeAsField(TZORExprNode* node) {
  if (TZORExprNodeField* field = AsFieldNode(node)) return !field->FGetFromParent;
  // Only the string-function node carries doUPPER and doLOWER.
  if (node != nullptr && (node->Operator == doUPPER || node->Operator == doLOWER) && node->ChildCount() > 0) {
    TZORExprNodeField* field = AsFieldNode(node->Child(0));
    return field != nullptr && !field->FGetFromParent;
  }
  return false;
}

// For a bare field node exactly one of this and CanUseNodeAsField holds, decided by
// FGetFromParent. UPPER over a field with that flag set satisfies neither.
bool CanUseNodeAsConst(TZORExprNode* node) {
  if (AsConstNode(node) != nullptr) return true;
  TZORExprNodeField* field = AsFieldNode(node);
  return field != nullptr && field->FGetFromParent;
}

}  // namespace zor
