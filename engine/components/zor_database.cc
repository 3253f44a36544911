// The database component: names, sessions, opening with password and
// repair, file operations and transactions.
#include "engine/components/zor_database.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "platform/dataset/db_error.h"
#include "platform/gui/message_seam.h"
#include "platform/gui/password_seam.h"
#include "platform/os/file_system.h"
#include "platform/text/codepage.h"
#include "platform/text/format.h"

namespace zor {

namespace {

// Holds a session's lock for a scope.
class TSessionLock {
 public:
  explicit TSessionLock(TZORSession& session) : session_(session) { session_.LockSession(); }
  ~TSessionLock() { session_.UnlockSession(); }
  // A copy would unlock the session a second time when it went out of scope, so each lock stays
  // with the one object that took it.
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

 private:
  // Not owned: the session must outlive the scope that holds the lock, since the destructor still
  // calls it.
  TZORSession& session_;
};

// Shows the text through the message seam and returns the button chosen. Callers that only inform
// pass a single OK button and ignore the result.
zetgui::TModalResult Ask(const std::string& text, zetgui::TMsgDlgType type, zetgui::TMsgDlgButtons buttons) {
  zetgui::MessageDlgRequest request;
  request.text = zet::AnsiToWide(text);
  request.type = type;
  request.buttons = buttons;
  return zetgui::Messages()->MessageDlg(request);
}

constexpr const char* kRepairWaitsForOthers =
    "Database file was not correctly closed last time and needs repair, but another connection has it open. "
    "It can be repaired once no one else has it open.";

// The reason a file operation failed, as the system words it.
std::string ReasonOf(const std::exception& e) { return e.what(); }

}  // namespace

TZORDatabase::TZORDatabase(zetdb::TComponent* owner) : zetdb::TComponent(owner) {
  // The owner decides the session only when it is itself a session; a form, another component or
  // no owner at all leads to the default session.
  TZORSession* session = dynamic_cast<TZORSession*>(owner);
  if (session == nullptr) session = &DefaultSession();
  SetSessionName(session->SessionName());
  // An auto-named session of the owner names the databases made there; its
  // notification of their insertion came before they were whole.
  if (TZORSession* named = TZORSession::AutoNamedSessionOf(owner)) SetSessionName(named->SessionName());
}

TZORDatabase::~TZORDatabase() {
  Destroying();
  // An exception that left a destructor would end the program, so whatever Close raises stops
  // here.
  try {
    Close();
  } catch (...) {
    // Closing frees the handle; a file that fails to close reports nothing
    // here.
  }
  data_sets_.clear();
  if (session_ != nullptr) session_->RemoveDatabase(this);
}

// --- Checks ------------------------------------------------------------------------------

void TZORDatabase::CheckDatabaseName() const {
  // A temporary database may go without a name; for the others the name is how the session finds
  // them.
  if (database_name_.empty() && !temporary_) zetdb::DatabaseError("Database name missing", this);
}

void TZORDatabase::CheckActive() const {
  if (handle_ == nullptr) zetdb::DatabaseError("Cannot perform this operation on a closed database", this);
}

// In the designer an open database is closed so that a property can be changed; at run time the
// same call raises. CheckNotConnected is the strict form that raises in both cases.
void TZORDatabase::CheckInactive() {
  if (handle_ == nullptr) return;
  if (HasState(zetdb::csDesigning)) {
    Close();
    return;
  }
  zetdb::DatabaseError("Cannot perform this operation on an open database", this);
}

void TZORDatabase::CheckNotConnected() const {
  if (handle_ != nullptr) zetdb::DatabaseError("Cannot perform this operation on an open database", this);
}

// With `required` the lookup goes through GetSessionByName and the session is made active. Without
// it a name that no session has yet is no error: the component stays unattached, and a later call
// can join it.
void TZORDatabase::AttachSession(bool required) {
  TZORSession* session =
      required ? SessionList().GetSessionByName(session_name_) : SessionList().FindSession(session_name_);
  if (session == nullptr) return;
  if (session != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(this);
    session_ = session;
    session_->AddDatabase(this);
    // The name may have been set while there was no session, when ValidateName accepts anything,
    // or checked against another session only. It is therefore checked again here.
    try {
      ValidateName(database_name_);
    } catch (...) {
      // The component stays attached to the new session but gives up the clashing name, so two
      // unrelated databases never answer to it there.
      database_name_.clear();
      throw;
    }
  }
  if (required) session_->SetActive(true);
}

void TZORDatabase::ValidateName(const zet::AnsiString& name) {
  // Without a session there is nothing to compare with; AttachSession repeats the check once there
  // is one.
  if (name.empty() || session_ == nullptr) return;
  TSessionLock lock(*session_);
  TZORDatabase* other = session_->FindDatabase(name);
  // The lookup may find this very component, because AttachSession adds it to the session before
  // validating. Two databases may share a name only when both have HandleShared set, since one can
  // then borrow the other's handle.
  if (other == nullptr || other == this || (other->HandleShared && HandleShared)) return;
  // Only a temporary database with a reference count of 0 can be displaced. A count of 1, or a
  // database that is not temporary, makes the name a duplicate.
  if (!other->Temporary() || other->ref_count_ != 0)
    zetdb::DatabaseErrorFmt("Duplicate database name '%s'", {name}, this);
  delete other;  // an unused temporary database gives way
}

// --- Settings ----------------------------------------------------------------------------

void TZORDatabase::SetConnected(bool value) {
  // While the component is being loaded its file, name and session may not be set yet, so the wish
  // to connect is only noted; Loaded acts on it.
  if (HasState(zetdb::csLoading)) {
    streamed_connected_ = value;
    return;
  }
  if (value == Connected()) return;
  if (value)
    Open();
  else
    Close();
}

void TZORDatabase::SetDatabaseName(const zet::AnsiString& value) {
  if (HasState(zetdb::csLoading)) {
    database_name_ = value;
    return;
  }
  // Assigning the unchanged name comes before the check, so it is harmless even on an open
  // database.
  if (value == database_name_) return;
  CheckInactive();
  ValidateName(value);
  database_name_ = value;
}

void TZORDatabase::SetDatabaseFileName(const zet::AnsiString& value) {
  if (HasState(zetdb::csLoading)) {
    database_file_name_ = value;
    return;
  }
  if (value == database_file_name_) return;
  // Unlike a new name, a new file does not raise on an open database: it closes it first.
  SetConnected(false);
  database_file_name_ = value;
}

void TZORDatabase::SetSessionName(const zet::AnsiString& value) {
  if (HasState(zetdb::csLoading)) {
    session_name_ = value;
    return;
  }
  CheckInactive();
  if (value == session_name_) return;
  session_name_ = value;
  // During destruction the name may still change, but the component must not register itself with
  // a session again.
  if (!HasState(zetdb::csDestroying)) AttachSession(false);
}

void TZORDatabase::SetKeepConnection(bool value) {
  if (keep_connection_ == value) return;
  keep_connection_ = value;
  // Turning this off takes effect at once when nothing counts as using the connection; otherwise
  // the connection stays for now.
  if (!value && ref_count_ == 0) Close();
}

bool TZORDatabase::Exists() const { return zet::FileExists(database_file_name_); }

bool TZORDatabase::InTransaction() const { return handle_ != nullptr && handle_->InTransaction; }

void TZORDatabase::AddDataSet(TZORDatabaseUser* data_set) {
  // A data set is listed once however often it registers, so a single RemoveDataSet takes it off
  // completely.
  if (std::find(data_sets_.begin(), data_sets_.end(), data_set) == data_sets_.end()) data_sets_.push_back(data_set);
}

void TZORDatabase::RemoveDataSet(TZORDatabaseUser* data_set) {
  // Removing a data set that is not listed does nothing. CloseDataSets relies on this, as a data
  // set normally has left the list by itself while closing.
  data_sets_.erase(std::remove(data_sets_.begin(), data_sets_.end(), data_set), data_sets_.end());
}

void TZORDatabase::SetHandle(TZORBaseSession* handle) {
  // The present handle goes first, whether owned or borrowed, so passing null amounts to closing
  // the database.
  if (Connected()) Close();
  if (handle == nullptr) return;
  CheckDatabaseName();
  AttachSession(true);
  if (handle->SessionComponentManager != session_->Handle())
    zetdb::DatabaseError("Database handle owned by a different session", this);
  handle_ = handle;
  // Marks the handle as borrowed: Close and SessionGone then only forget the pointer and leave the
  // connection to its owner.
  acquired_handle_ = true;
  session_->DBNotify(dbOpen, this);
}

void TZORDatabase::Loaded() {
  zetdb::TComponent::Loaded();
  // The setters skipped attaching while loading, so it is made up for here: Open attaches and
  // requires the session, the other branch joins it only if it exists.
  if (streamed_connected_)
    Open();
  else
    AttachSession(false);
}

void TZORDatabase::Notification(zetdb::TComponent* component, zetdb::TOperation operation) {
  zetdb::TComponent::Notification(component, operation);
  if (operation == zetdb::opRemove && component == session_ && session_ != nullptr && !session_->IsDefault())
    SessionGone();
}

void TZORDatabase::SessionGone() {
  // The session is being destroyed: close without asking it anything.
  TZORSession* session = session_;
  // Cleared before anything is closed, so that code reached from the data sets below finds no
  // session through this component.
  session_ = nullptr;
  while (!data_sets_.empty()) {
    TZORDatabaseUser* data_set = data_sets_.back();
    // Taken off before it is closed, so the loop ends even when the data set raises and does not
    // remove itself.
    data_sets_.pop_back();
    try {
      data_set->CloseForDatabase();
    } catch (...) {
      // The session is going: what cannot close stays as it is.
    }
  }
  if (acquired_handle_) {
    handle_ = nullptr;
    acquired_handle_ = false;
  } else {
    FreeHandle();
  }
  ref_count_ = 0;
  if (session != nullptr && !session->IsDefault()) session_name_.clear();
}

// --- Handles -------------------------------------------------------------------------------

void TZORDatabase::CreateHandle() {
  // Builds an unconnected handle from the component's present settings; connecting or creating the
  // file is left to the caller. Settings changed later do not reach this handle, so they must be
  // in place before the call.
  auto handle = LockWaitSleeper != nullptr ? std::make_unique<TZORLocalSession>(*LockWaitSleeper)
                                            : std::make_unique<TZORLocalSession>();
  handle->DatabaseName = database_name_;
  handle->DatabaseFileName = database_file_name_;
  handle->Password() = TZORPassword(Password, CryptoAlgorithm);
  handle->PageSize = PageSize;
  handle->PageCountInExtent = PageCountInExtent;
  handle->MaxSessionCount = MaxConnections;
  handle->ReadOnly = ReadOnly;
  handle->Exclusive = Exclusive;
  handle->MultiUser = MultiUser;
  // Single-user connections of the process share one database data; in
  // multi-user mode the session name keeps connections apart.
  if (MultiUser) handle->SessionName = session_name_;
  if (session_ != nullptr) handle->SessionComponentManager = session_->Handle();
  // The raw pointer takes over ownership only after every setting has been copied; an exception
  // before this point frees the half-prepared handle and leaves the component closed.
  handle_ = handle.release();
  acquired_handle_ = false;
}

void TZORDatabase::FreeHandle() {
  TZORBaseSession* handle = handle_;
  // Forgotten before it is disconnected: if disconnecting raises, the component already counts as
  // closed and `owned` still deletes the handle.
  handle_ = nullptr;
  if (handle == nullptr) return;
  std::unique_ptr<TZORBaseSession> owned(handle);
  owned->SetConnected(false);
}

// --- Opening -------------------------------------------------------------------------------

void TZORDatabase::Open() {
  if (handle_ != nullptr) return;
  CheckDatabaseName();
  AttachSession(true);
  if (HandleShared) {
    // A borrowed handle is already connected, so the file check, the password loop and the copying
    // of file settings below are all skipped.
    if (TZORBaseSession* shared = session_->FindSharedDatabaseHandle(database_name_)) {
      handle_ = shared;
      acquired_handle_ = true;
      session_->DBNotify(dbOpen, this);
      return;
    }
  }
  {
    // The lock covers the file check and all password attempts, and is released before the session
    // is notified.
    TSessionLock lock(*session_);
    if (!temporary_ && !zet::FileExists(database_file_name_))
      zetdb::DatabaseErrorFmt("Database file '%s' does not exist", {database_file_name_}, this);
    // Each pass starts afresh: OpenHandle has freed the failed handle, and its next CreateHandle
    // picks up the Password that RequestDatabasePassword stored. Any other error, or a declined
    // request, leaves the loop with the original exception.
    while (true) {
      try {
        OpenHandle();
        break;
      } catch (const EZORException& e) {
        if (e.NativeError() != err::kDiskPageManagerWrongPassword.Code || !RequestDatabasePassword()) throw;
      }
    }
  }
  // In the designer the property keeps the value that was set, so the mode of a design-time
  // connection does not overwrite it.
  if (!HasState(zetdb::csDesigning)) ReadOnly = handle_->ReadOnly;
  // The component takes over the values of the opened connection. A PageSize of 4096 set
  // beforehand, for instance, reads 8192 afterwards when the file has pages of that size.
  if (auto* local = dynamic_cast<TZORLocalSession*>(handle_)) {
    CryptoAlgorithm = local->Password().CryptoAlgorithm;
    PageSize = local->PageSize;
    PageCountInExtent = local->PageCountInExtent;
    MaxConnections = local->MaxSessionCount;
  }
  session_->DBNotify(dbOpen, this);
}

// Makes the handle and connects it, offering a repair when the file needs
// one; any failure frees the handle again.
void TZORDatabase::OpenHandle() {
  CreateHandle();
  try {
    handle_->SetConnected(true);
    if (handle_->RepairNeeded && !SilentMode && !HasState(zetdb::csDesigning)) {
      // Stays 0 when there is no disk data to read a header from, and 0 is below kMinSoundVersion,
      // so AskRepairOrConversion treats that case as an old format.
      double version = 0;
      if (auto* local = dynamic_cast<TZORLocalSession*>(handle_))
        if (TZORDiskDatabaseData* disk = local->DiskDatabaseData()) version = disk->DiskPageManager()->DBHeader().Version;
      if (AskRepairOrConversion(version)) RepairForOpen();
    }
  } catch (...) {
    // RepairForOpen may have freed the first handle and made another, or have failed between the
    // two; FreeHandle accepts a null handle and frees whichever is left.
    FreeHandle();
    throw;
  }
}

bool TZORDatabase::AskRepairOrConversion(double version) {
  // Set while RepairForOpen runs, so that an open made through this component during the repair
  // does not offer a repair again.
  if (no_repair_request_) return false;
  const bool old_format = !(version >= kMinSoundVersion);
  // The event is consulted only for a file of the current format, and its answer is final: neither
  // the read-only check nor the one for other connections follows. `do_repair` starts as false, so
  // a handler that does nothing declines.
  if (!old_format && OnNeedRepair) {
    bool do_repair = false;
    OnNeedRepair(this, do_repair);
    return do_repair;
  }
  // A repair needs the file to itself; offered now it could only fail.
  // Neither can a file opened read-only be repaired.
  if (handle_->ReadOnly) return false;
  if (OthersHaveTheFileOpen()) {
    Ask(kRepairWaitsForOthers, zetgui::TMsgDlgType::mtWarning, {zetgui::TMsgDlgBtn::mbOK});
    return false;
  }
  // The user is told of a conversion but not given a choice: the box has only an OK button and the
  // answer is true in any case.
  if (old_format) {
    Ask("Database file you are opening is of old format. It will be converted to the current Ruveduzu Database "
        "format now. It is recommended to make a backup of the database before continuing.",
        zetgui::TMsgDlgType::mtInformation, {zetgui::TMsgDlgBtn::mbOK});
    return true;
  }
  return Ask("Database file was not correctly closed last time. Do you want to repair it?",
             zetgui::TMsgDlgType::mtConfirmation, {zetgui::TMsgDlgBtn::mbYes, zetgui::TMsgDlgBtn::mbNo}) ==
         zetgui::mrYes;
}

bool TZORDatabase::OthersHaveTheFileOpen() {
  auto* local = dynamic_cast<TZORLocalSession*>(handle_);
  // The count includes this connection, so 1 means nobody else and 2 means one other.
  return local != nullptr && local->MultiUser && local->GetDBFileConnectionsCount() > 1;
}

void TZORDatabase::RepairForOpen() {
  // The repair must hold the file exclusively, and this component's own connection would stand in
  // its way.
  FreeHandle();
  const bool saved = no_repair_request_;
  no_repair_request_ = true;
  zet::AnsiString log;
  try {
    log = RepairDatabase();
  } catch (const EZORException& e) {
    // The previous value is put back on every way out, before anything is thrown, so later opens
    // offer repairs as before.
    no_repair_request_ = saved;
    // Somebody opened the file meanwhile: that is what the user must hear.
    if (e.NativeError() == err::kDatabaseMaintenanceFileInUse.Code) throw;
    throw EZORException(err::kDatabaseRepairOnOpenFailed);
  } catch (...) {
    no_repair_request_ = saved;
    throw EZORException(err::kDatabaseRepairOnOpenFailed);
  }
  no_repair_request_ = saved;
  if (!repair_original_kept_as_.empty())
    log += zet::Format("The database file as it was before the repair is kept as '%s'.", {repair_original_kept_as_});
  // A repair that lost nothing and kept no copy is not mentioned to the user.
  if (!log.empty()) Ask(log, zetgui::TMsgDlgType::mtWarning, {zetgui::TMsgDlgBtn::mbOK});
  // The repaired file needs a new handle. It is connected directly and not through OpenHandle, so
  // a file that still reports a need for repair is not offered one again in a loop.
  CreateHandle();
  handle_->SetConnected(true);
}

bool TZORDatabase::RequestDatabasePassword() {
  // The handler is expected to set Password on the component and then allow another attempt. When
  // a handler is set the dialog is never shown, even if the handler declines.
  if (OnPassword) {
    bool continue_ = false;
    OnPassword(this, continue_);
    return continue_;
  }
  if (SilentMode) return false;
  std::u16string typed;
  if (!zetgui::Passwords()->AskDatabasePassword(u"", typed)) return false;
  Password = zet::WideToAnsi(typed);
  return true;
}

// --- Closing -------------------------------------------------------------------------------

void TZORDatabase::Close() {
  if (handle_ == nullptr) return;
  // The session is told while the handle and the data sets are still there.
  if (session_ != nullptr) session_->DBNotify(dbClose, this);
  // Data sets that closed but raised do not keep the database open: the
  // first failure is raised once it is closed.
  std::exception_ptr failure;
  try {
    CloseDataSets();
  } catch (...) {
    // A data set still in the list refused to close, so the handle must stay for it and the
    // database remains open.
    if (!data_sets_.empty()) throw;
    failure = std::current_exception();
  }
  if (acquired_handle_) {
    handle_ = nullptr;
    acquired_handle_ = false;
  } else {
    try {
      FreeHandle();
    } catch (...) {
      // Only the first failure is kept; one from a data set takes precedence over one from freeing
      // the handle.
      if (!failure) failure = std::current_exception();
    }
  }
  ref_count_ = 0;
  if (failure) std::rethrow_exception(failure);
}

void TZORDatabase::CloseDataSets() {
  // A data set that raised as it closed but is closed all the same (it left
  // the list: its table lock could not be released, 45702) stops nothing;
  // the first such failure is raised after the others have closed. One that
  // is still in the list refused to close and stops the closing.
  std::exception_ptr failure;
  const auto close = [&](TZORDatabaseUser* data_set) {
    try {
      data_set->CloseForDatabase();
    } catch (...) {
      // Membership in the list tells the two failures apart: still listed means still open, and
      // the exception goes straight on to the caller.
      if (std::find(data_sets_.begin(), data_sets_.end(), data_set) != data_sets_.end()) throw;
      if (!failure) failure = std::current_exception();
    }
    RemoveDataSet(data_set);
  };
  // Queries first (they unprepare), then the others from the last.
  for (bool found = true; found;) {
    // Closing changes data_sets_, which invalidates the running iteration, so the search starts
    // over after each query. With table A, query Q and table B in the list, the order of closing
    // is Q, B, A.
    found = false;
    for (TZORDatabaseUser* data_set : data_sets_) {
      if (data_set->IsQuery()) {
        close(data_set);
        found = true;
        break;
      }
    }
  }
  while (!data_sets_.empty()) close(data_sets_.back());
  if (failure) std::rethrow_exception(failure);
}

// --- File operations -----------------------------------------------------------------------

void TZORDatabase::CreateDatabase() {
  CheckDatabaseName();
  AttachSession(true);
  // The strict check is used so that a file operation never silently closes a database that is
  // open in the designer.
  CheckNotConnected();
  TSessionLock lock(*session_);
  CreateHandle();
  // A maintenance's copy is heard from its first write on.
  if (auto* local = dynamic_cast<TZORLocalSession*>(handle_)) local->CreationIoObserver = MaintenanceIoObserver;
  try {
    handle_->CreateDatabase();
  } catch (...) {
    FreeHandle();
    throw;
  }
  // The handle served only to create the file; the component ends up closed and needs Open to use
  // it.
  FreeHandle();
}

void TZORDatabase::DeleteDatabase() {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  try {
    zet::DeleteUnusedFile(database_file_name_);
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseDeleteFileFailed, {database_file_name_, ReasonOf(e)});
  }
}

