#include "engine/components/statements/zor_sql_dml_target.h"

#include "engine/components/statements/zor_sql_query_locks.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {

namespace {

// A record write the component refused because another connection holds
// the table (the cursor's -13) is the statement's "Table is locked".
void RaiseIfTableLocked(const EZOREngineError& e) {
  if (e.ErrorCode() == NativeCode(TZORCursorError::TableLocked)) throw EZORException(err::kSqlChangeTableLocked);
}

}  // namespace

TZORSQLDMLTarget::TZORSQLDMLTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref)
    : TZORSQLDMLTarget(query, ref, ref.InMemory || query.InMemory()) {}

TZORSQLDMLTarget::TZORSQLDMLTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref, bool in_memory)
    : access_(query, ref, in_memory), table_(access_.NewTableComponent()), alias_(ref.Alias) {
  if (!in_memory && ref.DatabaseFileName.empty()) database_ = query.Database();
  // Opening reads the first row: it waits for a table another process
  // writes as a query does, and says "Table is locked" as a query does.
  // The cursor only holds the shared lock around the open.
  std::unique_ptr<TZORLocalCursor> locker = access_.OpenLockCursor();
  TZORSQLQueryLocks locks({locker.get()});
  locks.Take();
  table_->Open();
  locks.Release();
}

TZORSQLDMLTarget::~TZORSQLDMLTarget() {
  Unlock();
  try {
    if (table_->State() == zetdb::dsInsert || table_->State() == zetdb::dsEdit) table_->Cancel();
    table_->Close();
  } catch (...) {  // closing after a failure: the failure is what the caller hears of
  }
}

TZORCursor& TZORSQLDMLTarget::Cursor() { return *table_->Handle(); }

int32_t TZORSQLDMLTarget::FieldCount() const { return table_->Handle()->VisibleFieldDefs.Count(); }

int32_t TZORSQLDMLTarget::FieldNo(std::string_view name) const {
  const int32_t field_no = table_->Handle()->VisibleFieldDefs.GetDefNumberByName(name);
  if (field_no < 0) throw EZORException(err::kSqlDmlFieldNotFound, {std::string(name), TableName()});
  return field_no;
}

std::unique_ptr<TZORLocalCursor> TZORSQLDMLTarget::OpenScanCursor() const {
  std::unique_ptr<TZORLocalCursor> cursor = access_.OpenReadCursor();
  cursor->UseOwnRecordBuffers();
  cursor->SQLAlias = alias_;
  return cursor;
}

void TZORSQLDMLTarget::LockForChange(const TZORRetryPolicy& policy, bool one_try_rounds) {
  if (InTransaction()) return;
  TZORCursor& cursor = Cursor();
  bool taken = false;
  // In single-user mode only a transaction of another connection of this
  // process can hold the table, and it ends by that connection's own call,
  // not by waiting here: one try.
  const TZORBaseSession* session = access_.Session();
  if (session == nullptr || !session->MultiUser) {
    taken = cursor.LockTable(ltRW, 1, 0, true);
  } else if (one_try_rounds) {
    // One try at a time with the statement's own pause between tries, so
    // that nothing of this process is held while another finishes; for
    // the policy's time (TZORRetryWait).
    zet::Sleeper& sleeper = LockWaitSleeperOf(access_.Session());
    const TZORRetryWait wait(policy, sleeper.PauseClock());
    for (;;) {
      taken = cursor.LockTable(ltRW, 1, 0, true);
      if (taken || wait.Over()) break;
      sleeper.SleepMs(static_cast<uint32_t>(policy.DelayMs));
      if (wait.Over()) break;
    }
  } else {
    taken = cursor.LockTable(ltRW, policy.TryCount, policy.DelayMs, true);
  }
  if (!taken) throw EZORException(err::kSqlChangeTableLocked);
  holds_rw_ = true;
  holds_xirw_ = cursor.LockTable(ltXIRW, 1, 0, true);
}

void TZORSQLDMLTarget::Unlock() noexcept {
  try {
    if (holds_xirw_) Cursor().UnlockTable(ltXIRW, true);
  } catch (...) {  // released with the session at the latest
  }
  try {
    if (holds_rw_) Cursor().UnlockTable(ltRW, true);
  } catch (...) {
  }
  holds_xirw_ = holds_rw_ = false;
}

void TZORSQLDMLTarget::Pause(int32_t ms) {
  LockWaitSleeperOf(access_.Session()).SleepMs(static_cast<uint32_t>(ms));
}

