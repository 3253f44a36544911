// Database maintenance of the database component: compact, repair, change
// password or cipher, change settings, and the executable database.
//
// None of them changes the database file in place. Each copies every table
// (CopyTable) into a new file made with the wanted settings. The forms that
// keep the database's name build that file as "<file>.tmp" beside it; only
// after the copy is complete, truncated and synced to disk does one atomic
// rename (zet::ReplaceHeldFile) put it in the database's place. Until that
// rename the database file is never written, so a crash at any moment
// leaves either the old file or the complete new one under the name.
//
// Every copy holds the database file exclusively from before its copy is
// made until the copy is in the database's place or gone again: nobody can
// open the file meanwhile (another process, or another connection of this
// one), so nothing is saved into a file that the rename then replaces, and
// anybody who has the database open knows that no copy of it is being
// made. A "<file>.tmp" found while connected is thus the leftover of a
// stopped maintenance, which RemoveStaleMaintenanceCopy removes (or the
// next maintenance replaces).
//
// A copy that does not ignore errors reads with every check of pages and
// records on, so damage stops it (the caller may offer the repair) instead
// of being copied into records that then read as sound. A copy that
// ignores errors (a repair's) passes over what it cannot read, never over
// what it read but could not write (a full disk): that fails it.
//
// Maintenance refuses to start while any other connection has the file
// open (this process or another: the file layer's share-mode lock tells),
// and refuses a target that is the database file itself by identity (a
// link or another spelling of the path), which would otherwise be created
// over the source and lose it.
//
// Repair differs in three ways. It holds the database file exclusively from
// its first step to its rename, so nobody opens the file while its copy is
// made and no second repair runs beside it. It never writes the database
// file: rebuilding a damaged table writes pages, so it repairs a work copy
// and copies from that. And its files have names of their own
// ("<file>.<GUID>.work", ".repair", ".original"), so it never meets
// another repair's files or a user's; it removes only those a stopped
// repair of the same file left, which it can tell since no repair of the
// file can run while it holds the file. When its log is not empty the
// unrepaired file is kept beside the database before the repaired copy
// takes its place. A file whose catalog cannot be read names no table to
// copy: the repair then puts an empty database with the file's settings in
// its place (the unrepaired file kept), and the records stay to be taken
// from the kept file's data pages, whose tables its table definitions
// still tell.
//
// The in-place repair and what the application makes of its copy
// (OnCompleteRepair: tables made anew, records taken from the unrepaired
// file) are one step: the application writes into the repaired copy while
// the repair still holds the unrepaired database, and the one rename puts
// both in its place. Until that rename the database is the unrepaired file,
// whatever stops the process; after it, it is the completed one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/components/zor_database.h"
#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_damage_errors.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "engine/core/cursor/zor_cursor_error.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/db_types.h"
#include "platform/dataset/field_blob.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/guid.h"
#include "platform/os/os_error.h"
#include "platform/text/format.h"

