// CREATE [UNIQUE] INDEX name ON table (column {ASC|DESC|CASE|NOCASE}, ...)
// and DROP INDEX [databasefile.]table.name [PASSWORD password].
//
// Both reach their table like the table statements do
// (zor_sql_table_access.h) and let the engine's errors through unchanged
// (20022 for an index that exists, 20021 for one that does not).
#pragma once

#include <vector>

#include "engine/components/statements/zor_ddl_table.h"

namespace zor {

class TZORDDLCreateIndex : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  void Parse() override;
  void ExecSQL() override;

  bool Unique = false;
  zet::AnsiString IndexName;
  TZORSQLTableRef Table;
  std::vector<TZORIndexField> ZORIndexFields;
};

class TZORDDLDropIndex : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  void Parse() override;
  void ExecSQL() override;

  zet::AnsiString IndexName;
  TZORSQLTableRef Table;
};

}  // namespace zor
