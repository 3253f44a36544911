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

#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"
#include "platform/text/basic_types.h"

namespace zetapp {

using zet::WideString;
using zetdb::TDataSet;

// Raised by TReceiptDatabase::Repair when the repair ended without
// repairing: the document is as it was. Its text is the repair's log of
// what it met; Stopped when the user stopped it.
class ERepairNotDone : public zetdb::EDatabaseError {
 public:
  ERepairNotDone(const zet::AnsiString& log, bool stopped) : EDatabaseError(log), stopped_(stopped) {}
  bool Stopped() const { return stopped_; }

 private:
  bool stopped_;
};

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

  // --- Damage, repair and write protection (answers of a document that
  // --- cannot be damaged by default) ---
  // The last Open found that a save to the document did not finish (the
  // file should be repaired before it is used).
  virtual bool RepairNeeded() const { return false; }
  // The closed document's header says that a save to it did not finish,
  // whatever other damage it has (an opening may meet that damage before
  // it reads the header). Only reads the file; false when its header
  // cannot be read.
  virtual bool LastSaveUnfinished() const { return false; }
  // `e`, raised while opening or reading the document, says that the file
  // is damaged (a repair may mend it).
  virtual bool IsDamage(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised while opening, says that another program holds the
  // document for itself while it repairs or compacts it: trying again once
  // that is done opens it. Raised by a compaction, it says that another
  // program had the document open.
  virtual bool IsBusy(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised by a save, says that the save could neither be finished nor
  // undone: it may be in the document or not, which only the repair that
  // the document now needs tells.
  virtual bool IsUncertainSave(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e` says that a save to the document did not finish (this one, which
  // may be in it or not, or one before it, which refuses every later save):
  // the document needs a repair.
  virtual bool IsUnfinishedSave(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised while opening, says that the document could not be written
  // (a failing or full device; its text gives the system's reason), which
  // is no write protection.
  virtual bool IsWriteFailure(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised by a compaction, says that the compacted copy did take the
  // document's place, but the folder that holds it could not be synced
  // afterwards: the document is compacted (only a crash before the system
  // writes the folder may bring back the one before).
  virtual bool IsCompactedUnsynced(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised by a repair, says that another file took the name under
  // which the repair was to keep the unrepaired document, after the repair
  // chose it.
  virtual bool IsKeptNameTaken(const std::exception& e) const {
    (void)e;
    return false;
  }
  // `e`, raised by a compaction or a repair, says that the disk has no room
  // for the copy it makes (before it began, or while it wrote).
  virtual bool IsNoRoom(const std::exception& e) const {
    (void)e;
    return false;
  }
  // The file `file` exists but is of another kind (no document at all):
  // it is not to be handed to the engine, which would open it for writing.
  // Only reads the file.
  virtual bool IsNoDocument(const WideString& file) const {
    (void)file;
    return false;
  }
  // Why no new document can be made as `file`, which does not exist (the
  // system's words: a name too long, a folder that is missing or may not be
  // written); empty when it can. Leaves nothing behind.
  virtual WideString CreationRefusal(const WideString& file) const {
    (void)file;
    return {};
  }
  // The open document can only be read: its file is write-protected.
  virtual bool ReadOnly() const { return false; }
  // Another connection (another program instance) has the closed document
  // open.
  virtual bool InUse() const { return false; }
  // Another connection has the document open too (asked of the open
  // document; of a closed one, InUse).
  virtual bool OpenElsewhere() const { return InUse(); }
  // What a repair did: its log of what it could not save (English, the
  // engine's; empty when nothing was lost), where the unrepaired document
  // was kept (empty when it was not: nothing was lost), what the
  // completion said, and why the folder could not be synced once the
  // repaired document was in place (the engine's words; empty when it was:
  // a crash before the system writes the folder may bring back the
  // unrepaired document).
  struct TRepairResult {
    std::string Log;
    WideString KeptOriginal;
    WideString Completed;
    WideString FolderNotSynced;
  };
  // What the program makes of a repaired document before it takes the
  // damaged one's place: `repaired` is the repaired copy, open and reached
  // by nobody else; `kept_original` the copy of the unrepaired document
  // beside it, to be read only (empty when none is kept: nothing was
  // lost), `kept_as` the name that copy has once the repair is done (as
  // TRepairResult's KeptOriginal; until just before, it has a name of the
  // repair's own), and `log` the repair's log (as TRepairResult's).
  // Returns what it did, for the user.
  using TRepairCompletion = std::function<WideString(TReceiptDatabase& repaired, const WideString& kept_original,
                                                     const WideString& kept_as, const std::string& log)>;
  // Repairs the closed document in place, `complete` (when set) included: the
  // document is the damaged one until the repaired and completed copy takes
  // its place in one step, whatever stops the repair. Raises when it could
  // not (the document is then as it was): another connection has it open,
  // it cannot be read at all, the disk is full, `complete` raised, the name
  // `complete` was given for the kept copy was taken by another file
  // meanwhile (IsKeptNameTaken), the user stopped it or its copy could not
  // be made (ERepairNotDone).
  virtual TRepairResult Repair(const TRepairCompletion& complete) {
    (void)complete;
    zetdb::DatabaseError("This document cannot be repaired");
  }
  // The repair alone, with nothing to complete.
  TRepairResult Repair() { return Repair(TRepairCompletion()); }

  // Removes what an unfinished compaction of the open document left beside
  // it (its copy), where that is provably the program's own and unused.
  virtual void RemoveStaleWorkFiles() {}

  // The highest value of the integer column `field` of table `table` that
  // the damaged document file `file` (the unrepaired copy a repair kept)
  // still holds in its records, read with the open document's definition
  // of the table, and whether no record the table had can have held a
  // higher one (every page of the file read, or an index over the column
  // read whole). The file is not changed. Raises when it cannot be read.
  struct THighestKept {
    std::optional<int64_t> Value;
    bool Certain = false;
  };
  virtual THighestKept HighestValueIn(const WideString& file, std::string_view table, std::string_view field) {
    (void)file, (void)table, (void)field;
    return {};
  }
  // What TakeRecordsFrom took.
  struct TTakenRecords {
    enum class TFound {
      kTable,         // the file holds the table
      kNoTable,       // it holds no such table
      kNotToldApart,  // more than one of its tables may be it: none was taken
    };
    TFound Found = TFound::kNoTable;
    int64_t Taken = 0;
    // A record that could not be read (Column empty), or a value of a
    // record taken without it: where it lies in the file, and why (the
    // engine's words).
    struct TLeftOut {
      int32_t Page = 0;
      int32_t Item = 0;
      std::string Column;
      std::string Why;
      // The table refused the record, which repeats one taken before.
      bool Repeated = false;
    };
    std::vector<TLeftOut> LeftOut;
    // Where Found is kNotToldApart: how many records the file's readable
    // pages hold that may be the table's.
    int64_t NotToldApart = 0;
    // A data page of the table whose contents repeat another's: left out
    // where the file shows it is a copy, else taken as well.
    struct TRepeatedPage {
      int32_t Page = 0;
      int32_t Repeats = 0;
      bool LeftOut = false;
    };
    std::vector<TRepeatedPage> RepeatedPages;
    // The pages of the file that cannot be read at all (not those past its
    // end that it never had).
    std::vector<int32_t> UnreadablePages;
  };
  // Takes into the open document's table `table` (made anew by the program
  // after a repair lost it) the records that the damaged document file
  // `file` (the unrepaired copy the repair kept) still holds for that
  // table, read with the open document's definition of it. Only what
  // cannot be read is left out; a record that could be read but not
  // written raises (nothing is taken then). The file is not changed.
  virtual TTakenRecords TakeRecordsFrom(const WideString& file, std::string_view table) {
    (void)file, (void)table;
    return {};
  }

  // Whether the document has the table `table`; opens the database when
  // it is closed.
  virtual bool TableExists(std::string_view table) {
    (void)table;
    return true;
  }

  // Whether another connection holds the lock of the current record of
  // `table` (a table of NewTable), asked without waiting.
  virtual bool RowLockedElsewhere(TDataSet* table) {
    (void)table;
    return false;
  }
  // Edit of `table` that tries the record's lock once: a record another
  // connection holds is refused at once (the engine's "record locked")
  // instead of waited for. For callers that retry whole attempts.
  virtual void EditAtOnce(TDataSet* table) { table->Edit(); }

  // A new table component over `table` of this database, ordered by the
  // index `index` (empty: none), not yet open. Opening it opens the
  // database when needed; closing the database closes it.
  virtual std::unique_ptr<TDataSet> NewTable(std::string_view table, std::string_view index) = 0;
};

}  // namespace zetapp
