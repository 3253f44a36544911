// TZORDatabase: the component through which an application names a
// database file, opens it, and creates, deletes, renames and truncates it.
//
// A database belongs to a session (zor_session_component.h) under a logical
// DatabaseName, by which data sets find it. Opening it makes and owns a
// local session handle (zor_local_session.h) connected to the file's shared
// data; a database of the same session and name with HandleShared may lend
// its handle instead. Closing it closes its data sets and frees the handle.
//
// Opening asks the user when the file needs it (zetgui message and password
// seams; never in SilentMode):
//   - a wrong password ("Cannot open database - incorrect password", 30445)
//     is retried for as long as OnPassword or the password dialog gives a
//     new one; a cancel ends in that same exception;
//   - a file whose header says its last commit did not finish (or of a
//     format older than 2.99) is offered a repair (or a conversion); a
//     refused offer opens it unrepaired.
// The repair itself is the database maintenance's RepairDatabase.
//
// File operations: DeleteDatabase and RenameDatabase first prove that no
// one (no process, no other connection of this one) has the file open, and
// report a failure instead of answering as if it had worked; a rename never
// replaces an existing file.
//
// Misuse raises the data-set framework's database error with the component
// as context ("Database name missing", "Cannot perform this operation on a
// closed database", ...); the engine's failures are EZORException.
//
// One thread at a time uses a database component; Open and CreateDatabase
// run under the process-wide session lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/zor_session_component.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/storage/disk/zor_salvage_file.h"
#include "platform/dataset/component.h"
#include "platform/gui/wait_seam.h"
#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORBaseSession;
class TZORLocalSession;

// What HighestValueInDataPages found.
struct TZORHighestValue {
  std::optional<int64_t> Value;  // none when no record holds one
  bool Certain = false;          // no record of the table can have held a higher one
};

// What TakeRecordsFromDataPages took.
struct TZORRecordsTaken {
  TZORSalvageFound Found = TZORSalvageFound::kNoTable;
  int64_t Taken = 0;
  // A record read but not taken (Column empty), or a value of a record
  // taken without it (Column names it): where it lies in the file, and why.
  struct TLeftOut {
    TZORPageItemID Record;
    zet::AnsiString Column;
    std::string Why;
    // The table refused the record, which repeats one taken before (a
    // page that repeats another, a key the table holds once).
    bool Repeated = false;
  };
  std::vector<TLeftOut> LeftOut;
  // Where Found is kNotToldApart: the records that the file's readable
  // data pages hold and that may be the table's.
  int64_t NotToldApart = 0;
  // The table's data pages that repeat another of them (see
  // TZORSalvageFile::RepeatedPages).
  std::vector<TZORRepeatedPage> RepeatedPages;
  // The pages of the file that cannot be read: what they held (of this
  // table or another) is lost.
  std::vector<int32_t> UnreadablePages;
};

// What a database asks of the data sets that use it.
class TZORDatabaseUser {
 public:
  virtual ~TZORDatabaseUser() = default;
  // Queries are closed first.
  virtual bool IsQuery() const = 0;
  // Closes the data set (a query also unprepares itself); it leaves the
  // database's list (RemoveDataSet) as it closes.
  virtual void CloseForDatabase() = 0;
};

using TZORPasswordEvent = std::function<void(TZORDatabase* sender, bool& continue_)>;
using TZOROnNeedRepairEvent = std::function<void(TZORDatabase* sender, bool& do_repair)>;
using TZORProgressEvent = std::function<void(TZORDatabase* sender, int32_t percent_done, bool& continue_)>;

class TZORDatabase : public zetdb::TComponent, public TZORSessionNameUser {
 public:
  // The session is the owner when that is a session, else "Default".
  explicit TZORDatabase(zetdb::TComponent* owner = nullptr);
  ~TZORDatabase() override;

