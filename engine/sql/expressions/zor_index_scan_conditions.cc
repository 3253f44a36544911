// The index scan-condition side of TZORSQLExpression: offering the parts of
// a filter to the engine core's scan planner, and taking out and giving back
// the parts a chosen scan guarantees.
//
// Candidates are the nodes reached from the root through AND nodes only: a
// part under OR or NOT restricts nothing on its own. The nodes decide
// themselves whether they serve an index (zor_index_scan_nodes.cc).
//
// Taking out: the planner runs a scan with the nodes of its chosen
// conditions detached, so that what the index guarantees is not evaluated
// again on every row. Only the root or a child of the root is detached (the
// parser and the splitting keep ANDs flat); a deeper node stays, which costs
// an evaluation but never changes a result. The detached nodes are kept here
// until RestoreExtractedNodes, which the planner's guard calls also when the
// scan raises; the nodes then return to the root AND (order among the AND's
// children does not change the AND's value).
#include "engine/core/managers/zor_scan_condition.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {
namespace {

// Calls `f` for every node reached from `node` through AND nodes until `f`
// answers true; whether one did.
template <typename F>
bool WalkConjunction(TZORExprNode* node, F&& f) {
  if (node == nullptr) return false;
  if (node->Operator == doAND) {
    for (int32_t i = 0; i < node->ChildCount(); ++i)
      if (WalkConjunction(node->Child(i), f)) return true;
    return false;
  }
  return f(node);
}

}  // namespace

void TZORSQLExpression::CreateIndexScanConditions(const TZORIndexDefs& index_defs,
                                                  TZORScanSearchConditionArray& conditions, int32_t session_id) {
  if (!extracted_children_.empty() || extracted_root_) return;  // mid-scan: the tree is not whole
  WalkConjunction(FRootExprNode.get(), [&](TZORExprNode* node) {
    for (int32_t i = 0; i < index_defs.Count(); ++i) {
      const TZORIndexDef* def = index_defs.GetIndexDef(i);
      if (def != nullptr && node->CanUseIndex(0, scNone, *def, session_id))
        node->AddAsIndexScanCondition(conditions, *def, this);
    }
    return false;
  });
}

bool TZORSQLExpression::ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition,
                                                       const TZORIndexDef& index_def) {
  return WalkConjunction(FRootExprNode.get(), [&](TZORExprNode* node) {
    if (condition.KeyFieldCount >= index_def.ColumnCount()) return false;
    // A node already in the key (a = 1 AND a = 1 on an index (a, a)) would
    // be registered twice.
    for (size_t i = 0; i < condition.ParentExpressionNodes.size(); ++i)
      if (condition.ParentExpressionNodes[i] == node && condition.ParentExpressions[i] == this) return false;
    if (!node->CanUseIndex(condition.KeyFieldCount, condition.Condition, index_def, -1)) return false;
    node->ExtendIndexScanCondition(condition, index_def, this);
    return true;
  });
}

void TZORSQLExpression::RemoveExtractedNodes(TZORScanSearchConditionArray& conditions, int32_t condition_no,
                                             int32_t end_condition_no) {
  for (int32_t no : {condition_no, end_condition_no}) {
    if (no < 0 || no > 255 || no >= conditions.Count()) continue;
    const TZORScanSearchCondition& condition = conditions.Item(no);
    for (size_t i = 0; i < condition.ParentExpressions.size() && i < condition.ParentExpressionNodes.size(); ++i) {
      if (condition.ParentExpressions[i] != this) continue;
      TZORExprNode* node = condition.ParentExpressionNodes[i];
      if (!FRootExprNode || node == nullptr) continue;
      if (FRootExprNode.get() == node) {
        extracted_root_ = std::move(FRootExprNode);
        continue;
      }
      if (FRootExprNode->Operator != doAND) continue;
      for (int32_t c = 0; c < FRootExprNode->ChildCount(); ++c) {
        if (FRootExprNode->Child(c) != node) continue;
        extracted_children_.push_back(FRootExprNode->ReleaseChild(c));
        break;
      }
    }
  }
}

void TZORSQLExpression::RestoreExtractedNodes() noexcept {
  if (extracted_root_) {
    // The root was the only node taken: nothing else can have been.
    FRootExprNode = std::move(extracted_root_);
  }
  // The root AND's children only shrank since the nodes left it, so the
  // vector's capacity takes them back without allocating.
  for (TZORExprNodePtr& node : extracted_children_)
    if (FRootExprNode) FRootExprNode->Children.push_back(std::move(node));
  extracted_children_.clear();
}

}  // namespace zor
