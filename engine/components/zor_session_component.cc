// Sessions and the session list: names, starting and ending, and finding
// and opening databases by name.
#include "engine/components/zor_session_component.h"

#include <algorithm>
#include <string>

#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/db_error.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

// Only ASCII letters are folded, so "Main" equals "MAIN", while names that differ in other bytes
// stay different.
bool SameAsciiName(std::string_view a, std::string_view b) { return zet::AsciiUpperCase(a) == zet::AsciiUpperCase(b); }

// Holds the process-wide session lock for a scope.
class TSessionLockGuard {
 public:
  // The lock is re-entrant, so guards nest on one thread: starting a session takes it again when
  // Start activates the default session.
  TSessionLockGuard() : lock_(SessionList().SessionLock()) { lock_.lock(); }
  ~TSessionLockGuard() { lock_.unlock(); }
  TSessionLockGuard(const TSessionLockGuard&) = delete;
  TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

 private:
  std::recursive_mutex& lock_;
};

}  // namespace

// --- The list ------------------------------------------------------------------------------

TZORSessionList::TZORSessionList() = default;

TZORSessionList::~TZORSessionList() {
  // Each session removes itself from the list as it goes.
  while (true) {
    // The list is read afresh each round, and the delete runs after list_lock_ is released. The
    // session's destructor takes SessionLock first and list_lock_ inside it, so holding list_lock_
    // here would reverse that order.
    TZORSession* last = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(list_lock_);
      if (sessions_.empty()) break;
      last = sessions_.back();
    }
    delete last;
  }
}

void TZORSessionList::AddSession(TZORSession* session) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // The test is for an empty list, not for a missing default: is_default_ is set once, here, and
  // decides how Start and End treat the session.
  if (sessions_.empty()) {
    session->is_default_ = true;
    default_session_ = session;
  }
  sessions_.push_back(session);
}

void TZORSessionList::RemoveSession(TZORSession* session) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
  // No other session is promoted. Until the list is empty and a new session is added,
  // FindSession("") then answers null.
  if (default_session_ == session) default_session_ = nullptr;
}

int32_t TZORSessionList::Count() const {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  return static_cast<int32_t>(sessions_.size());
}

TZORSession* TZORSessionList::Sessions(int32_t index) const {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
  // throws as well.
  return sessions_.at(static_cast<size_t>(index));
}

TZORSession* TZORSessionList::FindSession(std::string_view session_name) const {
  if (session_name.empty()) return default_session_;
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  for (TZORSession* session : sessions_)
    if (SameAsciiName(session->SessionName(), session_name)) return session;
  return nullptr;
}

TZORSession* TZORSessionList::GetSessionByName(std::string_view session_name) const {
  TZORSession* session = FindSession(session_name);
  if (session == nullptr) throw EZORException(err::kSessionListInvalidSessionName, {std::string(session_name)});
  return session;
}

std::vector<zet::AnsiString> TZORSessionList::GetSessionNames() const {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  std::vector<zet::AnsiString> names;
  for (TZORSession* session : sessions_) names.push_back(session->SessionName());
  return names;
}

TZORSession* TZORSessionList::OpenSession(std::string_view session_name) {
  TZORSession* session = FindSession(session_name);
  if (session == nullptr) {
    // The unique_ptr holds the session until its name is accepted, since SetSessionName can raise;
    // the destructor then takes it off the list that its constructor put it on. If the start below
    // raises, the made session stays listed.
    auto made = std::make_unique<TZORSession>();
    made->SetSessionName(zet::AnsiString(session_name));
    session = made.release();  // the list frees it at its end
  }
  session->SetActive(true);
  return session;
}

TZORSession* TZORSessionList::CurrentSession() const {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  if (current_handle_ == nullptr) return nullptr;
  // The stored handle is matched against the listed sessions, so the answer is a session that is
  // still in the list, or null.
  for (TZORSession* session : sessions_)
    if (session->handle_.get() == current_handle_) return session;
  return nullptr;
}

void TZORSessionList::SetCurrentSession(TZORSession* session) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // A session that is not active has no handle, so passing one clears the current session just as
  // null does.
  current_handle_ = session != nullptr ? session->handle_.get() : nullptr;
}

int32_t TZORSessionList::TakeSessionNumber() {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // Takes the first free slot, else appends one. With slots {true, false, true} the result is 1,
  // and the next call finds none free and returns 3.
  const auto free = std::find(session_numbers_.begin(), session_numbers_.end(), false);
  const int32_t number = static_cast<int32_t>(free - session_numbers_.begin());
  if (free == session_numbers_.end())
    session_numbers_.push_back(true);
  else
    *free = true;
  return number;
}

