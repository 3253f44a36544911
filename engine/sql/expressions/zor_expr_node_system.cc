// The system and BLOB nodes and their parser hooks (zor_expr_parser.h).
#include "engine/sql/expressions/zor_expr_node_system.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/crypto/string_format.h"
#include "engine/sql/expressions/zor_expr_parser.h"
#include "engine/sql/expressions/zor_subquery.h"

namespace zor {

// Evaluates ROWNUM, LASTAUTOINC and MIMETOBIN in SQL expressions and recognises their syntax. Both
// parser hooks return null, with the parser unmoved, when the current token is not one of their
// words; once it is, a wrong punctuation token raises an error instead of letting another
// alternative try. The hooks read their arguments first and build the node last. The operator that
// a constructor hands to the base class decides which branch GetDataValue and GetDataType take.
TZORExprNodeSystem::TZORExprNodeSystem() : TZORExprNode(doROWNUM, true, false) {}

TZORExprNodeSystem::TZORExprNodeSystem(TZORSubqueryRunner& runner, std::string table_name, std::string column_name,
                                       bool in_memory)
    : TZORExprNode(doLASTAUTOINC, true, false),
      runner_(&runner),
      FTableName(std::move(table_name)),
      FColumnName(std::move(column_name)),
      FInMemory(in_memory) {
  // Called here for the type it puts into FFieldType; the returned number is dropped, since
  // GetDataValue asks again at each evaluation.
  runner_->LastAutoincValue(FTableName, FColumnName, FInMemory, FFieldType);
}

TZORVariant* TZORExprNodeSystem::GetDataValue() {
  switch (Operator) {
    case doLASTAUTOINC: {
      // A local takes the type, so FFieldType keeps what the constructor learnt and GetDataType
      // gives the same answer throughout.
      TZORAdvancedFieldType type = aftUnknown;
      const int64_t last = runner_->LastAutoincValue(FTableName, FColumnName, FInMemory, type);
      Value.Clear(bftSignedInt64);
      Value.SetAsInt64(last);
      return &Value;
    }
    case doROWNUM:
      // Counting comes before the value is set, so the first evaluation gives 1; evaluating the
      // node twice for one row uses up two numbers.
      ++FRowNumValue;
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(FRowNumValue);
      return &Value;
    default:
      throw EZORException(err::kSqlSystemUnknownOperator, {DataOperatorToText(Operator)});
  }
}

TZORAdvancedFieldType TZORExprNodeSystem::GetDataType() {
  switch (Operator) {
    case doLASTAUTOINC:
      return FFieldType;
    case doROWNUM:
      return aftInteger;
    default:
      return aftUnknown;
  }
}

TZORExprNodeBlob::TZORExprNodeBlob(std::string_view mime_text) : TZORExprNode(doMIMETOBIN, true, false) {
  const std::string bytes = zorcrypto::MimeDecode(mime_text);
  Value.Clear(bftBlob);
  // Text that decodes to no bytes skips SetData, so Value stays as Clear left it.
  if (!bytes.empty()) Value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
}

// --- Parser hooks ------------------------------------------------------------------

TZORExprNodePtr ParseSystemFunction(TZORExprParser& parser) {
  if (parser.IsKeyword(rwROWNUM)) {
    parser.Next();
    return std::make_unique<TZORExprNodeSystem>();
  }
  if (!parser.IsKeyword(rwLAST_AUTOINC)) return nullptr;
  parser.Next();
  if (parser.Token().TokenType != tktLeftParenthesis) parser.RaiseTokenExpected(err::kSqlLastAutoincLeftParen, "(");
  parser.Next();
  const std::string table = parser.Token().Text;
  parser.Next();
  bool in_memory = false;
  if (parser.IsKeyword(rwMEMORY)) {
    in_memory = true;
    parser.Next();
  }
  if (parser.Token().TokenType != tktComma) parser.RaiseTokenExpected(err::kSqlLastAutoincCommaExpected, ",");
  parser.Next();
  const std::string column = parser.Token().Text;
  parser.Next();
  if (parser.Token().TokenType != tktRightParenthesis)
    parser.RaiseTokenExpected(err::kSqlLastAutoincRightParen, ")");
  parser.Next();
  // Tested after the whole call is read, so a syntax error is reported before a missing runner;
  // the dereference below depends on this test.
  if (parser.Lexer().SubqueryRunner == nullptr) throw EZORException(err::kSqlSubqueryNoContext);
  return std::make_unique<TZORExprNodeSystem>(*parser.Lexer().SubqueryRunner, table, column, in_memory);
}

TZORExprNodePtr ParseBlobFunction(TZORExprParser& parser) {
  if (!parser.IsKeyword(rwMIMETOBIN)) return nullptr;
  parser.Next();
  if (parser.Token().TokenType != tktLeftParenthesis) parser.RaiseTokenExpected(err::kSqlMimeToBinLeftParen, "(");
  parser.Next();
  if (parser.Token().TokenType != tktQuotedString)
    parser.Raise(err::kSqlMimeToBinStringExpected, {"MimeToBin()", parser.Token().Text});
  const std::string text = parser.Token().Text;
  parser.Next();
  if (parser.Token().TokenType != tktRightParenthesis) parser.RaiseTokenExpected(err::kSqlMimeToBinRightParen, ")");
  parser.Next();
  return std::make_unique<TZORExprNodeBlob>(text);
}

}  // namespace zor
