// TZORAOSQLTopRowCount: TOP n[, m] over one child. It shows the child's
// result columns under their result names and passes through n of the
// child's rows (all rows for a negative n) from the child's m-th row on,
// in the child's order: the child has applied its DISTINCT and ORDER BY
// already, so TOP cuts the ordered result, never the rows before it.
//
// It is a query's last step: the query's WHERE is never pushed through it
// (below a TOP a condition would change which rows are counted).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/relational/zor_ao_operator.h"

namespace zor {

class TZORAOSQLTopRowCount : public TZORAOOperator {
 public:
  // `first_row_no` counts from 1 (smaller: 1); `top_row_count` < 0: no limit.
  TZORAOSQLTopRowCount(std::unique_ptr<TZORAOOperator> child, int64_t first_row_no, int64_t top_row_count);
  TZORAO* LeftAO() const override { return nullptr; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;

 private:
  int64_t first_row_no_;
  int64_t top_row_count_;
  int64_t passed_ = 0;
};

}  // namespace zor
