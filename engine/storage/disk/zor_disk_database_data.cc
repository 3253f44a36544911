// The disk engine's shared state of one database file: creating the file,
// opening it for the first session and closing it after the last, session
// ids, commit and rollback across the tables, and the catalog.
#include "engine/storage/disk/zor_disk_database_data.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "engine/storage/file/zor_database_file.h"
#include "platform/os/os_error.h"

namespace zor {

TZORDiskDatabaseData::TZORDiskDatabaseData(zet::Sleeper& sleeper) : sleeper_(sleeper) {}

TZORDiskDatabaseData::~TZORDiskDatabaseData() {
  // The tables hold pointers into the page manager: free them first.
  while (!TableDataList().empty()) FreeTableData(TableDataList().back().get());
  CloseDatabaseFile();
}

void TZORDiskDatabaseData::CreateDatabase() {
  TZORLockGuard guard(*this);
  auto page_manager = std::make_unique<TZORDiskPageManager>(sleeper_);
  page_manager->DatabaseFile().SetIoObserver(CreationIoObserver);
  try {
    page_manager->CreateAndOpenDatabase(DatabaseName, Password, static_cast<uint16_t>(PageSize),
                                        static_cast<uint16_t>(PageCountInExtent));
    {
      TZORSystemDirectory directory(page_manager.get());
      TZORActiveSessionsFile sessions(page_manager.get());
      TZORTableListFile table_list(page_manager.get());
      directory.CreateDirectory();
      directory.CreateFile(dbftActiveSessionsList, sessions.CreateFile(MaxSessionCount));
      directory.CreateFile(dbftTablesList, table_list.CreateFile());
      directory.SaveDirectory();
      page_manager->ApplyChanges(kEngineSessionID);
    }
  } catch (...) {
    const std::optional<std::string> unfinished = page_manager->UnfinishedCommit();
    try {
      page_manager->CancelChanges(kEngineSessionID);
      page_manager->CloseDatabase();
    } catch (...) {
      // The failure that brought us here is the one to report; a second
      // one while undoing a half-made file would hide it.
    }
    if (unfinished) throw EZORException(err::kDiskDatabaseDataCreateUnfinished, {DatabaseName, *unfinished});
    throw;
  }
  page_manager->CloseDatabase();
}

void TZORDiskDatabaseData::OpenDatabaseFile(TZORBaseSession& session, bool exclusive, bool& repair_needed) {
  MultiUser = session.MultiUser;
  try {
    disk_page_manager_ = std::make_unique<TZORDiskPageManager>(sleeper_);
    PageManager = disk_page_manager_.get();
    bool read_only = ReadOnly;
    disk_page_manager_->OpenDatabase(DatabaseName, Password, read_only, repair_needed, exclusive, MultiUser);
    ReadOnly = read_only;
    Password = disk_page_manager_->Password();
    PageSize = disk_page_manager_->PageSize();
    PageCountInExtent = disk_page_manager_->DBHeader().PageCountInExtent;
    system_dir_ = std::make_unique<TZORSystemDirectory>(disk_page_manager_.get());
    system_dir_->LoadDirectory();
    active_sessions_file_ = std::make_unique<TZORActiveSessionsFile>(disk_page_manager_.get());
    active_sessions_file_->OpenFile(system_dir_->GetFileFirstPageNo(dbftActiveSessionsList));
    MaxSessionCount = active_sessions_file_->MaxSessionCount();
    // Pages a connection that died allocated and never committed go back to
    // the maps, but only while nobody else is connected: a live connection's
    // pending pages look the same.
    disk_page_manager_->ReclaimUnsettledPages(
        [this] { return active_sessions_file_->GetDBFileConnectionsCount() == 0; });
    table_list_file_ = std::make_unique<TZORTableListFile>(disk_page_manager_.get());
    table_list_file_->OpenFile(system_dir_->GetFileFirstPageNo(dbftTablesList));
    table_list_file_->Load();
    table_lock_manager_ = std::make_unique<TZORDatabaseTableLockManager>(MaxSessionCount, disk_page_manager_.get());
    // The file's size follows its header's count of pages (it grows before
    // the count and shrinks after it): a file that ends before the pages
    // its header counts lost its tail, or its count is damaged. Either way
    // it needs a repair, before a save meets a page it lacks.
    if (const int32_t lacking = disk_page_manager_->PagesLackingAtOpen(); lacking > 0) {
      const int32_t counted = disk_page_manager_->DBHeader().TotalPageCount;
      throw EZORException(err::kDiskPageManagerPageBeyondEnd,
                          {counted - lacking, DatabaseName, disk_page_manager_->DatabaseFile().GetSize(), counted});
    }
  } catch (...) {
    CloseDatabaseFile();
    throw;
  }
}

void TZORDiskDatabaseData::CloseDatabaseFile() noexcept {
  system_dir_.reset();
  table_list_file_.reset();
  active_sessions_file_.reset();
  table_lock_manager_.reset();
  if (disk_page_manager_) {
    try {
      disk_page_manager_->CloseDatabase();
    } catch (...) {
      // Closing runs on every exit, also while unwinding from a failed
      // open; whatever the close could not finish is lost with the handle,
      // and the next open repairs what a session left half done.
    }
    disk_page_manager_.reset();
  }
  PageManager = nullptr;
  single_user_connected_ = false;
  // The file may be changed by anyone while no session has it open.
  sound_tables_.clear();
  kept_metadata_.clear();
  transaction_holders_.clear();
}

void TZORDiskDatabaseData::ConnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  if (!IsOpen()) {
    bool repair_needed = false;
    OpenDatabaseFile(session, session.Exclusive, repair_needed);
    session.RepairNeeded = repair_needed;
    session.MultiUser = MultiUser;
  } else if ((session.Exclusive || disk_page_manager_->Exclusive()) &&
             std::find(SessionList.begin(), SessionList.end(), &session) == SessionList.end()) {
    // Another connection of this process has the file open: an exclusive
    // one keeps it to itself (a compaction renames a copy over it), and an
    // exclusive one cannot have it while others do. Refused as the file
    // layer refuses another process.
    const zet::FileInUseError busy("open", DatabaseName);
    throw EZORFileInUse(err::kDatabaseFileCannotOpen, {DatabaseName, busy.error(), busy.system_message()});
  }
  if (session.MultiUser != MultiUser) throw EZORException(err::kDiskDatabaseDataMixedUserModes);
  if (MultiUser) {
    session.SessionID = active_sessions_file_->MultiUserConnect();
  } else {
    session.SessionID = FreeSingleUserSessionID(session);
    if (!single_user_connected_) {
      if (active_sessions_file_->SingleUserConnect())
        single_user_connected_ = true;
      else
        ReadOnly = true;
    }
  }
  if (std::find(SessionList.begin(), SessionList.end(), &session) == SessionList.end())
    SessionList.push_back(&session);
}