void TZORSessionList::ReleaseSessionNumber(int32_t number) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // Numbers outside the table, such as the -1 of a session without a number, are ignored.
  if (number >= 0 && static_cast<size_t>(number) < session_numbers_.size())
    session_numbers_[static_cast<size_t>(number)] = false;
}

TZORSession& DefaultSession() { return *SessionList().GetSessionByName(""); }

// --- A session -----------------------------------------------------------------------------

TZORSession::TZORSession(zetdb::TComponent* owner) : zetdb::TComponent(nullptr) {
  // The base is built without an owner so that this check comes first: when it raises, neither the
  // owner nor the session list has been given the half-made session.
  ValidateAutoSession(owner, this, false);
  if (owner != nullptr) owner->InsertComponent(this);
  SessionList().AddSession(this);
}

TZORSession::~TZORSession() {
  Destroying();
  // An exception leaving a destructor would terminate the process, so failures while ending stop
  // here and the clean-up below still runs.
  try {
    SetActive(false);
  } catch (...) {
    // Ending closes databases; what fails there is left to the file.
  }
  // Databases that still name the session learn that it is gone.
  while (!databases_.empty()) {
    TZORDatabase* database = databases_.back();
    // Taken off the list before the call, so the loop makes progress whatever SessionGone does to
    // databases_.
    databases_.pop_back();
    database->SessionGone();
  }
  if (auto_session_name_ && session_number_ >= 0) SessionList().ReleaseSessionNumber(session_number_);
  // Comes last, because End reads the default session from the list and the session must be
  // findable there until it has ended.
  SessionList().RemoveSession(this);
}

void TZORSession::CheckInactive() const {
  if (Active()) zetdb::DatabaseError("Cannot perform this operation on an active session", this);
}

void TZORSession::SetActive(bool value) {
  // While loading, the wish is only stored; Loaded starts the session once the other properties
  // are in place.
  if (HasState(zetdb::csLoading)) {
    streamed_active_ = value;
    return;
  }
  if (value == Active()) return;
  TSessionLockGuard guard;
  if (value)
    Start();
  else
    End();
}

void TZORSession::Start() {
  // Runs before the name check and while handle_ is still null, so the handler may still give the
  // session its name. An exception up to the creation of handle_ leaves the session inactive.
  if (OnStartup) OnStartup(this);
  if (session_name_.empty()) zetdb::DatabaseError("Session name missing", this);
  TZORSessionList& list = SessionList();
  // Any other session first brings up the default one. The recursion ends there, as the default
  // session skips this step, and it costs nothing when that session is already active.
  if (!is_default_) DefaultSession().SetActive(true);
  handle_ = std::make_unique<TZORSessionComponentManager>();
  if (is_default_) list.engine_initialised_ = true;
}

void TZORSession::End() {
  TZORSessionList& list = SessionList();
  {
    std::lock_guard<std::recursive_mutex> guard(list.list_lock_);
    // The ending session is made current while its databases close; the block ends early so that
    // list_lock_ is not held during those closes.
    list.current_handle_ = handle_.get();
  }
  // Walks backwards, as deleting a temporary database shrinks databases_. With five entries, if
  // closing index 4 removes three of them, indexes 3 and 2 are skipped and the walk goes on at 1.
  for (size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;  // a close took others with it
    TZORDatabase* database = databases_[i];
    if (database->Temporary())
      delete database;  // leaves the list itself
    else
      database->Close();
  }
  // The current handle is moved to the default session, or to null, before handle_ is freed, all
  // under one lock, so CurrentSession does not see a freed handle.
  std::lock_guard<std::recursive_mutex> guard(list.list_lock_);
  if (is_default_) {
    list.engine_initialised_ = false;
    list.current_handle_ = nullptr;
  } else {
    TZORSession* fallback = list.default_session_;
    list.current_handle_ = fallback != nullptr ? fallback->handle_.get() : nullptr;
  }
  handle_.reset();
}

// An inactive session goes through SetActive instead, so this can raise, for example when the
// session has no name.
void TZORSession::MakeCurrent() {
  if (handle_)
    SessionList().SetCurrentSession(this);
  else
    SetActive(true);
}

TZORSessionComponentManager* TZORSession::Handle() {
  MakeCurrent();
  return handle_.get();
}

void TZORSession::LockSession() {
  std::recursive_mutex& lock = SessionList().SessionLock();
  lock.lock();
  try {
    MakeCurrent();
  } catch (...) {
    // A caller that gets the exception does not reach UnlockSession, so the lock is given back
    // here. After a normal return the caller must call UnlockSession once per call.
    lock.unlock();
    throw;
  }
}

