/*
 * Turns the text of table statements into column and index definitions and runs CREATE, DROP and
 * TRUNCATE TABLE. Parsing collects columns and keys in the statement object, each column with
 * flags for the attributes that were written. Execution translates them into the engine's
 * definitions and passes them to the table access, so Parse must come before ExecSQL. The readers
 * share one current token: each starts on the token its caller checked and leaves Token on the
 * first one it did not use, except where a reader says otherwise.
 */
#include "engine/components/statements/zor_ddl_table.h"

#include <array>
#include <cctype>
#include <limits>

#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/storage/compression/zor_compression.h"
#include "platform/dataset/index_defs.h"
#include "platform/text/case_map.h"
#include "platform/text/number_text.h"

namespace zor {

namespace {

// The range test relies on the order of the enum: the types from aftChar to aftWideString must
// stay together. A type listed here must be written with a size in parentheses.
bool IsSizedType(TZORAdvancedFieldType type) {
  return (type >= aftChar && type <= aftWideString) || type == aftBytes || type == aftVarBytes;
}

// The auto-increment type of an integer type's width, inside AUTOINC(...).
TZORAdvancedFieldType AutoincOfWidth(TZORAdvancedFieldType type) {
  switch (type) {
    case aftShortint: return aftAutoIncShortint;
    case aftSmallint: return aftAutoIncSmallint;
    case aftInteger: return aftAutoInc;
    case aftLargeint: return aftAutoIncLargeint;
    case aftByte: return aftAutoIncByte;
    case aftWord: return aftAutoIncWord;
    case aftCardinal: return aftAutoIncCardinal;
    // A type that already is an auto-increment type stands for itself. The rest give aftUnknown,
    // which the caller reports as an unsupported type.
    default: return IsAutoincAdvancedFieldType(type) ? type : aftUnknown;
  }
}

// Compares exactly, so the caller has to pass the word in upper case.
bool IsDefaultWord(const std::string& upper) {
  static constexpr std::array<std::string_view, 5> kWords{"NOW", "CURRENT_TIMESTAMP", "CURRENT_TIME",
                                                          "CURRENT_DATE", "SYSDATE"};
  for (std::string_view w : kWords)
    if (upper == w) return true;
  return false;
}

// A string literal the lexer reads back as `text`: in double quotes, inner
// double quotes doubled.
zet::AnsiString QuotedLiteral(std::string_view text) {
  // For example, the text a"b becomes "a""b", outer quotes included.
  zet::AnsiString out = "\"";
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

// The token after the current one is an operator ("||", "+", ...): a
// quoted string there starts an expression, not a literal default.
bool OperatorFollows(const TZORLexer& lex) {
  // Only looks ahead: the lexer stays on the quoted string, so the caller can still take it as a
  // literal.
  TToken next;
  if (!lex.LookNextToken(next) || next.TokenType != tktString || next.Text.empty()) return false;
  // Operators and plain names share the type tktString. One letter, digit or underscore is enough
  // to make the token a word, so "||" counts as an operator and "abc" does not.
  for (char c : next.Text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') return false;
  return true;
}

bool IsFloatingType(TZORBaseFieldType type) {
  return type == bftSingle || type == bftDouble || type == bftExtended || type == bftCurrency;
}

// The stored form of an evaluated DEFAULT (see the header).
void StoreDefault(TZORVariant& target, const TZORVariant& value, const TToken& last) {
  // A last token NULL clears the default whatever the expression gave. The test comes first
  // because the branches below would store a value.
  if (value.IsNull() || IsReservedWord(last, rwNULL)) {
    target.Clear();
    return;
  }
  if (value.IsNumericDataType()) {
    // The last token decides as well as the value's type: a default ending in a floating literal
    // is kept as a double even if its value has another numeric type.
    const bool floating = IsFloatingType(value.DataType()) || last.TokenType == tktFloat;
    if (floating) {
      target.SetAsDouble(value.AsDouble());
    } else {
      target.SetAsInt64(value.AsInt64());
    }
    return;
  }
  if (value.IsDateTimeDataType()) {
    target.Assign(value);
    return;
  }
  if (value.IsStringDataType()) {
    // Quoted again here, so that a string computed by an expression has the same stored form as a
    // literal taken straight from the statement.
    target.SetAsAnsiString(QuotedLiteral(value.AsAnsiString()));
    return;
  }
  target.SetAsAnsiString(value.AsAnsiString());
}

}  // namespace

void RaiseAs(const ZORError& error, const std::function<void()>& action) {
  try {
    action();
  } catch (const EZORException& e) {
    // The message names one code: this one.
    throw EZORException(error, {e.Text()});
  } catch (const std::exception& e) {
    // The original exception's type and code end here; only its text goes on, without the native
    // error ending.
    throw EZORException(error, {std::string(WithoutNativeErrorEnding(e.what()))});
  }
}

TZORDDLTableManipulation::~TZORDDLTableManipulation() = default;

void TZORDDLTableManipulation::CheckNoSurplusToken() {
  TToken next;
  if (LLex.LookNextToken(next)) {
    // The token looked at becomes the current one so that the error points at it and not at the
    // last valid token.
    Token = next;
    RaiseAtToken(err::kSqlDdlSurplusToken);
  }
}

std::unique_ptr<TZORSQLTableAccess> TZORDDLTableManipulation::PrepareTable() {
  // Either side can ask for memory: the table reference itself or the query the statement runs in.
  return std::make_unique<TZORSQLTableAccess>(LQuery, Table, Table.InMemory || LQuery.InMemory());
}

// --- Column list ---------------------------------------------------------------------------

void TZORDDLTableManipulation::ReadColumnList() {
  // Loads Token from the lexer's present position before the check, without moving on.
  CurrentToken();
  if (Token.TokenType != tktLeftParenthesis) RaiseExpected(err::kSqlColumnListLeftParen, "(");
  // On entry to each round Token is "(" or ",", and ExpectNextToken steps over it. Both readers
  // must therefore stop on the separator after their element, or the next round would skip a
  // token.
  while (Token.TokenType != tktRightParenthesis) {
    ExpectNextToken(kNameOrKeywordTokens, err::kSqlColumnNameExpected);
    if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE) || IsWord(rwINDEX)) {
      ReadConstraint();
    } else {
      ReadColumn();
    }
    // Tested before the separator check, which would otherwise report the end of the command as a
    // wrong token.
    if (Token.TokenType == tktNone) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    if (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis)
      RaiseAtToken(err::kSqlColumnOptionSeparator);
  }
}

void TZORDDLTableManipulation::ReadConstraint() {
  TZORDDLIndex index;
  if (IsWord(rwPRIMARY)) {
    index.Primary = true;
    if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    // KEY may be left out: PRIMARY (a), PRIMARY KEY (a) and PRIMARY KEY pk (a) all arrive at the
    // same place. What stands before "(" is the name.
    if (IsWord(rwKEY) && !NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    if (Token.TokenType != tktLeftParenthesis) {
      index.IndexName = Token.Text;
      if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    }
  } else {
    if (IsWord(rwUNIQUE)) {
      index.Unique = true;
      if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
      if (!IsWord(rwINDEX)) RaiseExpected(err::kSqlColumnListLeftParen, "INDEX");
    }
    if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    // The name is optional. If it is absent it stays empty and BuildIndexDefs makes one up; a
    // token that is neither a name nor "(" falls through to the error below.
    if (Token.TokenType != tktLeftParenthesis && kNameOrKeywordTokens.Contains(Token.TokenType)) {
      index.IndexName = Token.Text;
      if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    }
  }
  if (Token.TokenType != tktLeftParenthesis) RaiseExpected(err::kSqlColumnListLeftParen, "(");
  ReadIndexColumns(index);
  Indexes.push_back(std::move(index));
}

// Starts on "(" and finishes one token past ")", so that ReadColumnList finds the separator after
// the constraint.
void TZORDDLTableManipulation::ReadIndexColumns(TZORDDLIndex& index) {
  for (;;) {
    ExpectNextToken(kNameOrKeywordTokens, err::kSqlColumnNameExpected);
    TZORIndexField field;
    field.FieldName = Token.Text;
    for (;;) {
      if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
      if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
      // Later words override earlier ones, so a DESC ASC is ascending. Direction and case are
      // independent of each other.
      if (IsWord(rwASC)) field.desc = false;
      if (IsWord(rwDESC)) field.desc = true;
      if (IsWord(rwCASE)) field.nocase = false;
      if (IsWord(rwNOCASE)) field.nocase = true;
    }
    index.IndexFields.push_back(std::move(field));
    if (Token.TokenType == tktRightParenthesis) break;
  }
  NextToken();
}

void TZORDDLTableManipulation::ReadColumn() {
  auto def = std::make_unique<TSQLFieldDef>();
  if (IsWord(rwIF)) {
    ExpectNextToken(kAnyToken, err::kSqlColumnIfNot);
    if (!IsWord(rwNOT)) RaiseExpected(err::kSqlColumnIfNot, "NOT");
    ExpectNextToken(kAnyToken, err::kSqlColumnIfNotExists);
    if (!IsWord(rwEXISTS)) RaiseExpected(err::kSqlColumnIfNotExists, "EXISTS");
    ExpectNextToken(kNameOrKeywordTokens, err::kSqlColumnNameExpected);
    def->CreateIfNotExists = true;
  }
  def->FieldName = Token.Text;
  // Token moves from the name to the type here, so FieldName has to be taken before this call.
  ExpectNextToken({tktString, tktBracketedString, tktReservedWord}, err::kSqlColumnTypeExpected);
  ReadType(*def);
  ReadColumnOptions(*def);
  SQLFieldDefs.push_back(std::move(def));
}

void TZORDDLTableManipulation::ReadType(TSQLFieldDef& def) {
  def.FieldType = SqlNameToAdvancedFieldType(Token.Text);
  if (def.FieldType == aftUnknown) RaiseAtToken(err::kSqlColumnTypeUnknown);
  def.newFieldType = true;
  if (IsSizedType(def.FieldType)) {
    ExpectNextToken({tktLeftParenthesis}, err::kSqlColumnSizeLeftParen);
    ExpectNextToken({tktInt}, err::kSqlColumnSizeNumber);
    int64_t size = 0;
    // Zero is accepted as a size. The upper bound keeps the cast to 32 bits below exact:
    // 2147483647 passes, 2147483648 raises.
    if (!zet::TryStrToInt64(Token.Text, size) || size < 0 || size > std::numeric_limits<int32_t>::max())
      RaiseAtToken(err::kSqlColumnSizeNumber);
    def.Length = static_cast<int32_t>(size);
    def.newLength = true;
    ExpectNextToken({tktRightParenthesis}, err::kSqlColumnSizeRightParen);
  } else if (IsAutoincAdvancedFieldType(def.FieldType)) {
    TToken next;
    // The options are optional, so the parenthesis is only looked at first. Without one Token must
    // stay on the type name, because the NextToken at the end moves on by exactly one.
    if (LLex.LookNextToken(next) && next.TokenType == tktLeftParenthesis) {
      NextToken();
      ReadAutoincOptions(def);
    }
  }
  // Leaves the type name, or the ")" that closed its size or options, and stands on the first
  // column option or the separator.
  NextToken();
}

int64_t TZORDDLTableManipulation::ReadInteger(const ZORError& at_end, const ZORError& not_a_number) {
  if (!NextToken()) RaiseAtPosition(at_end);
  bool negative = false;
  if (Token.TokenType == tktString && Token.Text == "-") {
    negative = true;
    if (!NextToken()) RaiseAtPosition(at_end);
  }
  if (Token.TokenType != tktInt) RaiseAtToken(not_a_number);
  std::string_view digits = Token.Text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    // A sign can be a token of its own or part of the number's text, and two minus signs cancel
    // out: "-" followed by "-5" gives 5.
    negative = negative != (digits.front() == '-');
    digits.remove_prefix(1);
  }
  if (digits.empty()) RaiseAtToken(not_a_number);
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') RaiseAtToken(not_a_number);
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checks before multiplying, since unsigned arithmetic would wrap unnoticed. With magnitude
    // 1844674407370955161 a further 5 still fits and gives UINT64_MAX, while a 6 raises.
    if (magnitude > (UINT64_MAX - digit) / 10) RaiseAtToken(err::kSqlNumberTooLarge);
    magnitude = magnitude * 10 + digit;
  }
  // The negative side reaches one further: 9223372036854775808 is valid after a minus sign and too
  // large without one.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) RaiseAtToken(err::kSqlNumberTooLarge);
  // 2^63 has no positive int64_t counterpart to negate, so the smallest value is returned
  // directly.
  if (negative) return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

void TZORDDLTableManipulation::ReadAutoincOptions(TSQLFieldDef& def) {
  // Settled once before the loop, because a width word changes FieldType. Only the plain
  // aftAutoInc takes a width; types that already name one refuse it.
  const bool width_allowed = def.FieldType == aftAutoInc;
  for (;;) {
    if (!NextToken()) RaiseAtPosition(err::kSqlAutoincOptionsEnd);
    if (Token.TokenType == tktRightParenthesis) return;
    // Commas are simply passed over, so INCREMENT 2, MINVALUE 1 and INCREMENT 2 MINVALUE 1 read
    // the same.
    if (Token.TokenType == tktComma) continue;
    const std::string word = zet::AnsiUpperCase(Token.Text);
    if (word == "INCREMENT") {
      def.AutoincIncrement = ReadInteger(err::kSqlAutoincOptionsEnd, err::kSqlNumberExpected);
      def.newAutoincIncrement = true;
    } else if (word == "INITIALVALUE" || word == "STARTVALUE") {
      def.AutoincLastValue = ReadInteger(err::kSqlAutoincOptionsEnd, err::kSqlNumberExpected);
      def.newAutoincLastValue = true;
    } else if (word == "MINVALUE") {
      def.AutoincMinValue = ReadInteger(err::kSqlAutoincOptionsEnd, err::kSqlNumberExpected);
      def.newAutoincMinValue = true;
    } else if (word == "MAXVALUE") {
      def.AutoincMaxValue = ReadInteger(err::kSqlAutoincOptionsEnd, err::kSqlNumberExpected);
      def.newAutoincMaxValue = true;
    } else if (word == "CYCLED" || word == "NOCYCLED") {
      def.AutoincCycled = word == "CYCLED";
      def.newAutoincCycled = true;
    } else if (word == "NOMINVALUE") {
      // Writes the limit's starting value but sets the flag too, so that CopyFieldDef replaces a
      // minimum the target already has. NOMAXVALUE does the same with INT64_MAX.
      def.AutoincMinValue = 0;
      def.newAutoincMinValue = true;
    } else if (word == "NOMAXVALUE") {
      def.AutoincMaxValue = INT64_MAX;
      def.newAutoincMaxValue = true;
    } else if (Token.TokenType == tktInt || Token.TokenType == tktFloat) {
      RaiseAtToken(width_allowed ? err::kSqlAutoincUnsupportedType : err::kSqlAutoincUnexpectedToken);
    } else if (width_allowed) {
      // A word that is no option is tried as a type name: one that reads as aftSmallint makes the
      // column aftAutoIncSmallint.
      const TZORAdvancedFieldType width = AutoincOfWidth(SqlNameToAdvancedFieldType(Token.Text));
      if (width == aftUnknown) RaiseAtToken(err::kSqlAutoincUnsupportedType);
      def.FieldType = width;
    } else {
      RaiseAtToken(err::kSqlAutoincUnexpectedToken);
    }
  }
}

void TZORDDLTableManipulation::MoveAfterOption() {
  ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktRightParenthesis, tktComma},
                  err::kSqlColumnOptionSeparator);
}

