// Restructuring a table: the table is rebuilt from RestructureFieldDefs and
// RestructureIndexDefs over its records.
//
// The work is a copy under the names: the table is renamed aside
// ("OLD_<name>_{GUID}"), a new table is created under its name and filled
// by the shared copy loop in restructure mode (columns follow their
// ObjectID, values convert through the fields, errors are not ignored),
// and only then is the aside table deleted. Whenever the copy does not
// finish, the new table is deleted and the aside one gets the name back, so
// the table is always found under its name with either its old or its new
// structure, and no aside table outlives the call.
//
// A restructure is refused while the session is in a transaction (20180)
// before anything is renamed: renaming and creating tables cannot join a
// transaction, and a rollback could not undo them.
#include <algorithm>
#include <exception>
#include <memory>

#include "engine/components/zor_database.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "engine/core/tables/zor_session.h"
#include "platform/text/case_map.h"
#include "platform/text/format.h"

namespace zor {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string MessageOf(const std::exception& e) {
  if (const auto* engine = dynamic_cast<const EZORException*>(&e)) return std::string(engine->Text());
  return e.what();
}

// "OLD_" + name + "_" + a braced GUID, the name cut so that the GUID (the
// part that makes the name unique) always fits in a stored table name
// (the table's metadata holds a name of at most 254 characters).
zet::AnsiString AsideName(const zet::AnsiString& name) {
  constexpr size_t kMaxStoredName = 254;
  constexpr size_t kGuidLength = 38;
  constexpr size_t kFixed = 4 + 1 + kGuidLength;  // "OLD_", "_", the GUID
  constexpr size_t room = kMaxStoredName - kFixed;
  return MakeUniqueName("OLD_" + name.substr(0, std::min(name.size(), room)) + "_");
}

}  // namespace

bool TZORTable::RestructureTable() {
  zet::AnsiString log;
  return RestructureTable(log);
}

bool TZORTable::RestructureTable(zet::AnsiString& log) {
  CheckInactive();
  CheckTableNameSet();
  bool in_transaction = false;
  SetDatabaseUseFlag(dbfTable, true);
  try {
    in_transaction = CursorInTransaction(*MaintenanceCursor());
  } catch (...) {
    SetDatabaseUseFlag(dbfTable, false);
    throw;
  }
  SetDatabaseUseFlag(dbfTable, false);
  if (in_transaction) throw EZORException(err::kTableRestructureInTransaction, {"RestructureTable"});

  const zet::AnsiString name = TableName();
  std::unique_ptr<TZORTable> rebuilt;
  bool before_called = false;
  const bool was_filtered = Filtered();

  // Puts the table back under its name with its old structure.
  auto undo = [&]() {
    if (before_called) EndProgress(AfterRestructure, this);
    before_called = false;
    if (Active()) Close();
    if (rebuilt != nullptr && rebuilt->Active()) rebuilt->Close();
    if (zet::AnsiUpperCase(TableName()) == zet::AnsiUpperCase(name)) return;
    if (rebuilt != nullptr && rebuilt->Exists()) rebuilt->DeleteTable();
    RenameTable(name);
  };

  try {
    RenameTable(AsideName(name));

    rebuilt = std::make_unique<TZORTable>();
    rebuilt->SetTableName(name);
    rebuilt->SetInMemory(InMemory());
    rebuilt->SetTemporary(Temporary());
    rebuilt->SetSessionName(SessionName());
    rebuilt->SetDatabaseName(DatabaseName());
    rebuilt->AdvFieldDefs().Assign(RestructureFieldDefs());
    rebuilt->AdvIndexDefs().Assign(RestructureIndexDefs());
    try {
      rebuilt->CreateTable();
    } catch (const std::exception& e) {
      log += zet::Format("Error restructuring table. Cannot create table due to error: %s", {MessageOf(e)}) + kCrLf;
      undo();
      return false;
    }

    rebuilt->Open();
    // Opening reloads the definitions; the wanted ones (with the ObjectIDs
    // the copy follows) are kept across it.
    TZORAdvFieldDefs wanted_fields;
    wanted_fields.Assign(RestructureFieldDefs());
    TZORAdvIndexDefs wanted_indexes;
    wanted_indexes.Assign(RestructureIndexDefs());
    Open();
    RestructureFieldDefs().Assign(wanted_fields);
    RestructureIndexDefs().Assign(wanted_indexes);

    BeginProgress(BeforeRestructure, this, u"Restructure Table...");
    before_called = true;
    SetFiltered(false);
    bool go_on = true;
    const bool copied = CopyTableRecords(this, *this, *rebuilt, log, go_on, false, true,
                                         [this](zetdb::TComponent* sender, int32_t percent, bool& next) {
                                           StepProgress(OnRestructureProgress, sender, percent, next);
                                         },
                                         0, 99);
    SetFiltered(was_filtered);
    EndProgress(AfterRestructure, this);
    before_called = false;
    rebuilt->Close();
    Close();
    RestructureFieldDefs().Assign(wanted_fields);
    RestructureIndexDefs().Assign(wanted_indexes);

    if (!copied) {
      undo();
      return false;
    }
    bool result = true;
    try {
      DeleteTable();
    } catch (const std::exception& e) {
      log += zet::Format("Error restructuring table. Cannot delete table due to error: %s", {MessageOf(e)}) + kCrLf;
      result = false;
    }
    SetTableName(name);
    return result;
  } catch (...) {
    SetFiltered(was_filtered);
    try {
      undo();
    } catch (...) {
      // The restructure's own failure is the one to report.
    }
    throw;
  }
}

}  // namespace zor