void TZORSession::UnlockSession() { SessionList().SessionLock().unlock(); }

void TZORSession::SetSessionName(const zet::AnsiString& name) {
  // UpdateAutoSessionName sets the flag to get its own change past this check.
  if (auto_session_name_ && !updating_auto_session_name_)
    zetdb::DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  CheckInactive();
  // The empty name skips the duplicate test, since FindSession would answer the default session
  // for it. It is accepted here, but Start refuses to run without a name.
  if (!name.empty()) {
    TZORSession* other = SessionList().FindSession(name);
    // Finding itself is allowed, so a session may change just the letter case of its name.
    if (other != nullptr && other != this) zetdb::DatabaseErrorFmt("Duplicate session name '%s'", {name}, this);
  }
  session_name_ = name;
}

void TZORSession::SetAutoSessionName(bool value) {
  if (value == auto_session_name_) return;
  if (value) {
    CheckInactive();
    // Both checks come before a number is taken, so a refusal leaves nothing to give back.
    ValidateAutoSession(Owner(), this, true);
    session_number_ = -1;
    {
      TSessionLockGuard guard;
      session_number_ = SessionList().TakeSessionNumber();
    }
    auto_session_name_ = true;
    UpdateAutoSessionName();
  } else {
    // Switching off frees the number for another session but keeps the name last made, which may
    // then be edited.
    if (session_number_ >= 0) {
      TSessionLockGuard guard;
      SessionList().ReleaseSessionNumber(session_number_);
      session_number_ = -1;
    }
    auto_session_name_ = false;
  }
}

void TZORSession::UpdateAutoSessionName() {
  updating_auto_session_name_ = true;
  try {
    // Numbers count from 0 and names from 1: component "Session1" with number 0 becomes
    // "Session1_1".
    SetSessionName(Name() + "_" + std::to_string(session_number_ + 1));
  } catch (...) {
    // The flag must be cleared on failure too, or later outside changes of the name would pass the
    // check in SetSessionName.
    updating_auto_session_name_ = false;
    throw;
  }
  updating_auto_session_name_ = false;
  PropagateSessionName();
}

void TZORSession::PropagateSessionName() {
  zetdb::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* user = dynamic_cast<TZORSessionNameUser*>(owner->Components(i));
    // A component whose name differs only in ASCII case is left as it is, sparing it a needless
    // SetSessionName.
    if (user != nullptr && !SameAsciiName(user->SessionName(), session_name_)) user->SetSessionName(session_name_);
  }
}

void TZORSession::ValidateAutoSession(zetdb::TComponent* owner, const TZORSession* self, bool enabling) {
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TZORSession*>(owner->Components(i));
    if (other == nullptr || other == self) continue;
    // When enabling, any other session on the owner is refused; when merely adding a session, only
    // an auto-named one stands in the way.
    if (enabling)
      zetdb::DatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module",
                           self);
    if (other->AutoSessionName())
      zetdb::DatabaseErrorFmt(
          "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
          {other->Name()}, self);
  }
}

TZORSession* TZORSession::AutoNamedSessionOf(const zetdb::TComponent* owner) {
  if (owner == nullptr) return nullptr;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* session = dynamic_cast<TZORSession*>(owner->Components(i));
    if (session != nullptr && session->AutoSessionName()) return session;
  }
  return nullptr;
}

void TZORSession::Loaded() {
  zetdb::TComponent::Loaded();
  // The name is passed on before the session starts, so the owner's databases and data sets
  // already carry it by then.
  if (auto_session_name_) PropagateSessionName();
  if (streamed_active_) SetActive(true);
}

void TZORSession::SetName(const zet::AnsiString& name) {
  zetdb::TComponent::SetName(name);
  // This goes through SetSessionName, so renaming the component of an active auto-named session
  // raises.
  if (auto_session_name_) UpdateAutoSessionName();
}

void TZORSession::Notification(zetdb::TComponent* component, zetdb::TOperation operation) {
  zetdb::TComponent::Notification(component, operation);
  // Covers components added after the name was made: only insertions under the same owner count,
  // and the session's own insertion is ignored.
  if (!auto_session_name_ || operation != zetdb::opInsert || component == this || component->Owner() != Owner())
    return;
  if (auto* user = dynamic_cast<TZORSessionNameUser*>(component)) user->SetSessionName(session_name_);
}

void TZORSession::DBNotify(TZORDatabaseEvent event, TZORDatabase* database) {
  if (OnDBNotify) OnDBNotify(event, database);
}

