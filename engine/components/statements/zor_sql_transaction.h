// The transaction statements START TRANSACTION [WORK], COMMIT [WORK]
// [FLUSH] and ROLLBACK [WORK]: they run the query's database component's
// StartTransaction, Commit and Rollback, whose errors (a transaction
// already active, none active) pass through unchanged. COMMIT reads every
// token after it (any FLUSH makes the commit flush); after the words of
// the other two a token left over raises 20260, so that a form the engine
// does not have (ROLLBACK TO a savepoint, START TRANSACTION READ ONLY) is
// refused instead of run as the plain statement.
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
