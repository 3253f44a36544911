// The parser hooks of the string and date-time functions: the argument
// syntax of UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, TOSTRING, POS
// (POSITION), LENGTH, EXTRACT, TODATE and the clock values, and the node of
// a concatenation chain.
//
// A hook answers null without moving when the current token does not start
// one of its functions. Once the function's word is read the call must be
// complete: every missing piece raises that piece's own code, positioned at
// the token found instead.
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expressions/zor_expr_node_date_function.h"
#include "engine/sql/expressions/zor_expr_node_string_function.h"
#include "engine/sql/expressions/zor_expr_parser.h"

namespace zor {
namespace {

// The parser's flags for function nodes: case-insensitive, no partial key.
template <class Node>
std::unique_ptr<Node> NewNode(TZORDataOperator op) {
  return std::make_unique<Node>(op, true, false);
}

void ExpectLeftParenthesis(TZORExprParser& parser, int32_t code) {
  if (parser.Token().TokenType != tktLeftParenthesis) parser.RaiseTokenExpected(code, "(");
  parser.Next();
}

void ExpectRightParenthesis(TZORExprParser& parser, int32_t code) {
  if (parser.Token().TokenType != tktRightParenthesis) parser.RaiseTokenExpected(code, ")");
  parser.Next();
}

bool IsComma(const TZORExprParser& parser) { return parser.Token().TokenType == tktComma; }

// The quoted mask of TODATE and TOSTRING.
std::string DateFormatText(TZORExprParser& parser, int32_t code) {
  if (parser.Token().TokenType != tktQuotedString) {
    parser.Raise(code, "Const DateFormat string expected, but '%s' found at line %d, column %d",
                 {parser.Token().Text});
  }
  std::string format = parser.Token().Text;
  parser.Next();
  return format;
}

// UPPER, LOWER, TRIM, LTRIM, RTRIM "(" string ")".
TZORExprNodePtr CaseOrTrim(TZORExprParser& parser, TZORDataOperator op, std::string_view name) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30090);
  TZORExprNodePtr argument = parser.StringValueExpression();
  if (!argument) {
    parser.Raise(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                 {name, parser.Token().Text});
  }
  ExpectRightParenthesis(parser, 30091);
  auto node = NewNode<TZORExprNodeStringFunction>(op);
  node->AddChild(std::move(argument));
  return node;
}

// SUBSTRING "(" string ("," | FROM) start [("," | FOR) length] ")".
TZORExprNodePtr Substring(TZORExprParser& parser) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30098);
  TZORExprNodePtr text = parser.StringValueExpression();
  if (!text) parser.RaiseArgumentExpected(30099, "SUBSTRING");
  if (!IsComma(parser) && !parser.IsKeyword(rwFROM)) parser.RaiseTokenExpected(30100, ",' or 'from");
  parser.Next();
  TZORExprNodePtr start = parser.NumericValueExpression();
  if (!start) parser.RaiseArgumentExpected(30101, "SUBSTRING");
  TZORExprNodePtr length;
  if (IsComma(parser) || parser.IsKeyword(rwFOR)) {
    parser.Next();
    length = parser.NumericValueExpression();
    if (!length) parser.RaiseArgumentExpected(30102, "SUBSTRING");
  } else if (parser.Token().TokenType != tktRightParenthesis) {
    parser.RaiseTokenExpected(30103, ")' or ',' or 'FOR");
  }
  ExpectRightParenthesis(parser, 30104);
  auto node = NewNode<TZORExprNodeStringFunction>(doSUBSTRING);
  node->AddChild(std::move(text));
  node->AddChild(std::move(start));
  if (length) node->AddChild(std::move(length));
  return node;
}

// TOSTRING "(" value ("," | FROM) 'mask' ")".
TZORExprNodePtr ToString(TZORExprParser& parser) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30093);
  TZORExprNodePtr value = parser.ValueExpression();
  if (!value) parser.RaiseArgumentExpected(30094, "TOSTRING");
  if (!IsComma(parser) && !parser.IsKeyword(rwFROM)) parser.RaiseTokenExpected(30095, ",");
  parser.Next();
  const std::string format = DateFormatText(parser, 30096);
  ExpectRightParenthesis(parser, 30097);
  return std::make_unique<TZORExprNodeDateFunction>(doTOSTRING, std::move(value), format);
}

// POS | POSITION "(" string ("," | IN) string ")".
TZORExprNodePtr Pos(TZORExprParser& parser) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30078);
  // Value expressions, so that a NULL literal is an argument (it counts as
  // an empty text).
  TZORExprNodePtr needle = parser.ValueExpression();
  if (!needle) parser.RaiseArgumentExpected(30079, "POS");
  if (!IsComma(parser) && !parser.IsKeyword(rwIN)) parser.RaiseTokenExpected(30080, ",' or 'IN");
  parser.Next();
  TZORExprNodePtr haystack = parser.ValueExpression();
  if (!haystack) parser.RaiseArgumentExpected(30081, "POS");
  ExpectRightParenthesis(parser, 30082);
  auto node = NewNode<TZORExprNodeStringFunction>(doPOS);
  node->AddChild(std::move(needle));
  node->AddChild(std::move(haystack));
  return node;
}