void TZORSQLDMLTarget::RunBatch(const std::function<void()>& change) {
  TZORCursor& cursor = Cursor();
  cursor.BeginBatchUpdate();
  const auto drop = [&] {
    try {
      if (table_->State() == zetdb::dsInsert || table_->State() == zetdb::dsEdit) table_->Cancel();
    } catch (...) {  // the batch is dropped below in any case
    }
    cursor.CancelBatchUpdate();
  };
  try {
    change();
  } catch (const EZOREngineError& e) {
    drop();
    RaiseIfTableLocked(e);
    throw;
  } catch (...) {
    drop();
    throw;
  }
  cursor.EndBatchUpdate();
}

std::vector<zetdb::TBookmark> TZORSQLDMLTarget::FindRows(TZORSQLExpression* where,
                                                        const std::function<void(TZORLocalCursor& scan)>& each) {
  std::unique_ptr<TZORLocalCursor> scan = OpenScanCursor();
  std::vector<zetdb::TBookmark> rows;
  if (where != nullptr) scan->SetSQLFilter(where, nullptr, nullptr);
  try {
    scan->InternalFirst();
    while (scan->GetRecordBuffer(grmNext) == grrOK) {
      zetdb::TBookmark& bookmark = rows.emplace_back(TZORDataSet::kBookmarkSize, uint8_t{0});
      StorePageItemID(bookmark.data(), scan->CurrentRecordID);
      if (each) each(*scan);
    }
  } catch (...) {
    scan->SQLFilterExpression = nullptr;
    throw;
  }
  scan->SQLFilterExpression = nullptr;
  scan->CloseTable();
  return rows;
}

void TZORSQLDMLTarget::InsertRow(const std::vector<int32_t>& field_nos, const std::vector<TZORVariant>& values) {
  TZORTable& table = *table_;
  table.Insert();
  try {
    for (size_t i = 0; i < field_nos.size(); ++i) table.SetFieldValue(values[i], field_nos[i], false);
    table.Post();
  } catch (const EZOREngineError& e) {
    if (table.State() == zetdb::dsInsert) table.Cancel();
    RaiseIfTableLocked(e);
    throw;
  } catch (...) {
    if (table.State() == zetdb::dsInsert) table.Cancel();
    throw;
  }
}

// --- Kept targets ------------------------------------------------------------------------

namespace {

// The session that keeps a target of `ref` of `query`, or null when such a
// target is not kept.
TZORLocalSession* KeepingSession(TZORSQLQueryContext& query, const TZORSQLTableRef& ref) {
  if (ref.InMemory || query.InMemory() || !ref.DatabaseFileName.empty()) return nullptr;
  TZORDatabase* database = query.Database();
  if (database == nullptr || !database->Connected()) return nullptr;
  auto* session = dynamic_cast<TZORLocalSession*>(database->Handle());
  return session != nullptr && session->InTransaction ? session : nullptr;
}

}  // namespace

bool TZORSQLDMLTarget::Serves(TZORSQLQueryContext& query, const TZORSQLTableRef& ref) const {
  // The same spelling: a name that differs only in case would still be the
  // same table, but nothing is gained by proving it.
  return database_ != nullptr && database_ == query.Database() && access_.TableName() == ref.TableName &&
         alias_ == ref.Alias;
}

std::unique_ptr<TZORSQLDMLTarget> TakeKeptTarget(TZORSQLQueryContext& query, const TZORSQLTableRef& ref) {
  if (TZORLocalSession* session = KeepingSession(query, ref)) {
    std::unique_ptr<TZORTransactionKept> kept = session->TakeKept([&](TZORTransactionKept& candidate) {
      auto* target = dynamic_cast<TZORSQLDMLTarget*>(&candidate);
      return target != nullptr && target->Serves(query, ref);
    });
    if (kept != nullptr) return std::unique_ptr<TZORSQLDMLTarget>(static_cast<TZORSQLDMLTarget*>(kept.release()));
  }
  return std::make_unique<TZORSQLDMLTarget>(query, ref);
}

void KeepTarget(std::unique_ptr<TZORSQLDMLTarget> target, TZORSQLQueryContext& query, const TZORSQLTableRef& ref) {
  TZORLocalSession* session = KeepingSession(query, ref);
  if (session == nullptr || !target->Serves(query, ref)) return;  // closed here
  session->KeepForTransaction(std::move(target));
}

}  // namespace zor
