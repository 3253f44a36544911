// TZORDiskDatabaseData: the shared in-process state of one open database
// file: the disk page manager, the system directory, the sessions file, the
// table list (catalog) and the table lock manager, with the sessions
// connected to it and the tables open in it.
//
// One object per database file per process. It is closed (no page manager
// and no system files) until the first session connects, and closed again
// when the last one leaves. CreateDatabase writes a new file and closes it;
// sessions open it by connecting.
//
// Session ids: in multi-user mode the sessions file's free connection
// slot; in single-user mode the lowest id (from 0) that no other session of
// the process has on this file, so that each connection keeps its own
// uncommitted pages; kEngineSessionID is the engine's own session (file
// creation, catalog changes).
//
// Transactions of the process's own connections (single-user mode): a
// connection shares this object, its page cache and its tables with every
// other single-user connection of the process to the file. A table that a
// connection's open transaction has changed is held by that connection until
// the transaction ends: the other connections cannot change it (the table
// data refuses them as the table locks refuse another process) and read it
// as committed, so that a commit or rollback takes exactly the transaction's
// own work.
//
// Locking: every operation takes the database data's lock except the
// byte-lock calls (LockTables, UnlockTables), FlushBuffers, TruncateDatabase
// and GetDBFileConnectionsCount, whose callers hold it. Between processes
// the file's byte-range locks do the work.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/storage/locks/zor_active_sessions_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/catalog/zor_system_directory.h"
#include "engine/storage/catalog/zor_table_list_file.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"
#include "engine/storage/locks/zor_table_lock_manager.h"

namespace zor {

class TZORDiskDatabaseData : public TZORDatabaseData {
 public:
  // `sleeper` paces the page manager's retries (tests pass a fake one).
  explicit TZORDiskDatabaseData(zet::Sleeper& sleeper = zet::SystemSleeper());
  // Closes the file when it is still open; never raises.
  ~TZORDiskDatabaseData() override;

  // Creates a new file from DatabaseName, Password, PageSize,
  // PageCountInExtent and MaxSessionCount; the file is closed again at the
  // end. A failure leaves the object closed (the partial file stays); a
  // first save of the new file that could neither be finished nor undone is
  // said as the creation's failure (45703, with what the save met): the
  // half-made file needs no repair, it is no database yet.
  void CreateDatabase() override;
  // Hears every file operation of CreateDatabase, as TZORDatabaseFile's
  // observer does (tests make one fail).
  TZORDatabaseFile::IoObserver CreationIoObserver;
  // Opens the file for the first session; gives the session its id.
  // 30364 as EZORFileInUse when the file is open here already and either
  // that opening or this session's is exclusive (as another process is
  // refused); 20235 when the session's multi-user flag differs from the
  // database's.
  void ConnectSession(TZORBaseSession& session) override;
  // Releases the session's slot; the last session rolls back an open
  // transaction and closes the file, and raises 20201 "Some table locks
  // still exist" afterwards when a session still listed a table lock.
  void DisconnectSession(TZORBaseSession& session) override;
  // Every table of the catalog (open or not).
  void GetTablesList(std::vector<zet::AnsiString>& list) override;
  std::unique_ptr<TZORTableData> CreateTableData(TZORCursor& cursor) override;
  int32_t GetNewObjectId() override;
  // Multi-user: 20233 "Cannot commit changes. Locks of modified tables
  // failed" when the write locks cannot be had (nothing written). Once the
  // transaction is written and its flag says "done", it is committed
  // whatever follows: a flush asked for that then fails raises 45701
  // (written, but not confirmed on the disk) with the transaction ended and
  // its locks released, never as a failed commit.
  void Commit(int32_t session_id, bool do_flush_buffers) override;
  void Rollback(int32_t session_id) override;
  void FlushBuffers() override;

  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  // The catalog byte lock; 20210 "Database tables are locked" after 200
  // tries, 20211 "Cannot unlock database tables".
  void LockTables();
  void UnlockTables();
  bool GetSuppressDBHeaderErrors() const;
  void SetSuppressDBHeaderErrors(bool value);

