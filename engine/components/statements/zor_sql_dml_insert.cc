/*
 * Parses an INSERT and posts its rows, which come either from VALUES lists or from a query. Parse
 * fills Table and FieldNames, then either FieldValues with parameter_items_ beside it, or
 * InternalSelecter; ExecSQL picks its path by whether InternalSelecter is set. Both paths turn the
 * column names into field numbers once and hand rows of values in that same order to the target.
 * VALUES rows are posted singly, while the rows of a query go in as one batch.
 */
#include "engine/components/statements/zor_sql_dml_insert.h"

#include <algorithm>

#include "engine/components/statements/zor_sql_dml_target.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"

namespace zor {

namespace {

constexpr TTokenTypes kTableTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};
// A keyword is accepted as a table name at the start but not after a dot, so this set leaves
// tktReservedWord out.
constexpr TTokenTypes kFileTableTokens{tktString, tktQuotedString, tktBracketedString, tktParameter};

// The target columns of the rows: the list's columns, or all of the
// table's in order.
std::vector<int32_t> TargetColumns(TZORSQLDMLTarget& target, const std::vector<zet::AnsiString>& names) {
  std::vector<int32_t> field_nos;
  // The count is held at zero or above before the cast, since a negative one would become a huge
  // size_t.
  field_nos.reserve(names.empty() ? static_cast<size_t>(std::max(target.FieldCount(), 0)) : names.size());
  if (names.empty()) {
    for (int32_t i = 0; i < target.FieldCount(); ++i) field_nos.push_back(i);
  } else {
    for (const zet::AnsiString& name : names) field_nos.push_back(target.FieldNo(name));
  }
  return field_nos;
}

void CheckValueCount(const TZORSQLDMLTarget& target, size_t columns, size_t values) {
  if (columns != values)
    throw EZORException(err::kSqlDmlValueCountMismatch,
                        {target.TableName(), static_cast<int32_t>(columns), static_cast<int32_t>(values)});
}

}  // namespace

TZORSQLInsert::TZORSQLInsert(TZORLexer& lex, TZORSQLQueryContext& query) : TZORSQLCommand(lex, query) {}

TZORSQLInsert::~TZORSQLInsert() = default;

void TZORSQLInsert::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlInsertBlank);
  if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndAfterInsert);
  if (!IsWord(rwINTO)) RaiseExpected(err::kSqlInsertIntoExpected, "INTO");
  NextToken();
  ParseTableName();
  // A parenthesis here may open a column list or a query. One token of lookahead decides, without
  // moving the lexer, so ParseSelect still finds the parenthesis as the current token.
  if (Token.TokenType == tktLeftParenthesis) {
    TToken next;
    LLex.LookNextToken(next);
    if (IsReservedWord(next, rwSELECT)) {
      ParseSelect(true);
      return;
    }
    for (;;) {
      if (!NextToken() || !kNameOrKeywordTokens.Contains(Token.TokenType))
        RaiseAtToken(err::kSqlInsertFieldNameExpected);
      // The text is taken as it stands, so a keyword can name a column. SELECT cannot be the first
      // name in the list, because the test above reads it as a query.
      FieldNames.push_back(Token.Text);
      if (!NextToken() || (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis))
        RaiseAtToken(err::kSqlInsertFieldSeparator);
      if (Token.TokenType == tktRightParenthesis) break;
    }
    if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndAfterFields);
  }
  if (IsWord(rwVALUES)) {
    ParseValues();
  } else if (Token.TokenType == tktLeftParenthesis) {
    // Reached after a column list, as in `INSERT INTO t (a) (SELECT ...)`; without a list the
    // lookahead above has already dealt with it.
    ParseSelect(true);
  } else if (IsWord(rwSELECT)) {
    ParseSelect(false);
  } else {
    RaiseAtPosition(err::kSqlInsertEndAfterFields);
  }
}

void TZORSQLInsert::ParseTableName() {
  if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlInsertTableNameExpected);
  if (IsWord(rwMEMORY)) {
    Table.InMemory = IntoMemory = true;
    if (!NextToken() || !kTableTokens.Contains(Token.TokenType))
      RaiseAtToken(err::kSqlInsertTableAfterMemoryExpected);
  }
  Table.TableName = NameOf(Token);
  // Unlike ReadTableName, this treats the end of the command as an error after each part, since an
  // INSERT still needs its rows. No alias is read either.
  if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndAfterTable);
  if (Token.TokenType == tktDot) {
    Table.DatabaseFileName = Table.TableName;
    if (!NextToken() || !kFileTableTokens.Contains(Token.TokenType))
      RaiseAtToken(err::kSqlInsertTableAfterDotExpected);
    Table.TableName = NameOf(Token);
    if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndAfterTable);
  }
  if (IsWord(rwPASSWORD)) {
    if (!NextToken() || (Token.TokenType != tktQuotedString && Token.TokenType != tktParameter))
      RaiseAtToken(err::kSqlInsertPasswordExpected);
    Table.Password = NameOf(Token);
    if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndAfterPassword);
  }
}

