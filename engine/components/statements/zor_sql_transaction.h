// The transaction statements START TRANSACTION, COMMIT [WORK] [FLUSH] and
// ROLLBACK: they run the query's database component's StartTransaction,
// Commit and Rollback, whose errors (a transaction already active, none
// active) pass through unchanged. Tokens after the statement's words are
// ignored, except that any FLUSH after COMMIT makes the commit flush.
#pragma once

#include "engine/components/statements/zor_sql_command.h"

namespace zor {

class TZORSQLStartTransaction : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  void Parse() override;
  void ExecSQL() override;
};

class TZORSQLCommit : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  void Parse() override;
  void ExecSQL() override;

  bool FFlush = false;
};

class TZORSQLRollback : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  void Parse() override;
  void ExecSQL() override;
};

}  // namespace zor
