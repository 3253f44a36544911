// TEngineReceiptDatabase: the receipt database seam over the engine's
// components, so a document is a database file on disk.
//
// Each object owns one database component under a database name of its own
// in the default session ("ZettelonDocN"), so several data modules in one
// process (and several processes) may each open the same document: the
// file is created multi-user with at most 50 connections and opened shared.
// Table components made by NewTable find the database by that name; closing
// the database closes them. Whether the document can be written is asked
// of the file at every opening, for the database and its tables alike, so
// a write-protected document leaves nothing read-only behind it (another
// document, or this one made writable, opens writable). A schema script runs through a query component
// that lives only for the run.
//
// File names are kept as the seam's wide text and handed to the engine as
// UTF-8, which is how the engine names files.
//
// CompactDatabase is the engine's compaction of the closed document: a copy
// beside it ("<name>.tmp"), put in its place by one rename; a copy that a
// killed compaction left is removed once the document is open again
// (RemoveStaleWorkFiles).
//
// Opening never asks anything itself: a file whose last save did not finish
// is opened as it is and reported by RepairNeeded, so the data module asks
// the user in the program's words. Repair is the engine's repair in place;
// the caller's completion runs on the repaired copy (a seam of its own over
// the engine's open copy) before the copy takes the document's place, so
// the document is either the damaged one or the repaired and completed
// one; a repair the user stopped (or whose copy could not be made) left
// it the damaged one, and raises ERepairNotDone. The unrepaired document,
// when kept, lies beside it as "<name>.vor-reparatur.vt2" (numbered when
// that name is taken). Damage is
// what the engine reports as such (IsDamageError), and a table of the
// document that does not exist (a repair could not save it). Busy is a
// file another connection holds for itself (the engine's EZORFileInUse: a
// repair or a compaction); a write failure at opening is the engine's
// 44901, which names the system's reason; no room for a compaction's copy
// is the engine's 20303, or a failure whose text gives the system's reason
// for a full disk; a compacted copy in place whose folder could not be
// synced is its 42506.
//
// GUI thread only, like the data module.
#pragma once

#include <memory>
#include <string_view>

#include "app/receipt_database.h"

namespace zor {
class TZORDatabase;
}

namespace zetapp {

class TEngineReceiptDatabase : public TReceiptDatabase {
 public:
  TEngineReceiptDatabase();
  // A seam over `database`, which stays the caller's (it outlives the seam
  // and is left open or closed as the seam's calls leave it).
  explicit TEngineReceiptDatabase(zor::TZORDatabase& database);
  ~TEngineReceiptDatabase() override;
  TEngineReceiptDatabase(const TEngineReceiptDatabase&) = delete;
  TEngineReceiptDatabase& operator=(const TEngineReceiptDatabase&) = delete;

  WideString DatabaseFileName() const override;
  void SetDatabaseFileName(const WideString& name) override;
  bool Connected() const override;
  bool Exists() const override;
  void Open() override;
  void Close() override;
  void CreateDatabase() override;
  void DeleteDatabase() override;
  void ExecSQL(std::string_view script) override;
  void CompactDatabase() override;
  bool RepairNeeded() const override { return repair_needed_; }
  bool LastSaveUnfinished() const override;
  bool IsDamage(const std::exception& e) const override;
  bool IsBusy(const std::exception& e) const override;
  bool IsUncertainSave(const std::exception& e) const override;
  bool IsKeptNameTaken(const std::exception& e) const override;
  bool IsUnfinishedSave(const std::exception& e) const override;
  bool IsWriteFailure(const std::exception& e) const override;
  bool IsNoRoom(const std::exception& e) const override;
  bool IsCompactedUnsynced(const std::exception& e) const override;
  bool IsNoDocument(const WideString& file) const override;
  // Makes and removes the file (the engine would fail on it only once the
  // open document is closed).
  WideString CreationRefusal(const WideString& file) const override;
  bool ReadOnly() const override;
  bool InUse() const override;
  bool OpenElsewhere() const override;
  using TReceiptDatabase::Repair;
  TRepairResult Repair(const TRepairCompletion& complete) override;
  void RemoveStaleWorkFiles() override;
  THighestKept HighestValueIn(const WideString& file, std::string_view table, std::string_view field) override;
  TTakenRecords TakeRecordsFrom(const WideString& file, std::string_view table) override;
  bool TableExists(std::string_view table) override;
  bool RowLockedElsewhere(TDataSet* table) override;
  void EditAtOnce(TDataSet* table) override;
  std::unique_ptr<TDataSet> NewTable(std::string_view table, std::string_view index) override;

  // The engine's database component of the document, for the tools and
  // tests that reach below this seam.
  zor::TZORDatabase& Component() { return *database_; }

  // The most connections a new document file allows.
  static constexpr int kMaxConnections = 50;

 private:
  std::unique_ptr<zor::TZORDatabase> owned_;  // null for a seam over the caller's
  zor::TZORDatabase* database_;
  bool repair_needed_ = false;
};

// True when `file` exists but is no Zettelon document at all: its first
// bytes are not the engine's whole database signature (a file shorter than
// the signature, an empty one included). A document whose signature is
// right but whose rest is damaged is not foreign: its open offers a repair.
// Only read.
bool IsForeignFile(const WideString& file);

}  // namespace zetapp
