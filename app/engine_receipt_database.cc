// The receipt database seam over the engine's database, table and query
// components.
#include "app/engine_receipt_database.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/components/zor_database.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_damage_errors.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/db_error.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"

namespace zetapp {

namespace {

// Database names are per session, so every object takes a fresh one.
zet::AnsiString NextDatabaseName() {
  static std::atomic<int> counter{0};
  return "ZettelonDoc" + std::to_string(++counter);
}

}  // namespace

TEngineReceiptDatabase::TEngineReceiptDatabase()
    : owned_(std::make_unique<zor::TZORDatabase>()), database_(owned_.get()) {
  zor::EngineInit();
  database_->SetDatabaseName(NextDatabaseName());
  database_->MultiUser = true;
  database_->MaxConnections = kMaxConnections;
  database_->Exclusive = false;
  database_->KeptOriginalSuffix = ".vor-reparatur";
  database_->OnNeedRepair = [this](zor::TZORDatabase*, bool& do_repair) {
    repair_needed_ = true;
    do_repair = false;
  };
}

TEngineReceiptDatabase::TEngineReceiptDatabase(zor::TZORDatabase& database) : database_(&database) {}

TEngineReceiptDatabase::~TEngineReceiptDatabase() {
  if (!owned_) return;
  try {
    database_->Close();
  } catch (...) {
    // A failing close while tearing down has nobody left to tell.
  }
}

WideString TEngineReceiptDatabase::DatabaseFileName() const {
  return zet::Utf8ToWide(database_->DatabaseFileName());
}

void TEngineReceiptDatabase::SetDatabaseFileName(const WideString& name) {
  database_->SetDatabaseFileName(zet::WideToUtf8(name));
}

bool TEngineReceiptDatabase::Connected() const { return database_->Connected(); }

bool TEngineReceiptDatabase::Exists() const { return database_->Exists(); }

void TEngineReceiptDatabase::Open() {
  if (database_->Connected()) return;
  repair_needed_ = false;
  database_->Exclusive = false;
  database_->ReadOnly = false;
  database_->Open();
}

void TEngineReceiptDatabase::Close() {
  database_->Close();
  // The component keeps the write protection it met at its last opening;
  // the next opening (of this file made writable, or of another document)
  // asks the file again.
  database_->ReadOnly = false;
}

void TEngineReceiptDatabase::CreateDatabase() {
  // Never write a new document over an existing file.
  if (database_->Exists()) {
    zetdb::DatabaseError("Document file '" + database_->DatabaseFileName() + "' already exists");
  }
  database_->MultiUser = true;
  database_->MaxConnections = kMaxConnections;
  database_->CreateDatabase();
}

void TEngineReceiptDatabase::DeleteDatabase() { database_->DeleteDatabase(); }

void TEngineReceiptDatabase::ExecSQL(std::string_view script) {
  zor::TZORQuery query;
  query.SetDatabaseName(database_->DatabaseName());
  query.ParamCheck = false;
  query.SetSQL(zet::AnsiString(script));
  query.ExecSQL();
}

void TEngineReceiptDatabase::CompactDatabase() {
  // The engine copies every table into a new file beside the document and
  // puts it in the document's place in one rename, so a failure leaves the
  // document as it was.
  if (!database_->CompactDatabase()) {
    zetdb::DatabaseError("Document file '" + database_->DatabaseFileName() + "' was not compacted");
  }
}

bool TEngineReceiptDatabase::IsDamage(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  if (engine == nullptr) return false;
  return zor::IsDamageError(engine->NativeError()) ||
         engine->NativeError() == zor::err::kTableListFileOpenTableNotFound.Code;
}

bool TEngineReceiptDatabase::IsBusy(const std::exception& e) const {
  if (dynamic_cast<const zor::EZORFileInUse*>(&e) != nullptr) return true;
  // A maintenance that found another handle on the file before taking it.
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return engine != nullptr && engine->NativeError() == zor::err::kDatabaseMaintenanceFileInUse.Code;
}

bool TEngineReceiptDatabase::IsUncertainSave(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return engine != nullptr && engine->NativeError() == zor::err::kDiskPageManagerCommitNeitherDoneNorUndone.Code;
}

bool TEngineReceiptDatabase::IsUnfinishedSave(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return IsUncertainSave(e) ||
         (engine != nullptr && engine->NativeError() == zor::err::kDiskPageManagerCommitRefusedNeedsRepair.Code);
}

bool TEngineReceiptDatabase::LastSaveUnfinished() const {
  try {
    zor::TZORDiskPageManager pages;
    bool read_only = true, repair_needed = false, multi_user = false;
    pages.OpenDatabase(database_->DatabaseFileName(), zor::TZORPassword{database_->Password, database_->CryptoAlgorithm},
                       read_only, repair_needed, false, multi_user);
    return repair_needed;
  } catch (const std::exception&) {
    return false;  // a header that cannot be read says nothing
  }
}

bool TEngineReceiptDatabase::IsWriteFailure(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return engine != nullptr && engine->NativeError() == zor::err::kDiskPageManagerCannotWriteFile.Code;
}

bool TEngineReceiptDatabase::IsNoRoom(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  if (engine != nullptr && engine->NativeError() == zor::err::kDatabaseNotEnoughFreeSpace.Code) return true;
  // A write refused mid-copy reaches the compaction inside the text of the
  // table it was copying, and a repair whose copy could not be made at all
  // inside its log, with the system's reason.
  return (engine != nullptr || dynamic_cast<const ERepairNotDone*>(&e) != nullptr) &&
         std::string_view(e.what()).find(zet::SystemErrorText(ENOSPC)) != std::string_view::npos;
}

bool TEngineReceiptDatabase::IsKeptNameTaken(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return engine != nullptr && engine->NativeError() == zor::err::kDatabaseRepairKeptNameTaken.Code;
}

bool TEngineReceiptDatabase::IsCompactedUnsynced(const std::exception& e) const {
  const auto* engine = dynamic_cast<const zor::EZORException*>(&e);
  return engine != nullptr && engine->NativeError() == zor::err::kDatabaseReplacedFolderNotSynced.Code;
}

bool TEngineReceiptDatabase::IsNoDocument(const WideString& file) const { return IsForeignFile(file); }

WideString TEngineReceiptDatabase::CreationRefusal(const WideString& file) const {
  const std::string path = zet::WideToUtf8(file);
  try {
    zet::File probe = zet::File::Open(path, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                                      zet::FileDisposition::kCreateNew);
    probe.Close();
    zet::DeleteFile(path);
  } catch (const zet::OsError& e) {
    return zet::Utf8ToWide(e.system_message());
  }
  return {};
}

bool TEngineReceiptDatabase::ReadOnly() const { return database_->Connected() && database_->ReadOnly; }

bool TEngineReceiptDatabase::InUse() const { return zet::IsFileInUse(database_->DatabaseFileName()); }

bool TEngineReceiptDatabase::OpenElsewhere() const {
  if (!database_->Connected()) return InUse();
  return database_->GetDBFileConnectionsCount() > 1;
}

TReceiptDatabase::TRepairResult TEngineReceiptDatabase::Repair(const TRepairCompletion& complete) {
  TRepairResult result;
  if (complete) {
    database_->OnCompleteRepair = [&](zor::TZORDatabase& repaired, const zet::AnsiString& kept_original,
                                      const zet::AnsiString& kept_as, const zet::AnsiString& log) {
      TEngineReceiptDatabase copy(repaired);
      result.Completed = complete(copy, zet::Utf8ToWide(kept_original), zet::Utf8ToWide(kept_as), log);
    };
  }
  try {
    result.Log = database_->RepairDatabase();
  } catch (...) {
    database_->OnCompleteRepair = nullptr;
    throw;
  }
  database_->OnCompleteRepair = nullptr;
  // A repair that returned without putting its copy in place (stopped, or
  // its copy not made) left the document as it was: no repair to report.
  if (!database_->RepairReplacedFile()) throw ERepairNotDone(result.Log, database_->RepairStopped());
  result.KeptOriginal = zet::Utf8ToWide(database_->RepairOriginalKeptAs());
  result.FolderNotSynced = zet::DecodeText(database_->RepairFolderNotSynced());
  repair_needed_ = false;
  return result;
}

TReceiptDatabase::THighestKept TEngineReceiptDatabase::HighestValueIn(const WideString& file, std::string_view table,
                                                                      std::string_view field) {
  const zor::TZORHighestValue found = database_->HighestValueInDataPages(zet::WideToUtf8(file), table, field);
  return {found.Value, found.Certain};
}

TReceiptDatabase::TTakenRecords TEngineReceiptDatabase::TakeRecordsFrom(const WideString& file,
                                                                       std::string_view table) {
  const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(zet::WideToUtf8(file), table);
  TTakenRecords result;
  result.Found = taken.Found == zor::TZORSalvageFound::kTable      ? TTakenRecords::TFound::kTable
                 : taken.Found == zor::TZORSalvageFound::kNoTable ? TTakenRecords::TFound::kNoTable
                                                                  : TTakenRecords::TFound::kNotToldApart;
  result.Taken = taken.Taken;
  for (const zor::TZORRecordsTaken::TLeftOut& left : taken.LeftOut)
    result.LeftOut.push_back({left.Record.PageNo, left.Record.PageItemNo, left.Column, left.Why, left.Repeated});
  result.NotToldApart = taken.NotToldApart;
  for (const zor::TZORRepeatedPage& repeat : taken.RepeatedPages)
    result.RepeatedPages.push_back({repeat.Page, repeat.Repeats, repeat.LeftOut});
  result.UnreadablePages = taken.UnreadablePages;
  return result;
}

void TEngineReceiptDatabase::RemoveStaleWorkFiles() { database_->RemoveStaleMaintenanceCopy(); }

bool TEngineReceiptDatabase::TableExists(std::string_view table) { return database_->TableExists(table); }

bool TEngineReceiptDatabase::RowLockedElsewhere(TDataSet* table) {
  auto* component = dynamic_cast<zor::TZORTable*>(table);
  return component != nullptr && component->IsRecordLocked();
}

void TEngineReceiptDatabase::EditAtOnce(TDataSet* table) {
  auto* component = dynamic_cast<zor::TZORTable*>(table);
  zor::TZORCursor* cursor = component != nullptr ? component->Handle() : nullptr;
  if (cursor == nullptr) return table->Edit();
  const zor::TZORRetryPolicy saved = cursor->EditRecordLockRetry;
  cursor->EditRecordLockRetry = zor::retry::kNumberingRowLock;
  try {
    table->Edit();
  } catch (...) {
    cursor->EditRecordLockRetry = saved;
    throw;
  }
  cursor->EditRecordLockRetry = saved;
}

std::unique_ptr<TDataSet> TEngineReceiptDatabase::NewTable(std::string_view table, std::string_view index) {
  auto component = std::make_unique<zor::TZORTable>();
  component->SetDatabaseName(database_->DatabaseName());
  component->SetTableName(zet::AnsiString(table));
  if (!index.empty()) component->SetIndexName(zet::AnsiString(index));
  // A table keeps the read-only state it took from a write-protected
  // document; each opening takes the database's state anew.
  zor::TZORTable* raw = component.get();
  component->BeforeOpen = [raw](TDataSet*) { raw->SetReadOnly(false); };
  return component;
}

bool IsForeignFile(const WideString& file) {
  std::error_code ec;
  const std::filesystem::path path(zet::WideToUtf8(file));
  if (file.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;  // unreadable: the open says why
  // The engine takes a document only with its whole signature; the shorter
  // one by which file types are told apart would let a file cut short, or
  // one whose signature goes on differently, reach the engine, which names
  // it by its first bytes.
  const std::string_view signature(zor::kDBSignature, zor::kDBSignatureLength);
  std::string head(signature.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head != signature;
}

}  // namespace zetapp
