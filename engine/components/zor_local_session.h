// TZORLocalSession: one connection of this process to a database, joining
// its owner (a database component) to the shared data of that database.
//
// Which shared data a session uses (MatchesDatabaseData):
//   - DatabaseName exactly "MEMORY" or "TEMP": the process's in-memory or
//     temporary database.
//   - otherwise the disk database data of the same file and the same
//     session name (compared upper-cased). "The same file" is decided by
//     the file's identity (device and inode), not by its name: two
//     spellings of a path, or a link, reach one database, and two different
//     files never share one, even after a rename or a re-creation under the
//     old name.
// The database component passes its session name only in multi-user mode,
// so single-user connections of the process to one file share one database
// data (its page cache, file handle, connection slot and session id 0: what
// one connection has written and not committed, the others see and commit
// with theirs), while multi-user connections under different session names
// meet as separate processes do.
//
// The session carries the settings the disk engine reads when it opens or
// creates a file (password and cipher, page size, pages per extent,
// maximum connections, read-only, exclusive, multi-user, session name);
// after connecting to a disk database they hold the file's values.
//
// Connected is true while the session is attached to a database data. A
// connect that fails inside the engine (a wrong password, 30445) leaves the
// session attached, so that its owner's disconnect releases what the
// connect made; disconnecting the last session of a disk database frees
// that database's data and closes the file. The MEMORY and TEMP databases
// live until the component layer ends.
//
// Locking: connect, disconnect and create run under the process-wide list
// of database data (zor_database_data_list.h); transactions, table lists and
// flushes take only the database data's own lock.
//
// What lives as long as a transaction: an INSERT may keep the table it
// wrote open for the next INSERT into that table while the session stays
// in one transaction (statements/zor_sql_dml_target.h), since opening the
// table is most of what a single-row INSERT costs. The session owns what
// is kept and frees it when the transaction ends (Commit, Rollback, or the
// rollback of a disconnect), before committing or rolling back, so that
// nothing kept stays open past the transaction, as if each statement had
// closed its table. Whatever needs a table to itself inside the
// transaction (the session's cursors that empty, delete, rename or create
// a table or open one exclusively, zor_local_cursor.h) has the session
// free what it keeps first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/tables/zor_session.h"
#include "platform/os/clock.h"

namespace zor {

class TZORDatabaseData;
class TZORDiskDatabaseData;

// Something a session keeps for the rest of its transaction; freeing it
// lets go of what it holds.
class TZORTransactionKept {
 public:
  virtual ~TZORTransactionKept() = default;
};

class TZORLocalSession : public TZORBaseSession {
 public:
  // `sleeper` paces the lock retries of this session's cursors and, for a
  // disk database this session opens first, of the storage (tests pass a
  // fake one).
  explicit TZORLocalSession(zet::Sleeper& sleeper = zet::SystemSleeper());
  // Disconnects; never raises.
  ~TZORLocalSession() override;

  bool GetConnected() const override { return database_data_ != nullptr; }
  void SetConnected(bool value) override;
  // The disk database's flag; false for other databases and when closed.
  bool GetSuppressDBHeaderErrors() const override;
  void SetSuppressDBHeaderErrors(bool value) override;
  // Writes a new file from the session's settings. 20092 "Cannot create
  // database. Database is already open" when the process has the file open
  // under the same session name.
  void CreateDatabase() override;
  // Hears every file operation of a disk database's CreateDatabase ('w',
  // 'a', 's', 'f' as TZORDatabaseFile's observer); tests make one fail.
  std::function<void(char operation, int64_t offset, int64_t count)> CreationIoObserver;
  // Files are deleted and renamed by the database component itself.
  void DeleteDatabase() override {}
  void RenameDatabase(std::string_view) override {}
  // The tables of the attached database (nothing when not connected).
  void GetTablesList(std::vector<zet::AnsiString>& list) override;
  bool TableExists(std::string_view table_name) override;

  void StartTransaction() override { InTransaction = true; }
  // 20229 "Database is not within a transaction. Cannot perform operation"
  // outside a transaction. A failed commit leaves InTransaction set; one
  // that wrote the transaction but could not have the disk confirm it
  // (45701) ends it. Both free what the transaction kept first (also when
  // they then fail).
  void Commit(bool do_flush_buffers) override;
  void Rollback() override;
  // Keeps `kept` until the transaction ends; outside a transaction it is
  // freed at once.
  void KeepForTransaction(std::unique_ptr<TZORTransactionKept> kept);
  // Hands back the first thing kept that `match` accepts, or null.
  std::unique_ptr<TZORTransactionKept> TakeKept(const std::function<bool(TZORTransactionKept&)>& match);
  // Frees everything kept; never raises.
  void FreeKept() noexcept;
  void FlushBuffers() override;

  // A disk database's file cut after its last used page; nothing for others.
  // 42650 on a read-only connection, before anything is written.
  void TruncateDatabase();
  // The connections recorded in a disk database's file; 0 for others.
  int32_t GetDBFileConnectionsCount();

  // The shared data the session is attached to (not owned), or null.
  TZORDatabaseData* DatabaseData() const { return database_data_; }
  // Null unless attached to a disk database.
  TZORDiskDatabaseData* DiskDatabaseData() const;
  zet::Sleeper& Sleeper() const { return sleeper_; }
  // The component layer ends while the session is still attached: its
  // database data is being freed, and the session forgets it.
  void DatabaseDataFreed() { database_data_ = nullptr; }

  // The file's password and cipher; filled in place by the owner.
  TZORPassword& Password() { return password_; }
  const TZORPassword& Password() const { return password_; }
  int32_t PageSize = 4096;
  int32_t PageCountInExtent = 8;

 private:
  bool MatchesDatabaseData(TZORDatabaseData& data) const;
  TZORDatabaseData* FindDatabaseData() const;
  TZORDatabaseData* CreateDiskDatabaseData();
  TZORDatabaseData* FindOrCreateDatabaseData();
  void Connect();
  void Disconnect();
  TZORDatabaseData& Attached() const;

  zet::Sleeper& sleeper_;
  std::vector<std::unique_ptr<TZORTransactionKept>> kept_;
  TZORDatabaseData* database_data_ = nullptr;
  TZORPassword password_;
};

// The sleeper that paces `session`'s lock waits: a local session's own,
// else the system's.
zet::Sleeper& LockWaitSleeperOf(TZORBaseSession* session);

}  // namespace zor
