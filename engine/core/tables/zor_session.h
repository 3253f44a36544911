// TZORBaseSession: the abstract session, one connection to a database, and
// the named objects a session holds.
//
// The session carries its identity (database, file, id, mode flags) and a
// list of named objects it owns. The only kind in use is the last
// auto-increment value the session generated or stored for a column
// (TZORSessionNamedObjectSequenceValue, keyed by the column's object id),
// which LASTAUTOINC and the cursor's LastAutoincValue read.
//
// A session's object list is not locked: it is used by the thread working
// in that session.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zor {

// Session ids in the storage: a connected session's id is 0 or more (0 for
// every session of a single-user process, the connection slot in
// multi-user mode); kNoSessionID is none, and kEngineSessionID is the
// engine's own session, under which the catalog, the system files and the
// creation and deletion of tables are changed and committed, and under
// which table operations without a cursor run. Page caches index their
// per-session state by id + 2, so kEngineSessionID is the lowest id.
inline constexpr int32_t kNoSessionID = -1;
inline constexpr int32_t kEngineSessionID = -2;

class TZORSessionNamedObject {
 public:
  // By name (object id -1) or by object id (empty name). Names are cut to
  // 255 characters.
  explicit TZORSessionNamedObject(std::string_view name);
  explicit TZORSessionNamedObject(int32_t object_id);
  virtual ~TZORSessionNamedObject() = default;

  int32_t ObjectID = -1;
  zet::AnsiString Name;
};

class TZORSessionNamedObjectSequenceValue : public TZORSessionNamedObject {
 public:
  TZORSessionNamedObjectSequenceValue(int32_t object_id, int64_t value)
      : TZORSessionNamedObject(object_id), Value(value) {}
  int64_t Value;
};

// The handle object of a component session; it has no members.
class TZORSessionComponentManager {};

class TZORBaseSession {
 public:
  TZORBaseSession() = default;
  virtual ~TZORBaseSession() = default;
  TZORBaseSession(const TZORBaseSession&) = delete;
  TZORBaseSession& operator=(const TZORBaseSession&) = delete;

  // --- Engine operations ------------------------------------------------------
  virtual bool GetConnected() const = 0;
  virtual void SetConnected(bool value) = 0;
  virtual bool GetSuppressDBHeaderErrors() const = 0;
  virtual void SetSuppressDBHeaderErrors(bool value) = 0;
  virtual void CreateDatabase() = 0;
  virtual void DeleteDatabase() = 0;
  virtual void RenameDatabase(std::string_view new_database_file_name) = 0;
  virtual void GetTablesList(std::vector<zet::AnsiString>& list) = 0;
  virtual bool TableExists(std::string_view table_name) = 0;

  // --- Named objects -----------------------------------------------------------
  // Keeps `value` (owned from now on). Its identity is its name when its
  // ObjectID is -1, else its object id; an object of the same identity is
  // freed first. A null value changes nothing.
  virtual void SetObject(std::unique_ptr<TZORSessionNamedObject> value);
  // The first object whose name equals `object_name` ignoring case (both
  // upper-cased with the user's case tables), or null.
  virtual TZORSessionNamedObject* GetObjectByName(std::string_view object_name) const;
  // The first object with that object id, or null.
  virtual TZORSessionNamedObject* GetObjectByID(int32_t id) const;
  // Frees the object with that id, if there is one.
  virtual void DeleteObject(int32_t id);
  int32_t ObjectCount() const { return static_cast<int32_t>(objects_.size()); }

  // --- Transactions ------------------------------------------------------------
  virtual void StartTransaction() = 0;
  virtual void Commit(bool do_flush_buffers) = 0;
  virtual void Rollback() = 0;
  virtual void FlushBuffers() = 0;

  zet::AnsiString DatabaseName;
  zet::AnsiString DatabaseFileName;
  int32_t SessionID = kNoSessionID;
  bool InTransaction = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool MultiUser = false;
  zet::AnsiString Login;
  TZORSessionComponentManager* SessionComponentManager = nullptr;  // not owned
  int32_t MaxSessionCount = 0;
  bool RepairNeeded = false;
  zet::AnsiString SessionName;

 private:
  std::vector<std::unique_ptr<TZORSessionNamedObject>> objects_;
};

}  // namespace zor
