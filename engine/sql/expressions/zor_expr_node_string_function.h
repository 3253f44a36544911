// TZORExprNodeStringFunction: concatenation and the string functions UPPER,
// LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS (POSITION) and SUBSTRING.
//
// Children by operator:
//   doCONCAT                       the primaries of one "||" or "+" chain
//   doUPPER doLOWER doTRIM doLTRIM doRTRIM doLENGTH   the argument
//   doPOS                          the searched-for text, the text searched
//   doSUBSTRING                    the text, the start, optionally the length
//
// Arguments that are not text are read as text first (a CLOB as text, a
// wide CLOB as wide text, anything else through the value type's
// conversion to bftVarchar). An empty text is NULL, so every function that
// produces an empty text gives NULL. Single-byte and wide text keep their
// kind; UPPER and LOWER use the engine's own case tables for both.
//
//   CONCAT     the texts appended in order; a NULL operand adds nothing,
//              all NULL gives NULL
//   TRIM ...   characters at or below the blank removed at both ends, the
//              left end only, the right end only
//   LENGTH     characters (bytes of single-byte text, UTF-16 units of wide
//              text) as a 32-bit integer; 0 for NULL
//   POS        the 1-based position of the first occurrence, 0 when there
//              is none or either side is NULL (single-byte text is widened
//              when the other side is wide)
//   SUBSTRING  the characters at positions start .. start + length - 1
//              that exist (positions count from 1; without a length, to the
//              end). A start below 1 counts its missing positions against
//              the length, as SQL does: SUBSTRING('abc', 0, 2) is 'a'. A NULL
//              start or length raises 30016 "Value is Null".
// Any other operator raises 30131 "Unknown operator: '%s'".
#pragma once

#include <vector>

#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_result.h"

namespace zor {

class TZORExprNodeStringFunction : public TZORExprNode {
 public:
  using TZORExprNode::TZORExprNode;

  TZORVariant* GetDataValue() override;
  // LENGTH and POS: aftInteger. UPPER .. RTRIM and SUBSTRING: the
  // argument's type, a text's or a CLOB's (text made of a MEMO is a MEMO);
  // any other type unchanged (UPPER of an integer column reports the
  // integer type). CONCAT: the base rule (a CLOB among the operands makes
  // it a CLOB).
  TZORAdvancedFieldType GetDataType() override;
  // CONCAT: the sum of the children's sizes, after every child of another
  // type than the concatenation's (and not a CAST already) was wrapped in a
  // CAST to that type (zor_expr_node_cast.h); kSizeOfValues when a child's
  // is. UPPER .. RTRIM: the argument's size; kSizeOfValues for a CLOB (its
  // length is declared nowhere). SUBSTRING: the same; without one for a
  // text result the length argument, else 4096. Others 0.
  int32_t GetDataSize() override;

 private:
  // CONCAT of single-byte texts into the result storage; false at the first
  // operand that is anything else. operands_ holds the operands' values
  // evaluated so far, for the general path.
  bool ConcatenateAnsi();

  TZORNodeResult result_;
  std::vector<const TZORVariant*> operands_;
};

}  // namespace zor