namespace zor {

namespace {

constexpr const char* kCrLf = "\r\n";

const char16_t* WaitTextOf(int kind) {
  static const char16_t* const kTexts[] = {u"Compacting Database...", u"Repairing Database...",
                                           u"Changing Database Password...", u"Changing Database Settings..."};
  return kTexts[kind];
}

// Removes a copy of the maintenance's own once it is proved unused; one
// that someone else has open (a file of that name that was never ours) or
// that cannot be removed stays.
void DeleteQuietly(const zet::AnsiString& file_name) {
  try {
    if (zet::FileExists(file_name)) zet::DeleteUnusedFile(file_name);
  } catch (...) {
    // A copy that cannot be removed is only a leftover beside the database.
  }
}

// The page manager of a connected disk database; null for any other.
TZORDiskPageManager* PageManagerOf(const TZORDatabase& database) {
  auto* local = dynamic_cast<TZORLocalSession*>(database.Handle());
  TZORDiskDatabaseData* disk = local != nullptr ? local->DiskDatabaseData() : nullptr;
  return disk != nullptr ? disk->DiskPageManager() : nullptr;
}

// The open file of a connected disk database; null for any other.
TZORDatabaseFile* DatabaseFileOf(const TZORDatabase& database) {
  TZORDiskPageManager* pages = PageManagerOf(database);
  return pages != nullptr ? &pages->DatabaseFile() : nullptr;
}

// 42505, with what it met, when a save into the open copy `copy` (at
// `target`) could neither be finished nor undone: the copy would need a
// repair itself. That is no damage of the database, and no copy goes on
// from it, also where its table copies go on past what they cannot copy.
void RequireNoUnfinishedSave(const TZORDatabase& copy, const zet::AnsiString& target) {
  const TZORDiskPageManager* pages = PageManagerOf(copy);
  if (pages != nullptr && pages->UnfinishedCommit())
    throw EZORException(err::kDatabaseCopyUnfinished, {target, *pages->UnfinishedCommit()});
}

// 46700 when the system refused a write into the open copy `copy` (at
// `target`), whoever caught the failure: a full disk, a failing device. A
// copy that goes on past what it cannot read (a repair's) would otherwise
// go on past what it could not write too, and stand for the database with
// a record or a table less than it read, as if that had been damage.
void RequireEveryWriteDone(const TZORDatabase& copy, const zet::AnsiString& target) {
  const TZORDatabaseFile* file = DatabaseFileOf(copy);
  if (file != nullptr && !file->RefusedWrite().empty())
    throw EZORException(err::kDatabaseCopyWriteRefused, {target, file->RefusedWrite()});
}

// 42505 unless the header of the closed copy `target` says that its last
// save was finished: whatever passed by the check above, a copy that needs
// a repair never takes the database's place.
void RequireFinishedCopy(const zet::AnsiString& target, const TZORPassword& password) {
  TZORDiskPageManager pages;
  bool read_only = true, repair_needed = false, multi_user = false;
  pages.OpenDatabase(target, password, read_only, repair_needed, false, multi_user);
  if (repair_needed) throw EZORException(err::kDatabaseCopyUnfinished, {target, "its last save was not finished"});
}

std::string MessageOf(const std::exception& e) {
  if (const auto* engine = dynamic_cast<const EZORException*>(&e)) return std::string(engine->Text());
  return e.what();
}

std::string FolderOf(const zet::AnsiString& file_name) {
  std::string folder = std::filesystem::path(file_name).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// A copy a maintenance is about to write: where, and how many bytes.
struct PlannedCopy {
  std::string folder;
  uint64_t bytes;
};

// 20303 unless each file system has room for the copies written on it:
// copies on one file system need the sum of their sizes (file sizes, so
// the sum of a few cannot overflow). Asked before anything is written. A
// folder that cannot be asked (it does not exist) is left to the creation
// of the copy, which reports why in the maintenance's own words.
void RequireRoomFor(std::initializer_list<PlannedCopy> copies) {
  std::vector<PlannedCopy> per_file_system;
  std::vector<std::optional<uint64_t>> devices;  // of per_file_system; none when it cannot be told
  for (const PlannedCopy& copy : copies) {
    const auto identity = zet::IdentityOfFile(copy.folder);
    const std::optional<uint64_t> device = identity ? std::optional<uint64_t>(identity->device) : std::nullopt;
    size_t i = 0;
    while (i < devices.size() && !(device && devices[i] == device)) ++i;
    if (i == devices.size()) {
      devices.push_back(device);
      per_file_system.push_back({copy.folder, 0});
    }
    per_file_system[i].bytes += copy.bytes;
  }
  for (const PlannedCopy& need : per_file_system) {
    uint64_t free = 0;
    try {
      free = zet::FreeDiskSpace(need.folder);
    } catch (const zet::OsError&) {
      continue;
    }
    if (need.bytes > free) throw EZORException(err::kDatabaseNotEnoughFreeSpace);
  }
}

// The repair's own files beside the database: its work copy, the
// repaired copy it builds, and the copy of the unrepaired file it keeps
// (until complete; then it takes its name for the user).
constexpr std::string_view kWorkSuffix = ".work";
constexpr std::string_view kRepairSuffix = ".repair";
constexpr std::string_view kOriginalSuffix = ".original";

// "<file>.<GUID><suffix>": beside the file (one file system, so a rename
// can put it in the file's place) and used by nobody else.
zet::AnsiString UniqueNameBeside(const zet::AnsiString& file_name, std::string_view suffix) {
  return file_name + "." + zet::NewGuidString() + std::string(suffix);
}

// Removes the copies that repairs of `file_name` left when they were
// stopped (killed, a power cut): regular files beside it named exactly
// "<file>.<GUID>" and one of the suffixes above. Called while the caller
// holds the file exclusively: every repair holds it from before it makes
// such a file until that file is gone, so none of them belongs to a
// repair still running. Belt and braces, a file that someone has open is
// left, as is one that cannot be removed: a leftover costs space, nothing
// else.
void RemoveFilesOfStoppedRepairs(const zet::AnsiString& file_name) {
  const std::filesystem::path file(file_name);
  const std::string prefix = file.filename().string() + ".";
  std::error_code error;
  std::filesystem::directory_iterator folder(file.parent_path().empty() ? "." : file.parent_path(), error);
  for (; !error && folder != std::filesystem::directory_iterator(); folder.increment(error)) {
    const std::string name = folder->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    bool left_by_repair = false;
    for (std::string_view suffix : {kWorkSuffix, kRepairSuffix, kOriginalSuffix})
      left_by_repair = left_by_repair ||
                       (rest.ends_with(suffix) && zet::IsGuidString(rest.substr(0, rest.size() - suffix.size())));
    if (!left_by_repair) continue;
    std::error_code status_error;
    if (!folder->is_regular_file(status_error) || folder->is_symlink(status_error)) continue;
    try {
      zet::DeleteUnusedFile(folder->path().string());
    } catch (...) {
      // Left as it is (see above).
    }
  }
}

// Binds `other` to the file `file_name` beside the database of `of`: its
// session, password and pauses between tries, a name of its own,
// enciphered with `crypto_algorithm`, silent (the wait window is `of`'s).
void BindBeside(TZORDatabase& other, const TZORDatabase& of, const zet::AnsiString& file_name,
                TZORCryptoAlgorithm crypto_algorithm) {
  other.LockWaitSleeper = of.LockWaitSleeper;
  other.SetDatabaseFileName(file_name);
  other.SetDatabaseName(MakeUniqueName("TempDatabase"));
  other.SetSessionName(of.SessionName());
  other.Password = of.Password;
  other.CryptoAlgorithm = crypto_algorithm;
  other.SilentMode = true;
}

// The copy's pages reach the disk before its name does.
void SyncCopy(const zet::AnsiString& file_name) {
  zet::File file = zet::File::Open(file_name, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive);
  file.SyncAll();
}

// Copies every byte of `source` into the new file `target` (EEXIST when it
// exists), open to the same people as the file `access_of`, and makes it
// durable. `observer` (when set) hears the creation ('c'), each write
// ('w') and the flush ('f') before each is made.
void CopyFileInto(const zet::File& source, const std::string& target, const std::string& access_of,
                  const std::function<void(char, int64_t, int64_t)>& observer) {
  if (observer) observer('c', 0, 0);
  zet::File out =
      zet::File::Open(target, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive, zet::FileDisposition::kCreateNew);
  try {
    zet::TakeAccessOf(target, access_of);
    std::vector<uint8_t> buffer(1 << 16);
    for (int64_t at = 0;;) {
      const size_t got = source.ReadAt(at, buffer.data(), buffer.size());
      if (got == 0) break;
      if (observer) observer('w', at, static_cast<int64_t>(got));
      out.WriteAt(at, buffer.data(), got);
      at += static_cast<int64_t>(got);
    }
    if (observer) observer('f', 0, 0);
    out.SyncAll();
  } catch (...) {
    out.Close();
    DeleteQuietly(target);
    throw;
  }
}

// What a repair's log says of the pages of `file` that its header counts
// but the file lacks: those the file's maps show in use are lost, the
// others it never had. Nothing when it lacks none.
zet::AnsiString PagesPastEndNote(TZORSalvageFile& file) {
  const int32_t counted = file.PageCount();
  const int32_t held = file.Pages().HeldPageCount();
  if (held >= counted) return {};
  const int32_t ever_held = file.PagesEverHeld();
  zet::AnsiString said;
  if (ever_held == held + 1) {
    said += zet::Format("Page %d of the database file lies beyond its end: it is lost.", {held});
    said += kCrLf;
  } else if (ever_held > held) {
    said += zet::Format("Pages %d to %d of the database file lie beyond its end: they are lost.", {held, ever_held - 1});
    said += kCrLf;
  }
  if (counted > ever_held) {
    said += zet::Format("The database file's header counts %d pages, but the file never had more than %d of them.",
                        {counted, ever_held});
    said += kCrLf;
  }
  return said;
}

}  // namespace

// --- Events and the wait window --------------------------------------------------------------

void TZORDatabase::MaintenanceBefore(TMaintenance kind) {
  TNotifyEvent* events[] = {&BeforeCompact, &BeforeRepair, &BeforeChangePassword, &BeforeChangeDatabaseSettings};
  TNotifyEvent& before = *events[static_cast<int>(kind)];
  if (before) {
    before(this);
    return;
  }
  if (SilentMode) return;
  maintenance_window_ = zetgui::WaitWindows()->CreateWaitWindow();
  maintenance_window_->SetProgress(0);
  maintenance_window_->Show(WaitTextOf(static_cast<int>(kind)));
  if (kind == TMaintenance::Repair) {
    maintenance_window_->ShowFormOnTimer();
    maintenance_window_->ProcessMessages();
  }
}

void TZORDatabase::MaintenanceProgress(TMaintenance kind, int32_t percent_done, bool& continue_) {
  TZORProgressEvent* events[] = {&OnCompactProgress, &OnRepairProgress, &OnChangePasswordProgress,
                                 &OnChangeDatabaseSettingsProgress};
  TZORProgressEvent& progress = *events[static_cast<int>(kind)];
  if (progress) {
    progress(this, percent_done, continue_);
  } else if (!SilentMode && maintenance_window_ != nullptr) {
    if (kind == TMaintenance::Repair) maintenance_window_->ShowFormOnTimer();
    maintenance_window_->SetProgress(percent_done);
    maintenance_window_->ProcessMessages();
    continue_ = !maintenance_window_->Terminated();
  }
  if (kind == TMaintenance::Repair && !continue_) repair_stopped_ = true;
}

void TZORDatabase::MaintenanceAfter(TMaintenance kind) {
  TNotifyEvent* events[] = {&AfterCompact, &AfterRepair, &AfterChangePassword, &AfterChangeDatabaseSettings};
  TNotifyEvent& after = *events[static_cast<int>(kind)];
  if (after) {
    after(this);
    return;
  }
  if (maintenance_window_ == nullptr) return;
  maintenance_window_->Close();
  maintenance_window_.reset();
}

// --- The copy ------------------------------------------------------------------------------

void TZORDatabase::CheckMaintenanceTarget(const zet::AnsiString& target) {
  const auto source_identity = zet::IdentityOfFile(database_file_name_);
  const auto target_identity = zet::IdentityOfFile(target);
  if (target == database_file_name_ || (source_identity && target_identity && *source_identity == *target_identity))
    throw EZORException(err::kDatabaseMaintenanceTargetIsSource, {database_file_name_});
  if (zet::IsFileInUse(database_file_name_))
    throw EZORException(err::kDatabaseMaintenanceFileInUse, {database_file_name_});
}

bool TZORDatabase::CopyDatabaseInto(const zet::AnsiString& target, zet::AnsiString& log, TMaintenance kind,
                                    int32_t max_connections, int32_t page_count_in_extent, int32_t page_size,
                                    TZORCryptoAlgorithm crypto_algorithm, const zet::AnsiString& password,
                                    bool ignore_errors, bool take_its_place) {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  CheckMaintenanceTarget(target);
  bool result = false;
  const bool saved_exclusive = Exclusive;
  const bool saved_silent = SilentMode;
  const bool saved_read_only = ReadOnly;
  log.clear();
  std::unique_ptr<TZORDatabase> copy;
  bool copy_made = false;
  const auto step = [this](char operation) {
    if (MaintenanceIoObserver) MaintenanceIoObserver(operation, 0, 0);
  };

  MaintenanceBefore(kind);
  try {
    RequireRoomFor({{FolderOf(target), std::filesystem::file_size(database_file_name_)}});

    // The database is held for this copy alone from before the copy exists
    // until it is gone or in the database's place: nobody writes what the
    // copy would not hold, and nobody connected to the database sees the
    // copy (so nobody takes it for the leftover of a stopped maintenance).
    step('o');
    Exclusive = true;
    SilentMode = true;
    // Its own opening, for writing: the read-only state an earlier opening
    // of this component left (a single-user opening that found another
    // connection on the file) would open the file shared, held by nobody,
    // and its copy could not take its place. A file nobody may write is
    // not replaced, nor one whose folder takes no copy (and no rename).
    ReadOnly = false;
    try {
      Open();
    } catch (...) {
      SilentMode = saved_silent;
      throw;
    }
    SilentMode = saved_silent;
    if (take_its_place && (ReadOnly || !zet::FolderIsWritable(FolderOf(database_file_name_))))
      throw EZORException(err::kDatabaseMaintenanceReadOnlyFile, {database_file_name_});
    // Only a repair reads past what the checks of pages and records call
    // damage; any other copy stops there, so that it never turns damage
    // into records that read as sound.
    if (ignore_errors) handle_->SetSuppressDBHeaderErrors(true);

    copy = std::make_unique<TZORDatabase>();
    copy->SetDatabaseFileName(target);
    copy->SetDatabaseName(MakeUniqueName("TempDatabase"));
    copy->SetSessionName(SessionName());
    copy->Password = password;
    copy->CryptoAlgorithm = crypto_algorithm;
    copy->PageSize = page_size;
    copy->PageCountInExtent = page_count_in_extent;
    copy->MaxConnections = max_connections;
    copy->SilentMode = true;
    copy->MaintenanceIoObserver = MaintenanceIoObserver;
    bool created = false;
    try {
      step('c');
      copy_made = true;
      copy->CreateDatabase();
      // The copy may take the database's place: it is open to the same
      // people, from before the first record is in it.
      zet::TakeAccessOf(target, database_file_name_);
      copy->Open();
      if (TZORDatabaseFile* file = DatabaseFileOf(*copy)) file->SetIoObserver(MaintenanceIoObserver);
      created = true;
    } catch (const std::exception& e) {
      const zet::AnsiString text = zet::Format("Create database error: '%s'", {MessageOf(e)});
      log += text;
      if (!ignore_errors) throw EZORException(err::kDatabaseCreateDatabaseError, {MessageOf(e)});
    }
    if (created) {
      bool continue_ = true;
      bool finished = true;
      std::vector<zet::AnsiString> tables;
      handle_->GetTablesList(tables);
      const int32_t n = static_cast<int32_t>(tables.size());
      for (int32_t i = 0; i < n && finished; ++i) {
        auto table = std::make_unique<TZORTable>();
        table->SetTableName(tables[static_cast<size_t>(i)]);
        table->SetDatabaseName(DatabaseName());
        table->SetSessionName(SessionName());
        try {
          if (ignore_errors) log += table->OpenForRepair();
          table->Open();
          table->Close();
          table->OnCopyProgress = [this, kind](zetdb::TComponent*, int32_t percent, bool& go_on) {
            MaintenanceProgress(kind, percent, go_on);
          };
          table->BeforeCopy = [](zetdb::TComponent*) {};
          table->AfterCopy = [](zetdb::TComponent*) {};
          table->CopyTable(table->TableName(), log, continue_, target, password, ignore_errors, false, true,
                           i * 100 / n, (i + 1) * 100 / n);
          if (!continue_) finished = false;
        } catch (const std::exception& e) {
          RequireNoUnfinishedSave(*copy, target);
          const zet::AnsiString text = zet::Format("Problem occured while copying table '%s': '%s'",
                                                   {table->TableName(), MessageOf(e)});
          log += text;
          log += kCrLf;
          if (!ignore_errors) {
            // Damage passes as it is: the caller may offer the repair.
            const auto* engine = dynamic_cast<const EZORException*>(&e);
            if (engine != nullptr && IsDamageError(engine->NativeError())) throw;
            throw EZORException(err::kDatabaseCopyTableProblem, {table->TableName(), MessageOf(e)});
          }
        }
        RequireEveryWriteDone(*copy, target);
      }
      RequireNoUnfinishedSave(*copy, target);
      if (finished) MaintenanceProgress(kind, 100, continue_);
      copy->Close();
      if (finished) {
        step('t');
        copy->TruncateDatabase();
        RequireFinishedCopy(target, TZORPassword(password, crypto_algorithm));
        result = ignore_errors ? true : log.empty();
        if (result && take_its_place) ReplaceWithCopy(target);
      }
    }
  } catch (...) {
    copy.reset();
    // Gone while the database is still held, so nobody meets it half made.
    if (copy_made) DeleteQuietly(target);
    if (handle_ != nullptr) handle_->SetSuppressDBHeaderErrors(false);
    step('x');
    Close();
    Exclusive = saved_exclusive;
    SilentMode = saved_silent;
    ReadOnly = saved_read_only;
    MaintenanceAfter(kind);
    throw;
  }
  copy.reset();
  // An unfinished copy goes while the database is still held; a repair's
  // (into a target of its caller's) is the caller's to judge.
  if (copy_made && !result && (take_its_place || !ignore_errors)) DeleteQuietly(target);
  if (handle_ != nullptr) handle_->SetSuppressDBHeaderErrors(false);
  step('x');
  Close();
  Exclusive = saved_exclusive;
  SilentMode = saved_silent;
  ReadOnly = saved_read_only;
  MaintenanceAfter(kind);
  return result;
}

void TZORDatabase::ReplaceWithCopy(const zet::AnsiString& target) {
  TZORDatabaseFile* held = DatabaseFileOf(*this);
  try {
    if (held == nullptr) throw zet::OsError("replace", database_file_name_, EINVAL, "the database is not open");
    MaintenanceStep('y');
    SyncCopy(target);
    MaintenanceStep('r');
    zet::ReplaceHeldFile(target, held->Handle());
  } catch (const zet::FolderSyncError& e) {
    // The copy is in the database's place: the maintenance is done.
    throw EZORException(err::kDatabaseReplacedFolderNotSynced, {database_file_name_, MessageOf(e)});
  } catch (const zet::FileInUseError&) {
    // Another file has taken the database's name meanwhile: the database
    // is someone else's now, and the copy goes.
    throw EZORException(err::kDatabaseMaintenanceFileInUse, {database_file_name_});
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseReplaceFileFailed, {database_file_name_, target, MessageOf(e)});
  }
}

// --- The operations ------------------------------------------------------------------------

bool TZORDatabase::CompactDatabase(const zet::AnsiString& new_database_file_name) {
  return CompactInto(new_database_file_name, false);
}

bool TZORDatabase::CompactDatabase() { return CompactInto(MaintenanceCopyName(), true); }

bool TZORDatabase::CompactInto(const zet::AnsiString& target, bool take_its_place) {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  Open();
  Close();
  // Refused before the target is touched: it may be the database itself.
  CheckMaintenanceTarget(target);
  zet::AnsiString log;
  // Whatever stops it leaves no copy behind (CopyDatabaseInto removes its
  // own while it still holds the database), and a file it never made is
  // not its to remove.
  if (!CopyDatabaseInto(target, log, TMaintenance::Compact, MaxConnections, PageCountInExtent, PageSize,
                        CryptoAlgorithm, Password, false, take_its_place)) {
    throw EZORException(err::kDatabaseOperationFailed, {"CompactDatabase", log});
  }
  return true;
}

bool TZORDatabase::RepairDatabase(const zet::AnsiString& new_database_file_name, zet::AnsiString& log) {
  const std::optional<TLostCatalog> lost = CheckBeforeRepair();
  CheckMaintenanceTarget(new_database_file_name);
  const zet::File held = HoldForRepair();
  return lost ? RepairLostCatalogInto(*lost, held, new_database_file_name, log)
              : RepairHeldInto(held, new_database_file_name, log);
}

zet::AnsiString TZORDatabase::RepairDatabase() {
  repair_original_kept_as_.clear();
  repair_replaced_file_ = false;
  repair_stopped_ = false;
  repair_folder_not_synced_.clear();
  const std::optional<TLostCatalog> lost = CheckBeforeRepair();
  // A file its owner may not write is not replaced behind their back.
  if (!zet::FileIsWritable(database_file_name_))
    throw EZORException(err::kDatabaseRepairReadOnlyFile, {database_file_name_});
  // Its copies are made beside it, and the repaired one renamed over it.
  if (!zet::FolderIsWritable(FolderOf(database_file_name_)))
    throw EZORException(err::kDatabaseMaintenanceReadOnlyFile, {database_file_name_});
  const zet::File held = HoldForRepair();
  // The copy gets a name no one else uses, so two repairs (or anything else
  // beside the database) never meet.
  const zet::AnsiString target = UniqueNameBeside(database_file_name_, kRepairSuffix);
  zet::AnsiString log;
  // The unrepaired file's copy, under the repair's own name until it is
  // named for the user.
  zet::AnsiString original;
  // Until the rename the database is the unrepaired file: a copy of it
  // beside it would only be its double, and a name the user is told of
  // for nothing. It goes with the repair's own copies.
  const auto remove_copies = [&] {
    DeleteQuietly(target);
    if (!original.empty()) DeleteQuietly(original);
    if (!repair_original_kept_as_.empty()) DeleteQuietly(repair_original_kept_as_);
    repair_original_kept_as_.clear();
  };
  try {
    if (!(lost ? RepairLostCatalogInto(*lost, held, target, log) : RepairHeldInto(held, target, log))) {
      if (log.empty()) log = "Unknown error";
      DeleteQuietly(target);
      return log;
    }
    // Whatever the copy could not take stays in the unrepaired file, kept
    // beside the database. It is copied under a name of the repair's own,
    // from which the application reads while it completes the copy, and its
    // lasting name is chosen now, so that the completion can name it to the
    // user; the copy takes that name only just before the repaired copy
    // takes the database's place. A repair stopped before then leaves only
    // files of its own, which the next repair removes, never one under a
    // name that nothing names.
    zet::AnsiString kept_as;
    if (!log.empty()) {
      kept_as = FreeKeptOriginalName();
      original = CopyOriginal(held);
    }
    // The application completes the copy from it while the database is
    // still held and still the unrepaired file: nobody meets the repaired
    // database without what the application makes of it, and a repair
    // stopped before the rename leaves the unrepaired file to the next one.
    if (OnCompleteRepair)
      CompleteRepair(target, lost ? lost->CryptoAlgorithm : CryptoAlgorithm, original, kept_as, log);
    MaintenanceStep('y');
    SyncCopy(target);
    if (!original.empty()) {
      NameKeptOriginal(original, kept_as);
      repair_original_kept_as_ = kept_as;
      original.clear();
    }
    MaintenanceStep('r');
    try {
      zet::ReplaceHeldFile(target, held);
      repair_replaced_file_ = true;
    } catch (const zet::FolderSyncError& e) {
      // The repaired copy is in the file's place: the repair is done, and
      // says apart from what it lost that the place is not certain.
      repair_replaced_file_ = true;
      repair_folder_not_synced_ = zet::AnsiString(
          EZORException(err::kDatabaseReplacedFolderNotSynced, {database_file_name_, MessageOf(e)}).Text());
    }
  } catch (const EZORException&) {
    remove_copies();
    throw;
  } catch (const zet::FileInUseError&) {
    remove_copies();
    throw EZORException(err::kDatabaseMaintenanceFileInUse, {database_file_name_});
  } catch (const zet::OsError& e) {
    remove_copies();
    throw EZORException(err::kDatabaseReplaceFileFailed, {database_file_name_, target, MessageOf(e)});
  } catch (...) {
    // The application's own failure, as it raised it.
    remove_copies();
    throw;
  }
  return log;
}

std::optional<TZORDatabase::TLostCatalog> TZORDatabase::CheckBeforeRepair() {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  // Opened once as every maintenance does (a wrong password is asked for
  // now), without offering the repair that is about to run, and for the
  // repair alone, as the repair holds the file from then on: an instance
  // that opens it meanwhile is refused at once, never kept waiting for a
  // lock of the file that this opening holds.
  const bool saved = no_repair_request_;
  const bool saved_exclusive = Exclusive;
  const auto restore = [&] {
    no_repair_request_ = saved;
    Exclusive = saved_exclusive;
  };
  no_repair_request_ = true;
  Exclusive = true;
  try {
    Open();
    MaintenanceStep('o');
    Close();
  } catch (const EZORFileInUse&) {
    restore();
    throw EZORException(err::kDatabaseMaintenanceFileInUse, {database_file_name_});
  } catch (const EZORException& e) {
    restore();
    if (!IsDamageError(e.NativeError())) throw;
    // The opening reads the header (and checks the password) before the
    // catalog: damage met by an opening whose header reads is the catalog's,
    // unless it is the file's lack of pages its header counts, which the
    // opening meets last (the repair of the copy then reads the catalog).
    std::unique_ptr<TZORSalvageFile> file;
    try {
      file = std::make_unique<TZORSalvageFile>(database_file_name_, TZORPassword{Password, CryptoAlgorithm});
    } catch (const EZORException&) {
    }
    if (!file) throw;
    if (e.NativeError() == err::kDiskPageManagerPageBeyondEnd.Code && file->CatalogReads()) return std::nullopt;
    TZORDiskPageManager& pages = file->Pages();
    return TLostCatalog{pages.PageSize(), pages.DBHeader().PageCountInExtent, pages.Password().CryptoAlgorithm,
                        MessageOf(e), PagesPastEndNote(*file)};
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return std::nullopt;
}

bool TZORDatabase::RepairLostCatalogInto(const TLostCatalog& lost, const zet::File& held,
                                         const zet::AnsiString& target, zet::AnsiString& log) {
  MaintenanceBefore(TMaintenance::Repair);
  try {
    // Room for the unrepaired file kept beside the database; the new file
    // is small.
    RequireRoomFor({{FolderOf(database_file_name_), static_cast<uint64_t>(held.Size())}});
    TZORLocalSession creator;
    creator.DatabaseFileName = target;
    creator.Password() = TZORPassword(Password, lost.CryptoAlgorithm);
    creator.PageSize = lost.PageSize;
    creator.PageCountInExtent = lost.PageCountInExtent;
    creator.MaxSessionCount = MaxConnections;
    MaintenanceStep('c');
    creator.CreateDatabase();
    zet::TakeAccessOf(target, database_file_name_);
  } catch (...) {
    DeleteQuietly(target);
    MaintenanceAfter(TMaintenance::Repair);
    throw;
  }
  MaintenanceAfter(TMaintenance::Repair);
  log = zet::Format("The database's catalog cannot be read: '%s'. No table could be copied.", {lost.Why});
  log += kCrLf;
  log += lost.PagesPastEnd;
  return true;
}

zet::File TZORDatabase::HoldForRepair() {
  zet::File held;
  try {
    held = zet::File::Open(database_file_name_, zet::FileAccess::kReadOnly, zet::FileShare::kExclusive);
  } catch (const zet::FileInUseError&) {
    throw EZORException(err::kDatabaseMaintenanceFileInUse, {database_file_name_});
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseRepairCannotHoldFile, {database_file_name_, MessageOf(e)});
  }
  // Before this repair counts the room it needs.
  RemoveFilesOfStoppedRepairs(database_file_name_);
  return held;
}

bool TZORDatabase::RepairHeldInto(const zet::File& held, const zet::AnsiString& target, zet::AnsiString& log) {
  // The repair writes into the file it repairs (the rebuilt record-page
  // indexes, lock files made anew): it works on a copy, so the file
  // stays exactly as it was, whatever happens. The work copy is written
  // beside the file, the repaired copy (counted as large) at the target.
  const uint64_t size = static_cast<uint64_t>(held.Size());
  const zet::AnsiString work_name = UniqueNameBeside(database_file_name_, kWorkSuffix);
  TZORDatabase work;
  BindBeside(work, *this, work_name, CryptoAlgorithm);
  work.MultiUser = false;
  // Progress and the wait window are this component's.
  work.BeforeRepair = [](zetdb::TComponent*) {};
  work.AfterRepair = [](zetdb::TComponent*) {};
  work.OnRepairProgress = [this](TZORDatabase*, int32_t percent, bool& go_on) {
    MaintenanceProgress(TMaintenance::Repair, percent, go_on);
  };
  MaintenanceBefore(TMaintenance::Repair);
  try {
    RequireRoomFor({{FolderOf(database_file_name_), size}, {FolderOf(target), size}});
    CopyWholeFile(held, work_name);
    const zet::AnsiString pages_past_end = CountOnlyHeldPages(work_name);
    work.MaintenanceIoObserver = MaintenanceIoObserver;
    const bool copied = work.CopyDatabaseInto(target, log, TMaintenance::Repair, MaxConnections, PageCountInExtent,
                                              PageSize, CryptoAlgorithm, Password, true);
    log = pages_past_end + log;
    DeleteQuietly(work_name);
    MaintenanceAfter(TMaintenance::Repair);
    return copied;
  } catch (...) {
    DeleteQuietly(work_name);
    MaintenanceAfter(TMaintenance::Repair);
    throw;
  }
}

zet::AnsiString TZORDatabase::CountOnlyHeldPages(const zet::AnsiString& work_copy) {
  const TZORPassword password{Password, CryptoAlgorithm};
  zet::AnsiString said;
  {
    TZORSalvageFile file(work_copy, password);
    said = PagesPastEndNote(file);
  }
  if (said.empty()) return said;
  TZORDiskPageManager pages;
  bool read_only = false, repair_needed = false, multi_user = false;
  pages.OpenDatabase(work_copy, password, read_only, repair_needed, true, multi_user);
  pages.CountOnlyHeldPages();
  pages.CloseDatabase();
  return said;
}

void TZORDatabase::CopyWholeFile(const zet::File& held, const zet::AnsiString& copy) {
  try {
    CopyFileInto(held, copy, database_file_name_, MaintenanceIoObserver);
  } catch (const EZORException&) {
    throw;  // a failure the observer raised stands for the operation's own
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseRepairCopyFailed, {database_file_name_, copy, MessageOf(e)});
  }
}