// LENGTH "(" string ")".
TZORExprNodePtr Length(TZORExprParser& parser) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30083);
  TZORExprNodePtr argument = parser.ValueExpression();  // LENGTH(NULL) is 0
  if (!argument) parser.RaiseArgumentExpected(30085, "LENGTH");
  ExpectRightParenthesis(parser, 30084);
  auto node = NewNode<TZORExprNodeStringFunction>(doLENGTH);
  node->AddChild(std::move(argument));
  return node;
}

// EXTRACT "(" field FROM source ")".
TZORExprNodePtr Extract(TZORExprParser& parser) {
  static constexpr std::string_view kFields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  parser.Next();
  ExpectLeftParenthesis(parser, 20277);
  if (parser.Token().TokenType != tktReservedWord) parser.RaiseTokenExpected(20278, kFields);
  TZORDateTimeExtractField field;
  switch (parser.Token().ReservedWord) {
    case rwYEAR: field = dtefYear; break;
    case rwMONTH: field = dtefMonth; break;
    case rwDAY: field = dtefDay; break;
    case rwHOUR: field = dtefHour; break;
    case rwMINUTE: field = dtefMinute; break;
    case rwSECOND: field = dtefSecond; break;
    default: parser.RaiseTokenExpected(20279, kFields);
  }
  parser.Next();
  if (!parser.IsKeyword(rwFROM)) parser.RaiseTokenExpected(20280, "FROM");
  parser.Next();
  // The source is a value primary in the grammar; the parser offers value
  // expressions, which read every value primary and a little more.
  TZORExprNodePtr source = parser.ValueExpression();
  if (!source) parser.RaiseArgumentExpected(20281, "EXTRACT (... FROM ...)");
  ExpectRightParenthesis(parser, 20282);
  return std::make_unique<TZORExprNodeDateFunction>(doEXTRACT, field, std::move(source));
}

// TODATE "(" string "," 'mask' ")".
TZORExprNodePtr ToDate(TZORExprParser& parser) {
  parser.Next();
  ExpectLeftParenthesis(parser, 30105);
  TZORExprNodePtr text = parser.StringValueExpression();
  if (!text) parser.RaiseArgumentExpected(30107, "ToDate");
  if (!IsComma(parser)) parser.RaiseTokenExpected(30108, ",");
  parser.Next();
  const std::string format = DateFormatText(parser, 30109);
  ExpectRightParenthesis(parser, 30106);
  return std::make_unique<TZORExprNodeDateFunction>(doTODATE, std::move(text), format);
}

TZORExprNodePtr Clock(TZORExprParser& parser, TZORDataOperator op) {
  parser.Next();
  return std::make_unique<TZORExprNodeDateFunction>(op);
}

}  // namespace

TZORExprNodePtr ParseStringFunction(TZORExprParser& parser) {
  if (parser.Token().TokenType != tktReservedWord) return nullptr;
  switch (parser.Token().ReservedWord) {
    case rwUPPER: return CaseOrTrim(parser, doUPPER, "UPPER");
    case rwLOWER: return CaseOrTrim(parser, doLOWER, "LOWER");
    case rwTRIM: return CaseOrTrim(parser, doTRIM, "TRIM");
    case rwLTRIM: return CaseOrTrim(parser, doLTRIM, "LTRIM");
    case rwRTRIM: return CaseOrTrim(parser, doRTRIM, "RTRIM");
    case rwSUBSTRING: return Substring(parser);
    case rwTOSTRING: return ToString(parser);
    default: return nullptr;
  }
}

TZORExprNodePtr ParseStringNumericFunction(TZORExprParser& parser) {
  if (parser.Token().TokenType != tktReservedWord) return nullptr;
  switch (parser.Token().ReservedWord) {
    case rwPOS:
    case rwPOSITION: return Pos(parser);
    case rwEXTRACT: return Extract(parser);
    case rwLENGTH: return Length(parser);
    default: return nullptr;
  }
}

TZORExprNodePtr ParseDateTimeFunction(TZORExprParser& parser) {
  if (parser.Token().TokenType != tktReservedWord) return nullptr;
  switch (parser.Token().ReservedWord) {
    case rwSYSDATE:
    case rwNOW:
    case rwCURRENT_TIMESTAMP: return Clock(parser, doSYSDATE);
    case rwCURRENT_TIME: return Clock(parser, doCURRENT_TIME);
    case rwCURRENT_DATE: return Clock(parser, doCURRENT_DATE);
    case rwTODATE: return ToDate(parser);
    default: return nullptr;
  }
}

TZORExprNodePtr MakeConcatNode(std::vector<TZORExprNodePtr> operands) {
  if (operands.empty()) return nullptr;
  auto node = NewNode<TZORExprNodeStringFunction>(doCONCAT);
  for (TZORExprNodePtr& operand : operands) node->AddChild(std::move(operand));
  return node;
}

}  // namespace zor
