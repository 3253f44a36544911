// TZORAO: a relational operator of a query, as the expression nodes see it.
//
// A query runs as a tree of operators, each with a current row of named
// columns. Column nodes of the expressions evaluated inside a query bind to
// the operator that delivers their column and read its current value. This
// header holds only that column-facing side; the operator tree itself
// derives from this class and adds the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORAO {
 public:
  virtual ~TZORAO() = default;

  // Fills `field_numbers` with the numbers of the columns named
  // `field_name` (of table or alias `table_name` when it is not empty) and
  // answers whether there is at least one. `unhide` also finds hidden
  // columns (and unhides them), `unhide_children_only` restricts that to
  // the operator's children, `scan_only_visible_fields` looks only at the
  // columns the operator shows.
  virtual bool FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                           std::vector<int32_t>& field_numbers, bool unhide_children_only,
                           bool scan_only_visible_fields) = 0;
  virtual std::string GetFieldNameByColumnNo(int32_t field_no) = 0;
  virtual TZORAdvancedFieldType GetFieldType(int32_t field_no) = 0;
  virtual int32_t GetFieldSize(int32_t field_no) = 0;
  virtual int32_t GetFieldPrecision(int32_t field_no) = 0;
  // The current row's value of a column: copied into `value`, or linked
  // when `copy` is false.
  virtual void GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) = 0;
  // Whether this operator groups rows (aggregates can only be bound there).
  virtual bool IsGroupBy() const { return false; }
};

}  // namespace zor