void TZORDiskDatabaseData::DisconnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  const bool listed = std::find(SessionList.begin(), SessionList.end(), &session) != SessionList.end();
  if (!listed) return;
  if (IsOpen()) {
    if (MultiUser) {
      active_sessions_file_->MultiUserDisconnect(session.SessionID);
    } else if (single_user_connected_ && SessionList.size() == 1) {
      active_sessions_file_->SingleUserDisconnect();
      single_user_connected_ = false;
    }
  }
  SessionList.erase(std::remove(SessionList.begin(), SessionList.end(), &session), SessionList.end());
  // A transaction its session could not roll back holds nothing any more:
  // its pages go with the session (or with the file).
  ReleaseTransactionHolds(session.SessionID);
  if (SessionList.empty()) {
    if (session.InTransaction) session.Rollback();
    // No lock may outlive the last session (20201); the file is closed all
    // the same and the failure told afterwards.
    std::exception_ptr left_over;
    try {
      if (table_lock_manager_) table_lock_manager_->Destroy();
    } catch (...) {
      left_over = std::current_exception();
    }
    CloseDatabaseFile();
    if (left_over) std::rethrow_exception(left_over);
  }
}

void TZORDiskDatabaseData::GetTablesList(std::vector<zet::AnsiString>& list) {
  TZORLockGuard guard(*this);
  if (!table_list_file_) return;
  // Read afresh: another connection may have changed the catalog.
  std::vector<std::string> names;
  table_list_file_->GetTablesList(names);
  for (const std::string& name : names) list.push_back(name);
}

