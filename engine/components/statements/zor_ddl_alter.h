// ALTER TABLE (ADD, MODIFY and DROP columns, RENAME a column, RENAME TO a
// new table name) and RENAME [TABLE] t TO u.
//
// ADD, MODIFY and DROP restructure the table (zor_sql_table_access.h): the
// table's current definitions are read, changed as the statement says and
// the table rebuilt with its records. What follows DROP is read by its
// grammar: DROP COLUMN a, b, DROP (a, b) and DROP a, b drop columns; any
// other keyword there (DROP INDEX i, say) is no column name and raises the
// name list's 10408 instead of dropping a column named by the next word.
// Every execution error comes back as 30265 "Error altering table: '%s'".
// One action per statement: a token after it raises 20260.
#pragma once

#include <vector>

#include "engine/components/statements/zor_ddl_table.h"

namespace zor {

enum TAlterType : uint8_t { atAdd, atDrop, atModify, atRenameColumn, atRenameTable };

class TZORDDLAlterTable : public TZORDDLTableManipulation {
 public:
  using TZORDDLTableManipulation::TZORDDLTableManipulation;
  void Parse() override;
  void ExecSQL() override;

  TAlterType AlterType = atAdd;
  std::vector<zet::AnsiString> DropColumnNamesList;
  std::vector<zet::AnsiString> RenameColumnOldNamesList;
  std::vector<zet::AnsiString> RenameColumnNewNamesList;
  zet::AnsiString NewTableName;
  // A new password and encryption for the table: kept for the table's
  // definition, though no statement's text sets them.
  zet::AnsiString NewPassword;
  bool NewEncrypted = false;

 private:
  void ParseRename();
  void Restructure(TZORSQLTableAccess& table);
};

class TZORDDLRenameTable : public TZORDDLAlterTable {
 public:
  using TZORDDLAlterTable::TZORDDLAlterTable;
  void Parse() override;
};

}  // namespace zor