  // Catalog operations (under the lock; changes also under the catalog byte
  // lock). Each reads the catalog afresh first, so that a change never
  // writes back a list that lacks another connection's tables. Without a
  // table list: 20129, 20130, 20131 "Pointer is nil".
  void AddTableToList(int32_t table_id, const std::string& table_name, int32_t metadata_file_page_no,
                      int32_t most_updated_file_page_no, int32_t locks_file_page_no);
  void OpenTableInList(const std::string& table_name, int32_t& table_id, int32_t& metadata_file_page_no,
                       int32_t& most_updated_file_page_no, int32_t& locks_file_page_no);
  void RemoveTableFromList(const std::string& table_name);
  void RenameTableInList(const std::string& table_name, const std::string& new_table_name);

  // Tables whose record-page index this process found sound, each with the
  // counters (table state, record count, index root) it was sound at.
  // Checking the index walks every leaf, so a table opened again and again
  // is checked only when its counters are not the ones remembered: any
  // record change, ours or another process's, moves the table state. A
  // write of our own that started from a sound table stays sound and is
  // remembered (TZORDiskTableData); a rollback forgets every table, since
  // the file then goes back to counters another process may reach again.
  // Only the check is spared: the counters and pages are read afresh.
  struct TSoundTableCounters {
    int32_t TableState = 0;
    int64_t RecordCount = 0;
    int32_t PageIndexRoot = -1;
    bool operator==(const TSoundTableCounters&) const = default;
  };
  // The session whose open transaction holds the table (single-user mode),
  // kNoSessionID when none does.
  int32_t TransactionHolder(int32_t table_id) const;
  // The session's transaction has changed the table: it holds it until the
  // session commits, rolls back or disconnects. Nothing in multi-user mode,
  // where the table locks do this.
  void HoldForTransaction(int32_t table_id, int32_t session_id);

  bool IsTableKnownSound(int32_t table_id, const TSoundTableCounters& counters) const;
  void RememberTableSound(int32_t table_id, const TSoundTableCounters& counters);
  void ForgetTableSound(int32_t table_id) { sound_tables_.erase(table_id); }
  // The table's metadata stream as last decompressed, for its next open.
  TZORDecompressedStream& KeptMetadata(int32_t table_id) { return kept_metadata_[table_id]; }
  // A deleted table's kept state goes.
  void ForgetTable(int32_t table_id) {
    sound_tables_.erase(table_id);
    kept_metadata_.erase(table_id);
  }

  bool IsOpen() const { return disk_page_manager_ != nullptr; }
  TZORDiskPageManager* DiskPageManager() const { return disk_page_manager_.get(); }
  TZORDatabaseTableLockManager* TableLockManager() const { return table_lock_manager_.get(); }
  TZORSystemDirectory* SystemDirectory() const { return system_dir_.get(); }
  TZORTableListFile* TableListFile() const { return table_list_file_.get(); }
  bool Encrypted() const { return disk_page_manager_ && disk_page_manager_->Encrypted(); }

  TZORPassword Password;
  int32_t MaxSessionCount = 0;
  int32_t PageSize = 0;
  int32_t PageCountInExtent = 0;

 private:
  void OpenDatabaseFile(TZORBaseSession& session, bool exclusive, bool& repair_needed);
  // Frees the system files and closes the page manager; quiet.
  void CloseDatabaseFile() noexcept;
  TZORTableListFile& TableList(const ZORError& nil_error_code);
  void ReleaseTransactionHolds(int32_t session_id);
  // Single-user: the lowest id no other listed session has.
  int32_t FreeSingleUserSessionID(const TZORBaseSession& session) const;

  zet::Sleeper& sleeper_;
  std::unique_ptr<TZORDiskPageManager> disk_page_manager_;
  std::unique_ptr<TZORSystemDirectory> system_dir_;
  std::unique_ptr<TZORActiveSessionsFile> active_sessions_file_;
  std::unique_ptr<TZORTableListFile> table_list_file_;
  std::unique_ptr<TZORDatabaseTableLockManager> table_lock_manager_;
  bool single_user_connected_ = false;
  std::map<int32_t, TSoundTableCounters> sound_tables_;  // by table id
  std::map<int32_t, TZORDecompressedStream> kept_metadata_;  // by table id
  std::map<int32_t, int32_t> transaction_holders_;  // session id by table id
};

}  // namespace zor