std::unique_ptr<TZORTableData> TZORDiskDatabaseData::CreateTableData(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  return std::make_unique<TZORDiskTableData>(this, cursor.TableName);
}

int32_t TZORDiskDatabaseData::GetNewObjectId() {
  TZORLockGuard guard(*this);
  if (!disk_page_manager_) throw EZORException(err::kDiskDatabaseDataNoTableList);
  return disk_page_manager_->GetNextObjectID(TryCount, Delay);
}

void TZORDiskDatabaseData::Commit(int32_t session_id, bool do_flush_buffers) {
  TZORLockGuard guard(*this);
  if (MultiUser && table_lock_manager_ && !table_lock_manager_->AddRWLocksBeforeCommit(session_id))
    throw EZORException(err::kDiskDatabaseDataCommitLocksFailed);
  TZORDatabaseData::Commit(session_id, do_flush_buffers);
  ReleaseTransactionHolds(session_id);
  // The transaction is in the file with its flag at "done": a rollback
  // would change nothing. A flush that fails now only leaves it unconfirmed.
  std::optional<std::string> unconfirmed;
  if (do_flush_buffers) {
    try {
      FlushBuffers();
    } catch (const EZORException& e) {
      unconfirmed = std::string(e.Text());
    }
  }
  if (MultiUser && table_lock_manager_) table_lock_manager_->ClearTransactionLocks(session_id);
  if (unconfirmed) throw EZORException(err::kDiskDatabaseDataCommitUnconfirmed, {DatabaseName, *unconfirmed});
}

void TZORDiskDatabaseData::Rollback(int32_t session_id) {
  TZORLockGuard guard(*this);
  if (MultiUser && table_lock_manager_) table_lock_manager_->ClearTransactionLocks(session_id);
  sound_tables_.clear();
  // Released first: the tables then reload their committed counters.
  ReleaseTransactionHolds(session_id);
  TZORDatabaseData::Rollback(session_id);
}

int32_t TZORDiskDatabaseData::TransactionHolder(int32_t table_id) const {
  const auto it = transaction_holders_.find(table_id);
  return it != transaction_holders_.end() ? it->second : kNoSessionID;
}

void TZORDiskDatabaseData::HoldForTransaction(int32_t table_id, int32_t session_id) {
  if (MultiUser || session_id < 0) return;
  transaction_holders_.emplace(table_id, session_id);
}

void TZORDiskDatabaseData::ReleaseTransactionHolds(int32_t session_id) {
  std::erase_if(transaction_holders_, [&](const auto& hold) { return hold.second == session_id; });
}

int32_t TZORDiskDatabaseData::FreeSingleUserSessionID(const TZORBaseSession& session) const {
  if (std::find(SessionList.begin(), SessionList.end(), &session) != SessionList.end()) return session.SessionID;
  int32_t id = 0;
  while (std::any_of(SessionList.begin(), SessionList.end(),
                     [&](const TZORBaseSession* other) { return other->SessionID == id; }))
    ++id;
  return id;
}

bool TZORDiskDatabaseData::IsTableKnownSound(int32_t table_id, const TSoundTableCounters& counters) const {
  const auto it = sound_tables_.find(table_id);
  return it != sound_tables_.end() && it->second == counters;
}

