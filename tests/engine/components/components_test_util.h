// Helpers of the component layer's tests: database files in a private
// folder, connected local sessions, and a table driver that hands a local
// cursor its buffers and calls it the way a data set does (record ids in
// the bookmark bytes, the edit snapshot as the edit buffer).
//
// The test table "Zettelon" has Nr (integer, primary key), Name
// (string 30, indexed, NOT NULL) and Betrag (double).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_database_data_list.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/db_error.h"
#include "tests/support/test_util.h"

namespace comptest {

// The framework's database error text of `action`, "" when none.
template <class F>
std::string DatabaseErrorOf(F action) {
  try {
    action();
  } catch (const zetdb::EDatabaseError& e) {
    return e.what();
  }
  return "";
}

using zor::TZORLocalCursor;
using zor::TZORLocalSession;
using zor::TZORVariant;

// The native code of the EZORException `action` raises, or 0.
template <class F>
int32_t CodeOf(F action, std::string* message = nullptr) {
  try {
    action();
  } catch (const zor::EZORException& e) {
    if (message != nullptr) *message = e.Message();
    return e.NativeError();
  }
  return 0;
}

// The disk databases the process has open (the list holds MEMORY and TEMP
// besides).
inline size_t DiskDatabaseCount() {
  zor::TZORDatabaseDataList& list = zor::DatabaseDataList();
  size_t count = 0;
  for (size_t i = 0; i < list.Count(); ++i)
    count += dynamic_cast<zor::TZORDiskDatabaseData*>(list.Item(i)) != nullptr;
  return count;
}

struct DatabaseSettings {
  int32_t max_connections = 16;
  int32_t page_size = 4096;
  int32_t page_count_in_extent = 8;
  std::string password;
  zor::TZORCryptoAlgorithm cipher = zor::craRijndael_128;
};

inline void CreateDatabaseFile(const std::string& path, const DatabaseSettings& settings = {}) {
  TZORLocalSession session;
  session.DatabaseFileName = path;
  session.MaxSessionCount = settings.max_connections;
  session.PageSize = settings.page_size;
  session.PageCountInExtent = settings.page_count_in_extent;
  session.Password() = zor::TZORPassword(settings.password, settings.cipher);
  session.CreateDatabase();
}

struct SessionSettings {
  bool multi_user = false;
  std::string session_name;
  std::string password;
  bool exclusive = false;
  zet::Sleeper* sleeper = nullptr;
};

inline std::unique_ptr<TZORLocalSession> Connect(const std::string& path, const SessionSettings& settings = {}) {
  auto session = settings.sleeper != nullptr ? std::make_unique<TZORLocalSession>(*settings.sleeper)
                                             : std::make_unique<TZORLocalSession>();
  session->DatabaseName = "Test";
  session->DatabaseFileName = path;
  session->MultiUser = settings.multi_user;
  session->Exclusive = settings.exclusive;
  session->SessionName = settings.session_name;
  session->MaxSessionCount = 16;
  session->Password() = zor::TZORPassword(settings.password, zor::craRijndael_128);
  session->SetConnected(true);
  return session;
}

// Nr integer (primary key), Name string 30 (NOT NULL, indexed), Betrag double.
inline void CreateZettelonTable(TZORLocalSession& session, std::string_view name = "Zettelon") {
  zor::TZORAdvFieldDefs adv;
  adv.Add("Nr", zor::aftInteger, 0, true);
  adv.Add("Name", zor::aftString, 30, true);
  adv.Add("Betrag", zor::aftDouble, 0, false);
  zetdb::TFieldDefs framework(nullptr);
  zor::AdvFieldDefsToFieldDefs(adv, framework);
  zor::TZORAdvIndexDefs adv_indexes;
  adv_indexes.Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  adv_indexes.Add("ByName", "Name", 0);
  zor::TZORIndexDefs indexes;
  zor::AdvIndexDefsToEngineIndexDefs(adv_indexes, framework, indexes);
  zor::TZORFieldDefs fields;
  zor::TZORConstraintDefs constraints;
  zor::AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  TZORLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = std::string(name);
  cursor.CreateTable(fields, indexes, constraints);
}

struct Row {
  int32_t nr = 0;
  std::string name;
  double betrag = 0;
  friend bool operator==(const Row&, const Row&) = default;
};

// Drives a local cursor the way a data set does.
class TableDriver {
 public:
  TableDriver(TZORLocalSession& session, std::string_view table_name = "Zettelon", bool exclusive = false) {
    cursor_.Session = &session;
    cursor_.TableName = std::string(table_name);
    cursor_.Exclusive = exclusive;
    cursor_.OpenTableByFieldDefs({}, {}, {});
    cursor_.InternalInitFieldDefs();
    cursor_.CurrentRecordBuffer = cursor_.AllocateRecordBuffer();
    cursor_.EditRecordBuffer = cursor_.AllocateRecordBuffer();
    cursor_.InternalFirst();
  }

  TZORLocalCursor& cursor() { return cursor_; }
  uint8_t* buffer() { return cursor_.CurrentRecordBuffer; }

