// The parser hooks of the string and date-time functions: the argument
// syntax of UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, TOSTRING, POS
// (POSITION), LENGTH, EXTRACT, TODATE and the clock values, and the node of
// a concatenation chain.
//
// A hook answers null without moving when the current token does not start
// one of its functions. Once the function's word is read the call must be
// complete: every missing piece raises that piece's own code, positioned at
// the token found instead. A call is a level of the expression's nesting
// while its arguments are read (TZORNestingGuard): UPPER(LOWER(...)) and
// TODATE(TODATE(...)) nest as deeply as parentheses do.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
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

void ExpectLeftParenthesis(TZORExprParser& parser, const ZORError& error) {
  if (parser.Token().TokenType != tktLeftParenthesis) parser.RaiseTokenExpected(error, "(");
  parser.Next();
}

void ExpectRightParenthesis(TZORExprParser& parser, const ZORError& error) {
  if (parser.Token().TokenType != tktRightParenthesis) parser.RaiseTokenExpected(error, ")");
  parser.Next();
}

bool IsComma(const TZORExprParser& parser) { return parser.Token().TokenType == tktComma; }

// The quoted mask of TODATE and TOSTRING.
std::string DateFormatText(TZORExprParser& parser, const ZORError& error) {
  if (parser.Token().TokenType != tktQuotedString) parser.Raise(error, {parser.Token().Text});
  std::string format = parser.Token().Text;
  parser.Next();
  return format;
}

// UPPER, LOWER, TRIM, LTRIM, RTRIM "(" string ")".
TZORExprNodePtr CaseOrTrim(TZORExprParser& parser, TZORDataOperator op, std::string_view name) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserCaseOrTrimLeftParen);
  TZORExprNodePtr argument = parser.StringValueExpression();
  if (!argument) {
    parser.Raise(err::kSqlParserCaseOrTrimNotString, {name, parser.Token().Text});
  }
  ExpectRightParenthesis(parser, err::kSqlParserCaseOrTrimRightParen);
  auto node = NewNode<TZORExprNodeStringFunction>(op);
  node->AddChild(std::move(argument));
  return node;
}

// SUBSTRING "(" string ("," | FROM) start [("," | FOR) length] ")".
TZORExprNodePtr Substring(TZORExprParser& parser) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserSubstringLeftParen);
  TZORExprNodePtr text = parser.StringValueExpression();
  if (!text) parser.RaiseArgumentExpected(err::kSqlParserSubstringArgument, "SUBSTRING");
  if (!IsComma(parser) && !parser.IsKeyword(rwFROM))
    parser.RaiseTokenExpected(err::kSqlParserSubstringFrom, ",' or 'from");
  parser.Next();
  TZORExprNodePtr start = parser.NumericValueExpression();
  if (!start) parser.RaiseArgumentExpected(err::kSqlParserSubstringStart, "SUBSTRING");
  TZORExprNodePtr length;
  if (IsComma(parser) || parser.IsKeyword(rwFOR)) {
    parser.Next();
    length = parser.NumericValueExpression();
    if (!length) parser.RaiseArgumentExpected(err::kSqlParserFunctionArgument, "SUBSTRING");
  } else if (parser.Token().TokenType != tktRightParenthesis) {
    parser.RaiseTokenExpected(err::kSqlParserSubstringForLength, ")' or ',' or 'FOR");
  }
  ExpectRightParenthesis(parser, err::kSqlParserSubstringRightParen);
  auto node = NewNode<TZORExprNodeStringFunction>(doSUBSTRING);
  node->AddChild(std::move(text));
  node->AddChild(std::move(start));
  if (length) node->AddChild(std::move(length));
  return node;
}

// TOSTRING "(" value ("," | FROM) 'mask' ")".
TZORExprNodePtr ToString(TZORExprParser& parser) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserToStringLeftParen);
  TZORExprNodePtr value = parser.ValueExpression();
  if (!value) parser.RaiseArgumentExpected(err::kSqlParserToStringArgument, "TOSTRING");
  if (!IsComma(parser) && !parser.IsKeyword(rwFROM)) parser.RaiseTokenExpected(err::kSqlParserToStringComma, ",");
  parser.Next();
  const std::string format = DateFormatText(parser, err::kSqlParserToStringFormat);
  ExpectRightParenthesis(parser, err::kSqlParserToStringRightParen);
  return std::make_unique<TZORExprNodeDateFunction>(doTOSTRING, std::move(value), format);
}

