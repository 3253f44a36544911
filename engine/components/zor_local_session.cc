// The local session: which database data a connection shares, connecting,
// disconnecting, creating files and the session's transactions.
#include "engine/components/zor_local_session.h"

#include <exception>
#include <optional>

#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_database_data_list.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "platform/os/file_system.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

// Holds the process-wide list of database data for a scope.
class TListLock {
 public:
  TListLock() : list_(DatabaseDataList()) { list_.Lock(); }
  ~TListLock() { list_.Unlock(); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;
  TZORDatabaseDataList& list() const { return list_; }

 private:
  TZORDatabaseDataList& list_;
};

// The file a disk database data works on: the open file itself, or, before
// it is opened, whatever its name names now.
std::optional<zet::FileIdentity> IdentityOf(TZORDiskDatabaseData& data) {
  if (data.IsOpen()) {
    try {
      return data.DiskPageManager()->DatabaseFile().Handle().Identity();
    } catch (const std::exception&) {
      return std::nullopt;  // a handle that cannot be examined matches nothing
    }
  }
  return zet::IdentityOfFile(data.DatabaseName);
}

}  // namespace

TZORLocalSession::TZORLocalSession(zet::Sleeper& sleeper) : sleeper_(sleeper) {}

TZORLocalSession::~TZORLocalSession() {
  try {
    Disconnect();
  } catch (...) {
    // A destructor cannot report; the database data was freed all the same.
  }
  // A transaction flag without a connection ends here too.
  FreeKept();
}

TZORDiskDatabaseData* TZORLocalSession::DiskDatabaseData() const {
  return dynamic_cast<TZORDiskDatabaseData*>(database_data_);
}

TZORDatabaseData& TZORLocalSession::Attached() const {
  if (database_data_ == nullptr) throw EZORException(err::kLocalSessionNotConnected);
  return *database_data_;
}

bool TZORLocalSession::MatchesDatabaseData(TZORDatabaseData& data) const {
  if (DatabaseName == "MEMORY") return zet::AnsiUpperCase(data.DatabaseName) == "MEMORY";
  if (DatabaseName == "TEMP") return zet::AnsiUpperCase(data.DatabaseName) == "TEMP";
  auto* disk = dynamic_cast<TZORDiskDatabaseData*>(&data);
  if (disk == nullptr) return false;
  if (zet::AnsiUpperCase(data.SessionName) != zet::AnsiUpperCase(SessionName)) return false;
  const std::optional<zet::FileIdentity> mine = zet::IdentityOfFile(DatabaseFileName);
  return mine.has_value() && IdentityOf(*disk) == mine;
}

TZORDatabaseData* TZORLocalSession::FindDatabaseData() const {
  TListLock lock;
  for (size_t i = 0; i < lock.list().Count(); ++i)
    if (MatchesDatabaseData(*lock.list().Item(i))) return lock.list().Item(i);
  return nullptr;
}

TZORDatabaseData* TZORLocalSession::CreateDiskDatabaseData() {
  TListLock lock;
  auto data = std::make_unique<TZORDiskDatabaseData>(sleeper_);
  data->DatabaseName = DatabaseFileName;
  data->ReadOnly = ReadOnly;
  data->MaxSessionCount = MaxSessionCount;
  data->Password = password_;
  data->PageSize = PageSize;
  data->PageCountInExtent = PageCountInExtent;
  data->SessionName = SessionName;
  return lock.list().Add(std::move(data));
}

TZORDatabaseData* TZORLocalSession::FindOrCreateDatabaseData() {
  TListLock lock;
  if (TZORDatabaseData* found = FindDatabaseData()) return found;
  return CreateDiskDatabaseData();
}

void TZORLocalSession::SetConnected(bool value) {
  if (value == GetConnected()) return;
  if (value)
    Connect();
  else
    Disconnect();
}

void TZORLocalSession::Connect() {
  TListLock lock;
  database_data_ = FindOrCreateDatabaseData();
  database_data_->ConnectSession(*this);
  ReadOnly = database_data_->ReadOnly;
  if (TZORDiskDatabaseData* disk = DiskDatabaseData()) {
    // The first connection proved its password against the file; a later
    // one of this process must bring the same.
    if (disk->Encrypted() && !disk->Password.Password.empty() && password_.Password != disk->Password.Password)
      throw EZORException(err::kLocalSessionPasswordInvalid);
    password_ = disk->Password;
    PageSize = disk->PageSize;
    PageCountInExtent = disk->PageCountInExtent;
    MaxSessionCount = disk->MaxSessionCount;
  }
}