void TZORDiskDatabaseData::RememberTableSound(int32_t table_id, const TSoundTableCounters& counters) {
  sound_tables_[table_id] = counters;
}

void TZORDiskDatabaseData::FlushBuffers() {
  if (disk_page_manager_) disk_page_manager_->DatabaseFile().FlushFileBuffers();
}

void TZORDiskDatabaseData::TruncateDatabase() {
  if (disk_page_manager_) disk_page_manager_->TruncateDatabase();
}

int32_t TZORDiskDatabaseData::GetDBFileConnectionsCount() {
  if (!active_sessions_file_) throw EZORException(err::kDiskDatabaseDataNoTableList);
  return active_sessions_file_->GetDBFileConnectionsCount();
}

void TZORDiskDatabaseData::LockTables() {
  if (!disk_page_manager_) throw EZORException(err::kDiskDatabaseDataTablesLocked);
  if (!TryWithRetries(retry::kCatalogLock, [this] { return disk_page_manager_->LockTables(); }, sleeper_))
    throw EZORException(err::kDiskDatabaseDataTablesLocked);
}

void TZORDiskDatabaseData::UnlockTables() {
  if (!disk_page_manager_ || !disk_page_manager_->UnlockTables())
    throw EZORException(err::kDiskDatabaseDataCannotUnlockTables);
}

bool TZORDiskDatabaseData::GetSuppressDBHeaderErrors() const {
  return disk_page_manager_ && disk_page_manager_->FreeSpaceManager() != nullptr &&
         disk_page_manager_->FreeSpaceManager()->SuppressDBHeaderErrors();
}

void TZORDiskDatabaseData::SetSuppressDBHeaderErrors(bool value) {
  if (disk_page_manager_ && disk_page_manager_->FreeSpaceManager() != nullptr)
    disk_page_manager_->FreeSpaceManager()->SetSuppressDBHeaderErrors(value);
}

TZORTableListFile& TZORDiskDatabaseData::TableList(const ZORError& nil_error_code) {
  if (!table_list_file_) throw EZORException(nil_error_code);
  return *table_list_file_;
}

void TZORDiskDatabaseData::AddTableToList(int32_t table_id, const std::string& table_name,
                                          int32_t metadata_file_page_no, int32_t most_updated_file_page_no,
                                          int32_t locks_file_page_no) {
  TZORLockGuard guard(*this);
  TZORTableListFile& list = TableList(err::kDiskDatabaseDataNoTableList);
  list.Load();
  list.AddTable(table_id, table_name, metadata_file_page_no, most_updated_file_page_no, locks_file_page_no);
  list.Save();
}

void TZORDiskDatabaseData::OpenTableInList(const std::string& table_name, int32_t& table_id,
                                           int32_t& metadata_file_page_no, int32_t& most_updated_file_page_no,
                                           int32_t& locks_file_page_no) {
  TZORLockGuard guard(*this);
  TZORTableListFile& list = TableList(err::kDiskDatabaseDataNoTableList);
  list.Load();
  list.OpenTable(table_name, table_id, metadata_file_page_no, most_updated_file_page_no,
                             locks_file_page_no);
}

void TZORDiskDatabaseData::RemoveTableFromList(const std::string& table_name) {
  TZORLockGuard guard(*this);
  TZORTableListFile& list = TableList(err::kDiskDatabaseDataRemoveNoTableList);
  list.Load();
  list.RemoveTable(table_name);
  list.Save();
}

void TZORDiskDatabaseData::RenameTableInList(const std::string& table_name, const std::string& new_table_name) {
  TZORLockGuard guard(*this);
  TZORTableListFile& list = TableList(err::kDiskDatabaseDataRenameNoTableList);
  list.Load();
  list.RenameTable(table_name, new_table_name);
  list.Save();
}

}  // namespace zor
