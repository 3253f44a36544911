#include "engine/sql/relational/zor_ao_table_expr.h"

#include <utility>

namespace zor {

TZORAOTableExpr::TZORAOTableExpr(std::unique_ptr<TZORAOOperator> child)
    : TZORAOOperator(std::move(child), nullptr) {
  MirrorLinks(*left_);
}

TZORAOTableExpr::TZORAOTableExpr(std::unique_ptr<TZORAOOperator> child, const std::string& alias)
    : TZORAOOperator(std::move(child), nullptr), derived_(true) {
  for (int32_t field_no : left_->ResultColumns()) {
    const TZORFieldLink& from = left_->Link(field_no);
    TZORFieldLink link;
    link.FieldName = from.DisplayName.empty() ? from.FieldName : from.DisplayName;
    link.ColumnName = link.FieldName;
    link.TableAlias = alias;
    CopyColumnShape(from, link);
    link.AO = left_.get();
    link.FieldNo = field_no;
    links_.push_back(std::move(link));
  }
  MakeFieldNamesUnique();
}

}  // namespace zor