void TZORDatabase::CompleteRepair(const zet::AnsiString& target, TZORCryptoAlgorithm crypto_algorithm,
                                  const zet::AnsiString& kept_original, const zet::AnsiString& kept_as,
                                  const zet::AnsiString& log) {
  TZORDatabase repaired;
  BindBeside(repaired, *this, target, crypto_algorithm);
  repaired.Exclusive = true;
  repaired.Open();
  if (TZORDatabaseFile* file = DatabaseFileOf(repaired)) file->SetIoObserver(MaintenanceIoObserver);
  OnCompleteRepair(repaired, kept_original, kept_as, log);
  repaired.Close();
}

zet::AnsiString TZORDatabase::CopyOriginal(const zet::File& held) {
  // Copied under a name of the repair's own and renamed once complete: a
  // repair stopped meanwhile leaves no part of a copy under the name the
  // user is told, only a leftover the next repair removes.
  const zet::AnsiString copy = UniqueNameBeside(database_file_name_, kOriginalSuffix);
  CopyWholeFile(held, copy);
  return copy;
}

zet::AnsiString TZORDatabase::FreeKeptOriginalName() const {
  const std::filesystem::path original(database_file_name_);
  const std::string stem = (original.parent_path() / original.stem()).string() + KeptOriginalSuffix;
  const std::string extension = original.extension().string();
  constexpr int kLastTried = 1000;
  std::string name;
  for (int n = 1; n <= kLastTried; ++n) {
    name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
    // A link that leads nowhere takes the name too.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    if (status.type() == std::filesystem::file_type::not_found) return name;
  }
  throw EZORException(err::kDatabaseRepairNoKeptName, {database_file_name_, name});
}

