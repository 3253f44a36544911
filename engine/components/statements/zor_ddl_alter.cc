/*
 * Parses and runs the statements that change an existing table: adding, modifying, dropping and
 * renaming columns, and renaming the table. Parsing only records the action in AlterType, with the
 * names or column definitions it needs; the table is opened when the statement is executed.
 * Renames go straight to the table, while the other actions edit a copy of its field and index
 * definitions and then have the table restructured to match.
 */
#include "engine/components/statements/zor_ddl_alter.h"

#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/case_map.h"

namespace zor {

void TZORDDLAlterTable::Parse() {
  if (!NextToken()) throw EZORException(err::kSqlAlterTableBlank);
  ReadTableName(Table);
  // A token that is no reserved word gets this error; a reserved word other than the four actions
  // gets the one at the end.
  if (Token.TokenType != tktReservedWord) RaiseAtToken(err::kSqlAlterActionExpected);
  if (IsWord(rwADD) || IsWord(rwMODIFY)) {
    AlterType = IsWord(rwADD) ? atAdd : atModify;
    NextToken();
    ReadColumnList();
    NextToken();  // past the list's ")"
  } else if (IsWord(rwDROP)) {
    AlterType = atDrop;
    NextToken();
    // Accepts "DROP a", "DROP COLUMN a" and "DROP (a, b)". The parenthesis is noted before it is
    // passed, so that its partner can be skipped after the names.
    const bool in_parentheses = Token.TokenType == tktLeftParenthesis;
    if (IsWord(rwCOLUMN) || in_parentheses) NextToken();
    ReadFieldNameList(DropColumnNamesList);
    if (in_parentheses && Token.TokenType == tktRightParenthesis) NextToken();
  } else if (IsWord(rwRENAME)) {
    ParseRename();
  } else {
    RaiseAtToken(err::kSqlAlterActionUnknown);
  }
}

// TO directly after RENAME means the table; otherwise the form is "RENAME a TO b" or "RENAME
// COLUMN a TO b". The old and new names are added in pairs, since ExecSQL walks both lists by one
// index.
void TZORDDLAlterTable::ParseRename() {
  if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
  if (IsWord(rwTO)) {
    AlterType = atRenameTable;
    if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
    NewTableName = NameOf(Token);
    NextToken();
    return;
  }
  AlterType = atRenameColumn;
  if (IsWord(rwCOLUMN) && !NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
  RenameColumnOldNamesList.push_back(Token.Text);
  if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
  if (!IsWord(rwTO)) RaiseExpected(err::kSqlAlterRenameTo, "TO");
  if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
  RenameColumnNewNamesList.push_back(Token.Text);
  NextToken();
}

void TZORDDLAlterTable::ExecSQL() {
  RaiseAs(err::kSqlAlterTableFailed, [&] {
    auto table = PrepareTable();
    switch (AlterType) {
      case atRenameTable:
        table->RenameTable(NewTableName);
        break;
      case atRenameColumn:
        for (size_t i = 0; i < RenameColumnOldNamesList.size(); ++i)
          table->RenameField(RenameColumnOldNamesList[i], RenameColumnNewNamesList[i]);
        break;
      default:
        Restructure(*table);
    }
  });
}

namespace {

// A dropped column takes the indexes over it along: an index cannot be
// rebuilt without one of its columns, and keeping it over the remaining
// ones would change what it keeps unique.
void DropIndexesOn(TZORAdvIndexDefs& indexes, const zet::AnsiString& column) {
  const zet::AnsiString key = zet::AnsiUpperCase(column);
  // Runs backwards because a deletion moves the later definitions down: after deleting 1 of 0 to
  // 2, index 0 is still in its place.
  for (int32_t i = indexes.Count() - 1; i >= 0; --i) {
    for (const zet::AnsiString& name : SplitNameList(indexes.Defs(i).Fields)) {
      if (zet::AnsiUpperCase(name) != key) continue;
      indexes.DeleteIndexDef(indexes.Defs(i).Name);
      // Definition i is gone now, so a second match must not delete another one in its place.
      break;
    }
  }
}

}  // namespace

void TZORDDLAlterTable::Restructure(TZORSQLTableAccess& table) {
  TZORAdvFieldDefs fields;
  TZORAdvIndexDefs indexes;
  table.ReadDefs(fields, indexes);
  // Indexes brought by the statement are a change by themselves, even when every column to add
  // already exists.
  bool changed = !Indexes.empty();
  switch (AlterType) {
    case atAdd:
      for (const auto& def : SQLFieldDefs) {
        if (fields.Find(def->FieldName) != nullptr) {
          // With CreateIfNotExists an existing column is left as it is, whatever its definition;
          // without it the exception comes before the table has been restructured.
          if (def->CreateIfNotExists) continue;
          throw EZORException(err::kSqlAlterColumnExists, {def->FieldName});
        }
        CopyFieldDef(fields.AddFieldDef(), *def);
        changed = true;
      }
      break;
    case atModify:
      for (const auto& def : SQLFieldDefs) {
        TZORAdvFieldDef* target = fields.Find(def->FieldName);
        if (target == nullptr) throw EZORException(err::kSqlAlterColumnNotFound, {def->FieldName});
        CopyFieldDef(*target, *def);
        changed = true;
      }
      break;
    default:
      for (const zet::AnsiString& name : DropColumnNamesList) {
        fields.DeleteFieldDef(name);
        DropIndexesOn(indexes, name);
      }
      changed = true;
  }
  // Spares the restructuring when ADD found all its columns present and brought no index.
  if (!changed) return;
  BuildIndexDefs(indexes);
  zet::AnsiString log;
  bool done = false;
  RaiseAs(err::kSqlAlterRestructureFailed, [&] { done = table.RestructureTable(fields, indexes, log); });
  // Restructuring can also fail by returning false; the log then goes into the error.
  if (!done) throw EZORException(err::kSqlAlterRestructureFailed, {log});
}

// Leaves the same AlterType and NewTableName as "ALTER TABLE a RENAME TO b".
void TZORDDLRenameTable::Parse() {
  if (!NextToken()) throw EZORException(err::kSqlRenameTableBlank);
  ReadTableName(Table);
  if (!IsWord(rwTO)) RaiseExpected(err::kSqlRenameTableTo, "TO");
  if (!NextToken()) RaiseAtPosition(err::kSqlCommandUnexpectedEnd);
  NewTableName = NameOf(Token);
  AlterType = atRenameTable;
  NextToken();
}

}  // namespace zor
