// TZORAO: a relational operator of a query, as the expression nodes see it.
//
// A query runs as a tree of operators, each with a current row of named
// columns. Column nodes of the expressions evaluated inside a query bind to
// the operator that delivers their column and read its current value, and
// the filter splitting (zor_filter_splitting.cc) walks the tree to hand each
// part of a condition to the lowest operator that can evaluate it. This
// header holds only that side; the operator tree itself
// (engine/sql/relational) derives from this class and adds the rest.
//
// Qualified names: an operator over a table answers to the table's alias
// and to its name. How strictly is the caller's choice (TZORQualifierMatch):
// a column of a correlated subquery written with an outer table's name must
// not bind to an inner table that carries the same name behind an alias, so
// the column node first asks every scope, innermost first, to match aliases
// only (and the names of tables without one), and falls back to names behind
// aliases only when no scope matched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORSQLExpression;

enum class TZORQualifierMatch : uint8_t {
  kAliasOrName,  // the alias or the table's own name
  kAliasFirst,   // the alias; the table's own name only when it has none
};

class TZORAO {
 public:
  virtual ~TZORAO() = default;

  // Appends to `field_numbers` the numbers of the columns named
  // `field_name` (of table or alias `table_name` when it is not empty,
  // matched as `qualifier_match` says) and answers whether there is at
  // least one. `unhide` also finds hidden columns (and unhides them),
  // `unhide_children_only` restricts that to the operator's children,
  // `scan_only_visible_fields` looks only at the columns the operator shows.
  virtual bool FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                           std::vector<int32_t>& field_numbers, bool unhide_children_only,
                           bool scan_only_visible_fields,
                           TZORQualifierMatch qualifier_match = TZORQualifierMatch::kAliasOrName) = 0;
  virtual std::string GetFieldNameByColumnNo(int32_t field_no) = 0;
  virtual TZORAdvancedFieldType GetFieldType(int32_t field_no) = 0;
  // kSizeOfValues (zor_expr_node.h) for a text column whose values tell
  // its length.
  virtual int32_t GetFieldSize(int32_t field_no) = 0;
  virtual int32_t GetFieldPrecision(int32_t field_no) = 0;
  // The current row's value of a column: copied into `value`, or linked
  // when `copy` is false.
  virtual void GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) = 0;
  // Whether this operator groups rows (aggregates can only be bound there).
  virtual bool IsGroupBy() const { return false; }

  // --- What the filter splitting needs -------------------------------------
  // The operator's inputs (null when absent).
  virtual TZORAO* LeftAO() const { return nullptr; }
  virtual TZORAO* RightAO() const { return nullptr; }
  // A left, right or full outer join: conditions are not pushed below it,
  // since a row its inner side does not match must still come out.
  virtual bool IsOuterJoin() const { return false; }
  // Takes over a filter: the rows the operator keeps. A further filter is
  // ANDed to the one there is. Base: an operator that cannot filter raises
  // 42300.
  virtual void SetFilter(std::unique_ptr<TZORSQLExpression> filter);
};

}  // namespace zor