void TZORDatabase::NameKeptOriginal(const zet::AnsiString& copy, const zet::AnsiString& name) {
  MaintenanceStep('k');
  try {
    zet::RenameFile(copy, name);
  } catch (const zet::OsError& e) {
    // Never over another file: whoever gave the name to it meanwhile
    // keeps it, and the repair ends without a kept copy to name.
    if (e.error() == EEXIST) throw EZORException(err::kDatabaseRepairKeptNameTaken, {name, database_file_name_});
    throw EZORException(err::kDatabaseRepairCopyFailed, {database_file_name_, name, MessageOf(e)});
  }
}

bool TZORDatabase::RemoveStaleMaintenanceCopy() {
  if (!Connected() || ReadOnly || temporary_) return false;
  const zet::AnsiString copy = MaintenanceCopyName();
  std::error_code error;
  const auto status = std::filesystem::symlink_status(copy, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  try {
    // A maintenance copy starts with the header of a database file, which
    // its creation writes first.
    const zet::File file = zet::File::Open(copy, zet::FileAccess::kReadOnly, zet::FileShare::kShared);
    std::array<uint8_t, kDBSignatureLength> head{};
    const size_t got = file.ReadAt(0, head.data(), head.size());
    if (got != 0 && (got != head.size() || std::memcmp(head.data(), kDBSignature, head.size()) != 0)) return false;
  } catch (const std::exception&) {
    return false;  // open elsewhere or unreadable: not provably a leftover
  }
  try {
    zet::DeleteUnusedFile(copy);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TZORHighestValue TZORDatabase::HighestValueInDataPages(const zet::AnsiString& file_name,
                                                       std::string_view table_name, std::string_view field_name) {
  // The column as this database defines it; the table stays open while
  // its definition is in use.
  TZORTable layout;
  layout.SetSessionName(SessionName());
  layout.SetDatabaseName(DatabaseName());
  layout.SetTableName(zet::AnsiString(table_name));
  layout.Open();
  const auto* cursor = dynamic_cast<const TZORLocalCursor*>(layout.Handle());
  if (cursor == nullptr || cursor->TableData() == nullptr) return {};
  TZORTableData& table = *cursor->TableData();
  const TZORFieldDefs& fields = table.FieldManager()->FieldDefs;
  const TZORFieldDef* named = fields.GetFieldDefByName(field_name);
  int32_t field_no = -1;
  for (int32_t i = 0; i < fields.Count() && named != nullptr && field_no < 0; ++i)
    if (fields.GetDef(i) == named) field_no = i;
  if (field_no < 0) return {};
  const TZORFieldDef& field = *fields.GetDef(field_no);
  const TZORBaseFieldType type = field.BaseFieldType();
  if (type != bftSignedInt16 && type != bftSignedInt32 && type != bftSignedInt64) return {};
  // The disk and the memory form of an integer are alike.
  const auto read = [type](const uint8_t* value) -> int64_t {
    return type == bftSignedInt16 ? ReadInt16(value) : type == bftSignedInt32 ? ReadInt32(value) : ReadInt64(value);
  };

  TZORSalvageFile file(file_name, TZORPassword{Password, CryptoAlgorithm});
  if (file.FindTable(table_name, table) != TZORSalvageFound::kTable) return {};
  TZORHighestValue result;
  const auto take = [&](int64_t n) {
    if (!result.Value || n > *result.Value) result.Value = n;
  };
  const int32_t offset = field.DiskOffset();
  int64_t records = 0;
  file.VisitRecords([&](const TZORPageItemID&, const uint8_t* record) {
    ++records;
    if (!IsNullField(record, field_no)) take(read(record + offset));
  });
  // Every record was read when as many were read as the table counted.
  // That every page reads does not say it: a page of the table's copied
  // over another reads, and the records it overwrote are read nowhere.
  result.Certain = file.RecordCount() == records;
  // The records of pages that cannot be read, or were overwritten, left
  // their values in the table's indexes over the column, where one can be
  // read whole and holds as many entries as the table counted (where that
  // count is known).
  for (int32_t i = 0; i < file.Indexes().Count() && !result.Certain; ++i) {
    const TZORIndexDef& index = *file.Indexes().GetDef(i);
    bool over_column = false;
    for (int32_t c = 0; c < index.ColumnCount(); ++c)
      over_column = over_column || fields.GetDefNumberByName(index.GetIndexColumn(c).FieldName) == field_no;
    if (!over_column) continue;
    int64_t entries = 0;
    const bool whole = file.VisitIndexColumn(index.Name, field_no, [&](const uint8_t* part) {
      ++entries;
      if (part[0] == 0) take(read(part + 1));
    });
    result.Certain = whole && (!file.RecordCount() || *file.RecordCount() == entries);
  }
  layout.Close();
  return result;
}

TZORRecordsTaken TZORDatabase::TakeRecordsFromDataPages(const zet::AnsiString& file_name,
                                                        std::string_view table_name) {
  TZORTable target;
  target.SetSessionName(SessionName());
  target.SetDatabaseName(DatabaseName());
  target.SetTableName(zet::AnsiString(table_name));
  target.Open();
  TZORRecordsTaken result;
  const auto* cursor = dynamic_cast<const TZORLocalCursor*>(target.Handle());
  if (cursor == nullptr || cursor->TableData() == nullptr) return result;
  TZORTableData& table = *cursor->TableData();
  const TZORBaseFieldManager& manager = *table.FieldManager();
  const TZORFieldDefs& fields = manager.FieldDefs;
  TZORSalvageFile file(file_name, TZORPassword{Password, CryptoAlgorithm});
  result.Found = file.FindTable(table_name, table);
  result.UnreadablePages = file.UnreadablePages();
  if (result.Found == TZORSalvageFound::kNotToldApart) result.NotToldApart = file.RecordsNotToldApart();
  if (result.Found != TZORSalvageFound::kTable) return result;
  // The records taken, by a hash of their bytes: a record the table
  // refuses that repeats one of them is named as a repeat.
  std::unordered_set<size_t> taken;
  const size_t record_size = static_cast<size_t>(fields.GetDiskRecordBufferSize());
  const auto hash_of = [&](const uint8_t* record) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(record), record_size));
  };
  TZORBuffer memory = AllocBuffer(fields.GetMemoryRecordBufferSize());
  const bool own_transaction = !InTransaction();
  if (own_transaction) StartTransaction();
  try {
    file.VisitRecords([&](const TZORPageItemID& id, const uint8_t* record) {
      const auto left_out = [&](const zet::AnsiString& column, const std::exception& why) {
        result.LeftOut.push_back({id, column, MessageOf(why)});
      };
      // A record of a damaged file may not decode, or hold values no
      // record of the table can hold: it cannot be read, and is left out.
      try {
        manager.DiskRecordBufferToMemRecordBuffer(record, memory.get());
      } catch (const EZORException& e) {
        left_out({}, e);
        return;
      }
      target.Append();
      try {
        for (int32_t i = 0; i < fields.Count(); ++i) {
          const TZORFieldDef& def = *fields.GetDef(i);
          if (IsBlobBaseFieldType(def.BaseFieldType())) continue;
          TZORVariant value;
          if (IsNullField(memory.get(), i))
            value.Clear(def.BaseFieldType());
          else
            value.SetData(memory.get() + def.MemoryOffset(), def.MemoryDataSize(), def.BaseFieldType(), true);
          target.SetFieldValue(value, i, true);
        }
      } catch (const std::exception& e) {
        if (dynamic_cast<const EZORException*>(&e) == nullptr && dynamic_cast<const zetdb::EDatabaseError*>(&e) == nullptr)
          throw;
        target.Cancel();
        left_out({}, e);
        return;
      }
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZORFieldDef& def = *fields.GetDef(i);
        if (!IsBlobBaseFieldType(def.BaseFieldType())) continue;
        // A value whose pages cannot be read leaves the record without it.
        std::optional<std::string> value;
        try {
          value = file.ReadBlobValue(record, i);
        } catch (const EZORException& e) {
          left_out(def.Name, e);
          continue;
        }
        if (!value) continue;
        auto* blob = dynamic_cast<zetdb::TBlobField*>(target.FindField(def.Name));
        if (blob == nullptr) throw EZORException(err::kDiskBlobManagerBlobUnreadable);
        blob->SetBlobBytes(*value);
      }
      try {
        target.Post();
      } catch (const EZOREngineError& e) {
        // Only the table's refusal of the record itself leaves it out;
        // whatever else kept it from being written ends the taking.
        if (e.ErrorCode() != NativeCode(TZORCursorError::ConstraintFailed)) throw;
        target.Cancel();
        left_out({}, e);
        result.LeftOut.back().Repeated = taken.count(hash_of(record)) != 0;
        return;
      }
      ++result.Taken;
      taken.insert(hash_of(record));
    });
    result.RepeatedPages = file.RepeatedPages();
    if (own_transaction) Commit();
  } catch (...) {
    try {
      if (zetdb::IsEditMode(target.State())) target.Cancel();
      if (own_transaction && InTransaction()) Rollback();
    } catch (...) {
      // What stopped the taking is what the caller learns of.
    }
    throw;
  }
  return result;
}