void TZORDDLTableManipulation::ReadColumnOptions(TSQLFieldDef& def) {
  // Each branch has to move Token past its option, or the loop would not end. The end of the
  // command stops it as well and is left to the caller to judge.
  while (Token.TokenType != tktNone && Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis) {
    if (IsWord(rwNOT)) {
      if (!NextToken()) RaiseAtPosition(err::kSqlColumnNotNullEnd);
      if (!IsWord(rwNULL)) RaiseAtToken(err::kSqlParserNotNullExpected);
      def.Required = def.newRequired = true;
      MoveAfterOption();
    } else if (IsWord(rwNULL)) {
      // An explicit NULL is a written attribute: with the flag set, the copy turns off Required on
      // a target that had it.
      def.Required = false;
      def.newRequired = true;
      MoveAfterOption();
    } else if (IsWord(rwBLOBBLOCKSIZE)) {
      const int64_t size = ReadInteger(err::kSqlCommandUnexpectedEnd, err::kSqlNumberExpected);
      // Checked before narrowing to 32 bits; a block size of zero is refused too.
      if (size <= 0 || size > std::numeric_limits<int32_t>::max()) RaiseAtToken(err::kSqlNumberTooLarge);
      def.BlobBlockSize = static_cast<int32_t>(size);
      def.newBlobBlockSize = true;
      MoveAfterOption();
    } else if (IsWord(rwBLOBCOMPRESSIONMODE)) {
      const int64_t mode = ReadInteger(err::kSqlCommandUnexpectedEnd, err::kSqlNumberExpected);
      // The mode is kept in one byte, where 256 would turn into 0.
      if (mode < 0 || mode > 255) RaiseAtToken(err::kSqlNumberTooLarge);
      def.BlobCompressionMode = static_cast<uint8_t>(mode);
      def.newBlobCompressionMode = true;
      MoveAfterOption();
    } else if (IsWord(rwBLOBCOMPRESSIONALGORITHM)) {
      if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
      def.BlobCompressionAlgorithm = static_cast<TCompressionAlgorithm>(GetCompressionAlgorithmByName(Token.Text));
      def.newBlobCompressionAlgorithm = true;
      MoveAfterOption();
    } else if (IsWord(rwDEFAULT)) {
      ReadDefault(def);
    } else if (IsWord(rwMINVALUE) || IsWord(rwMAXVALUE)) {
      // Remembered now, because ReadInteger moves Token onto the number and the keyword can no
      // longer be asked for.
      const bool min = IsWord(rwMINVALUE);
      TZORVariant& limit = min ? def.MinValue : def.MaxValue;
      limit.SetAsInt64(ReadInteger(err::kSqlColumnLimitEnd, err::kSqlColumnLimitNumberExpected));
      (min ? def.newMinValue : def.newMaxValue) = true;
      NextToken();
    } else if (IsWord(rwNOMINVALUE) || IsWord(rwNOMAXVALUE)) {
      // An empty limit with its flag set means "remove it": the copy puts the empty value over an
      // existing one. Without the flag the old limit would stay.
      const bool min = IsWord(rwNOMINVALUE);
      (min ? def.MinValue : def.MaxValue).Clear();
      (min ? def.newMinValue : def.newMaxValue) = true;
      NextToken();
    } else if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE)) {
      // A key on the column becomes an unnamed index over that one column, in the same list as the
      // table constraints. Column id with PRIMARY KEY later gets the name C_PK$id.
      TZORDDLIndex index;
      index.Primary = IsWord(rwPRIMARY);
      index.Unique = !index.Primary;
      index.IndexFields.push_back({def.FieldName, false, false});
      Indexes.push_back(std::move(index));
      NextToken();
      if (IsWord(rwKEY)) NextToken();
    } else {
      MoveAfterOption();
    }
  }
}