void TZORDatabase::RenameDatabase(const zet::AnsiString& new_database_file_name) {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  try {
    zet::RenameUnusedFile(database_file_name_, new_database_file_name);
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseRenameFileFailed,
                        {database_file_name_, new_database_file_name, ReasonOf(e)});
  }
  // Reached only when the rename succeeded, so after a failure the component still names the
  // existing file.
  database_file_name_ = new_database_file_name;
}

void TZORDatabase::TruncateDatabase() {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  const bool saved = Exclusive;
  // CreateHandle copies this into the handle, so it must be set before Open.
  Exclusive = true;
  try {
    Open();
    if (auto* local = dynamic_cast<TZORLocalSession*>(handle_)) local->TruncateDatabase();
  } catch (...) {
    // Does nothing when Open itself failed, because OpenHandle has then already freed the handle.
    Close();
    Exclusive = saved;
    throw;
  }
  Close();
  Exclusive = saved;
}

int32_t TZORDatabase::GetDBFileConnectionsCount() {
  CheckDatabaseName();
  AttachSession(true);
  CheckActive();
  auto* local = dynamic_cast<TZORLocalSession*>(handle_);
  // Only a local session can count connections; for another kind of handle the answer is 0.
  return local != nullptr ? local->GetDBFileConnectionsCount() : 0;
}