zet::AnsiString TZORDatabase::ChangePassword(const zet::AnsiString& new_password) {
  return ChangePassword(new_password, CryptoAlgorithm);
}

zet::AnsiString TZORDatabase::ChangePassword(const zet::AnsiString& new_password,
                                             TZORCryptoAlgorithm new_crypto_algorithm) {
  zet::AnsiString log;
  // Stopped by the user: the log says so, and nothing changed.
  CopiedIntoItsPlace(log, TMaintenance::ChangePassword, MaxConnections, PageCountInExtent, PageSize,
                     new_crypto_algorithm, new_password, false);
  return log;
}

bool TZORDatabase::ChangeDatabaseSettings(zet::AnsiString& log, bool ignore_errors,
                                          const zet::AnsiString& new_password,
                                          TZORCryptoAlgorithm new_crypto_algorithm, int32_t new_page_size,
                                          int32_t new_page_count_in_extent, int32_t new_max_connections) {
  CheckDatabaseName();
  AttachSession(true);
  CheckNotConnected();
  Open();
  Close();
  if (new_max_connections <= 0) throw EZORException(err::kDatabaseMaxConnectionsNotPositive);
  return CopiedIntoItsPlace(log, TMaintenance::ChangeSettings, new_max_connections, new_page_count_in_extent,
                            new_page_size, new_crypto_algorithm, new_password, ignore_errors);
}