// Tries three forms in turn: a default word, a quoted literal, and an expression that is evaluated
// once, here, with its result stored. The first two skip evaluation, so NOW is kept as a word and
// not as the moment of parsing.
void TZORDDLTableManipulation::ReadDefault(TSQLFieldDef& def) {
  if (!NextToken()) RaiseAtPosition(err::kSqlColumnDefaultEnd);
  if (Token.TokenType == tktString || Token.TokenType == tktReservedWord || Token.TokenType == tktQuotedString) {
    std::string word = zet::AnsiUpperCase(Token.Text);
    // Single quotes still in the token's text are taken off for the comparison, so DEFAULT 'now'
    // is stored as the word NOW and not as a string.
    if (Token.TokenType == tktQuotedString && word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
      word = word.substr(1, word.size() - 2);
    if (IsDefaultWord(word)) {
      def.DefaultValue.SetAsAnsiString(word);
      def.newDefaultValue = true;
      MoveAfterOption();
      return;
    }
    // The original text is stored, not the upper-case copy made for the comparison.
    if (Token.TokenType == tktQuotedString && !OperatorFollows(LLex)) {
      def.DefaultValue.SetAsAnsiString(QuotedLiteral(Token.Text));
      def.newDefaultValue = true;
      MoveAfterOption();
      return;
    }
  }
  if (def.newDefaultValue) throw EZORException(err::kSqlColumnDefaultTwice, {def.FieldName});
  // Kept for the error messages: parsing the expression moves the lexer on, and the error should
  // point at where the default began.
  const TToken first = Token;
  TZORSQLExpression expression;
  expression.ParseForValueExpression(LLex);
  const int32_t after = LLex.GetCurrentTokenNo();
  // The expression parser moved the lexer, not Token. Reloading it lets ReadColumnOptions go on
  // with the token after the expression.
  CurrentToken();
  if (expression.IsEmpty() || after <= 0)
    throw EZORException(err::kSqlColumnDefaultInvalid, {first.Text, first.LineNum, first.ColumnNum});
  // StoreDefault needs the expression's last token, the one before the lexer's position: if the
  // lexer stands on token 7, this is token 6.
  const TToken last = LLex.Command(LLex.CurrentCommandNo()).Tokens.at(static_cast<size_t>(after - 1));
  try {
    const TZORVariant* value = expression.GetValue(true);
    if (value == nullptr) throw EZORException(err::kSqlColumnDefaultInvalid, {first.Text, first.LineNum, first.ColumnNum});
    StoreDefault(def.DefaultValue, *value, last);
  } catch (const EZORException&) {
    // Replaces errors from evaluation and storing by one that names the default's first token. The
    // one thrown above for a null pointer passes through here too and comes out the same.
    throw EZORException(err::kSqlColumnDefaultInvalid, {first.Text, first.LineNum, first.ColumnNum});
  }
  def.newDefaultValue = true;
}

// --- Definitions ---------------------------------------------------------------------------

void TZORDDLTableManipulation::CopyFieldDef(TZORAdvFieldDef& target, const TSQLFieldDef& source) {
  // The name is copied unconditionally, the rest only if its flag is set. A new attribute needs
  // its flag, its reader and a line here; without the line it would be parsed and then lost.
  target.Name = source.FieldName;
  if (source.newFieldType) target.DataType = source.FieldType;
  if (source.newLength) target.Size = source.Length;
  if (source.newRequired) target.Required = source.Required;
  if (source.newAutoincIncrement) target.AutoincIncrement = source.AutoincIncrement;
  // The two sides use different names: the value read from INITIALVALUE or STARTVALUE becomes the
  // definition's initial value.
  if (source.newAutoincLastValue) target.AutoincInitialValue = source.AutoincLastValue;
  if (source.newAutoincMinValue) target.AutoincMinValue = source.AutoincMinValue;
  if (source.newAutoincMaxValue) target.AutoincMaxValue = source.AutoincMaxValue;
  if (source.newAutoincCycled) target.AutoincCycled = source.AutoincCycled;
  if (source.newBlobBlockSize) target.BLOBBlockSize = source.BlobBlockSize;
  if (source.newBlobCompressionAlgorithm) target.BLOBCompressionAlgorithm = source.BlobCompressionAlgorithm;
  if (source.newBlobCompressionMode) target.BLOBCompressionMode = source.BlobCompressionMode;
  if (source.newDefaultValue) target.DefaultValue.Assign(source.DefaultValue);
  if (source.newMinValue) target.MinValue.Assign(source.MinValue);
  if (source.newMaxValue) target.MaxValue.Assign(source.MaxValue);
}

void TZORDDLTableManipulation::BuildFieldDefs(TZORAdvFieldDefs& fields) const {
  // Starts from an empty list, whereas BuildIndexDefs keeps what is already in its list and adds
  // to it.
  fields.Clear();
  for (const auto& def : SQLFieldDefs) CopyFieldDef(fields.AddFieldDef(), *def);
}

void TZORDDLTableManipulation::BuildIndexDefs(TZORAdvIndexDefs& indexes) const {
  for (const TZORDDLIndex& index : Indexes) {
    zet::AnsiString name = index.IndexName;
    if (name.empty()) {
      // Builds a name from kind and columns: UNIQUE over a and b gives C_Unique$a$b, a plain index
      // on a gives i$a. Direction and case do not enter the name.
      name = index.Primary ? "C_PK" : index.Unique ? "C_Unique" : "i";
      for (const TZORIndexField& field : index.IndexFields) name += "$" + field.FieldName;
    }
    zet::AnsiString fields, desc, nocase;
    const auto append = [](zet::AnsiString& list, const zet::AnsiString& item) {
      if (!list.empty()) list += ",";
      list += item;
    };
    // For (a, b DESC) fields is "a,b" and desc is "b", while nocase stays empty.
    for (const TZORIndexField& field : index.IndexFields) {
      append(fields, field.FieldName);
      if (field.desc) append(desc, field.FieldName);
      if (field.nocase) append(nocase, field.FieldName);
    }
    // Primary is tested first, so a primary key is passed with ixPrimary alone.
    const zetdb::TIndexOptions options = index.Primary ? zetdb::TIndexOptions(zetdb::ixPrimary)
                                         : index.Unique ? zetdb::TIndexOptions(zetdb::ixUnique)
                                                        : zetdb::TIndexOptions(0);
    indexes.Add(name, fields, options, false, desc, nocase);
  }
}

// --- CREATE TABLE --------------------------------------------------------------------------

void TZORDDLCreateTable::Parse() {
  if (!NextToken()) throw EZORException(err::kSqlCreateTableBlank);
  if (IsWord(rwIF)) {
    ExpectNextToken(kAnyToken, err::kSqlCreateTableIfNot);
    if (!IsWord(rwNOT)) RaiseExpected(err::kSqlCreateTableIfNot, "NOT");
    ExpectNextToken(kAnyToken, err::kSqlCreateTableIfNotExists);
    if (!IsWord(rwEXISTS)) RaiseExpected(err::kSqlCreateTableIfNotExists, "EXISTS");
    NextToken();
    FCreateIfNotExists = true;
  }
  ReadTableName(Table);
  ReadColumnList();
  // Has to run while Token is still on ")", since it looks at the token after the current one.
  // After the NextToken below it would miss the first surplus token.
  CheckNoSurplusToken();
  NextToken();  // past the list's ")": the command is used up
}

void TZORDDLCreateTable::ExecSQL() {
  auto table = PrepareTable();
  if (table->Exists()) {
    // Stands outside RaiseAs so that an existing table is reported under its own code and not as a
    // failed creation. With IF NOT EXISTS the statement ends quietly and the parsed columns are
    // not compared with the table.
    if (!FCreateIfNotExists) throw EZORException(err::kSqlCreateTableExists, {Table.TableName});
    return;
  }
  RaiseAs(err::kSqlCreateTableFailed, [&] {
    TZORAdvFieldDefs fields;
    BuildFieldDefs(fields);
    TZORAdvIndexDefs indexes;
    BuildIndexDefs(indexes);
    table->CreateTable(fields, indexes);
  });
}

// --- DROP TABLE, TRUNCATE TABLE ------------------------------------------------------------

void TZORDDLDropTable::Parse() {
  if (!NextToken()) throw EZORException(err::kSqlDropTableBlank);
  if (IsWord(rwIF)) {
    ExpectNextToken(kAnyToken, err::kSqlDropTableIfExists);
    if (!IsWord(rwEXISTS)) RaiseExpected(err::kSqlDropTableIfExists, "EXISTS");
    NextToken();
    IfExists = true;
  }
  ReadTableName(Table);
  // ReadTableName has already moved past the name, so the current token is itself the surplus one;
  // CREATE TABLE, still on its ")", has to look ahead instead.
  if (Token.TokenType != tktNone) RaiseAtToken(err::kSqlDdlSurplusToken);
}

void TZORDDLDropTable::ExecSQL() {
  RaiseAs(err::kSqlDropTableFailed, [&] {
    // Opened inside the action, so that a failure to reach the table is reported as a failed drop
    // as well.
    auto table = PrepareTable();
    if (table->Exists()) table->DeleteTable();
  });
}

void TZORDDLTruncateTable::Parse() {
  if (!NextToken()) throw EZORException(err::kSqlTruncateBlank);
  // The word TABLE is optional: TRUNCATE t and TRUNCATE TABLE t read the same.
  if (IsWord(rwTABLE)) NextToken();
  ReadTableName(Table);
  if (Token.TokenType != tktNone) RaiseAtToken(err::kSqlDdlSurplusToken);
}

void TZORDDLTruncateTable::ExecSQL() {
  // The table access is a temporary that lives until the end of this statement, so it is released
  // once EmptyTable returns or throws.
  RaiseAs(err::kSqlTruncateFailed, [&] { PrepareTable()->EmptyTable(); });
}

}  // namespace zor
