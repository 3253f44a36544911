// Taking a condition apart for the relational operators: pushing its parts
// down to the lowest operator that can evaluate them, turning equalities
// between two operators into join columns, and merging two conditions.
//
// Only the root and the children of a root AND are ever moved: a part under
// OR or NOT is not a condition of its own. The deepest operators take their
// parts first, so a part lands where the fewest rows pass by it; nothing is
// pushed below a left, right or full outer join, since a row of the
// preserved side must come out even when the other side's part would have
// removed its partner (the outer join itself takes such parts and applies
// them to its joined rows).
#include <utility>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {

// Out of line: the item owns an expression, complete only here.
TZORSelectListItem::TZORSelectListItem() = default;
TZORSelectListItem::~TZORSelectListItem() = default;
TZORSelectListItem::TZORSelectListItem(TZORSelectListItem&&) noexcept = default;
TZORSelectListItem& TZORSelectListItem::operator=(TZORSelectListItem&&) noexcept = default;

void TZORAO::SetFilter(std::unique_ptr<TZORSQLExpression>) { throw EZORException(err::kSqlOperatorCannotFilter); }

namespace {

TZORExprNodePtr NewAnd() { return std::make_unique<TZORExprNodeBoolean>(doAND, false, false); }

}  // namespace

void TZORSQLExpression::ApplyFilterParts(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                                         bool allow_recurse, bool for_having_clause) {
  if (ao == nullptr) return;
  if (allow_recurse && !ao->IsOuterJoin()) {
    if (TZORAO* left = ao->LeftAO()) ApplyFilterParts(left, parent_query_ao, parent_cursor, true, for_having_clause);
    if (TZORAO* right = ao->RightAO())
      ApplyFilterParts(right, parent_query_ao, parent_cursor, true, for_having_clause);
  }
  if (!FRootExprNode) return;
  TZORExprNodePtr taken;
  if (FRootExprNode->Operator == doAND) {
    TZORExprNode& root = *FRootExprNode;
    std::vector<TZORExprNodePtr> parts = root.ReleaseChildrenIf([&](TZORExprNode* part) {
      return part->CanBeAssigned(ao, parent_query_ao, parent_cursor, for_having_clause);
    });
    if (root.ChildCount() == 0) FRootExprNode.reset();
    for (TZORExprNodePtr& part : parts) {
      if (!taken) {
        taken = std::move(part);
        continue;
      }
      if (taken->Operator != doAND || taken->ChildCount() == 0) {
        TZORExprNodePtr and_node = NewAnd();
        and_node->AddChild(std::move(taken));
        taken = std::move(and_node);
      }
      taken->AddChild(std::move(part));
    }
  } else if (FRootExprNode->CanBeAssigned(ao, parent_query_ao, parent_cursor, for_having_clause)) {
    taken = std::move(FRootExprNode);
  }
  prepared_ = false;
  if (!taken) return;
  auto filter = std::make_unique<TZORSQLExpression>();
  filter->AddNode(std::move(taken));
  filter->MoveAndNodesToRoot();
  ao->SetFilter(std::move(filter));
}

int32_t TZORSQLExpression::ExtractJoinConditions(TZORAO* ao1, TZORAO* ao2, TZORFields& field_list1,
                                                 TZORFields& field_list2) {
  if (!FRootExprNode) return 0;
  auto take = [&](TZORExprNode& node) {
    TZORExprNodeField* first = AsFieldNode(node.Child(0));
    TZORExprNodeField* second = AsFieldNode(node.Child(1));
    field_list1.AppendField(first->FTableName, first->FFieldName);
    field_list2.AppendField(second->FTableName, second->FFieldName);
  };
  int32_t count = 0;
  if (FRootExprNode->Operator == doAND) {
    TZORExprNode& root = *FRootExprNode;
    const std::vector<TZORExprNodePtr> parts =
        root.ReleaseChildrenIf([&](TZORExprNode* part) { return part->IsJoinCondition(ao1, ao2); });
    for (const TZORExprNodePtr& part : parts) take(*part);
    count = static_cast<int32_t>(parts.size());
    if (root.ChildCount() == 0) FRootExprNode.reset();
  } else if (FRootExprNode->Operator == doEQ && FRootExprNode->IsJoinCondition(ao1, ao2)) {
    take(*FRootExprNode);
    FRootExprNode.reset();
    ++count;
  }
  if (count > 0) prepared_ = false;
  return count;
}

void TZORSQLExpression::AddAndMoveNodesFromExpression(TZORSQLExpression& expr) {
  TZORExprNodePtr other = expr.ReleaseRoot();
  if (!other) return;
  prepared_ = false;
  if (!FRootExprNode) {
    FRootExprNode = std::move(other);
    return;
  }
  if (FRootExprNode->Operator != doAND) {
    TZORExprNodePtr and_node = NewAnd();
    and_node->AddChild(std::move(FRootExprNode));
    FRootExprNode = std::move(and_node);
  }
  FRootExprNode->AddChild(std::move(other));
  MoveAndNodesToRoot();
}

TZORExprNodePtr TZORSQLExpression::ReleaseRoot() {
  prepared_ = false;
  return std::move(FRootExprNode);
}

}  // namespace zor
