// TZORSQLDMLTarget: the one table that an INSERT, UPDATE or DELETE changes,
// and the locks and batch these statements work in.
//
// Rows change through a table component (zor_table.h), never through a
// copy: defaults, constraints, auto-increment values, indexes and BLOBs are
// handled exactly as for a program that edits the table. The rows an
// UPDATE or DELETE changes are found by a second, read-only cursor of the
// same table (OpenScanCursor), so that the search never walks over the
// records the statement is changing.
//
// Locks, outside a transaction only: LockForChange takes ltRW for as long
// as the statement's retry policy says in wall time (TZORRetryWait), then
// tries ltXIRW once; Unlock gives back what was taken, also after a
// failure. Inside a transaction the statements take no table locks: the
// transaction's own locking holds, and the component's record writes take
// what they need.
//
// "Table is locked" is one code for INSERT, UPDATE and DELETE, 20223,
// whichever lock was refused: the statement's own, or the one a record
// write of the component takes (the cursor's -13, which InsertRow and
// RunBatch raise as 20223). Every other refused record write passes as the
// component raised it.
//
// Batch: RunBatch applies a change inside BeginBatchUpdate/EndBatchUpdate
// of the component's cursor; a failure cancels the batch, so the disk
// table is as it was before the change, and the error propagates. Inside a
// transaction the cursor has no batch (the transaction is the unit), and a
// table of the process's MEMORY database keeps the rows posted before the
// failure: the error still reaches the caller.
//
// Ownership: the target owns its table component and the connection to the
// table's database (TZORSQLTableAccess); both live for one ExecSQL, or, for
// an INSERT inside a transaction, as long as the session keeps the target
// (TakeKeptTarget and KeepTarget below).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_retry_policy.h"
#include "platform/dataset/db_types.h"

namespace zor {

class TZORCursor;
class TZORDatabase;
class TZORLocalCursor;
class TZORSQLExpression;
class TZORTable;
class TZORVariant;

namespace retry {
// INSERT ... SELECT asks once for ltRW: 90 seconds.
inline constexpr TZORRetryPolicy kSqlInsertTableLock{1125, 80};
// UPDATE and DELETE: one-try ltRW requests, 80 ms apart, for 90 seconds.
inline constexpr TZORRetryPolicy kSqlChangeTableLock{1125, 80};
// UPDATE runs a failed batch again, 100 ms later, up to 15 times.
inline constexpr TZORRetryPolicy kSqlUpdateRounds{15, 100};
}  // namespace retry

class TZORSQLDMLTarget : public TZORTransactionKept {
 public:
  // Opens the table component on the table `ref` names (the query's
  // database, another file or MEMORY), under the table's shared lock taken
  // as a query takes it (20225 when it stays locked).
  TZORSQLDMLTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref);
  ~TZORSQLDMLTarget() override;
  TZORSQLDMLTarget(const TZORSQLDMLTarget&) = delete;
  TZORSQLDMLTarget& operator=(const TZORSQLDMLTarget&) = delete;

  TZORTable& Table() { return *table_; }
  TZORCursor& Cursor();
  // Whether this target is the one `ref` of `query` names: the table of
  // the query's own database, by the same name and alias.
  bool Serves(TZORSQLQueryContext& query, const TZORSQLTableRef& ref) const;
  const zet::AnsiString& TableName() const { return access_.TableName(); }
  bool InTransaction() const { return access_.InTransaction(); }

  // The table's columns as the component shows them.
  int32_t FieldCount() const;
  // The number of the column `name` (ignoring case); 42401 when the table
  // has none of that name.
  int32_t FieldNo(std::string_view name) const;

  // A cursor of its own on the table, opened shared, with buffers of its
  // own: the search of the rows to change.
  std::unique_ptr<TZORLocalCursor> OpenScanCursor() const;

  // The table locks of a change (see above): ltRW in one request of the
  // policy, or, with `one_try_rounds`, in one-try requests the policy's
  // delay apart; 20223 "Table is locked" when it cannot be had. Nothing is
  // taken inside a transaction.
  void LockForChange(const TZORRetryPolicy& policy, bool one_try_rounds);
  void Unlock() noexcept;
  // Pauses through the session's sleeper.
  void Pause(int32_t ms);

  // Runs `change` in a batch of the component's cursor (see above); a
  // record write refused for the table's lock raises 20223.
  void RunBatch(const std::function<void()>& change);

  // The rows `where` selects (all rows when it is null), read by a scan
  // cursor of their own (index scans serve the condition where they can):
  // their bookmarks, in the order found. `each` is called on every row
  // while it is the scan cursor's current record. Every row is found once,
  // however the change will move it afterwards.
  std::vector<zetdb::TBookmark> FindRows(TZORSQLExpression* where,
                                         const std::function<void(TZORLocalCursor& scan)>& each);

  // Inserts one row: values[i] goes to column field_nos[i]; the row is
  // posted, or cancelled when anything fails (a post refused for the
  // table's lock raises 20223).
  void InsertRow(const std::vector<int32_t>& field_nos, const std::vector<TZORVariant>& values);

 private:
  TZORSQLDMLTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref, bool in_memory);

  TZORSQLTableAccess access_;
  std::unique_ptr<TZORTable> table_;
  zet::AnsiString alias_;  // the statement's name for the table, for nested queries
  TZORDatabase* database_ = nullptr;  // the query's, when the table is in it
  bool holds_rw_ = false;
  bool holds_xirw_ = false;
};

// The target an INSERT runs on, kept from one INSERT to the next.
//
// Opening the table component is most of what a single-row INSERT costs,
// and a program that inserts row by row in a transaction would pay it for
// every row. Inside one transaction of the session the table cannot change
// its structure (the statements that would are refused there, and a cursor
// that needs the table to itself has the session free what it keeps) and
// the transaction's own locks hold, so an INSERT's target is kept by the
// session while it stays in that transaction, and the next INSERT into the
// same table of the same database takes it instead of opening the table
// again. The session frees it when the transaction ends, before committing
// or rolling back (zor_local_session.h). Outside a transaction nothing is
// kept, and each INSERT opens and closes its table as it always has. Only
// a table of the query's own database is kept (not MEMORY, not another
// file); a target that a failure met is never kept.
//
// The kept target for `ref` of `query` when the session has one; else a
// newly opened one.
std::unique_ptr<TZORSQLDMLTarget> TakeKeptTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref);
// Hands `target` (opened for `ref` of `query`) to its session to keep when
// the session is in a transaction and the table may be kept; otherwise
// closes it.
void KeepTarget(std::unique_ptr<TZORSQLDMLTarget> target, TZORSQLQueryContext& query, const TZORSQLTableRef& ref);

}  // namespace zor