void TZORSession::AddDatabase(TZORDatabase* database) {
  databases_.push_back(database);
  DBNotify(dbAdd, database);
}

void TZORSession::RemoveDatabase(TZORDatabase* database) {
  {
    // The guard's scope ends before DBNotify, so this method does not itself hold the lock while
    // the OnDBNotify handler runs.
    TSessionLockGuard guard;
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
  }
  DBNotify(dbRemove, database);
}

TZORDatabase* TZORSession::FindDatabase(std::string_view database_name) {
  LockSession();
  TZORDatabase* found = nullptr;
  for (TZORDatabase* database : databases_) {
    // A database without a name is passed over unless it is temporary; the name comparison below
    // applies to both kinds.
    if ((!database->DatabaseName().empty() || database->Temporary()) &&
        SameAsciiName(database->DatabaseName(), database_name)) {
      found = database;
      break;
    }
  }
  UnlockSession();
  return found;
}

TZORDatabase* TZORSession::DoFindDatabase(std::string_view database_name, zetdb::TComponent* owner) {
  LockSession();
  TZORDatabase* found = nullptr;
  if (owner != nullptr) {
    for (TZORDatabase* database : databases_) {
      if (database->Owner() == owner && database->HandleShared &&
          SameAsciiName(database->DatabaseName(), database_name)) {
        found = database;
        break;
      }
    }
  }
  // FindDatabase takes the lock again, which works because it is re-entrant.
  if (found == nullptr) found = FindDatabase(database_name);
  UnlockSession();
  return found;
}

TZORDatabase* TZORSession::DoOpenDatabase(std::string_view database_name, zetdb::TComponent* owner) {
  // Held from the lookup to the reference count, so two threads asking for the same missing name
  // cannot both make a temporary database.
  TSessionLockGuard guard;
  MakeCurrent();
  TZORDatabase* database = DoFindDatabase(database_name, owner);
  bool made = false;
  if (database == nullptr) {
    database = new TZORDatabase(this);
    made = true;
    try {
      database->SetDatabaseName(zet::AnsiString(database_name));
      // With KeepConnections on, the temporary database outlives its last reference and stays
      // until DropConnections or the end of the session.
      database->SetKeepConnection(KeepConnections);
      database->SetTemporary(true);
      database->SilentMode = true;
    } catch (...) {
      delete database;
      throw;
    }
  }
  try {
    database->Open();
  } catch (...) {
    // Only a database made by this call is freed; one found in the list stays when its opening
    // fails.
    if (made) delete database;
    throw;
  }
  // Counted only after a successful open, so each successful call needs one CloseDatabase and a
  // failed one needs none.
  ++database->ref_count_;
  return database;
}

void TZORSession::CloseDatabase(TZORDatabase* database) {
  if (database == nullptr) return;
  // After two opens the count is 2: the first close leaves 1 and returns below, the second reaches
  // 0 and goes on. The count does not drop below zero.
  if (database->ref_count_ > 0) --database->ref_count_;
  if (database->ref_count_ != 0 || database->KeepConnection()) return;
  if (database->Temporary()) {
    // A database already being destroyed must not be deleted a second time.
    if (!database->HasState(zetdb::csDestroying)) delete database;
  } else {
    database->Close();
  }
}

void TZORSession::DropConnections() {
  for (size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TZORDatabase* database = databases_[i];
    // KeepConnection is not asked here, so this also frees the temporary databases that
    // CloseDatabase kept open.
    if (database->Temporary() && database->ref_count_ == 0) delete database;
  }
}

TZORBaseSession* TZORSession::FindSharedDatabaseHandle(std::string_view database_name) {
  for (TZORDatabase* database : databases_)
    if (database->Connected() && database->HandleShared && SameAsciiName(database->DatabaseName(), database_name))
      return database->Handle();
  return nullptr;
}

std::vector<zet::AnsiString> TZORSession::GetDatabaseNames() const {
  std::vector<zet::AnsiString> names;
  for (const TZORDatabase* database : databases_) names.push_back(database->DatabaseName());
  // Sorted by byte value; unnamed databases and repeated names stay in the result.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<zet::AnsiString> TZORSession::GetTableNames(std::string_view database_name) {
  std::vector<zet::AnsiString> list;
  if (database_name.empty()) return list;
  // Takes a reference, opening or making the database if needed, so both ways out below must give
  // it back through CloseDatabase.
  TZORDatabase* database = OpenDatabase(database_name);
  try {
    if (database->Handle() != nullptr) database->Handle()->GetTablesList(list);
  } catch (...) {
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
  return list;
}

}  // namespace zor