// POS | POSITION "(" string ("," | IN) string ")".
TZORExprNodePtr Pos(TZORExprParser& parser) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserPosLeftParen);
  // Value expressions, so that a NULL literal is an argument (it counts as
  // an empty text).
  TZORExprNodePtr needle = parser.ValueExpression();
  if (!needle) parser.RaiseArgumentExpected(err::kSqlParserPosSubstring, "POS");
  if (!IsComma(parser) && !parser.IsKeyword(rwIN)) parser.RaiseTokenExpected(err::kSqlParserPosIn, ",' or 'IN");
  parser.Next();
  TZORExprNodePtr haystack = parser.ValueExpression();
  if (!haystack) parser.RaiseArgumentExpected(err::kSqlParserPosString, "POS");
  ExpectRightParenthesis(parser, err::kSqlParserPosRightParen);
  auto node = NewNode<TZORExprNodeStringFunction>(doPOS);
  node->AddChild(std::move(needle));
  node->AddChild(std::move(haystack));
  return node;
}

// LENGTH "(" string ")".
TZORExprNodePtr Length(TZORExprParser& parser) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserLengthLeftParen);
  TZORExprNodePtr argument = parser.ValueExpression();  // LENGTH(NULL) is 0
  if (!argument) parser.RaiseArgumentExpected(err::kSqlParserLengthArgument, "LENGTH");
  ExpectRightParenthesis(parser, err::kSqlParserLengthRightParen);
  auto node = NewNode<TZORExprNodeStringFunction>(doLENGTH);
  node->AddChild(std::move(argument));
  return node;
}

// EXTRACT "(" field FROM source ")".
TZORExprNodePtr Extract(TZORExprParser& parser) {
  static constexpr std::string_view kFields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserExtractLeftParen);
  if (parser.Token().TokenType != tktReservedWord) parser.RaiseTokenExpected(err::kSqlParserExtractField, kFields);
  TZORDateTimeExtractField field;
  switch (parser.Token().ReservedWord) {
    case rwYEAR: field = dtefYear; break;
    case rwMONTH: field = dtefMonth; break;
    case rwDAY: field = dtefDay; break;
    case rwHOUR: field = dtefHour; break;
    case rwMINUTE: field = dtefMinute; break;
    case rwSECOND: field = dtefSecond; break;
    default:
      parser.RaiseTokenExpected(err::kSqlParserExtractUnknownField, kFields);
  }
  parser.Next();
  if (!parser.IsKeyword(rwFROM)) parser.RaiseTokenExpected(err::kSqlParserExtractFrom, "FROM");
  parser.Next();
  // The source is a value primary in the grammar; the parser offers value
  // expressions, which read every value primary and a little more.
  TZORExprNodePtr source = parser.ValueExpression();
  if (!source) parser.RaiseArgumentExpected(err::kSqlParserExtractArgument, "EXTRACT (... FROM ...)");
  ExpectRightParenthesis(parser, err::kSqlParserExtractRightParen);
  return std::make_unique<TZORExprNodeDateFunction>(doEXTRACT, field, std::move(source));
}

// TODATE "(" string "," 'mask' ")".
TZORExprNodePtr ToDate(TZORExprParser& parser) {
  TZORNestingGuard level(parser);
  parser.Next();
  ExpectLeftParenthesis(parser, err::kSqlParserToDateLeftParen);
  TZORExprNodePtr text = parser.StringValueExpression();
  if (!text) parser.RaiseArgumentExpected(err::kSqlParserToDateArgument, "ToDate");
  if (!IsComma(parser)) parser.RaiseTokenExpected(err::kSqlParserToDateComma, ",");
  parser.Next();
  const std::string format = DateFormatText(parser, err::kSqlParserToDateFormat);
  ExpectRightParenthesis(parser, err::kSqlParserToDateRightParen);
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
  if (!StartsDateTimeFunction(parser.Token())) return nullptr;
  switch (parser.Token().ReservedWord) {
    case rwCURRENT_TIME: return Clock(parser, doCURRENT_TIME);
    case rwCURRENT_DATE: return Clock(parser, doCURRENT_DATE);
    case rwTODATE: return ToDate(parser);
    default: return Clock(parser, doSYSDATE);  // SYSDATE, NOW, CURRENT_TIMESTAMP
  }
}

bool StartsDateTimeFunction(const TToken& token) {
  if (token.TokenType != tktReservedWord) return false;
  switch (token.ReservedWord) {
    case rwSYSDATE: case rwNOW: case rwCURRENT_TIMESTAMP: case rwCURRENT_TIME: case rwCURRENT_DATE: case rwTODATE:
      return true;
    default:
      return false;
  }
}

TZORExprNodePtr MakeConcatNode(std::vector<TZORExprNodePtr> operands) {
  if (operands.empty()) return nullptr;
  auto node = NewNode<TZORExprNodeStringFunction>(doCONCAT);
  for (TZORExprNodePtr& operand : operands) node->AddChild(std::move(operand));
  return node;
}

}  // namespace zor
