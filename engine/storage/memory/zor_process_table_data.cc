// The shared part of MEMORY and TEMP tables.
#include "engine/storage/memory/zor_process_table_data.h"

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_session.h"

namespace zor {

// Gives in-process tables their managers, page store and the lifecycle around them: creating,
// opening, indexing, rolling back and deleting. A derived class installs a page store with
// SetPageStore and then calls CreateManagers, which builds the managers in order and gives each
// index an empty tree. Operations that change index pages follow one pattern: do the work, apply
// the page changes for the session, and on an error drop them and rethrow. Active guards both
// ends, as creation needs it clear and opening needs it set.
TZORProcessTableData::TZORProcessTableData(TZORDatabaseData* database_data, std::string_view table_name)
    : TZORTableData(database_data) {
  TableName = zet::AnsiString(table_name);
}

TZORProcessTableData::~TZORProcessTableData() {
  // The index objects use the page store, which goes before the base frees
  // the managers.
  FreeManagers();
}

// The index manager goes first and the field manager last. Resetting an empty pointer does
// nothing, so this also works after a creation that stopped half-way, and a second call is
// harmless.
void TZORProcessTableData::FreeManagers() noexcept {
  index_manager_.reset();
  constraint_manager_.reset();
  record_manager_.reset();
  field_manager_.reset();
}

// Falls back to the engine's session ID when there is no cursor or the cursor has no session, so
// callers need not test for either.
int32_t TZORProcessTableData::SessionOf(const TZORCursor* cursor) const {
  return cursor != nullptr && cursor->Session != nullptr ? cursor->Session->SessionID : kEngineSessionID;
}

void TZORProcessTableData::SetPageStore(std::unique_ptr<TZORPageManager> page_store) {
  // The index manager keeps a plain pointer to the page store, so it must go before the assignment
  // below destroys the old store.
  index_manager_.reset();
  page_store_ = std::move(page_store);
  PageManager = page_store_.get();
}

// Made for catch blocks: it lets no exception out, so the error being handled is the one that the
// caller rethrows.
void TZORProcessTableData::DropPageChanges(int32_t session_id) noexcept {
  if (!page_store_) return;
  try {
    page_store_->CancelChanges(session_id);
  } catch (...) {
    // Only a page still in use refuses to go; the views that use pages put
    // them back before an error leaves them, so there is nothing to tell.
  }
}

void TZORProcessTableData::CreateFieldManager(const TZORFieldDefs& field_defs) {
  field_manager_.reset();
  TZORTableData::CreateFieldManager(field_defs);
}

void TZORProcessTableData::CreateIndexManager(const TZORIndexDefs& index_defs) {
  index_manager_.reset();
  // The base call below works on this manager, so the page store and the index factory are set on
  // it beforehand.
  index_manager_ = std::make_unique<TZORBaseIndexManager>(this, page_store_.get());
  IndexManager()->PageManager = page_store_.get();
  IndexManager()->SetIndexFactory(&index_factory_);
  TZORTableData::CreateIndexManager(index_defs);
}

void TZORProcessTableData::CreateConstraintManager(const TZORConstraintDefs& constraint_defs) {
  // The definitions are checked before anything is replaced, so a refused constraint type leaves
  // the existing constraint manager in place.
  for (int32_t i = 0; i < constraint_defs.Count(); ++i) {
    switch (constraint_defs.GetDef(i)->ConstraintType()) {
      case ctPK:
      case ctUnique:
      case ctNotNull:
      case ctCheck:
        break;
      default:
        throw EZORException(err::kDiskTableDataNotImplemented);
    }
  }
  constraint_manager_.reset();
  TZORTableData::CreateConstraintManager(constraint_defs);
}

void TZORProcessTableData::ApplyChanges(int32_t session_id, bool /*in_transaction*/) {
  if (page_store_) page_store_->ApplyChanges(session_id);
}

void TZORProcessTableData::CancelChanges(int32_t session_id, bool /*in_transaction*/) {
  if (page_store_) page_store_->CancelChanges(session_id);
}

// Builds the parts of a new table, or none of them: after an error the page changes are dropped
// and the managers freed. It does not set Active; the caller does that once this returns.
void TZORProcessTableData::CreateManagers(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                          const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs,
                                          const ZORError& no_fields_code) {
  CheckNotCreated();
  if (field_defs.Count() == 0) throw EZORException(no_fields_code);
  // A BLOB column whose compression could never be written is refused
  // before anything of the table exists.
  field_defs.CheckBLOBCompression(cursor.TableName);
  TableName = cursor.TableName;
  try {
    // The order matters: the record manager takes its buffer size from the fields, so it follows
    // the field manager, and the empty indexes need the definitions that CreateIndexManager sets
    // up.
    CreateFieldManager(field_defs);
    CreateIndexManager(index_defs);
    CreateConstraintManager(constraint_defs);
    CreateRecordManager();
    InitCursorRecordSize(cursor);
    // The table is empty: every index starts as an empty tree.
    for (int32_t i = 0; i < IndexManager()->IndexDefs.Count(); ++i) {
      TZORIndexDef* def = IndexManager()->IndexDefs.GetDef(i);
      TZORBTreeRecordIndex index(IndexManager());
      index.CreateEmptyIndex(*def, kEngineSessionID);
      // Copies the root page from the definition the index object worked with into the table's
      // own, so that later index work starts from the tree just made.
      def->RootPageNo = index.IndexDef->RootPageNo;
    }
    // Uses the same session ID as CreateEmptyIndex above; changes made under one session are not
    // applied by naming another.
    ApplyChanges(kEngineSessionID, false);
  } catch (...) {
    DropPageChanges(kEngineSessionID);
    FreeManagers();
    throw;
  }
}

void TZORProcessTableData::CheckNotCreated() const {
  if (Active) throw EZORException(err::kProcessTableDataExists, {TableName});
}

void TZORProcessTableData::DeleteTable(TZORCursor* cursor, bool design_mode) {
  TZORDatabaseData* database = DatabaseData;
  // Locks the database and not this object, because the object is destroyed before the guard is
  // released. For the same reason the database pointer is held in a local variable.
  TZORLockGuard guard(*database);
  TZORTableData::DeleteTable(cursor, design_mode);
  // In design mode the object stays while cursors are still attached to it. Otherwise it is freed
  // below, and no member may be used after that call.
  if (design_mode && !CursorList.empty()) return;
  // Frees this object, and with it the records, pages and BLOB values.
  database->FreeTableData(this);
}

void TZORProcessTableData::OpenTable(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!Active) throw EZORException(err::kProcessTableDataMissing, {TableName});
  TZORTableData::OpenTable(cursor);
}

