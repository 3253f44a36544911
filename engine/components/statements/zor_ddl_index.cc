/*
 * Reads CREATE INDEX and DROP INDEX from the lexer's tokens and carries them out on a table.
 * Parsing only fills the statement's own fields (index name, table reference, column list).
 * Execution opens the table from that reference and hands over the finished definition or the
 * name, so Parse has to run first.
 */
#include "engine/components/statements/zor_ddl_index.h"

#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/index_defs.h"

namespace zor {

void TZORDDLCreateIndex::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlCreateIndexBlank);
  if (IsWord(rwUNIQUE)) {
    Unique = true;
    ExpectNextToken({tktReservedWord}, err::kSqlCreateIndexAfterUnique);
  }
  if (!IsWord(rwINDEX)) RaiseAtToken(err::kSqlCreateIndexKeyword);
  ExpectNextToken(kNameOrKeywordTokens, err::kSqlCreateIndexNameExpected);
  IndexName = Token.Text;
  ExpectNextToken({tktReservedWord}, err::kSqlCreateIndexOnExpected);
  if (!IsWord(rwON)) RaiseAtToken(err::kSqlCreateIndexOnKeyword);
  NextToken();
  ReadTableName(Table);
  if (Token.TokenType != tktLeftParenthesis) RaiseAtToken(err::kSqlCreateIndexLeftParen);
  for (;;) {
    ExpectNextToken(kNameOrKeywordTokens, err::kSqlCreateIndexColumnExpected);
    // PASSWORD stands where a column could, but its value goes to the table reference and adds no
    // index field: (a, PASSWORD 'x') indexes a alone.
    if (IsWord(rwPASSWORD)) {
      ExpectNextToken({tktQuotedString, tktParameter}, err::kSqlCreateIndexPasswordExpected);
      Table.Password = NameOf(Token);
      ExpectNextToken({tktComma, tktRightParenthesis}, err::kSqlCreateIndexSeparator);
      if (Token.TokenType == tktRightParenthesis) break;
      continue;
    }
    TZORIndexField field;
    field.FieldName = Token.Text;
    for (;;) {
      if (!NextToken()) RaiseAtPosition(err::kSqlCreateIndexEnd);
      if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
      // The last direction word wins: a DESC ASC leaves desc false.
      if (IsWord(rwASC) || IsWord(rwDESC)) field.desc = IsWord(rwDESC);
      if (IsWord(rwCASE) || IsWord(rwNOCASE)) field.nocase = IsWord(rwNOCASE);
    }
    ZORIndexFields.push_back(std::move(field));
    if (Token.TokenType == tktRightParenthesis) break;
  }
  NextToken();  // past the list's ")"
}

void TZORDDLCreateIndex::ExecSQL() {
  TZORAdvIndexDef def;
  def.Name = IndexName;
  // For (a, b DESC NOCASE) the lists become Fields "a;b", DescFields "b" and CaseInsFields "b".
  const auto append = [](zet::AnsiString& list, const zet::AnsiString& item) {
    if (!list.empty()) list += ";";
    list += item;
  };
  for (const TZORIndexField& field : ZORIndexFields) {
    append(def.Fields, field.FieldName);
    if (field.desc) append(def.DescFields, field.FieldName);
    if (field.nocase) append(def.CaseInsFields, field.FieldName);
  }
  def.Options = Unique ? zetdb::TIndexOptions(zetdb::ixUnique) : zetdb::TIndexOptions(0);
  TZORSQLTableAccess table(LQuery, Table, Table.InMemory || LQuery.InMemory());
  table.AddIndex(def);
}

void TZORDDLDropIndex::Parse() {
  if (!NextToken()) RaiseAtPosition(err::kSqlDropIndexEnd);
  ReadTableName(Table);
  // ReadTableName takes at most two dotted parts. A dot still waiting means file.table.index, with
  // the index name next.
  if (Token.TokenType == tktDot) {
    if (!NextToken()) RaiseAtPosition(err::kSqlDropIndexDotEnd);
    IndexName = Token.Text;
    NextToken();
  } else {
    // With two parts, t.i was read as database file t and table i, so both move one place: the
    // index is i, the table t.
    IndexName = Table.TableName;
    Table.TableName = Table.DatabaseFileName;
    Table.DatabaseFileName.clear();
  }
  if (Table.TableName.empty()) {
    // A lone name ends up as the index name with no table. Token has already moved past it, so its
    // text is put back for the error.
    Token.Text = IndexName;
    RaiseAtToken(err::kSqlDropIndexTableExpected);
  }
  if (IsWord(rwPASSWORD)) {
    if (!NextToken() || (Token.TokenType != tktQuotedString && Token.TokenType != tktParameter))
      RaiseAtToken(err::kSqlDropIndexPasswordExpected);
    Table.Password = NameOf(Token);
    NextToken();
  }
}

void TZORDDLDropIndex::ExecSQL() {
  TZORSQLTableAccess table(LQuery, Table, Table.InMemory || LQuery.InMemory());
  table.DeleteIndex(IndexName);
}

}  // namespace zor
