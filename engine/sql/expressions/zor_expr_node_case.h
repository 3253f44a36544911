// TZORExprNodeCase: simple CASE, searched CASE and COALESCE.
//
// Every WHEN, result, ELSE and input node is a child (the children own
// them); the lists only point at them, in WHEN order. The chosen branch's
// value is linked into `Value`, not copied.
//
// Simple CASE compares the input with each WHEN value two-valued and
// ignoring case (so NULL matches NULL); searched CASE takes the first
// condition that is TRUE, a condition that is NULL counting as not TRUE
// (as it does in a filter and in standard SQL). COALESCE takes the first
// argument that is not NULL.
//
// GetDataSize also unifies the branches: every result (or argument) whose
// type differs from the expression's type is wrapped in a CAST to it.
#pragma once

#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORExprNodeCase : public TZORExprNode {
 public:
  static std::unique_ptr<TZORExprNodeCase> CreateSimpleCase(TZORExprNodePtr input_expression);
  static std::unique_ptr<TZORExprNodeCase> CreateSearchedCase();
  static std::unique_ptr<TZORExprNodeCase> CreateCoalesce(std::vector<TZORExprNodePtr> nodes);

  void AddWhenExpression(TZORExprNodePtr node);
  void AddResultExpression(TZORExprNodePtr node);
  void SetElseResultExpression(TZORExprNodePtr node);

  TZORVariant* GetDataValue() override;
  TZORAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  TZORExprNodeArray FWhenExpressions;
  TZORExprNodeArray FResultExpressions;
  TZORExprNode* FElseResultExpression = nullptr;
  TZORExprNode* FInputExpression = nullptr;
  TZORExprNodeArray FCoalesceNodes;
  bool FIsCoalesceExpression = false;

 private:
  TZORExprNodeCase() : TZORExprNode(doUNDEFINED, true, false) {}
  void Take(const TZORVariant* value) { Value.Assign(*value, false); }
  // Wraps `node` (a child) in a CAST to `type`; returns the CAST node.
  TZORExprNode* CastChild(TZORExprNode* node, TZORAdvancedFieldType type);
};

}  // namespace zor