void TZORProcessTableData::CloseTable(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  TZORTableData::CloseTable(cursor);
}

int32_t TZORProcessTableData::AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  const int32_t session_id = SessionOf(cursor);
  try {
    const int32_t index_id = TZORTableData::AddIndex(index_def, cursor);
    // The new index's ID is returned only after its pages have been applied, so a caller never
    // holds the ID of an index whose pages were dropped.
    ApplyChanges(session_id, false);
    return index_id;
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
}

void TZORProcessTableData::DeleteIndex(int32_t index_id, TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  const int32_t session_id = SessionOf(cursor);
  try {
    TZORTableData::DeleteIndex(index_id, cursor);
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
}

int64_t TZORProcessTableData::LastAutoincValue(int32_t field_no, TZORBaseSession* session) {
  TZORLockGuard guard(*this);
  // A table without a field manager has no autoincrement values, and the answer is 0 instead of an
  // error.
  return FieldManager() ? FieldManager()->GetLastAutoinc(session, field_no) : 0;
}

void TZORProcessTableData::Rollback(int32_t session_id) {
  TZORLockGuard guard(*this);
  // Without an index manager there are no index pages to bring in line, so nothing is done.
  if (!IndexManager()) return;
  try {
    TZORTableData::Rollback(session_id);
    // Applies instead of cancelling: records keep their changes after a rollback, so the index
    // pages have to be kept as well to agree with them.
    ApplyChanges(session_id, false);
  } catch (...) {
    DropPageChanges(session_id);
    throw;
  }
}

}  // namespace zor