void TZORSQLInsert::ParseValues() {
  if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseAtToken(err::kSqlInsertValuesLeftParen);
  int32_t lone_items = 0;
  int32_t parameters_in_items = 0;
  bool all_lone = true;
  for (;;) {
    // Kept for the count error below, which is found at the closing parenthesis but reported at
    // the opening one.
    const TToken row_start = Token;
    std::vector<std::unique_ptr<TZORSQLExpression>> row;
    std::vector<ParameterItem> parameters;
    for (;;) {
      if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndInValues);
      // The token number before the expression is read; comparing it with the number afterwards
      // tells how many tokens the expression used.
      const int32_t first = LLex.GetCurrentTokenNo();
      const TToken first_token = Token;
      auto value = std::make_unique<TZORSQLExpression>();
      value->ParseForValueExpression(LLex);
      if (value->IsEmpty()) {
        // The expression parser moved the lexer but not Token, so Token is refreshed before the
        // error quotes it. `(1,)` ends up here, with the closing parenthesis as the offending
        // token.
        CurrentToken();
        RaiseAtToken(err::kSqlInsertValueExpected);
      }
      // One token of its own: a parameter, a number, a quoted text, NULL.
      ParameterItem parameter;
      // An item that starts at token 7 and leaves the lexer at 8 used one token. `5 + 1` would
      // leave it at 10 and is not lone, although it starts with a number.
      const bool lone = LLex.GetCurrentTokenNo() == first + 1 &&
                        (first_token.TokenType == tktParameter || first_token.TokenType == tktInt ||
                         first_token.TokenType == tktFloat || first_token.TokenType == tktQuotedString ||
                         IsReservedWord(first_token, rwNULL));
      all_lone = all_lone && lone;
      // A parameter token without a value object is not counted, so the totals compared at the end
      // differ and the statement is not run again.
      if (lone && first_token.TokenType == tktParameter && first_token.ParamValue != nullptr) {
        parameter = {first_token.ParamValue, first_token.ParamValue->DataType(), first_token.ParamValue->IsNull()};
        ++parameters_in_items;
      }
      // Counts each item, lone or not; all_lone carries the distinction.
      ++lone_items;
      row.push_back(std::move(value));
      // Pushed for literals and expressions too, with a null value, so that row and item indexes
      // match those of FieldValues.
      parameters.push_back(parameter);
      if (!CurrentToken()) RaiseAtPosition(err::kSqlInsertEndInValues);
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) RaiseAtToken(err::kSqlInsertFieldSeparator);
    }
    // Every row, not only the first, must fill the listed columns.
    if (!FieldNames.empty() && FieldNames.size() != row.size())
      throw EZORException(err::kSqlInsertValueCountMismatch,
                          {static_cast<int32_t>(FieldNames.size()), static_cast<int32_t>(row.size()),
                           row_start.LineNum, row_start.ColumnNum});
    FieldValues.push_back(std::move(row));
    parameter_items_.push_back(std::move(parameters));
    if (!NextToken() || Token.TokenType != tktComma) {
      // Every parameter of the command must be one of the items.
      int32_t parameters_in_command = 0;
      // Looks at the whole command, so a parameter used as the table name or password is counted
      // as well.
      for (const TToken& token : LLex.Command(LLex.CurrentCommandNo()).Tokens)
        if (token.TokenType == tktParameter) ++parameters_in_command;
      // With one parameter and the number 5 as items the totals are 1 and 1, and the statement may
      // run again. A password parameter makes them 2 and 1, which rules it out, because its value
      // was already copied into Table while parsing.
      runs_again_ = all_lone && lone_items > 0 && parameters_in_command == parameters_in_items;
      return;
    }
    if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseAtToken(err::kSqlInsertValuesLeftParen);
  }
}

