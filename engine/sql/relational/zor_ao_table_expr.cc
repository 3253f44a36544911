/*
 * Builds the links that show a child's columns and, before running, takes over the ORDER BY of a
 * table leaf that has no index for it, so that the ordering is done here.
 */
#include "engine/sql/relational/zor_ao_table_expr.h"

#include <utility>
#include <vector>

#include "engine/sql/relational/zor_ao_table.h"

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
    CopyColumnTitle(from, link);
    CopyColumnShape(from, link);
    link.AO = left_.get();
    // The child's link number, not a position in the result: ResultColumns() of {2, 0} gives link
    // 0 FieldNo 2 and link 1 FieldNo 0.
    link.FieldNo = field_no;
    links_.push_back(std::move(link));
  }
  MakeFieldNamesUnique();
}

void TZORAOTableExpr::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  std::vector<TZORAOSortKey> handed;
  auto* leaf = dynamic_cast<TZORAOTable*>(left_.get());
  // A transfer empties the leaf's OrderBy, so a repeated run does not add the same keys twice.
  if (leaf != nullptr && leaf->TransferIndexToParentIfNeeded(handed)) {
    for (const TZORAOSortKey& key : handed)
      for (int32_t i = 0; i < FieldCount(); ++i)
        if (links_[static_cast<size_t>(i)].AO == leaf && links_[static_cast<size_t>(i)].Expr == nullptr &&
            links_[static_cast<size_t>(i)].FieldNo == key.FieldNo) {
          // Renumbered from leaf column to own link: if link 3 shows leaf column 1, key 1 becomes
          // 3.
          OrderBy.push_back({i, key.Descending});
          break;
        }
  }
  TZORAOOperator::Execute(parent_query_ao, parent_cursor);
}

}  // namespace zor
