// TZORSession and TZORSessionList: named groups of database components, and
// the process's list of them.
//
// Data sets and database components find their database through a session,
// by session name and database name. The process keeps every session in one
// TZORSessionList, made by the component layer's start-up together with the
// session "Default" (the first session of the list), which every component
// uses unless it names another. Sessions hold no engine state: a session's
// handle is an empty TZORSessionComponentManager that serves as its
// identity while it is active.
//
// Names: session names compare without regard to ASCII letter case; an
// empty name means the session "Default". With AutoSessionName a session
// names itself after its component name and a number ("Session1_1") and
// passes that name to the databases and data sets of its owner.
//
// Misuse raises the data-set framework's database error with the session as
// context ("Cannot perform this operation on an active session", "Duplicate
// session name '%s'", ...); an unknown session name asked for by name raises
// EZORException 20002 "Invalid session name '%s'".
//
// Locking: SessionLock is one process-wide re-entrant lock, held while a
// session starts or ends, while a database is looked up, made or opened
// through a session, while a database component opens or creates its file,
// and while a database leaves a session; the list's own lock guards only the
// list. Order: SessionLock, then the list of database data
// (zor_database_data_list.h), then each database data's lock.
//
// Ownership: a session belongs to its owner component, or, without owner,
// to whoever made it; whatever is left when the session list ends (at the
// component layer's end) the list frees. The databases of a session are not
// owned by it, except temporary ones, which it frees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/tables/zor_session.h"
#include "platform/dataset/component.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORBaseSession;
class TZORDatabase;
class TZORSession;

enum TZORDatabaseEvent : uint8_t { dbOpen, dbClose, dbAdd, dbRemove };
using TZORDatabaseNotifyEvent = std::function<void(TZORDatabaseEvent event, TZORDatabase* database)>;
using TNotifyEvent = std::function<void(zetdb::TComponent* sender)>;

// A component that names the session it belongs to (database components
// and data sets); an auto-named session passes its name to those of its
// owner.
class TZORSessionNameUser {
 public:
  virtual ~TZORSessionNameUser() = default;
  virtual const zet::AnsiString& SessionName() const = 0;
  virtual void SetSessionName(const zet::AnsiString& name) = 0;
};

class TZORSessionList {
 public:
  TZORSessionList();
  // Frees every session still listed, last first.
  ~TZORSessionList();
  TZORSessionList(const TZORSessionList&) = delete;
  TZORSessionList& operator=(const TZORSessionList&) = delete;

  // The first session added becomes the default session.
  void AddSession(TZORSession* session);
  void RemoveSession(TZORSession* session);
  int32_t Count() const;
  TZORSession* Sessions(int32_t index) const;
  // "" is the default session; else the first of that name ignoring ASCII
  // case, or null.
  TZORSession* FindSession(std::string_view session_name) const;
  // As FindSession; none raises 20002 "Invalid session name '%s'".
  TZORSession* GetSessionByName(std::string_view session_name) const;
  std::vector<zet::AnsiString> GetSessionNames() const;
  // The session of that name, made (without owner) when there is none, and
  // started.
  TZORSession* OpenSession(std::string_view session_name);
  TZORSession* DefaultSession() const { return default_session_; }
  // The session whose handle was used most recently, or null.
  TZORSession* CurrentSession() const;
  void SetCurrentSession(TZORSession* session);

  std::recursive_mutex& SessionLock() { return session_lock_; }

 private:
  friend class TZORSession;

  // The lowest number no auto-named session uses, now taken.
  int32_t TakeSessionNumber();
  void ReleaseSessionNumber(int32_t number);

  mutable std::recursive_mutex list_lock_;
  std::recursive_mutex session_lock_;
  std::vector<TZORSession*> sessions_;
  std::vector<bool> session_numbers_;
  TZORSession* default_session_ = nullptr;
  TZORSessionComponentManager* current_handle_ = nullptr;
  bool engine_initialised_ = false;
};