void TZORSQLInsert::ParseSelect(bool in_parentheses) {
  if (in_parentheses) NextToken();
  InternalSelecter = NewCommand<TZORSQLUnion>(LLex, LQuery);
  if (!in_parentheses) return;
  // The nested query left the lexer on the token after itself, so Token has to be refreshed before
  // the closing parenthesis is tested.
  if (!CurrentToken() || Token.TokenType != tktRightParenthesis) RaiseAtPosition(err::kSqlInsertSelectRightParen);
  NextToken();
}

void TZORSQLInsert::InsertValues(TZORSQLDMLTarget& target) {
  const std::vector<int32_t> field_nos = TargetColumns(target, FieldNames);
  // The widths of the rows are checked in a pass of their own, so a wrong count in the last row
  // raises before the first row is posted.
  for (const auto& row : FieldValues) {
    // A column of the table that a row gives no value for (the list,
    // when there is one, matches every row already).
    if (row.size() < field_nos.size()) {
      // The row's size is the index of the first column left without a value: with 3 columns and 2
      // values, field_nos[2] is the third column.
      const TZORFieldDef& column = *target.Cursor().VisibleFieldDefs.GetDef(field_nos[row.size()]);
      throw EZORException(err::kSqlInsertValueUndefined,
                          {column.Name, std::string(AdvancedFieldTypeToSqlName(column.AdvancedFieldType()))});
    }
    CheckValueCount(target, field_nos.size(), row.size());
  }
  std::vector<TZORVariant> values(field_nos.size());
  for (size_t r = 0; r < FieldValues.size(); ++r) {
    const auto& row = FieldValues[r];
    for (size_t k = 0; k < row.size(); ++k) {
      const ParameterItem& parameter = parameter_items_[r][k];
      // A lone parameter is read through its pointer, which picks up a value bound since the
      // parse; other items are evaluated. The values vector is shared by the rows, and each row
      // overwrites all of it because the widths were checked above.
      values[k].Assign(parameter.value != nullptr ? *parameter.value : *row[k]->GetValue(true));
    }
    target.InsertRow(field_nos, values);
    // Raised row by row, so after a failure it still counts the rows posted before it.
    ++RowsAffected;
  }
}

bool TZORSQLInsert::CanRunAgain() const {
  if (!runs_again_ || InternalSelecter != nullptr) return false;
  for (const auto& row : parameter_items_)
    for (const ParameterItem& parameter : row)
      if (parameter.value != nullptr &&
          (parameter.value->DataType() != parameter.type || parameter.value->IsNull() != parameter.null))
        return false;
  return true;
}

void TZORSQLInsert::ExecSQL() {
  RowsAffected = 0;
  if (InternalSelecter == nullptr) {
    std::unique_ptr<TZORSQLDMLTarget> target = TakeKeptTarget(LQuery, Table);
    InsertValues(*target);
    // Reached only when the rows were posted. If InsertValues raises, the target is destroyed with
    // its unique_ptr and not kept for a later INSERT.
    KeepTarget(std::move(target), LQuery, Table);
    return;
  }
  TZORSQLDMLTarget target(LQuery, Table);
  const std::vector<int32_t> field_nos = TargetColumns(target, FieldNames);

  // The query runs first and its rows are kept in its own result, so a
  // query over the target itself reads the rows as they were.
  InternalSelecter->ExecSQL();
  std::unique_ptr<TZORCursor> source = InternalSelecter->TakeResultCursor();
  // The column count below depends on these definitions, so they are set up when the result has
  // none yet.
  if (source->VisibleFieldDefs.Count() == 0) source->InternalInitFieldDefs();
  source->UseOwnRecordBuffers();
  const int32_t source_columns = source->VisibleFieldDefs.Count();
  // A query of the wrong width is refused before the table is locked.
  CheckValueCount(target, field_nos.size(), static_cast<size_t>(source_columns));

  target.LockForChange(retry::kSqlInsertTableLock, false);
  std::vector<TZORVariant> values(field_nos.size());
  int32_t inserted = 0;
  target.RunBatch([&] {
    source->InternalFirst();
    while (source->GetRecordBuffer(grmNext) == grrOK) {
      // The width check made source_columns equal to the size of values, so the index stays in
      // range.
      for (int32_t i = 0; i < source_columns; ++i) source->GetFieldContents(values[static_cast<size_t>(i)], i);
      target.InsertRow(field_nos, values);
      ++inserted;
    }
  });
  target.Unlock();
  // A cancelled batch posted nothing: only a finished one counts.
  RowsAffected = inserted;
}

}  // namespace zor
