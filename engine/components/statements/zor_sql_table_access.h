// TZORSQLTableAccess: how the table and index statements reach one table:
// through the query's database, a private database component for a table
// named in another database file, or the process's MEMORY database.
//
// It does for the statements what a table component does for a program:
// it turns the declared definitions (zor_adv_defs.h) into the engine's and
// back, and refuses the operations that cannot join a transaction while
// the session is in one, with the table component's codes (20182
// CreateTable, 20183 DeleteTable, 20181 RenameTable, 20179 RenameField,
// 20180 RestructureTable), before anything changes.
//
// Restructuring goes through the table component's RestructureTable: the
// given definitions carry the ObjectIDs ReadDefs read, so a kept column
// takes its values along under its new type (new columns take their
// defaults), and a failure at any step leaves the table as it was.
//
// Ownership: the private database component or MEMORY session belongs to
// the access object; the query's database is borrowed and stays open.
#pragma once

#include <memory>
#include <string_view>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/components/zor_adv_defs.h"

namespace zor {

class TZORBaseSession;
class TZORDatabase;
class TZORLocalCursor;
class TZORLocalSession;
class TZORTable;

class TZORSQLTableAccess {
 public:
  // Connects to the table's database (opening the query's database when it
  // is closed). 42201 when the table is in the query's database and the
  // query has none.
  TZORSQLTableAccess(TZORSQLQueryContext& query, const TZORSQLTableRef& ref, bool in_memory);
  ~TZORSQLTableAccess();
  TZORSQLTableAccess(const TZORSQLTableAccess&) = delete;
  TZORSQLTableAccess& operator=(const TZORSQLTableAccess&) = delete;

  const zet::AnsiString& TableName() const { return table_name_; }
  bool Exists();
  bool InTransaction() const;

  // The table's current definitions (visible columns; indexes that are not
  // temporary).
  // A cursor on the table, opened shared, with all its columns visible.
  std::unique_ptr<TZORLocalCursor> OpenReadCursor() const;
  // A cursor on the table, opened shared, that only takes and gives back
  // table locks: it copies no column definitions, so it can neither read
  // nor write records.
  std::unique_ptr<TZORLocalCursor> OpenLockCursor() const;
  // Opens `cursor` (a fresh one, possibly of a derived class that owns
  // this access) on the table as OpenReadCursor does.
  void OpenShared(TZORLocalCursor& cursor) const;
  // A table component on the table, not yet opened: the data statements
  // change rows through it, so that defaults, constraints, auto-increment
  // values and BLOBs are handled as for a program that edits the table.
  std::unique_ptr<TZORTable> NewTableComponent() const;
  TZORBaseSession* Session() const { return session_; }
  void ReadDefs(TZORAdvFieldDefs& fields, TZORAdvIndexDefs& indexes);
  // Creates the table; the caller has made sure it does not exist.
  void CreateTable(const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes);
  void DeleteTable();
  void EmptyTable();
  void RenameTable(std::string_view new_name);
  void RenameField(std::string_view old_name, std::string_view new_name);
  // False with the reason in `log` when the table was left as it was.
  bool RestructureTable(const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes, zet::AnsiString& log);
  // Index columns in `def` separated by ";" or ",".
  void AddIndex(const TZORAdvIndexDef& def);
  void DeleteIndex(std::string_view name);

 private:
  void RefuseInTransaction(const ZORError& error, std::string_view operation) const;
  std::unique_ptr<TZORLocalCursor> NewCursor(std::string_view table_name) const;
  std::unique_ptr<TZORLocalCursor> OpenCursor(std::string_view table_name, bool exclusive,
                                              bool with_field_defs = true) const;
  void CreateTableNamed(std::string_view name, const TZORAdvFieldDefs& fields, const TZORAdvIndexDefs& indexes);

  zet::AnsiString table_name_;
  // Where a table component finds the table's database.
  zet::AnsiString database_name_;
  zet::AnsiString session_name_;
  std::unique_ptr<TZORDatabase> private_database_;
  std::unique_ptr<TZORLocalSession> memory_session_;
  TZORDatabase* database_ = nullptr;    // the query's or private_database_; null for MEMORY
  TZORBaseSession* session_ = nullptr;  // not owned
};

}  // namespace zor