bool TZORDatabase::CopiedIntoItsPlace(zet::AnsiString& log, TMaintenance kind, int32_t max_connections,
                                      int32_t page_count_in_extent, int32_t page_size,
                                      TZORCryptoAlgorithm crypto_algorithm, const zet::AnsiString& password,
                                      bool ignore_errors) {
  // From the moment the copy is in the database's place, its password is
  // the database's, also when the rename's folder could not be synced.
  const auto take_its_password = [&] {
    Password = password;
    CryptoAlgorithm = crypto_algorithm;
  };
  try {
    if (!CopyDatabaseInto(MaintenanceCopyName(), log, kind, max_connections, page_count_in_extent, page_size,
                          crypto_algorithm, password, ignore_errors, true)) {
      return false;
    }
  } catch (const EZORException& e) {
    if (e.NativeError() == err::kDatabaseReplacedFolderNotSynced.Code) take_its_password();
    throw;
  }
  take_its_password();
  return true;
}

void TZORDatabase::MakeExecutableDatabase(const zet::AnsiString& exe_stub_file_name,
                                          const zet::AnsiString& exe_db_file_name) {
  CheckDatabaseName();
  const auto target_identity = zet::IdentityOfFile(exe_db_file_name);
  for (const zet::AnsiString* input : std::array<const zet::AnsiString*, 2>{&database_file_name_, &exe_stub_file_name}) {
    const auto identity = zet::IdentityOfFile(*input);
    if (*input == exe_db_file_name || (identity && target_identity && *identity == *target_identity))
      throw EZORException(err::kDatabaseMakeExecutableFailed, {exe_db_file_name, "It is one of its own inputs."});
  }
  try {
    zet::File database = zet::File::Open(database_file_name_, zet::FileAccess::kReadOnly, zet::FileShare::kShared);
    zet::File stub = zet::File::Open(exe_stub_file_name, zet::FileAccess::kReadOnly, zet::FileShare::kShared);
    zet::File out = zet::File::Open(exe_db_file_name, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                                    zet::FileDisposition::kCreateAlways);
    std::vector<uint8_t> buffer(1 << 16);
    int64_t written = 0;
    for (zet::File* in : std::array<zet::File*, 2>{&stub, &database}) {
      for (int64_t at = 0;;) {
        const size_t got = in->ReadAt(at, buffer.data(), buffer.size());
        if (got == 0) break;
        out.WriteAt(written, buffer.data(), got);
        at += static_cast<int64_t>(got);
        written += static_cast<int64_t>(got);
      }
    }
    out.SetSize(written);
    out.SyncAll();
  } catch (const EZORException&) {
    throw;
  } catch (const std::exception& e) {
    throw EZORException(err::kDatabaseMakeExecutableFailed, {exe_db_file_name, MessageOf(e)});
  }
}

}  // namespace zor
