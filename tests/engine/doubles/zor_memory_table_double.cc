// Table data, database data, cursor and test database of the doubles.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "tests/engine/doubles/zor_double_errors.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {

namespace {

// A cursor without a session maps to -1, a value apart from the 0 that TZORTestDatabase gives its
// first session.
int32_t SessionOf(const TZORCursor& cursor) { return cursor.Session != nullptr ? cursor.Session->SessionID : -1; }

// The noreturn mark lets InternalCreateBlobStream, which must produce a stream, end in this call
// without a return statement.
[[noreturn]] void NoBlobs() { throw EZORException(doubles::kNoBlobColumns); }

}  // namespace

// --- Table data ----------------------------------------------------------------

TZORMemoryTableDataDouble::TZORMemoryTableDataDouble(TZORDatabaseData* database_data, std::string_view name)
    : TZORTableData(database_data) {
  TableName = zet::AnsiString(name);
}

// Define calls this after CreateFieldManager, so the record buffer size is read once the fields
// are in place.
void TZORMemoryTableDataDouble::CreateRecordManager() {
  record_manager_ = std::make_unique<TZORRecordMapDouble>(GetRecordBufferSize());
}

// Sets up the managers in dependency order but fills no index and defines no constraint.
// BuildIndexes needs a cursor, so both callers run it afterwards and finish with
// DefineConstraints.
void TZORMemoryTableDataDouble::Define(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs) {
  CreateFieldManager(field_defs);
  CreateRecordManager();
  index_manager_ = std::make_unique<TZORBaseIndexManager>(this, nullptr);
  // The factory goes in before CreateIndexManager receives the definitions, so it is there for the
  // indexes made from them.
  IndexManager()->SetIndexFactory(&factory_);
  CreateIndexManager(index_defs);
  constraint_manager_ = std::make_unique<TZORBaseConstraintManager>(this);
  Active = true;
}

// For a caller that already holds a cursor on this table. TZORTestDatabase::CreateTable runs the
// same three steps but has to open a cursor between the first and the second.
void TZORMemoryTableDataDouble::CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                            const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs) {
  Define(field_defs, index_defs);
  BuildIndexes(cursor);
  DefineConstraints(constraint_defs);
}

// Records are keyed by page number, so the size comes from the next page number and not from the
// number of records, which may be smaller than the highest key.
int64_t TZORMemoryTableDataDouble::GetBitmapRecordCount(int32_t) { return Records().NextPageNo(); }

void TZORMemoryTableDataDouble::WriteBLOBFieldToRecordBuffer(TZORCursor&, int32_t, TZORStream&) { NoBlobs(); }
std::unique_ptr<TZORStream> TZORMemoryTableDataDouble::InternalCreateBlobStream(TZORCursor&, bool, int32_t,
                                                                              TZORBLOBOpenMode) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::GetDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                  void*&) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::SetDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                  void*&) {
  NoBlobs();
}
void TZORMemoryTableDataDouble::FreeDirectBlobData(TZORCursor&, int32_t, uint8_t*, TZORPartialTemporaryBLOBDescriptor&,
                                                   void*&) {
  NoBlobs();
}

// The record is stored first because the index entries need its new ID, which they read from the
// cursor. If storing fails, the cursor keeps its position and no index is touched.
bool TZORMemoryTableDataDouble::InsertRecord(TZORCursor& cursor) {
  TZORPageItemID id;
  if (!RecordManager()->AddRecord(SessionOf(cursor), cursor.CurrentRecordBuffer, id)) return false;
  cursor.CurrentRecordID = id;
  cursor.FirstPosition = cursor.LastPosition = false;
  IndexManager()->InsertRecord(cursor);
  return true;
}

// Index entries are removed first, while the record is still stored and CurrentRecordID still
// names it.
bool TZORMemoryTableDataDouble::DeleteRecord(TZORCursor& cursor) {
  IndexManager()->DeleteRecord(cursor);
  // A copy is passed on, so the cursor keeps the ID of the deleted record.
  TZORPageItemID id = cursor.CurrentRecordID;
  return RecordManager()->DeleteRecord(SessionOf(cursor), id);
}

