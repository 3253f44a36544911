/*
 * Evaluates logical operators and the IN, BETWEEN, LIKE and NULL tests. Truth values travel as
 * int: 1 for true, 0 for false and -1 for unknown. Truth reads a child in that form, the Evaluate
 * methods return it, and SetResult stores it in Value. The NOT forms share their positive form's
 * evaluation and flip the answer afterwards, leaving unknown as it is.
 */
#include "engine/sql/expressions/zor_expr_node_boolean.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_like.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/sql/expressions/zor_expr_result.h"
#include "platform/text/codepage.h"

namespace zor {

TZORExprNodeBoolean::TZORExprNodeBoolean(bool case_insensitive, bool partial_key)
    : TZORExprNode(case_insensitive, partial_key) {
  // Gives Value the logical type from the start, before anything has been evaluated; the other
  // constructors do the same.
  Value.Clear(bftLogical);
}

TZORExprNodeBoolean::TZORExprNodeBoolean(TZORDataOperator op, bool case_insensitive, bool partial_key,
                                         std::string escape_str)
    : TZORExprNode(op, case_insensitive, partial_key), EscapeStr(std::move(escape_str)) {
  Value.Clear(bftLogical);
}

TZORExprNodeBoolean::TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node, bool case_insensitive,
                                         bool partial_key)
    : TZORExprNode(op, std::move(node), case_insensitive, partial_key) {
  Value.Clear(bftLogical);
}

TZORExprNodeBoolean::TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                                         bool case_insensitive, bool partial_key)
    : TZORExprNode(op, std::move(node1), std::move(node2), case_insensitive, partial_key) {
  Value.Clear(bftLogical);
}

TZORExprNodeBoolean::TZORExprNodeBoolean(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                                         TZORExprNodePtr node3, bool case_insensitive, bool partial_key)
    : TZORExprNode(op, std::move(node1), std::move(node2), std::move(node3), case_insensitive, partial_key) {
  Value.Clear(bftLogical);
}

// Children's values are read where they are: evaluating one child never
// changes another child's value (the children are separate subtrees), so
// nothing is copied.
int TZORExprNodeBoolean::Truth(int32_t child) { return TruthOf(*Child(child)->GetDataValue()); }

void TZORExprNodeBoolean::SetResult(int truth) { result_.SetTruth(Value, truth); }

int TZORExprNodeBoolean::EvaluateIn() {
  // A NULL tested value is unknown (SQL's rule for NULL), so NOT (NULL IN
  // (...)) does not hold either. A NULL element, though, never matches and
  // leaves nothing unknown: 2 NOT IN (1, NULL) holds. That is the engine's
  // established two-valued rule for list elements, kept as filters have
  // always had it; an IN subquery's NULL rows follow it too.
  const TZORVariant* tested = Child(0)->GetDataValue();
  if (tested->IsNull()) return -1;
  for (int32_t i = 1; i < ChildCount(); ++i) {
    const TZORVariant* element = Child(i)->GetDataValue();
    // The first match ends the search, so later elements aren't evaluated.
    if (tested->Compare(*element, true, true, false) == cmprEqual) return 1;
  }
  return 0;
}

int TZORExprNodeBoolean::EvaluateBetween() {
  const TZORVariant* value = Child(0)->GetDataValue();
  const TZORVariant* low = Child(1)->GetDataValue();
  const TZORVariant* high = Child(2)->GetDataValue();
  // A NULL among the three operands makes the test unknown before any comparison, so neither
  // BETWEEN nor NOT BETWEEN holds.
  if (value->IsNull() || low->IsNull() || high->IsNull()) return -1;
  const TZORCompareResult lower_bound = value->Compare(*low, true, true, false);
  const TZORCompareResult upper_bound = value->Compare(*high, true, true, false);
  // Both bounds are inclusive: 5 BETWEEN 5 AND 9 compares equal to the low bound and lower than
  // the high one, which gives 1.
  return (lower_bound == cmprEqual || lower_bound == cmprGreater) &&
                 (upper_bound == cmprEqual || upper_bound == cmprLower)
             ? 1
             : 0;
}