void TZORDatabase::FlushBuffers() {
  CheckDatabaseName();
  AttachSession(true);
  CheckActive();
  handle_->FlushBuffers();
}

void TZORDatabase::GetTablesList(std::vector<zet::AnsiString>& list) {
  // Only a connection opened here is closed again; a database that was already open stays open,
  // also after a failure.
  const bool was_connected = Connected();
  try {
    if (!was_connected) Open();
    handle_->GetTablesList(list);
    if (!was_connected) Close();
  } catch (...) {
    // An unreadable database has no tables to list.
    try {
      if (!was_connected) Close();
    } catch (...) {
    }
  }
}

bool TZORDatabase::TableExists(std::string_view table_name) {
  // Unlike in GetTablesList, a failure to open reaches the caller, so false means that the
  // database was asked and has no such table.
  if (!Connected()) Open();
  return handle_->TableExists(table_name);
}

// --- Transactions --------------------------------------------------------------------------

void TZORDatabase::StartTransaction() {
  // Must come first, as the next line reads through the handle.
  CheckActive();
  if (handle_->InTransaction) zetdb::DatabaseError("Database is already within a transaction");
  handle_->StartTransaction();
}

void TZORDatabase::Commit(bool do_flush_buffers) {
  // Only the connection is checked here; a commit without a running transaction is left to the
  // handle to judge, and Rollback works the same way.
  CheckActive();
  handle_->Commit(do_flush_buffers);
}

void TZORDatabase::Rollback() {
  CheckActive();
  handle_->Rollback();
}

}  // namespace zor