// The indexes are called twice around the store: with true while the old record is still in place,
// and with false once the new one is stored. A refused store skips the second call.
bool TZORMemoryTableDataDouble::UpdateRecord(TZORCursor& cursor) {
  IndexManager()->UpdateRecord(cursor, true);
  const bool stored = RecordManager()->UpdateRecord(SessionOf(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
  if (stored) IndexManager()->UpdateRecord(cursor, false);
  return stored;
}

// Record numbers start at 1 and follow the order of the record map. Out-of-range numbers are
// pulled to the nearest end: with 3 records, 0 selects the first and 9 the third.
void TZORMemoryTableDataDouble::InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) {
  const auto& records = Records().Records();
  // Besides leaving the cursor alone, this protects the clamp below, whose upper bound would be 0
  // and so less than its lower bound of 1, which std::clamp does not allow.
  if (records.empty()) return;
  rec_no = std::clamp<int64_t>(rec_no, 1, static_cast<int64_t>(records.size()));
  cursor.CurrentRecordID = {std::next(records.begin(), rec_no - 1)->first, 0};
  cursor.FirstPosition = cursor.LastPosition = false;
}

// The inverse of InternalSetRecNo. With the keys 2, 5, 9 in the map, page 5 lies one step from the
// start and gives 2. An ID that is not stored gives -1.
int64_t TZORMemoryTableDataDouble::InternalGetRecNo(TZORCursor& cursor) {
  const auto& records = Records().Records();
  auto it = records.find(cursor.CurrentRecordID.PageNo);
  return it == records.end() ? -1 : std::distance(records.begin(), it) + 1;
}

int64_t TZORMemoryTableDataDouble::InternalGetRecordCount(TZORCursor&) { return RecordManager()->RecordCount; }

int64_t TZORMemoryTableDataDouble::LastAutoincValue(int32_t field_no, TZORBaseSession* session) {
  return FieldManager()->GetLastAutoinc(session, field_no);
}

// --- Database data -------------------------------------------------------------

std::unique_ptr<TZORTableData> TZORMemoryDatabaseDataDouble::CreateTableData(TZORCursor& cursor) {
  // The new table has only its name; its managers are missing until Define runs.
  return std::make_unique<TZORMemoryTableDataDouble>(this, cursor.TableName);
}

TZORMemoryTableDataDouble& TZORMemoryDatabaseDataDouble::AddTable(std::string_view name) {
  // The downcast relies on AddTableData returning the object just handed to it. Ownership passes
  // to the database data, and the caller gets a reference.
  return static_cast<TZORMemoryTableDataDouble&>(*AddTableData(std::make_unique<TZORMemoryTableDataDouble>(this, name)));
}

// --- Cursor --------------------------------------------------------------------

TZORMemoryCursorDouble::TZORMemoryCursorDouble(TZORMemoryTableDataDouble* table, TZORBaseSession* session)
    : TZORTableCursorDouble(-1), table_(table) {
  // Table, name and session are set before OpenTable receives this cursor, so it sees them filled
  // in.
  table_data_ = table;
  TableName = table->TableName;
  Session = session;
  table_->OpenTable(*this);
  StartOpenCursor();
}

// Balances the OpenTable of the constructor. The table is not owned, so a cursor must be gone
// before the database that holds its table.
TZORMemoryCursorDouble::~TZORMemoryCursorDouble() { table_->CloseTable(*this); }

void TZORMemoryCursorDouble::CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                         const TZORConstraintDefs& constraint_defs) {
  TZORTableCursorDouble::CreateTable(field_defs, index_defs, constraint_defs);
  // The fields exist only after the base call, so the cursor's own definitions are loaded after
  // it.
  InternalInitFieldDefs();
}

// The lock is held to the end, across both clearing steps and the move. InternalFirst comes last
// because the cursor may still name a record that is gone.
void TZORMemoryCursorDouble::EmptyTable() {
  TZORLockGuard guard(*table_);
  table_->RecordManager()->Empty(SessionId());
  table_->EmptyTable(this);
  InternalFirst();
}

// --- Test database -------------------------------------------------------------

TZORTestDatabase::TZORTestDatabase() { AddSession(0); }

// Runs before the members are destroyed, so the sessions and the database data both still exist
// while they are separated.
TZORTestDatabase::~TZORTestDatabase() {
  for (auto& session : sessions_) data_.DisconnectSession(*session);
}

// The session lives on the heap, so the returned reference stays valid when sessions_ grows. The
// ID is set after ConnectSession, so the requested number replaces whatever connecting may have
// left there.
TZORMemorySessionDouble& TZORTestDatabase::AddSession(int32_t session_id) {
  sessions_.push_back(std::make_unique<TZORMemorySessionDouble>());
  TZORMemorySessionDouble& session = *sessions_.back();
  data_.ConnectSession(session);
  session.SessionID = session_id;
  session.SetConnected(true);
  return session;
}

// A null pointer for indexes or constraints means none, and empty local lists stand in for it.
TZORMemoryTableDataDouble& TZORTestDatabase::CreateTable(std::string_view name, const TZORFieldDefs& field_defs,
                                                         const TZORIndexDefs* index_defs,
                                                         const TZORConstraintDefs* constraint_defs) {
  TZORMemoryTableDataDouble& table = data_.AddTable(name);
  const TZORIndexDefs no_indexes;
  const TZORConstraintDefs no_constraints;
  table.Define(field_defs, index_defs != nullptr ? *index_defs : no_indexes);
  {
    // The builder can open the table only after Define. The inner block closes it again before the
    // constraints are defined, so no cursor of this method is left open on the table.
    TZORMemoryCursorDouble builder(&table, &Session());
    table.BuildIndexes(builder);
  }
  table.DefineConstraints(constraint_defs != nullptr ? *constraint_defs : no_constraints);
  return table;
}

// Takes the first table whose name matches and throws if there is none. A null session selects the
// default one. The caller owns the cursor and must release it before the database goes away.
std::unique_ptr<TZORMemoryCursorDouble> TZORTestDatabase::OpenCursor(std::string_view name, TZORBaseSession* session) {
  for (const auto& table : data_.TableDataList())
    if (table->TableName == name)
      return std::make_unique<TZORMemoryCursorDouble>(static_cast<TZORMemoryTableDataDouble*>(table.get()),
                                                      session != nullptr ? session : &Session());
  throw EZORException(doubles::kTableNotFound, {name});
}

}  // namespace zor