// The process's session list and its default session; the component layer
// starts when needed (zor_components_unit.h).
TZORSessionList& SessionList();
TZORSession& DefaultSession();

class TZORSession : public zetdb::TComponent {
 public:
  explicit TZORSession(zetdb::TComponent* owner = nullptr);
  // Ends the session (its temporary databases are freed, the others
  // closed and told that their session is gone) and leaves the list.
  ~TZORSession() override;

  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return handle_ != nullptr; }
  // While the component is being loaded only remembered (see Loaded).
  void SetActive(bool value);

  bool AutoSessionName() const { return auto_session_name_; }
  void SetAutoSessionName(bool value);
  const zet::AnsiString& SessionName() const { return session_name_; }
  void SetSessionName(const zet::AnsiString& name);
  bool KeepConnections = true;
  bool IsSessionNameStored() const { return !auto_session_name_; }
  bool IsDefault() const { return is_default_; }

  // The handle, made current; an inactive session is started first.
  TZORSessionComponentManager* Handle();

  void LockSession();
  void UnlockSession();

  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  TZORDatabase* Databases(int32_t index) const { return databases_.at(static_cast<size_t>(index)); }
  void AddDatabase(TZORDatabase* database);
  void RemoveDatabase(TZORDatabase* database);
  // The first database component of that name (ignoring ASCII case; a
  // temporary one matches by any name), or null.
  TZORDatabase* FindDatabase(std::string_view database_name);
  // With an owner, first a handle-sharing database of that owner.
  TZORDatabase* DoFindDatabase(std::string_view database_name, zetdb::TComponent* owner);
  // The database of that name, opened, with one more reference; when none
  // exists, a temporary, silent one is made (and freed again if it cannot
  // be opened).
  TZORDatabase* OpenDatabase(std::string_view database_name) { return DoOpenDatabase(database_name, nullptr); }
  TZORDatabase* DoOpenDatabase(std::string_view database_name, zetdb::TComponent* owner);
  // One reference less; at none, without KeepConnection, a temporary
  // database is freed and any other closed.
  void CloseDatabase(TZORDatabase* database);
  // Frees every temporary database without references.
  void DropConnections();
  // The handle of a connected, handle-sharing database of that name.
  TZORBaseSession* FindSharedDatabaseHandle(std::string_view database_name);
  std::vector<zet::AnsiString> GetDatabaseNames() const;
  std::vector<zet::AnsiString> GetTableNames(std::string_view database_name);

  TZORDatabaseNotifyEvent OnDBNotify;
  TNotifyEvent OnStartup;

  // The auto-named session among the components of `owner`, or null: a
  // database or data set made on that owner takes its name.
  static TZORSession* AutoNamedSessionOf(const zetdb::TComponent* owner);

  void Loaded() override;
  void SetName(const zet::AnsiString& name) override;
  zet::AnsiString ClassName() const override { return "TZORSession"; }

 protected:
  void Notification(zetdb::TComponent* component, zetdb::TOperation operation) override;

 private:
  friend class TZORSessionList;
  friend class TZORDatabase;

  void DBNotify(TZORDatabaseEvent event, TZORDatabase* database);
  void MakeCurrent();
  void CheckInactive() const;
  void Start();
  void End();
  void UpdateAutoSessionName();
  void PropagateSessionName();
  // Refuses a second session on a form with an auto-named one.
  static void ValidateAutoSession(zetdb::TComponent* owner, const TZORSession* self, bool enabling);

  std::unique_ptr<TZORSessionComponentManager> handle_;
  std::vector<TZORDatabase*> databases_;  // not owned (temporary ones excepted)
  bool streamed_active_ = false;
  bool is_default_ = false;
  bool auto_session_name_ = false;
  bool updating_auto_session_name_ = false;
  zet::AnsiString session_name_;
  int32_t session_number_ = -1;
};

}  // namespace zor
