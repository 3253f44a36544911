// TMemoryReceiptDatabase: a test double of the receipt database seam that
// keeps documents in the process instead of database files, so the data
// module, the report data and the main window are tested without the
// engine's table components.
//
// A document is a set of tables registered under its file name in one
// process-wide registry. Every database object and every table component of
// that name shares the same rows, the way program instances share one
// document file, so two data modules on one name see each other's receipts
// at once. Nothing is written to disk: Exists() asks the registry, not the
// file system.
//
// ExecSQL understands the statements the receipt schema uses and nothing
// more: CREATE TABLE with columns of the types INTEGER, VARCHAR(n),
// LOGICAL, FLOAT, DATE, CURRENCY and BLOB, NOT NULL, a DEFAULT constant (a
// number, true or false), and the table's "PRIMARY KEY name (columns)" or
// "INDEX name (columns)". Any other text raises, naming the token. A new
// record gets the column defaults before the new-record event runs, as the
// engine fills them. A named index orders the table component that names
// it; keys are not enforced.
//
// Tests can make the next compaction fail (FailNextCompact), every opening
// (FailOpen) and the next script halfway (FailNextScript), and a document
// answer as write-protected (ReadOnlyDocument).
//
// GUI thread only, like the data module.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/receipt_database.h"
#include "platform/dataset/memory_table.h"
#include "platform/dataset/variant.h"

namespace zetapp {

class TMemoryDocTable;

// One table of a document: its rows, column defaults and indexes.
struct TMemoryDocTableData {
  zet::AnsiString name;
  std::shared_ptr<zetdb::TMemoryTable> rows;
  std::vector<std::pair<zet::AnsiString, zetdb::Variant>> defaults;
  // Index name (upper case) -> its fields joined by ";".
  std::map<zet::AnsiString, zet::AnsiString> indexes;
};

struct TMemoryDocument {
  // By table name in upper case.
  std::map<zet::AnsiString, TMemoryDocTableData> tables;
};

class TMemoryReceiptDatabase : public TReceiptDatabase {
 public:
  TMemoryReceiptDatabase();
  ~TMemoryReceiptDatabase() override;

  WideString DatabaseFileName() const override { return file_name_; }
  void SetDatabaseFileName(const WideString& name) override;
  bool Connected() const override { return document_ != nullptr; }
  bool Exists() const override;
  void Open() override;
  void Close() override;
  void CreateDatabase() override;
  void DeleteDatabase() override;
  void ExecSQL(std::string_view script) override;
  void CompactDatabase() override;
  // Opens the document when closed, as the engine's does.
  bool TableExists(std::string_view table) override;
  // The failure of FailNextCompact, which names a full disk.
  bool IsNoRoom(const std::exception& e) const override;
  std::unique_ptr<TDataSet> NewTable(std::string_view table, std::string_view index) override;

  // The next CompactDatabase raises (a full disk, a locked file).
  bool FailNextCompact = false;
  // Every Open raises (a damaged or locked document file).
  bool FailOpen = false;
  // The next ExecSQL runs its script up to the last statement and then
  // raises (a script that fails halfway).
  bool FailNextScript = false;
  // The document answers as a write-protected one while open (its rows
  // stay changeable: the data module's own refusal is what is tested).
  bool ReadOnlyDocument = false;
  bool ReadOnly() const override { return Connected() && ReadOnlyDocument; }

  // The shared document of an open database (null when closed).
  TMemoryDocument* Document() const { return document_.get(); }
  // Forgets every document of the process.
  static void ResetDocumentsForTesting();

 private:
  friend class TMemoryDocTable;
  void Register(TMemoryDocTable* table);
  void Unregister(TMemoryDocTable* table);

  WideString file_name_;
  std::shared_ptr<TMemoryDocument> document_;
  std::vector<TMemoryDocTable*> tables_;  // not owned; they unregister when destroyed
};

}  // namespace zetapp