void TZORLocalSession::Disconnect() {
  if (database_data_ == nullptr) return;
  TListLock lock;
  TZORDatabaseData* data = database_data_;
  // A transaction cannot outlive its connection: its changes and locks
  // would pass to whoever gets the connection's slot (or, in single-user
  // mode, stay pending for the other connections to commit).
  if (InTransaction) {
    try {
      Rollback();
    } catch (...) {
      InTransaction = false;  // the disconnect below drops what is left
    }
  }
  database_data_ = nullptr;
  std::exception_ptr failure;
  try {
    data->DisconnectSession(*this);
  } catch (...) {
    // The session leaves the data's list whatever went wrong, so that no
    // pointer to it survives the session.
    failure = std::current_exception();
    data->TZORDatabaseData::DisconnectSession(*this);
  }
  if (data->SessionList.empty() && dynamic_cast<TZORDiskDatabaseData*>(data) != nullptr) lock.list().Remove(data);
  if (failure) std::rethrow_exception(failure);
}

void TZORLocalSession::CreateDatabase() {
  TListLock lock;
  if (FindDatabaseData() != nullptr) throw EZORException(err::kLocalSessionCreateDatabaseOpen);
  TZORDatabaseData* data = CreateDiskDatabaseData();
  if (auto* disk = dynamic_cast<TZORDiskDatabaseData*>(data)) disk->CreationIoObserver = CreationIoObserver;
  try {
    data->CreateDatabase();
  } catch (...) {
    lock.list().Remove(data);
    throw;
  }
  lock.list().Remove(data);
}

bool TZORLocalSession::GetSuppressDBHeaderErrors() const {
  TZORDiskDatabaseData* disk = DiskDatabaseData();
  return disk != nullptr && disk->GetSuppressDBHeaderErrors();
}

void TZORLocalSession::SetSuppressDBHeaderErrors(bool value) {
  if (TZORDiskDatabaseData* disk = DiskDatabaseData()) disk->SetSuppressDBHeaderErrors(value);
}

void TZORLocalSession::GetTablesList(std::vector<zet::AnsiString>& list) {
  if (database_data_ != nullptr) database_data_->GetTablesList(list);
}

bool TZORLocalSession::TableExists(std::string_view table_name) {
  return database_data_ != nullptr && database_data_->TableExists(table_name);
}

void TZORLocalSession::Commit(bool do_flush_buffers) {
  if (!InTransaction) throw EZORException(err::kLocalSessionNotInTransaction);
  FreeKept();
  try {
    Attached().Commit(SessionID, do_flush_buffers);
  } catch (const EZORException& e) {
    // Written with its flag at "done": committed, only not confirmed.
    if (e.NativeError() == err::kDiskDatabaseDataCommitUnconfirmed.Code) InTransaction = false;
    throw;
  }
  InTransaction = false;
}

void TZORLocalSession::Rollback() {
  if (!InTransaction) throw EZORException(err::kLocalSessionNotInTransaction);
  FreeKept();
  Attached().Rollback(SessionID);
  InTransaction = false;
}

void TZORLocalSession::KeepForTransaction(std::unique_ptr<TZORTransactionKept> kept) {
  if (kept == nullptr || !InTransaction) return;  // freed here
  kept_.push_back(std::move(kept));
}

std::unique_ptr<TZORTransactionKept> TZORLocalSession::TakeKept(
    const std::function<bool(TZORTransactionKept&)>& match) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (!match(**it)) continue;
    std::unique_ptr<TZORTransactionKept> taken = std::move(*it);
    kept_.erase(it);
    return taken;
  }
  return nullptr;
}

void TZORLocalSession::FreeKept() noexcept {
  // The list is emptied before anything is freed: closing a table may reach
  // the session again.
  std::vector<std::unique_ptr<TZORTransactionKept>> kept;
  kept.swap(kept_);
  while (!kept.empty()) kept.pop_back();
}

void TZORLocalSession::FlushBuffers() { Attached().FlushBuffers(); }

void TZORLocalSession::TruncateDatabase() {
  TZORDiskDatabaseData* disk = DiskDatabaseData();
  if (disk == nullptr) return;
  TZORLockGuard guard(*disk);
  // A read-only connection (asked for, or the fallback beside another
  // process's single-user connection) holds the file without write access:
  // refused here rather than by the operating system halfway through.
  if (disk->ReadOnly) throw EZORException(err::kSessionTruncateReadOnly, {DatabaseFileName});
  disk->TruncateDatabase();
}

int32_t TZORLocalSession::GetDBFileConnectionsCount() {
  TZORDiskDatabaseData* disk = DiskDatabaseData();
  if (disk == nullptr) return 0;
  TZORLockGuard guard(*disk);
  return disk->GetDBFileConnectionsCount();
}

zet::Sleeper& LockWaitSleeperOf(TZORBaseSession* session) {
  if (auto* local = dynamic_cast<TZORLocalSession*>(session)) return local->Sleeper();
  return zet::SystemSleeper();
}

}  // namespace zor