  // --- Settings -------------------------------------------------------------
  bool Connected() const { return handle_ != nullptr; }
  void SetConnected(bool value);
  // Always "7.91 "; what is written is kept and never read.
  zet::AnsiString CurrentVersion() const { return "7.91 "; }
  void SetCurrentVersion(const zet::AnsiString& value) { written_version_ = value; }
  const zet::AnsiString& DatabaseFileName() const { return database_file_name_; }
  // Another file closes the database first.
  void SetDatabaseFileName(const zet::AnsiString& value);
  const zet::AnsiString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const zet::AnsiString& value);
  const zet::AnsiString& SessionName() const override { return session_name_; }
  void SetSessionName(const zet::AnsiString& value) override;
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool value);

  bool Exclusive = false;
  zet::AnsiString Password;
  // After opening, the mode the file was opened in.
  bool ReadOnly = false;
  bool HandleShared = false;
  // After opening, the values stored in the file.
  int32_t MaxConnections = 500;
  bool MultiUser = false;
  bool SilentMode = false;
  bool DisableTempFiles = false;
  int32_t PageSize = 4096;
  int32_t PageCountInExtent = 8;
  TZORCryptoAlgorithm CryptoAlgorithm = craRijndael_128;
  // What pauses between tries of a refused lock for the connections this
  // component makes (nullptr: the system's sleeper). Not owned; must
  // outlive the connection. Lets a caller bound or observe lock waits.
  zet::Sleeper* LockWaitSleeper = nullptr;

  TZORPasswordEvent OnPassword;
  TZOROnNeedRepairEvent OnNeedRepair;
  TNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact, BeforeChangePassword, AfterChangePassword,
      BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TZORProgressEvent OnRepairProgress, OnCompactProgress, OnChangePasswordProgress, OnChangeDatabaseSettingsProgress;
  // Heard before each file operation of a maintenance's copy: 'o' the
  // database opened for the copy alone, 'c' the copy created, the copy's
  // writes, reservations, size changes and flushes from its creation on
  // ('w', 'a', 's', 'f' with offset and count, as TZORDatabaseFile's
  // observer hears them; CreateDatabase of a component that has an
  // observer is heard the same way), 't' its
  // truncation, 'y' its sync, 'r' the rename over the database, 'x' the
  // database closed again. The in-place repair is heard the same way: 'o'
  // its first opening of the database, held for the repair alone, each of
  // its copies ('c', then the copy's writes and flushes: the work copy,
  // whose own copy then goes as above, the repaired copy, the unrepaired
  // file's copy), the writes of OnCompleteRepair into the repaired copy,
  // 'y', 'k' the unrepaired file's copy named for the user, and 'r'. Lets
  // tests stop a process at any of them, or fail one by throwing.
  std::function<void(char operation, int64_t offset, int64_t count)> MaintenanceIoObserver;
  // Called by the in-place RepairDatabase() once the repaired copy is
  // complete, before it takes the database's place: `repaired` is that
  // copy, open for this call alone (nobody else can reach it: the repair
  // still holds the database), `kept_original` the copy of the unrepaired
  // file beside the database, to be read only (empty when the repair lost
  // nothing and keeps none), `kept_as` the name that copy will have once
  // the repaired copy is in the database's place (RepairOriginalKeptAs
  // then; it has a name of the repair's own until just before), and `log`
  // the repair's log. What the application writes into the copy here takes
  // the database's place with it in one rename, so nobody ever opens the
  // repaired database without it. A failure raised here ends the repair as
  // it is, the database as it was and nothing beside it (the kept copy
  // goes too); a process killed here leaves the database as it was, for
  // the next repair, which removes the copies this one left.
  std::function<void(TZORDatabase& repaired, const zet::AnsiString& kept_original, const zet::AnsiString& kept_as,
                     const zet::AnsiString& log)>
      OnCompleteRepair;

  // --- State ----------------------------------------------------------------
  // The file DatabaseFileName exists.
  bool Exists() const;
  TZORBaseSession* Handle() const { return handle_; }
  // Takes `handle` as borrowed (null: none): "Database handle owned by a
  // different session" when it is not of this database's session.
  void SetHandle(TZORBaseSession* handle);
  TZORSession* Session() const { return session_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  bool InTransaction() const;
  int32_t DataSetCount() const { return static_cast<int32_t>(data_sets_.size()); }
  TZORDatabaseUser* DataSets(int32_t index) const { return data_sets_.at(static_cast<size_t>(index)); }
  // A data set starts or stops using the database.
  void AddDataSet(TZORDatabaseUser* data_set);
  void RemoveDataSet(TZORDatabaseUser* data_set);
  int32_t RefCount() const { return ref_count_; }

  // --- Operations -----------------------------------------------------------
  // "Database file '%s' does not exist" before anything is made (a
  // temporary database skips this check).
  void Open();
  void Close();
  void CloseDataSets();
  // A new file from the component's settings; the component stays closed.
  void CreateDatabase();
  // 42005 "Cannot delete database file '%s'. %s" with the system's reason.
  void DeleteDatabase();
  // 42006 "Cannot rename database file '%s' to '%s'. %s"; DatabaseFileName
  // changes only when the file did.
  void RenameDatabase(const zet::AnsiString& new_database_file_name);
  // Cuts the file after its last used page (opened exclusively meanwhile).
  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  void FlushBuffers();
  // Failures are swallowed: an empty list.
  void GetTablesList(std::vector<zet::AnsiString>& list);
  // Opens the database when closed (and leaves it open).
  bool TableExists(std::string_view table_name);
  // "Database is already within a transaction" for a second one.
  void StartTransaction();
  void Commit(bool do_flush_buffers = true);
  void Rollback();

  // --- Maintenance (zor_database_maintenance.cc) ------------------------------
  // Each copies every table with its indexes into a new file made with the
  // wanted settings. The forms without a target build "<file>.tmp" beside
  // the database and, once the copy is complete and flushed, put it in the
  // database's place with one atomic rename; until then the database file
  // is untouched, so a crash or an abort leaves it as it was. They refuse a
  // database that another connection (of any process) has open, and a
  // target that is the database file itself; while they copy, the database
  // is theirs alone (another connection's Open raises EZORFileInUse) until
  // the copy is in its place or gone. A copy that does not ignore errors
  // never drops a record it cannot read nor copies one that the checks of
  // pages and records call damage: damage met while copying raises as it
  // is (its own code, so the caller can offer the repair), other problems
  // of a table as 20199, a save into the copy that could neither be
  // finished nor undone as 42505. 42506 when the copy took the database's
  // place but the folder could not be synced afterwards: the database is
  // compacted, though a crash before the system writes the folder may
  // bring back the file as it was.
  bool CompactDatabase(const zet::AnsiString& new_database_file_name);
  bool CompactDatabase();
  // Copies ignoring errors: damaged tables are opened for repair (each
  // table's records are read from its data pages, whatever its counts and
  // indexes say) and what could not be copied is listed in `log`.
  //
  // The repair holds the database file exclusively from its start to its
  // end, so it runs only while nobody else has the file open (42501
  // otherwise) and nobody can open it meanwhile. It reads the file and
  // never writes it: the work that writes is done on a copy beside it
  // under a name of its own, removed afterwards (or, when the repair was
  // stopped, by the next repair of the file). 20303 before anything is
  // written unless the file's file system has room for that copy and the
  // target's for one more of the file's size (for both, when they are one).
  bool RepairDatabase(const zet::AnsiString& new_database_file_name, zet::AnsiString& log);
  // Repairs in place and returns the log of problems, empty when there were
  // none. The repaired copy is built under a name of its own beside the
  // file and put in its place by one atomic rename. When the log is not
  // empty (a table, records or values could not be copied), the unrepaired
  // file is kept beside it, as "<name>" + KeptOriginalSuffix + "<extension>"
  // (numbered "-2", "-3", ... up to "-1000" when that name is taken:
  // 42804 when every one is), and
  // RepairOriginalKeptAs names it. Before the rename, OnCompleteRepair
  // (when set) completes the repaired copy, so the database passes from
  // damaged to repaired and completed in one step. The kept copy takes its
  // name just before that rename: 42803 when another file took the name
  // since the repair chose it (the repair then fails as below). 42801 for
  // a file its owner may not write. A folder that cannot be synced after the rename
  // does not undo the repair: RepairFolderNotSynced says so (the log holds
  // only what the repair could not take over). A repair that fails before
  // or at the rename leaves the file as it was and nothing beside it: the
  // kept copy, the file's double then, goes too, and RepairOriginalKeptAs
  // is empty.
  //
  // A file whose header opens (the password is right) but whose catalog
  // cannot be read (the system directory, the sessions file or the table
  // list is damaged) names no table to copy: both forms then make an empty
  // database with the file's settings, and the log says that no table
  // could be copied and why. The tables' records are still in the
  // unrepaired file's data pages, for TakeRecordsFromDataPages (in
  // OnCompleteRepair).
  virtual zet::AnsiString RepairDatabase();
  // The highest value of the integer column `field_name` of table
  // `table_name` that the database file `file_name` (a damaged one: the
  // unrepaired copy a repair kept) still holds, whatever else in that file
  // is lost, and whether it is certainly the highest the table had: the
  // file's table is found as TZORSalvageFile finds it (zor_salvage_file.h),
  // its records read from its data pages with the columns of this open
  // database's table of that name (same definition). Certain when every
  // record the table had was read (as many records were read as the table
  // counted: that every page reads is not enough, since a page copied over
  // another reads too), or else when one of the table's indexes over the
  // column could be read whole with as many entries as the table counted
  // (its entries hold the values of the records whose pages are lost). The file
  // is only read.
  // No value and not certain when this table has no such integer column
  // or the file has no table of it (or more than one that cannot be told
  // apart); raises when the file cannot be opened.
  TZORHighestValue HighestValueInDataPages(const zet::AnsiString& file_name, std::string_view table_name,
                                           std::string_view field_name);
  // Takes into this open database's table `table_name` every record that
  // the data pages of the database file `file_name` (a damaged one: the
  // unrepaired copy a repair kept) still hold for its table of that name,
  // found and read as HighestValueInDataPages finds and reads it: what a
  // repair that lost the table's definition could not take over. BLOB
  // values are read from that file's BLOB pages. One transaction (unless
  // one is running). The file is only read.
  //
  // Only what cannot be read is left out, and said: a record that does not
  // decode or that the table refuses (a constraint), a BLOB value that
  // cannot be read (the record is taken without it), and the pages of the
  // file that cannot be read at all. A record that could be read but not
  // written (a full disk, a write error) is no loss but a failure: it
  // raises, and nothing is taken (the transaction is undone). Raises too
  // when the file cannot be opened.
  TZORRecordsTaken TakeRecordsFromDataPages(const zet::AnsiString& file_name, std::string_view table_name);
  // Where the last RepairDatabase() kept the unrepaired file; empty when it
  // kept none.
  const zet::AnsiString& RepairOriginalKeptAs() const { return repair_original_kept_as_; }
  // Whether the last in-place RepairDatabase() that returned put the
  // repaired copy in the file's place. When it did not (its copy was
  // stopped, or could not be made: it returned its log, "Unknown error"
  // when empty), the file is as it was, and RepairStopped says whether the
  // user stopped it (the wait window's Abort, or a progress event).
  bool RepairReplacedFile() const { return repair_replaced_file_; }
  bool RepairStopped() const { return repair_stopped_; }
  // 42506's text when the last RepairDatabase() put its copy in the file's
  // place but could not sync the folder afterwards (a crash before the
  // system writes the folder may bring back the unrepaired file); empty
  // otherwise.
  const zet::AnsiString& RepairFolderNotSynced() const { return repair_folder_not_synced_; }
  // The part of the kept unrepaired file's name between the database's name and
  // its extension.
  zet::AnsiString KeptOriginalSuffix = ".before-repair";
  // Copy into a new file under the new password and cipher, which then
  // replaces the database file. Return the log: empty when the password
  // changed, "Terminated by User." when the copy was stopped (nothing
  // changed). A copy that fails raises (on an open database "Cannot
  // perform this operation on an open database"; 20303, 30449, 20199 ...)
  // and leaves the file as it was; 42506 (as for compaction) leaves the
  // copy in its place, and the new password is the database's.
  zet::AnsiString ChangePassword(const zet::AnsiString& new_password);
  zet::AnsiString ChangePassword(const zet::AnsiString& new_password, TZORCryptoAlgorithm new_crypto_algorithm);
  bool ChangeDatabaseSettings(zet::AnsiString& log, bool ignore_errors, const zet::AnsiString& new_password,
                              TZORCryptoAlgorithm new_crypto_algorithm, int32_t new_page_size,
                              int32_t new_page_count_in_extent, int32_t new_max_connections);
  // Removes the copy an unfinished compaction, change of password or of
  // settings left beside the database ("<file>.tmp"; each of them holds
  // the database for itself for as long as its copy exists, so none is
  // running while this connection is open). Only while connected and not
  // read-only, and only a regular file that is a database file (or still
  // empty) and that nobody has open; anything else stays. True when one
  // was removed.
  bool RemoveStaleMaintenanceCopy();
  // Writes the stub program followed by the database file into
  // `exe_db_file_name` (a new file, never the database or the stub).
  void MakeExecutableDatabase(const zet::AnsiString& exe_stub_file_name, const zet::AnsiString& exe_db_file_name);

  // Joins the session that SessionName names when that session exists
  // (with `required` it must exist, 20002, and is made active); a
  // component named for a session made later joins it this way.
  void AttachSession(bool required);

  void Loaded() override;
  zet::AnsiString ClassName() const override { return "TZORDatabase"; }

 protected:
  void Notification(zetdb::TComponent* component, zetdb::TOperation operation) override;

 private:
  friend class TZORSession;

  void CheckDatabaseName() const;
  void CheckActive() const;
  void CheckInactive();
  void CheckNotConnected() const;
  void ValidateName(const zet::AnsiString& name);
  void CreateHandle();
  void FreeHandle();
  void OpenHandle();
  bool AskRepairOrConversion(double version);
  void RepairForOpen();
  // Another connection (of any process, or another session of this one)
  // has the file of the open handle open too.
  bool OthersHaveTheFileOpen();
  bool RequestDatabasePassword();
  // The session freed itself while this database still named it.
  void SessionGone();

  enum class TMaintenance { Compact, Repair, ChangePassword, ChangeSettings };
  // The copy of every table into a new file `target` with the given
  // settings; true when complete (without errors unless they are ignored).
  // The database is held exclusively from before the copy is made until it
  // is closed again. Before it is closed, with `take_its_place` the
  // complete copy is put in the database's place, and a copy that failed,
  // or did not finish (but for a repair's, which its caller judges), is
  // removed.
  bool CopyDatabaseInto(const zet::AnsiString& target, zet::AnsiString& log, TMaintenance kind,
                        int32_t max_connections, int32_t page_count_in_extent, int32_t page_size,
                        TZORCryptoAlgorithm crypto_algorithm, const zet::AnsiString& password, bool ignore_errors,
                        bool take_its_place = false);
  // The copy into the database's own place under a new password and
  // cipher (ChangePassword, ChangeDatabaseSettings), which become the
  // database's once the copy is there (42506 included).
  bool CopiedIntoItsPlace(zet::AnsiString& log, TMaintenance kind, int32_t max_connections,
                          int32_t page_count_in_extent, int32_t page_size, TZORCryptoAlgorithm crypto_algorithm,
                          const zet::AnsiString& password, bool ignore_errors);
  // The compaction into `target`, which with `take_its_place` then takes
  // the database's place.
  bool CompactInto(const zet::AnsiString& target, bool take_its_place);
  // The refusals every maintenance makes before it writes anything.
  void CheckMaintenanceTarget(const zet::AnsiString& target);
  // Flushes the finished copy and renames it over the database file, which
  // this database holds open exclusively.
  void ReplaceWithCopy(const zet::AnsiString& target);
  // A file whose header opens but whose catalog cannot be read: the
  // settings of its header, for the empty database a repair makes in its
  // place, and why the catalog could not be read.
  struct TLostCatalog {
    int32_t PageSize = 0;
    int32_t PageCountInExtent = 0;
    TZORCryptoAlgorithm CryptoAlgorithm{};
    std::string Why;
    // What the log says of pages the file lacks (see CountOnlyHeldPages).
    zet::AnsiString PagesPastEnd;
  };
  // The checks and the opening every repair makes first. The opening's
  // damage raises unless it is a lost catalog, which is returned.
  std::optional<TLostCatalog> CheckBeforeRepair();
  // The repair of a file whose catalog is lost: an empty database with the
  // file's settings at `target`, and the log that says so.
  bool RepairLostCatalogInto(const TLostCatalog& lost, const zet::File& held, const zet::AnsiString& target,
                             zet::AnsiString& log);
  // The database file opened exclusively for the whole repair; 42501 when
  // another connection has it open. Once held, the copies that stopped
  // repairs of it left beside it are removed.
  zet::File HoldForRepair();
  // The repair's copy into `target`, from a work copy of the held file.
  bool RepairHeldInto(const zet::File& held, const zet::AnsiString& target, zet::AnsiString& log);
  // A copy of the held original under a name of the repair's own; its
  // name.
  zet::AnsiString CopyOriginal(const zet::File& held);
  // The first kept-original name that no file has; 42804 when all are
  // taken.
  zet::AnsiString FreeKeptOriginalName() const;
  // Gives that copy the kept-original name `name`, never over another
  // file: 42803 when one took it meanwhile.
  void NameKeptOriginal(const zet::AnsiString& copy, const zet::AnsiString& name);
  // Opens the repaired copy `target` (enciphered with `crypto_algorithm`)
  // for OnCompleteRepair and closes it again.
  void CompleteRepair(const zet::AnsiString& target, TZORCryptoAlgorithm crypto_algorithm,
                      const zet::AnsiString& kept_original, const zet::AnsiString& kept_as,
                      const zet::AnsiString& log);
  // Every byte of the held file into the new file `copy`, durable and open
  // to the same people; 43000 when it cannot be made (nothing of it left).
  void CopyWholeFile(const zet::File& held, const zet::AnsiString& copy);
  // Makes the header of the repair's work copy `work_copy` count only the
  // pages the copy holds, so that the repair walks no page it lacks; what
  // the log says of the pages it lacks (those the file's maps show in use
  // are lost, the others it never had), or nothing.
  zet::AnsiString CountOnlyHeldPages(const zet::AnsiString& work_copy);
  // Tells MaintenanceIoObserver of the file operation `operation`.
  void MaintenanceStep(char operation) const {
    if (MaintenanceIoObserver) MaintenanceIoObserver(operation, 0, 0);
  }
  zet::AnsiString MaintenanceCopyName() const { return database_file_name_ + ".tmp"; }
  void MaintenanceBefore(TMaintenance kind);
  void MaintenanceProgress(TMaintenance kind, int32_t percent_done, bool& continue_);
  void MaintenanceAfter(TMaintenance kind);

  std::unique_ptr<zetgui::WaitWindow> maintenance_window_;

  TZORSession* session_ = nullptr;  // not owned
  zet::AnsiString session_name_;
  zet::AnsiString database_name_;
  zet::AnsiString database_file_name_;
  zet::AnsiString written_version_;
  bool keep_connection_ = true;
  bool temporary_ = false;
  bool streamed_connected_ = false;
  bool acquired_handle_ = false;
  bool no_repair_request_ = false;
  zet::AnsiString repair_original_kept_as_;
  bool repair_replaced_file_ = false;
  bool repair_stopped_ = false;
  zet::AnsiString repair_folder_not_synced_;
  int32_t ref_count_ = 0;
  TZORBaseSession* handle_ = nullptr;  // owned unless acquired_handle_
  std::vector<TZORDatabaseUser*> data_sets_;  // not owned
};

}  // namespace zor
