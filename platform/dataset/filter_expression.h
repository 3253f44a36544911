// The filter text of the in-memory data set: a small boolean language over
// the data set's fields, as the framework writes filter terms.
//
//   expr      := and-expr { OR and-expr }
//   and-expr  := unary { AND unary }
//   unary     := NOT unary | "(" expr ")" | predicate
//   predicate := operand [ op operand | [NOT] LIKE operand
//                        | IS [NOT] NULL | [NOT] IN "(" operand { "," operand } ")" ]
//   op        := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   operand   := field | "[" any name "]" | 'text' ("''" is a quote)
//              | "text" | [-]number | TRUE | FALSE | NULL
//
// Keywords are case-insensitive; numbers use "." as decimal point. A bare
// field is true when its value is true. "= NULL" and "<> NULL" mean IS NULL
// and IS NOT NULL; any other comparison with a null value is false.
//
// Comparison follows the field: text fields compare text with the
// comparator (ignoring case under foCaseInsensitive; a pattern ending in
// "*" compared with "=" matches as a prefix unless foNoPartialCompare),
// date fields read text operands as dates in the user's format, boolean
// fields compare truth (TRUE, -1 and any non-zero number are true), other
// fields compare numbers. LIKE uses "%" and "_".
//
// Parsing raises EDatabaseError for a malformed text; evaluation raises
// "Field '%s' not found" for an unknown field and EDatabaseError for an
// operand that cannot be compared with its field.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dataset/db_types.h"

namespace zetdb {

class TDataSet;

class TFilterExpression {
 public:
  explicit TFilterExpression(std::string_view text);
  ~TFilterExpression();
  TFilterExpression(const TFilterExpression&) = delete;
  TFilterExpression& operator=(const TFilterExpression&) = delete;

  // Evaluates against the fields of `dataset` in its current state (the
  // record that state selects).
  bool Evaluate(const TDataSet& dataset, TFilterOptions options) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace zetdb
