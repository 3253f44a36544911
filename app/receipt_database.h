// TReceiptDatabase: what the data module asks of the database engine for
// one receipt document: the database component bound to the document file,
// table components over its tables, the query that runs the schema script,
// and compaction.
//
// The data module (data_module.h) owns one for the program's run and
// configures the tables itself (persistent fields, events), so everything
// above this interface works on the data-set framework's TDataSet and
// TField alone. Two implementations: the engine's (database component,
// table and query components: the document is a database file), and the
// in-memory one (memory_receipt_database.h), whose documents live in the
// process.
//
// The database is opened shared, in multi-user mode, with at most 50
// connections: several program instances may work on one document at once.
//
// Errors are the engine's exceptions (std::exception); nothing here shows
// anything to the user.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetapp {

using zet::WideString;
using zetdb::TDataSet;

class TReceiptDatabase {
 public:
  virtual ~TReceiptDatabase() = default;

  // The document file (absolute path). Another name closes the database
  // (and with it every table) first.
  virtual WideString DatabaseFileName() const = 0;
  virtual void SetDatabaseFileName(const WideString& name) = 0;

  // True while the database is open.
  virtual bool Connected() const = 0;
  // Whether the document file exists.
  virtual bool Exists() const = 0;
  // Opens the document file; a missing, damaged or locked file raises.
  virtual void Open() = 0;
  // Closes every table and the database; nothing when closed.
  virtual void Close() = 0;
  // Creates a new document file without tables; the database stays closed.
  // An existing file raises.
  virtual void CreateDatabase() = 0;
  // Deletes the closed document file; raises when it is in use or cannot
  // be deleted.
  virtual void DeleteDatabase() = 0;
  // Runs a script of SQL statements separated by ";" on the open database.
  virtual void ExecSQL(std::string_view script) = 0;
  // Compacts the closed document in place. Raises when it failed; the
  // document is then the one it was before.
  virtual void CompactDatabase() = 0;

  // A new table component over `table` of this database, ordered by the
  // index `index` (empty: none), not yet open. Opening it opens the
  // database when needed; closing the database closes it.
  virtual std::unique_ptr<TDataSet> NewTable(std::string_view table, std::string_view index) = 0;
};

}  // namespace zetapp