int TZORExprNodeBoolean::EvaluateLike() {
  const TZORVariant* value = Child(0)->GetDataValue();
  const TZORVariant* pattern = Child(1)->GetDataValue();
  // Only a NULL pattern is unknown. A NULL value goes on as empty text, so it matches '%' but not
  // 'a%'.
  if (pattern->IsNull()) return -1;
  const bool use_escape = !EscapeStr.empty();
  // Single-byte text against a single-byte pattern, read in place; a NULL
  // value is the empty text.
  std::string_view text, pattern_text;
  // The test for a NULL value comes first, so AnsiTextOf is skipped and text stays the empty view
  // it was created as.
  if (AnsiTextOf(*pattern, pattern_text) && (value->IsNull() || AnsiTextOf(*value, text))) {
    return MatchLikePatternAnsi(text, pattern_text, use_escape, use_escape ? EscapeStr[0] : '\0', FCaseInsensitive)
               ? 1
               : 0;
  }
  // A NULL value borrows the pattern's type, so the choice between single-byte and wide matching
  // then rests on the pattern alone.
  const TZORBaseFieldType value_type = value->IsNull() ? pattern->DataType() : value->DataType();
  const TZORBaseFieldType common = GetArithmeticResultType(value_type, pattern->DataType(), false);
  if (!IsStringBaseFieldType(common)) throw EZORException(err::kSqlLikeNotString, {"LIKE"});
  if (IsWideStringBaseFieldType(common)) {
    // The escape character is held as a single byte and must be widened to be comparable with the
    // characters of a wide pattern. Only the first character of EscapeStr counts.
    const char16_t escape = use_escape ? zet::Cp1252ToWideChar(static_cast<unsigned char>(EscapeStr[0])) : u'\0';
    return MatchLikePatternWide(value->AsWideString(), pattern->AsWideString(), use_escape, escape, FCaseInsensitive)
               ? 1
               : 0;
  }
  const char escape = use_escape ? EscapeStr[0] : '\0';
  return MatchLikePatternAnsi(value->AsAnsiString(), pattern->AsAnsiString(), use_escape, escape, FCaseInsensitive)
             ? 1
             : 0;
}

TZORVariant* TZORExprNodeBoolean::GetDataValue() {
  switch (Operator) {
    case doNOT: {
      const int t = Truth(0);
      // Unknown stays unknown; otherwise 1 - t swaps 1 and 0.
      SetResult(t < 0 ? -1 : 1 - t);
      break;
    }
    case doAND: {
      int result = 1;
      for (int32_t i = 0; i < ChildCount(); ++i) {
        const int t = Truth(i);
        // FALSE decides the whole AND, even after an unknown: NULL AND FALSE sets result to -1,
        // then to 0. The remaining children aren't evaluated, so an error one of them would raise
        // doesn't occur.
        if (t == 0) {
          result = 0;
          break;
        }
        // The loop goes on after an unknown, because a later FALSE can still decide. A later TRUE
        // leaves the -1 in place, so NULL AND TRUE is unknown.
        if (t < 0) result = -1;
      }
      SetResult(result);
      break;
    }
    case doOR: {
      int result = 0;
      for (int32_t i = 0; i < ChildCount(); ++i) {
        const int t = Truth(i);
        // The mirror of AND: TRUE decides and stops the loop, so NULL OR TRUE gives 1, while NULL
        // OR FALSE keeps the -1.
        if (t == 1) {
          result = 1;
          break;
        }
        if (t < 0) result = -1;
      }
      SetResult(result);
      break;
    }
    case doIN:
    case doNOTIN: {
      const int t = EvaluateIn();
      // The t >= 0 guard matters: flipping an unknown -1 would give 1 - (-1) = 2, which is no
      // truth value.
      SetResult(Operator == doNOTIN && t >= 0 ? 1 - t : t);
      break;
    }
    case doBETWEEN:
    case doNOTBETWEEN: {
      const int t = EvaluateBetween();
      SetResult(Operator == doNOTBETWEEN && t >= 0 ? 1 - t : t);
      break;
    }
    case doLIKE:
    case doNOTLIKE: {
      const int t = EvaluateLike();
      SetResult(Operator == doNOTLIKE && t >= 0 ? 1 - t : t);
      break;
    }
    case doISNULL:
    case doISNOTNULL: {
      const bool is_null = Child(0)->GetDataValue()->IsNull();
      // The answer is never unknown. For IS NOT NULL on a NULL, the left side is false and is_null
      // is true, so the result is 0.
      SetResult((Operator == doISNULL) == is_null ? 1 : 0);
      break;
    }
    default:
      // EXISTS and the subquery form of IN come with the query layer.
      throw EZORException(err::kSqlBooleanUnknownOperator, {DataOperatorToText(Operator)});
  }
  return &Value;
}

}  // namespace zor
