// TZORAOTableExpr: a projection over one child. It shows every column of
// its child under the same names and qualifiers and adds the select
// list's expressions, so that the select list, DISTINCT, ORDER BY and TOP
// apply on top of any subtree; it passes the child's rows through in the
// child's order.
//
// With an alias it is a derived table (a SELECT in FROM): its columns are
// then the child's result columns under their result names, qualified by
// the alias only.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/relational/zor_ao_operator.h"

namespace zor {

class TZORAOTableExpr : public TZORAOOperator {
 public:
  explicit TZORAOTableExpr(std::unique_ptr<TZORAOOperator> child);
  // A derived table named `alias`: the child's result columns.
  TZORAOTableExpr(std::unique_ptr<TZORAOOperator> child, const std::string& alias);
  // A derived table is a query of its own: the outer WHERE is not pushed
  // into it (below its DISTINCT, grouping or TOP it would change its rows).
  TZORAO* LeftAO() const override { return derived_ ? nullptr : left_.get(); }
  // A table leaf below that hands over its ORDER BY
  // (TZORAOTable::TransferIndexToParentIfNeeded) is ordered here instead:
  // its keys follow this operator's own, on the links that show those
  // columns. Then the base Execute.
  void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;

 protected:
  void InternalFirst() override { left_->First(); }
  void InternalNext() override { left_->Next(); }
  bool InternalEof() override { return left_->Eof(); }

 private:
  bool derived_ = false;
};

}  // namespace zor