  void UseIndex(std::string_view name) {
    cursor_.GetIndexDefs();
    cursor_.SetIndexName(name);
    cursor_.InternalFirst();
  }

  // A move as the data set makes it: on success the record id goes into
  // the bookmark bytes with the flag 0.
  bool Move(zor::TZORGetRecordMode mode) {
    if (cursor_.GetRecordBuffer(mode) != zor::grrOK) return false;
    MarkCurrent();
    return true;
  }
  bool First() {
    cursor_.InternalFirst();
    return Move(zor::grmNext);
  }
  bool Next() { return Move(zor::grmNext); }
  // Positions on a record by id and reads it.
  bool GoTo(const zor::TZORPageItemID& id) {
    cursor_.CurrentRecordID = id;
    cursor_.FirstPosition = cursor_.LastPosition = false;
    return Move(zor::grmCurrent);
  }
  // Positions on the record with that Nr.
  bool FindNr(int32_t nr) {
    for (bool ok = First(); ok; ok = Next())
      if (GetInt(0) == nr) return true;
    return false;
  }
  zor::TZORPageItemID CurrentId() const {
    return zor::LoadPageItemID(cursor_.CurrentRecordBuffer + cursor_.BookmarkOffset());
  }

  // The current record's column; NULL reads as 0 or "".
  int32_t GetInt(int32_t field) const {
    TZORVariant value;
    cursor_.GetFieldValue(value, field, true);
    return value.IsNull() ? 0 : value.AsInteger();
  }
  Row Current() const {
    TZORVariant nr, name, betrag;
    cursor_.GetFieldValue(nr, 0, true);
    cursor_.GetFieldValue(name, 1, true);
    cursor_.GetFieldValue(betrag, 2, true);
    return {nr.IsNull() ? 0 : nr.AsInteger(), name.IsNull() ? "" : name.AsAnsiString(),
            betrag.IsNull() ? 0 : betrag.AsDouble()};
  }
  void Set(int32_t field, const TZORVariant& value) { cursor_.SetFieldValue(value, field, true); }
  // Name "" is NULL.
  void SetRow(const Row& row) {
    TZORVariant nr, name, betrag;
    nr.SetAsInteger(row.nr);
    if (!row.name.empty()) name.SetAsAnsiString(row.name);
    betrag.SetAsDouble(row.betrag);
    Set(0, nr);
    Set(1, name);
    Set(2, betrag);
  }

  // Insert and post; the cursor's error code as the number users see
  // (0 for success).
  int32_t Insert(const Row& row) {
    cursor_.InternalInitRecord(cursor_.CurrentRecordBuffer, true);
    zor::StorePageItemID(cursor_.CurrentRecordBuffer + cursor_.BookmarkOffset(), {-1, 0xFFFF});
    cursor_.CurrentRecordBuffer[cursor_.BookmarkOffset() + zor::kPageItemIDSize] = 3;
    cursor_.InternalInsert();
    SetRow(row);
    cursor_.InternalPost(true);
    return zor::NativeCode(cursor_.ErrorCode);
  }
  // Starts an edit of the current record (the snapshot taken first).
  int32_t Edit() {
    std::memcpy(cursor_.EditRecordBuffer, cursor_.CurrentRecordBuffer, static_cast<size_t>(cursor_.RecordBufferSize()));
    cursor_.CurrentRecordID = CurrentId();
    cursor_.FirstPosition = cursor_.LastPosition = false;
    cursor_.InternalEdit();
    return zor::NativeCode(cursor_.ErrorCode);
  }
  int32_t Post() {
    cursor_.InternalPost(false);
    return zor::NativeCode(cursor_.ErrorCode);
  }
  int32_t Cancel(bool insert = false) {
    cursor_.InternalCancel(insert);
    return zor::NativeCode(cursor_.ErrorCode);
  }
  int32_t Delete() {
    cursor_.CurrentRecordID = CurrentId();
    cursor_.FirstPosition = cursor_.LastPosition = false;
    cursor_.InternalDelete();
    return zor::NativeCode(cursor_.ErrorCode);
  }
  // Edit, change the row, post: the first non-zero code.
  int32_t Update(const Row& row) {
    if (int32_t code = Edit(); code != 0) return code;
    SetRow(row);
    return Post();
  }

  std::vector<Row> ReadAll() {
    std::vector<Row> rows;
    for (bool ok = First(); ok; ok = Next()) rows.push_back(Current());
    return rows;
  }

 private:
  void MarkCurrent() {
    zor::StorePageItemID(cursor_.CurrentRecordBuffer + cursor_.BookmarkOffset(), cursor_.CurrentRecordID);
    cursor_.CurrentRecordBuffer[cursor_.BookmarkOffset() + zor::kPageItemIDSize] = 0;
  }

  TZORLocalCursor cursor_;
};

// Every test starts from a fresh component layer and ends it.
class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override { zor::EngineInit(); }
  void TearDown() override { zor::FinishComponentsUnit(); }
  std::string PathOf(std::string_view name) const { return (dir_ / name).string(); }

  zettest::TempDir dir_;
};

}  // namespace comptest
