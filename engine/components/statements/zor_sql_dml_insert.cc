#include "engine/components/statements/zor_sql_dml_insert.h"

#include "engine/components/statements/zor_sql_dml_target.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"

namespace zor {

namespace {

constexpr TTokenTypes kTableTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};
constexpr TTokenTypes kFileTableTokens{tktString, tktQuotedString, tktBracketedString, tktParameter};

// The target columns of the rows: the list's columns, or all of the
// table's in order.
std::vector<int32_t> TargetColumns(TZORSQLDMLTarget& target, const std::vector<zet::AnsiString>& names) {
  std::vector<int32_t> field_nos;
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
  for (;;) {
    const TToken row_start = Token;
    std::vector<std::unique_ptr<TZORSQLExpression>> row;
    for (;;) {
      if (!NextToken()) RaiseAtPosition(err::kSqlInsertEndInValues);
      auto value = std::make_unique<TZORSQLExpression>();
      value->ParseForValueExpression(LLex);
      if (value->IsEmpty()) {
        CurrentToken();
        RaiseAtToken(err::kSqlInsertValueExpected);
      }
      row.push_back(std::move(value));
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
    if (!NextToken() || Token.TokenType != tktComma) return;
    if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseAtToken(err::kSqlInsertValuesLeftParen);
  }
}

void TZORSQLInsert::ParseSelect(bool in_parentheses) {
  if (in_parentheses) NextToken();
  InternalSelecter = NewCommand<TZORSQLUnion>(LLex, LQuery);
  if (!in_parentheses) return;
  if (!CurrentToken() || Token.TokenType != tktRightParenthesis) RaiseAtPosition(err::kSqlInsertSelectRightParen);
  NextToken();
}

void TZORSQLInsert::InsertValues(TZORSQLDMLTarget& target) {
  const std::vector<int32_t> field_nos = TargetColumns(target, FieldNames);
  for (const auto& row : FieldValues) {
    // A column of the table that a row gives no value for (the list,
    // when there is one, matches every row already).
    if (row.size() < field_nos.size()) {
      const TZORFieldDef& column = *target.Cursor().VisibleFieldDefs.GetDef(field_nos[row.size()]);
      throw EZORException(err::kSqlInsertValueUndefined,
                          {column.Name, std::string(AdvancedFieldTypeToSqlName(column.AdvancedFieldType()))});
    }
    CheckValueCount(target, field_nos.size(), row.size());
  }
  std::vector<TZORVariant> values(field_nos.size());
  for (const auto& row : FieldValues) {
    for (size_t k = 0; k < row.size(); ++k) values[k].Assign(*row[k]->GetValue(true));
    target.InsertRow(field_nos, values);
    ++RowsAffected;
  }
}

void TZORSQLInsert::ExecSQL() {
  RowsAffected = 0;
  if (InternalSelecter == nullptr) {
    std::unique_ptr<TZORSQLDMLTarget> target = TakeKeptTarget(LQuery, Table);
    InsertValues(*target);
    KeepTarget(std::move(target), LQuery, Table);
    return;
  }
  TZORSQLDMLTarget target(LQuery, Table);
  const std::vector<int32_t> field_nos = TargetColumns(target, FieldNames);

  // The query runs first and its rows are kept in its own result, so a
  // query over the target itself reads the rows as they were.
  InternalSelecter->ExecSQL();
  std::unique_ptr<TZORCursor> source = InternalSelecter->TakeResultCursor();
  if (source->VisibleFieldDefs.Count() == 0) source->InternalInitFieldDefs();
  source->UseOwnRecordBuffers();
  const int32_t source_columns = source->VisibleFieldDefs.Count();
  CheckValueCount(target, field_nos.size(), static_cast<size_t>(source_columns));

  target.LockForChange(retry::kSqlInsertTableLock, false, err::kSqlInsertTableLocked);
  std::vector<TZORVariant> values(field_nos.size());
  int32_t inserted = 0;
  target.RunBatch([&] {
    source->InternalFirst();
    while (source->GetRecordBuffer(grmNext) == grrOK) {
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
