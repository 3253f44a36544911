// Data transfer of the table component: the shared copy loop and copying a
// table into the same or another database file.
//
// The copy loop copies each source record at most once. A source whose
// order changes under the loop (a record edited into another key position)
// can hand it records it has copied already: it remembers the bookmark of
// every record it has copied and steps over those, so no record arrives
// twice and none after them is left out. The steps over are bounded by the
// number of records, so a source that keeps changing cannot keep the loop
// going round.
//
// Progress goes to the caller's event or, by default, to a wait window
// (zetgui::WaitWindows()); the window's Abort ends the copy like a progress
// event that says not to go on.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "platform/dataset/copy_field_contents.h"
#include "platform/dataset/field.h"
#include "platform/os/file_system.h"
#include "platform/text/case_map.h"
#include "platform/text/format.h"

namespace zor {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int64_t kMaxProgressInterval = 30;

// The text of a failure for a log: an engine error without its code suffix.
std::string MessageOf(const std::exception& e) {
  if (const auto* engine = dynamic_cast<const EZORException*>(&e)) return std::string(engine->Text());
  return e.what();
}

// The database file of a table that is not in memory, by identity.
std::optional<zet::FileIdentity> IdentityOfDatabase(const zet::AnsiString& file_name) {
  if (file_name.empty()) return std::nullopt;
  return zet::IdentityOfFile(file_name);
}

// The destination field of each source field definition (null: none).
//
// A restructure carries a column by its ObjectID: the source's
// RestructureFieldDefs entry with the column's ObjectID names its field in
// the rebuilt table, whatever its new name. Columns without such an entry
// (dropped ones, and every column outside a restructure) go to the field of
// the same name, but never to a field a column already reaches by its
// ObjectID: after "A renamed to B, B dropped" the old B must not overwrite
// the values of A.
std::vector<zetdb::TField*> DestinationFields(zetdb::TDataSet& source, zetdb::TDataSet& destination,
                                              bool restructure_mode) {
  const int count = source.FieldDefs().Count();
  std::vector<zetdb::TField*> targets(static_cast<size_t>(count), nullptr);
  std::vector<bool> by_object(static_cast<size_t>(count), false);
  std::set<const zetdb::TField*> claimed;
  auto* from_table = dynamic_cast<TZORTable*>(&source);
  if (restructure_mode && from_table != nullptr && dynamic_cast<TZORTable*>(&destination) != nullptr) {
    const TZORAdvFieldDefs& current = from_table->AdvFieldDefs();
    const TZORAdvFieldDefs& wanted = from_table->RestructureFieldDefs();
    for (int i = 0; i < count; ++i) {
      const TZORAdvFieldDef* column = current.Find(source.FieldDefs().Items(i).Name());
      if (column == nullptr || column->ObjectID < 0) continue;
      for (int32_t j = 0; j < wanted.Count(); ++j) {
        if (wanted.Defs(j).ObjectID != column->ObjectID) continue;
        targets[static_cast<size_t>(i)] = destination.FindField(wanted.Defs(j).Name);
        by_object[static_cast<size_t>(i)] = targets[static_cast<size_t>(i)] != nullptr;
        if (by_object[static_cast<size_t>(i)]) claimed.insert(targets[static_cast<size_t>(i)]);
        break;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    if (by_object[static_cast<size_t>(i)]) continue;
    zetdb::TField* field = destination.FindField(source.FieldDefs().Items(i).Name());
    targets[static_cast<size_t>(i)] = claimed.count(field) != 0 ? nullptr : field;
  }
  return targets;
}

// Holds a cursor's table-data lock for a whole import or export, so no
// other thread changes the table's data between the records of the copy.
class TableDataLock {
 public:
  explicit TableDataLock(TZORCursor& cursor) : cursor_(cursor) { cursor_.LockTableData(); }
  ~TableDataLock() {
    try {
      cursor_.UnlockTableData();
    } catch (...) {
      // The cursor lost its table; nothing is held then.
    }
  }
  TableDataLock(const TableDataLock&) = delete;
  TableDataLock& operator=(const TableDataLock&) = delete;

 private:
  TZORCursor& cursor_;
};

}  // namespace

// --- Progress ------------------------------------------------------------------------------

bool TZORTable::ShowsProgressWindow() const {
  return !Temporary() && !(Database() != nullptr && Database()->SilentMode);
}

void TZORTable::BeginProgress(const TNotifyEvent& before, zetdb::TComponent* sender, const char16_t* text) {
  if (before) {
    before(sender);
    return;
  }
  if (!ShowsProgressWindow()) return;
  wait_window_ = zetgui::WaitWindows()->CreateWaitWindow();
  wait_window_->SetProgress(0);
  wait_window_->Show(text);
}

void TZORTable::StepProgress(const TZORDataSetProgressEvent& event, zetdb::TComponent* sender, int32_t percent,
                             bool& continue_) {
  if (event) {
    event(sender, percent, continue_);
    return;
  }
  if (wait_window_ == nullptr) return;
  wait_window_->SetProgress(percent);
  wait_window_->ProcessMessages();
  continue_ = !wait_window_->Terminated();
}

void TZORTable::EndProgress(const TNotifyEvent& after, zetdb::TComponent* sender) {
  if (after) {
    after(sender);
    return;
  }
  if (wait_window_ == nullptr) return;
  wait_window_->Close();
  wait_window_.reset();
}

void TZORTable::InternalBeforeCopy() {
  BeginProgress(BeforeCopy, this, u"Copy Table...");
  // The copy may start with a long first step: let the window paint.
  if (!BeforeCopy && wait_window_ != nullptr) wait_window_->ProcessMessages();
}

void TZORTable::InternalOnCopyProgress(zetdb::TComponent* sender, int32_t percent_done, bool& continue_) {
  StepProgress(OnCopyProgress, sender, percent_done, continue_);
}

void TZORTable::InternalAfterCopy() { EndProgress(AfterCopy, this); }

// --- The copy loop -------------------------------------------------------------------------

bool TZORTable::CopyTableRecords(zetdb::TDataSet* owner, zetdb::TDataSet& source, zetdb::TDataSet& destination,
                                 zet::AnsiString& log, bool& continue_, bool ignore_errors, bool restructure_mode,
                                 const TZORDataSetProgressEvent& progress, int32_t min_progress,
                                 int32_t max_progress) {
  bool result = true;
  auto* owner_table = dynamic_cast<TZORTable*>(owner);
  const zet::AnsiString table_name = owner_table != nullptr ? owner_table->TableName() : zet::AnsiString("unknown");
  source.CheckBrowseMode();
  int64_t record_no = 1;
  const int64_t total = std::max(source.RecordCount(), 0);
  const int64_t step = max_progress == min_progress ? 1 : total / (max_progress - min_progress) + 1;
  const int64_t interval = std::min(step, kMaxProgressInterval);

  try {
    source.Refresh();
  } catch (...) {
    // A source that cannot refresh is copied as it stands.
  }
  const std::vector<zetdb::TField*> targets = DestinationFields(source, destination, restructure_mode);
  zetdb::TBookmark saved = source.GetBookmark();
  std::set<zetdb::TBookmark> copied;
  int64_t met_again = 0;
  // Moves to the next record; false when the source has none left.
  const auto step_to_next = [&]() {
    try {
      source.Next();
      return true;
    } catch (...) {
      // A copy that may not lose records stops at the first it cannot
      // read, with the source's own error (damage, for the caller to
      // offer a repair), instead of a copy without them.
      if (!ignore_errors) throw;
      // A damaged record: go on at the next one the source can reach.
      while (source.RecordCount() >= record_no) {
        try {
          source.SetRecNo(static_cast<int>(record_no));
          return true;
        } catch (...) {
          log += zet::Format("Record #%d corrupted and skipped.", {record_no}) + kCrLf;
          ++record_no;
        }
      }
      return false;
    }
  };
  try {
    source.First();
    while (!source.Eof()) {
      if (!copied.insert(source.GetBookmark()).second) {
        if (++met_again > std::max<int64_t>(total, static_cast<int64_t>(copied.size()))) break;
        if (!step_to_next()) break;
        continue;
      }
      destination.Insert();
      const bool one_to_one = source.FieldCount() == source.FieldDefs().Count();
      for (int i = 0; i < source.FieldDefs().Count(); ++i) {
        const zet::AnsiString& name = source.FieldDefs().Items(i).Name();
        zetdb::TField* from = one_to_one ? source.Fields()[i] : source.FindField(name);
        if (from == nullptr) {
          EZORException error(err::kCopyTableFieldTypeUnsupported, {table_name, name});
          log += error.Text();
          result = false;
          if (!ignore_errors) throw error;
          continue;
        }
        zetdb::TField* to = targets[static_cast<size_t>(i)];
        if (to == nullptr) continue;
        try {
          zetdb::CopyFieldContents(*from, *to);
        } catch (const std::exception& e) {
          log += zet::Format("Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
                             "error: %s",
                             {table_name, record_no, from->FieldName(), MessageOf(e)}) +
                 kCrLf;
          try {
            to->Clear();
          } catch (...) {
          }
          result = false;
          if (!ignore_errors) throw;
        }
      }
      try {
        destination.Post();
      } catch (const std::exception& e) {
        log += zet::Format("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                           {table_name, record_no, MessageOf(e)}) +
               kCrLf + kCrLf;
        try {
          destination.Cancel();
        } catch (...) {
        }
        result = false;
        if (!ignore_errors) throw;
      }
      ++record_no;
      if (!step_to_next()) break;
      if (total > 0 && (record_no - 2) % interval == 0) {
        const int32_t percent = min_progress + static_cast<int32_t>(std::lround(
                                                   static_cast<double>(record_no - 1) * (max_progress - min_progress) /
                                                   static_cast<double>(total)));
        if (progress) progress(&source, std::min(percent, max_progress), continue_);
        if (!continue_) {
          log += zet::AnsiString("Terminated by User.") + kCrLf;
          result = false;
          break;
        }
      }
    }
  } catch (...) {
    try {
      if (!saved.empty()) source.GotoBookmark(saved);
    } catch (...) {
    }
    throw;
  }
  try {
    if (!saved.empty()) source.GotoBookmark(saved);
  } catch (...) {
    // The source stays where the copy left it.
  }
  return result;
}

// --- CopyTable -----------------------------------------------------------------------------

bool TZORTable::CopyTable(const zet::AnsiString& new_table_name, const zet::AnsiString& destination_file,
                          const zet::AnsiString& destination_password) {
  zet::AnsiString log;
  bool continue_ = true;
  return CopyTable(new_table_name, log, continue_, destination_file, destination_password, false, false, true, 0,
                   100);
}

bool TZORTable::CopyTable(const zet::AnsiString& new_table_name, zet::AnsiString& log, bool& continue_,
                          const zet::AnsiString& destination_file, const zet::AnsiString& destination_password,
                          bool ignore_errors, bool overwrite_existing_table, bool copy_indexes,
                          int32_t min_progress, int32_t max_progress) {
  const bool was_active = Active();
  zetdb::TBookmark saved;
  if (was_active) {
    saved = GetBookmark();
    Close();
  }
  Open();

  const bool to_memory = zet::AnsiUpperCase(destination_file) == "MEMORY";
  const zet::AnsiString own_file = Database() != nullptr && !InMemory() ? Database()->DatabaseFileName()
                                                                          : zet::AnsiString();
  std::unique_ptr<TZORDatabase> destination_database;
  std::unique_ptr<TZORTable> destination;
  bool before_called = false;
  bool result = false;

  auto finish = [&]() {
    if (before_called) InternalAfterCopy();
    destination.reset();
    try {
      if (was_active && !saved.empty())
        GotoBookmark(saved);
      else if (!was_active)
        Close();
    } catch (...) {
    }
    destination_database.reset();
  };

  try {
    TZORDatabase* target_database = Database();
    zet::AnsiString target_file_text = own_file;
    if (to_memory) {
      target_database = nullptr;
      target_file_text = "MEMORY";
    } else if (!destination_file.empty()) {
      target_file_text = destination_file;
      // The same file by identity is this database: a copy onto this very
      // table would delete the source before reading it.
      const auto own_identity = IdentityOfDatabase(own_file);
      const auto target_identity = IdentityOfDatabase(destination_file);
      if (own_identity && target_identity && *own_identity == *target_identity) {
        target_database = Database();
      } else {
        destination_database = std::make_unique<TZORDatabase>();
        destination_database->SetDatabaseName(MakeUniqueName("TempDb"));
        destination_database->SetSessionName(SessionName());
        destination_database->SetDatabaseFileName(destination_file);
        destination_database->Password = destination_password;
        destination_database->SilentMode = true;
        try {
          destination_database->Open();
        } catch (const std::exception& e) {
          destination_database.reset();
          if (!ignore_errors) throw;
          log += EZORException(err::kCopyTableNoDestinationDatabase, {TableName(), destination_file, MessageOf(e)})
                     .Text();
          log += kCrLf;
          finish();
          return false;
        }
        target_database = destination_database.get();
      }
    }
    if (!to_memory && target_database == Database() && !InMemory() &&
        zet::AnsiUpperCase(new_table_name) == zet::AnsiUpperCase(TableName()))
      throw EZORException(err::kCopyTableIntoItself, {target_file_text, TableName()});

    for (int i = 0; i < FieldDefs().Count(); ++i)
      if (FindField(FieldDefs().Items(i).Name()) == nullptr)
        throw EZORException(err::kCopyTableFieldObjectMissing, {TableName(), FieldDefs().Items(i).Name()});

    InternalBeforeCopy();
    before_called = true;
    destination = std::make_unique<TZORTable>();
    destination->SetTableName(new_table_name);
    if (destination_file.empty()) {
      destination->SetInMemory(InMemory());
      destination->SetTemporary(Temporary());
    }
    if (to_memory) {
      destination->SetDatabaseName("MEMORY");
      destination->SetInMemory(true);
    } else {
      destination->SetSessionName(target_database->SessionName());
      destination->SetDatabaseName(target_database->DatabaseName());
    }
    // The definitions a restructure builds from: the table's own indexes,
    // without the temporary ones searches made. Defaults and limits are
    // stored as this table has them.
    destination->AdvFieldDefs().Assign(RestructureFieldDefs());
    destination->keep_value_forms_ = true;
    if (copy_indexes) destination->AdvIndexDefs().Assign(RestructureIndexDefs());

    if (destination->Exists()) {
      if (overwrite_existing_table) {
        destination->DeleteTable();
      } else {
        EZORException exists(to_memory ? err::kCopyTableMemoryTableExists : err::kCopyTableTableExists,
                             {target_file_text, TableName()});
        if (!ignore_errors) throw exists;
        log += exists.Text();
        finish();
        return false;
      }
    }
    try {
      destination->CreateTable();
    } catch (const std::exception& e) {
      EZORException failed(err::kCopyTableCreateTableError, {target_file_text, TableName(), MessageOf(e)});
      if (!ignore_errors) throw failed;
      log += failed.Text();
      finish();
      return false;
    }
    destination->Open();
    CopyTableRecords(this, *this, *destination, log, continue_, ignore_errors, false,
                     [this](zetdb::TComponent* sender, int32_t percent, bool& go_on) {
                       InternalOnCopyProgress(sender, percent, go_on);
                     },
                     min_progress, max_progress);
    destination->Close();
    result = true;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

// --- Import and export ---------------------------------------------------------------------

bool TZORTable::ImportTable(zetdb::TDataSet& source) {
  zet::AnsiString log;
  return ImportTable(source, log);
}

bool TZORTable::ImportTable(zetdb::TDataSet& source, zet::AnsiString& log, const zetdb::TIndexDefs* index_defs) {
  SetFiltered(false);
  const zet::AnsiString remembered = log;
  CheckInactive();
  IndexDefs().Clear();
  AdvIndexDefs().Clear();
  FieldDefs().Clear();
  AdvFieldDefs().Clear();
  if (auto* engine = dynamic_cast<TZORDataSet*>(&source)) {
    AdvFieldDefs().Assign(engine->AdvFieldDefs());
    AdvIndexDefs().Assign(engine->AdvIndexDefs());
  } else {
    FieldDefs().Assign(source.FieldDefs());
    if (index_defs != nullptr) {
      for (int i = 0; i < index_defs->Count(); ++i) {
        const zetdb::TIndexDef& def = index_defs->Items(i);
        if (def.Fields().empty()) {
          log += zet::Format("Cannot import index '%s'. Index type is not supported, index skipped", {def.Name()});
          continue;
        }
        zetdb::TIndexDef& copy = IndexDefs().Add(def.Name(), def.Fields(), def.Options());
        copy.SetDescFields(def.DescFields());
        copy.SetCaseInsFields(def.CaseInsFields());
      }
      for (int i = 0; i < IndexDefs().Count(); ++i) {
        if (IndexDefs().Items(i).Name().empty()) {
          IndexDefs().Items(i).SetName("idxPrimaryKey");
          break;
        }
      }
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& e) {
    log += zet::Format("Error importing table. Cannot create table due to error: %s", {MessageOf(e)}) + kCrLf;
    return false;
  }
  Open();
  if (Handle() == nullptr) throw EZORException(err::kImportTableNoHandle);
  CopyWithProgress(source, *this, BeforeImport, OnImportProgress, AfterImport, u"Import Table...",
                   "Error importing table. Cannot copy data due to error: %s", log, [this] { Close(); });
  return log == remembered;
}

void TZORTable::CopyWithProgress(zetdb::TDataSet& source, zetdb::TDataSet& destination, const TNotifyEvent& before,
                                 const TZORDataSetProgressEvent& progress, const TNotifyEvent& after,
                                 const char16_t* text, const char* error_format, zet::AnsiString& log,
                                 const std::function<void()>& finish) {
  BeginProgress(before, this, text);
  try {
    TableDataLock lock(*Handle());
    zet::AnsiString local_log;
    bool go_on = true;
    CopyTableRecords(this, source, destination, local_log, go_on, true, false,
                     [this, &progress](zetdb::TComponent* sender, int32_t percent, bool& next) {
                       StepProgress(progress, sender, percent, next);
                     },
                     0, 100);
    if (!local_log.empty()) log += zet::Format(error_format, {local_log}) + kCrLf;
  } catch (...) {
    EndProgress(after, this);
    finish();
    throw;
  }
  EndProgress(after, this);
  finish();
}

bool TZORTable::ExportTable(zetdb::TDataSet& destination, const std::function<void()>& create_table) {
  zet::AnsiString log;
  return ExportTable(destination, create_table, log);
}

bool TZORTable::ExportTable(zetdb::TDataSet& destination, const std::function<void()>& create_table,
                            zet::AnsiString& log) {
  const zet::AnsiString remembered = log;
  destination.Close();
  const bool was_active = Active();
  zetdb::TBookmark saved = was_active ? GetBookmark() : zetdb::TBookmark();
  Close();
  Open();
  if (Handle() == nullptr) throw EZORException(err::kExportTableNoHandle);
  auto restore = [&]() {
    try {
      if (was_active && !saved.empty())
        GotoBookmark(saved);
      else if (!was_active)
        Close();
    } catch (...) {
    }
  };
  if (auto* engine = dynamic_cast<TZORDataSet*>(&destination))
    engine->AdvFieldDefs().Assign(AdvFieldDefs());
  else
    destination.FieldDefs().Assign(FieldDefs());
  try {
    if (create_table) create_table();
  } catch (const std::exception& e) {
    log += zet::Format("Error exporting table. Cannot create table due to error: %s", {MessageOf(e)}) + kCrLf;
    restore();
    return false;
  }
  try {
    destination.Open();
    for (int i = 0; i < destination.FieldDefs().Count(); ++i) destination.FieldDefs().Items(i).SetRequired(false);
    for (int i = 0; i < destination.FieldCount(); ++i) destination.Fields()[i]->SetRequired(false);
  } catch (const std::exception& e) {
    log += zet::Format("Error exporting table. Cannot open destination table due to error: %s", {MessageOf(e)}) +
           kCrLf;
    restore();
    return false;
  }
  CopyWithProgress(*this, destination, BeforeExport, OnExportProgress, AfterExport, u"Export Table...",
                   "Error exporting table. Cannot copy data due to error: %s", log, restore);
  return log == remembered;
}

}  // namespace zor
