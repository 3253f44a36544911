#include "engine/sql/expressions/zor_expr_node_case.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/sql/expressions/zor_expr_node_cast.h"
#include "engine/sql/expressions/zor_expr_result.h"

namespace zor {

std::unique_ptr<TZORExprNodeCase> TZORExprNodeCase::CreateSimpleCase(TZORExprNodePtr input_expression) {
  std::unique_ptr<TZORExprNodeCase> node(new TZORExprNodeCase());
  node->FInputExpression = input_expression.get();
  node->AddChild(std::move(input_expression));
  return node;
}

std::unique_ptr<TZORExprNodeCase> TZORExprNodeCase::CreateSearchedCase() {
  return std::unique_ptr<TZORExprNodeCase>(new TZORExprNodeCase());
}

std::unique_ptr<TZORExprNodeCase> TZORExprNodeCase::CreateCoalesce(std::vector<TZORExprNodePtr> nodes) {
  std::unique_ptr<TZORExprNodeCase> node(new TZORExprNodeCase());
  node->FIsCoalesceExpression = true;
  for (TZORExprNodePtr& n : nodes) {
    node->FCoalesceNodes.push_back(n.get());
    node->AddChild(std::move(n));
  }
  return node;
}

void TZORExprNodeCase::AddWhenExpression(TZORExprNodePtr node) {
  FWhenExpressions.push_back(node.get());
  AddChild(std::move(node));
}

void TZORExprNodeCase::AddResultExpression(TZORExprNodePtr node) {
  FResultExpressions.push_back(node.get());
  AddChild(std::move(node));
}

void TZORExprNodeCase::SetElseResultExpression(TZORExprNodePtr node) {
  FElseResultExpression = node.get();
  AddChild(std::move(node));
}

TZORVariant* TZORExprNodeCase::GetDataValue() {
  Value.Clear(bftUnknown);
  if (FIsCoalesceExpression) {
    for (TZORExprNode* node : FCoalesceNodes) {
      Take(node->GetDataValue());
      if (!Value.IsNull()) break;
    }
    return &Value;
  }
  const size_t branches = std::min(FWhenExpressions.size(), FResultExpressions.size());
  if (FInputExpression != nullptr) {
    // The WHEN values are other subtrees than the input: evaluating them
    // leaves the input's value as it is.
    const TZORVariant* input = FInputExpression->GetDataValue();
    for (size_t i = 0; i < branches; ++i) {
      if (input->Compare(*FWhenExpressions[i]->GetDataValue(), false, true, false) == cmprEqual) {
        Take(FResultExpressions[i]->GetDataValue());
        return &Value;
      }
    }
  } else {
    for (size_t i = 0; i < branches; ++i) {
      // A condition that is NULL is not TRUE (as a filter's is not): the
      // next WHEN or the ELSE answers.
      if (TruthOf(*FWhenExpressions[i]->GetDataValue()) == 1) {
        Take(FResultExpressions[i]->GetDataValue());
        return &Value;
      }
    }
  }
  if (FElseResultExpression != nullptr) Take(FElseResultExpression->GetDataValue());
  return &Value;
}

TZORAdvancedFieldType TZORExprNodeCase::GetDataType() {
  TZORExprNodeArray nodes = FIsCoalesceExpression ? FCoalesceNodes : FResultExpressions;
  if (!FIsCoalesceExpression && FElseResultExpression != nullptr) nodes.push_back(FElseResultExpression);
  // A choice among binary BLOBs is one: it gives the chosen value's bytes
  // (BLOB beside GRAPHIC a BLOB). Text and numbers fold as text does.
  // Each branch is asked its type once: a branch that is a choice asks its
  // own branches again.
  std::vector<TZORAdvancedFieldType> types(nodes.size(), aftUnknown);
  TZORAdvancedFieldType blob = aftUnknown;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (IsNullConstant(nodes[i])) continue;
    const TZORAdvancedFieldType type = types[i] = nodes[i]->GetDataType();
    if (AdvancedToBaseFieldType(type) != bftBlob) return TextResultTypeOf(nodes, types);
    blob = blob == aftUnknown || blob == type ? type : aftBlob;
  }
  return blob != aftUnknown ? blob : TextResultTypeOf(nodes, types);
}

TZORExprNode* TZORExprNodeCase::CastChild(TZORExprNode* node, TZORAdvancedFieldType type) {
  // Take the child out, wrap it, put the CAST where it was.
  for (auto& child : Children) {
    if (child.get() != node) continue;
    TZORExprNodePtr cast = TZORExprNodeCast::Unifying(std::move(child), type);
    child = std::move(cast);
    return child.get();
  }
  return node;
}

int32_t TZORExprNodeCase::GetDataSize() {
  const TZORAdvancedFieldType type = GetDataType();
  auto unify = [&](TZORExprNode*& node) {
    if (node->GetDataType() != type && dynamic_cast<TZORExprNodeCast*>(node) == nullptr)
      node = CastChild(node, type);
  };
  // The largest; kSizeOfValues when one's length is declared nowhere.
  int32_t size = 0;
  bool unknown = false;
  auto take = [&](TZORExprNode*& node) {
    unify(node);
    const int32_t part = node->GetDataSize();
    unknown = unknown || part == kSizeOfValues;
    size = std::max(size, part);
  };
  if (FIsCoalesceExpression) {
    for (TZORExprNode*& node : FCoalesceNodes) take(node);
  } else {
    for (TZORExprNode*& node : FResultExpressions) take(node);
    if (FElseResultExpression != nullptr) take(FElseResultExpression);
  }
  return unknown ? kSizeOfValues : size;
}

}  // namespace zor
