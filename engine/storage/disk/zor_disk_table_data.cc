// The disk engine's table: its files, managers, record writes and the
// multi-user bracket around reads.
#include "engine/storage/disk/zor_disk_table_data.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/blobs/zor_blob_coding.h"
#include "engine/storage/blobs/zor_blob_working_copy.h"
#include "engine/storage/btree/zor_btree_page_index_seams.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/locks/zor_table_lock_types.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "platform/text/format.h"

namespace zor {

namespace {

// The largest metadata image a table is trusted with: far above what any
// table of 255-character names writes, far below an allocation that could
// hurt. A larger stored size means a damaged file.
constexpr int32_t kMaxMetadataSize = 64 * 1024 * 1024;

// A cursor without a session works as the engine's own session, so its pages are written, applied
// and cancelled under kEngineSessionID, the same id CreateTable and DeleteTable use.
int32_t SessionOf(const TZORCursor& cursor) {
  return cursor.Session != nullptr ? cursor.Session->SessionID : kEngineSessionID;
}

// A cursor without a session counts as outside any transaction, so BeginChange takes no hold on
// the table for it.
bool InTransactionOf(const TZORCursor& cursor) { return cursor.Session != nullptr && cursor.Session->InTransaction; }

// Restores a flag when the scope ends.
class TFlagRestorer {
 public:
  // saved_ takes the flag's value before the body overwrites it. The restorer keeps a reference,
  // so the flag must outlive the scope; for a cursor's Exclusive that means the cursor may not be
  // freed within it.
  TFlagRestorer(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~TFlagRestorer() { flag_ = saved_; }
  TFlagRestorer(const TFlagRestorer&) = delete;
  TFlagRestorer& operator=(const TFlagRestorer&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Holds the catalog byte lock for a scope (when `take`).
class TCatalogLock {
 public:
  // If LockTables raises, the object was never constructed and its destructor does not run, so a
  // lock that was not obtained is not released. With `take` false neither call is made, which lets
  // a caller that already holds the byte lock pass through the same code.
  TCatalogLock(TZORDiskDatabaseData& database, bool take) : database_(database), held_(take) {
    if (held_) database_.LockTables();
  }
  ~TCatalogLock() {
    if (!held_) return;
    try {
      database_.UnlockTables();
    } catch (...) {
      // Releasing a byte lock this handle holds does not fail; should the
      // system refuse, the lock goes with the handle. A destructor must not
      // raise.
    }
  }
  TCatalogLock(const TCatalogLock&) = delete;
  TCatalogLock& operator=(const TCatalogLock&) = delete;

 private:
  TZORDiskDatabaseData& database_;
  bool held_;
};

}  // namespace

// Only the name and the page manager are set here. The system files and the managers come into
// being in CreateTable or OpenTable, which also read PageManager again from the database data.
TZORDiskTableData::TZORDiskTableData(TZORDiskDatabaseData* database_data, std::string_view table_name)
    : TZORTableData(database_data) {
  TableName = zet::AnsiString(table_name);
  PageManager = database_data->PageManager;
}

TZORDiskTableData::~TZORDiskTableData() {
  // The BLOB manager refers to the record and field managers, which the
  // base destructor frees; the index objects to the temporary pages.
  blob_manager_.reset();
  index_manager_.reset();
  temporary_page_manager_.reset();
}

// The cast is unchecked. It holds because the constructor accepts nothing but a
// TZORDiskDatabaseData.
TZORDiskDatabaseData& TZORDiskTableData::Database() const { return static_cast<TZORDiskDatabaseData&>(*DatabaseData); }

// Raises while the database file is closed, that is, before the first session connects or after
// the last one leaves. The reference is good only as long as the file stays open, so callers fetch
// it per operation and do not store it in the table.
TZORDiskPageManager& TZORDiskTableData::DiskPageManager() const {
  TZORDiskPageManager* page_manager = Database().DiskPageManager();
  if (page_manager == nullptr) throw EZORException(err::kDiskTableDataNilPointer);
  return *page_manager;
}

bool TZORDiskTableData::IsMultiUser() const { return Database().MultiUser; }

// The cast relies on CreateRecordManager below, which puts a TZORDiskRecordManager into
// record_manager_. The result is null before that call and after FreeManagersAndFiles.
TZORDiskRecordManager* TZORDiskTableData::DiskRecordManager() const {
  return static_cast<TZORDiskRecordManager*>(RecordManager());
}

// --- Managers --------------------------------------------------------------------

void TZORDiskTableData::CreateFieldManager(const TZORFieldDefs& field_defs) {
  field_manager_.reset();
  TZORTableData::CreateFieldManager(field_defs);
}

// Replaces the index manager together with its temporary pages. The old index manager goes first
// because its index objects refer to those pages; the new one is then built on the new page
// manager.
void TZORDiskTableData::NewIndexManager() {
  index_manager_.reset();
  temporary_page_manager_.reset();
  const TZORDiskPageManager& file = DiskPageManager();
  // Index keys in temporary pages are copies of table data, so the pages of an encrypted database
  // are given the file's own password. An unencrypted file passes a default-constructed one.
  temporary_page_manager_ = std::make_unique<TZORTemporaryPageManager>(
      DisableTempFiles, file.Encrypted() ? file.Password() : TZORPassword());
  index_manager_ = std::make_unique<TZORBaseIndexManager>(this, temporary_page_manager_.get());
  IndexManager()->PageManager = PageManager;
  // The manager is handed the address of a member of this object. The destructor therefore frees
  // index_manager_ in its body, before any member is destroyed.
  IndexManager()->SetIndexFactory(&index_factory_);
}

void TZORDiskTableData::CreateIndexManager(const TZORIndexDefs& index_defs) {
  NewIndexManager();
  TZORTableData::CreateIndexManager(index_defs);
}

// Every definition is checked before the present manager is dropped, so an unsupported constraint
// type raises with the old constraint manager still in place.
void TZORDiskTableData::CreateConstraintManager(const TZORConstraintDefs& constraint_defs) {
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

// Needs the field manager with its definitions loaded, and table_id_ already set. The buffer sizes
// and field count are taken once, here, so a change of the field definitions calls for a new
// record manager. The old one is gone even when the check for fields raises.
void TZORDiskTableData::CreateRecordManager() {
  record_manager_.reset();
  if (FieldManager()->FieldDefs.Count() == 0) throw EZORException(err::kDiskTableDataRecordManagerNoFields);
  auto record_manager = std::make_unique<TZORDiskRecordManager>(
      &DiskPageManager(), FieldManager(), std::make_unique<TZORBTreeRecordPageIndexSeam>(&DiskPageManager()),
      table_id_);
  record_manager->Init(FieldManager()->FieldDefs.GetMemoryRecordBufferSize(),
                       FieldManager()->FieldDefs.GetDiskRecordBufferSize(), FieldManager()->FieldDefs.Count());
  // The callback captures `this`. That holds because this table owns the record manager and so
  // outlives it.
  record_manager->SetPlacement([this](int32_t session_id, const TZORPageItemID& record_id, const uint8_t* disk_record) {
    return PlacedByIndex(session_id, record_id, disk_record);
  });
  record_manager_ = std::move(record_manager);
}

// Asks a stored index whether it has the given record at the given id. The answer has three
// values: nullopt when no index can tell, otherwise what the index lookup found. The caller must
// not read nullopt as "not there".
std::optional<bool> TZORDiskTableData::PlacedByIndex(int32_t session_id, const TZORPageItemID& record_id,
                                                     const uint8_t* disk_record) {
  TZORBaseIndexManager* indexes = IndexManager();
  // An index under construction lacks entries for records not yet reached, so a missing entry
  // would prove nothing.
  if (indexes == nullptr || indexes->Building() || FieldManager() == nullptr) return std::nullopt;
  // Any stored index holds every record of the table, each at its id.
  const TZORIndexDef* stored = nullptr;
  // Takes the first index that is not temporary. A temporary one may lag behind the records until
  // SynchronizeTemporaryIndexes has run for a cursor, so its answer could not be relied on.
  for (int32_t i = 0; i < indexes->IndexDefs.Count() && stored == nullptr; ++i)
    if (!indexes->IndexDefs.GetDef(i)->Temporary) stored = indexes->IndexDefs.GetDef(i);
  if (stored == nullptr) return std::nullopt;
  TZORIndex& index = indexes->OpenIndex(stored->ObjectID);
  const int32_t size = FieldManager()->FieldDefs.GetMemoryRecordBufferSize();
  // The scratch record is kept between calls and allocated again only when the record size
  // differs. It is shared by all calls, so PlacedByIndex must run under the table's lock.
  if (placement_record_size_ != size) {
    placement_record_ = AllocBuffer(size);
    placement_record_size_ = size;
  }
  // The index builds its keys from the memory layout of a record, while the caller has the disk
  // layout, hence the conversion before the lookup.
  FieldManager()->DiskRecordBufferToMemRecordBuffer(disk_record, placement_record_.get());
  // Positions are paths through a B-tree, the same kind for every index.
  if (placement_position_ == nullptr) placement_position_ = index.CreateIndexPosition();
  return index.GetIndexPosition(session_id, record_id, placement_record_.get(), *placement_position_);
}

// The BLOB manager keeps referring to the field and record managers passed here, so it must be
// created after CreateRecordManager and created again whenever that one is replaced. CreateTable
// and LoadMetadata both keep this order.
void TZORDiskTableData::CreateBlobManager() {
  blob_manager_.reset();
  blob_manager_ = std::make_unique<TZORDiskBlobManager>(&DiskPageManager(), FieldManager(), RecordManager(),
                                                        std::make_unique<TZORBTreeBlobPageIndexSeam>(&DiskPageManager()));
}

// The temporary pages are applied whatever `in_transaction` says: they are not part of the
// database file, and the transaction's own pages are left to the base call, which gets the flag.
void TZORDiskTableData::ApplyChanges(int32_t session_id, bool in_transaction) {
  TZORTableData::ApplyChanges(session_id, in_transaction);
  if (temporary_page_manager_) temporary_page_manager_->ApplyChanges(session_id);
}

// With session 0 holding the table, session 0 gets false and session 1 gets true. With no holder
// the lookup gives kNoSessionID and every session gets false.
bool TZORDiskTableData::HeldElsewhere(int32_t session_id) const {
  if (IsMultiUser()) return false;
  const int32_t holder = Database().TransactionHolder(table_id_);
  return holder != kNoSessionID && holder != session_id;
}

void TZORDiskTableData::CheckNotHeldElsewhere(int32_t session_id) const {
  if (HeldElsewhere(session_id)) throw EZORException(err::kDiskTableDataHeldByTransaction, {TableName});
}

// Single-user connections share one set of counters in memory, and counters_session_ says whose
// view they are, kNoSessionID meaning the committed one. Say session 0 holds the table and its
// counters are loaded: a read by session 1 finds 0 != 1 and reloads as session 1, and the next
// read by session 0 reloads again. Once the hold ends, the first call finds an id other than
// kNoSessionID, reloads once and resets it.
void TZORDiskTableData::UseCountersOf(int32_t session_id) {
  if (IsMultiUser() || !most_updated_file_ || !RecordManager()) return;
  const bool held = Database().TransactionHolder(table_id_) != kNoSessionID;
  if (held ? counters_session_ != session_id : counters_session_ != kNoSessionID) LoadMostUpdated(session_id);
}

// Must run before a write touches records, indexes or counters. The refusal comes first so that
// nothing is altered for a session that may not write; then the counters are made this session's,
// since the write adds to them. Outside a transaction no hold is taken, because the change is
// applied when the operation ends. A negative session id takes none either.
void TZORDiskTableData::BeginChange(int32_t session_id, bool in_transaction) {
  CheckNotHeldElsewhere(session_id);
  UseCountersOf(session_id);
  if (!in_transaction || IsMultiUser() || session_id < 0) return;
  if (Database().TransactionHolder(table_id_) != kNoSessionID) return;  // held already, by this session
  // From now on the table's pages and counters this session changes are its
  // transaction's until it ends.
  Database().HoldForTransaction(table_id_, session_id);
  // The counters in memory are the ones this session is about to change. Without this mark the
  // next UseCountersOf would take them for another view and read them again.
  counters_session_ = session_id;
}

// Drops the soundness mark along with the changes, so that a later SaveMostUpdated does not
// remember as checked a table whose counters have gone back.
void TZORDiskTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  ForgetSound();
  TZORTableData::CancelChanges(session_id, in_transaction);
  if (temporary_page_manager_) temporary_page_manager_->CancelChanges(session_id);
}

// --- System files ------------------------------------------------------------------

void TZORDiskTableData::SaveMostUpdated(int32_t session_id) {
  // Writes the fields' part of the counters and then the record manager's into one image, both
  // advancing the same offset. LoadMostUpdated reads them back in that order, so the two methods
  // have to change together.
  if (!most_updated_file_) throw EZORException(err::kDiskTableDataNilPointer);
  // The bound grows with the field count: 10 fields give (80 + 8) * 4 = 352 bytes. LoadMostUpdated
  // refuses anything above the same figure, so raising it here alone would produce tables that
  // cannot be opened.
  const int64_t capacity = (8 * int64_t{FieldManager()->FieldDefs.Count()} + 8) * 4;
  const int64_t needed = FieldManager()->MostUpdatedSize() + TZORDiskRecordManager::kMostUpdatedSize;
  if (needed > capacity) throw EZORException(err::kDiskTableDataInvalidHeader);
  std::vector<uint8_t> image(static_cast<size_t>(capacity), 0);
  int32_t offset = 0;
  FieldManager()->SaveMostUpdated(image.data(), capacity, offset);
  DiskRecordManager()->SaveMostUpdated(image.data(), capacity, offset);
  // Only the `offset` bytes really filled are written, not the whole capacity, and they are stored
  // uncompressed.
  most_updated_file_->WriteFile(session_id, image.data(), offset, acaNone, 0);
  last_used_table_state_ = RecordManager()->TableState;
  // A write that began on a sound table leaves it sound, but under new counters. Remembering those
  // spares the next open the walk over the whole index.
  if (known_sound_) Database().RememberTableSound(table_id_, SoundCounters());
}

// The three values are compared as one: agreement of the table state alone does not count as a
// match. Needs a record manager.
TZORDiskDatabaseData::TSoundTableCounters TZORDiskTableData::SoundCounters() const {
  return {RecordManager()->TableState, RecordManager()->RecordCount,
          DiskRecordManager()->RecordPageIndex().RootPageNo()};
}

// Both marks must go. If only the database's entry were erased, the next SaveMostUpdated would see
// known_sound_ and put it back.
void TZORDiskTableData::ForgetSound() {
  known_sound_ = false;
  Database().ForgetTableSound(table_id_);
}

// Replaces the counters in memory with those the given session sees: its own uncommitted ones or
// the committed ones. In multi-user mode readers call it under a shared lock, so that no commit
// falls between the counters and the pages read with them.
void TZORDiskTableData::LoadMostUpdated(int32_t session_id) {
  if (!most_updated_file_) throw EZORException(err::kDiskTableDataNilPointer);
  TZORDiskTablePagesCacheManager& cache = DiskPageManager().TablePagesCacheManager();
  // Whether the page cache still counts this session's counters as loaded. The negated value goes
  // to GetFileSize below.
  const bool loaded = cache.GetIsMostUpdatedLoaded(session_id, table_id_);
  int32_t size = 0;
  int32_t decompressed_size = 0;
  TZORCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  most_updated_file_->GetFileSize(session_id, size, decompressed_size, algorithm, changed, !loaded);
  // The table never writes more than this; a larger stored size is damage,
  // refused before anything is allocated for it.
  const int64_t capacity = (8 * int64_t{FieldManager()->FieldDefs.Count()} + 8) * 4;
  // A table of 3 fields may store up to (24 + 8) * 4 = 128 bytes, so a stored size of 129 is
  // refused, as is a negative one.
  if (decompressed_size < 0 || decompressed_size > capacity) throw EZORException(err::kDiskTableDataInvalidHeader);
  // At least one byte is allocated so that data() is a usable pointer even when the stored size is
  // zero.
  std::vector<uint8_t> image(static_cast<size_t>(std::max(decompressed_size, 1)), 0);
  most_updated_file_->ReadFile(session_id, image.data(), decompressed_size, changed);
  int32_t offset = 0;
  TZORDiskDatabaseData::TSoundTableCounters before;
  // Has to be taken before the two loads below, which overwrite the very values it records.
  if (known_sound_) before = SoundCounters();
  FieldManager()->LoadMostUpdated(image.data(), decompressed_size, offset);
  DiskRecordManager()->LoadMostUpdated(image.data(), decompressed_size, offset);
  // Counters that are not the ones this table last held come from another
  // writer, whose changes this process has not checked.
  if (known_sound_ && !(SoundCounters() == before)) known_sound_ = false;
  last_used_table_state_ = RecordManager()->TableState;
  // Set only after both parts were read, so a load that raised leaves the counters marked as not
  // loaded and the next call tries afresh.
  cache.SetIsMostUpdatedLoaded(session_id, table_id_, RecordManager()->TableState);
  // The counters belong to one session only while a transaction holds the table in single-user
  // mode. Otherwise they are the common view, which UseCountersOf recognises by kNoSessionID.
  counters_session_ =
      !IsMultiUser() && Database().TransactionHolder(table_id_) != kNoSessionID ? session_id : kNoSessionID;
}

void TZORDiskTableData::SaveMetadata(int32_t session_id) {
  // The stream has no directory of its parts: fields, indexes, constraints, records and BLOBs
  // follow one another, and LoadMetadata reads them in exactly this order. A part added or moved
  // here must be added or moved there too.
  if (!metadata_file_) throw EZORException(err::kDiskTableDataNilPointer);
  TZORMemoryStream stream;
  FieldManager()->SaveMetadata(stream);
  IndexManager()->SaveMetadata(stream);
  ConstraintManager()->SaveMetadata(stream);
  DiskRecordManager()->SaveMetadata(stream);
  blob_manager_->SaveMetadata(stream);
  metadata_file_->WriteFile(session_id, stream.Buffer(), static_cast<int32_t>(stream.GetSize()), acaZLIB, 1);
}

void TZORDiskTableData::LoadMetadata(int32_t session_id) {
  // Expects the field, index and constraint managers to exist already, as OpenTable creates them.
  // The record and BLOB managers are created in the middle of the read, because they are built
  // from the field definitions that come first in the stream.
  if (!metadata_file_) throw EZORException(err::kDiskTableDataNilPointer);
  int32_t size = 0;
  int32_t decompressed_size = 0;
  TZORCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  metadata_file_->GetFileSize(session_id, size, decompressed_size, algorithm, changed, true);
  // The size comes from the file, so it is tested before any memory is reserved for it. Zero is
  // refused as well, since even the smallest table has fields to describe.
  if (decompressed_size <= 0 || decompressed_size > kMaxMetadataSize)
    throw EZORException(err::kDiskTableDataInvalidHeader);
  TZORMemoryStream stream;
  stream.SetSize(decompressed_size);
  metadata_file_->ReadFile(session_id, stream.Buffer(), decompressed_size, true, &Database().KeptMetadata(table_id_));
  stream.Seek(0, TSeekOrigin::soBeginning);
  FieldManager()->LoadMetadata(stream);
  // Tested here so that a stored table without fields is told as a damaged header, not as the
  // missing-fields error CreateRecordManager would raise.
  if (FieldManager()->FieldDefs.Count() == 0) throw EZORException(err::kDiskTableDataInvalidHeader);
  IndexManager()->LoadMetadata(stream);
  ConstraintManager()->LoadMetadata(stream);
  CreateRecordManager();
  DiskRecordManager()->LoadMetadata(stream);
  CreateBlobManager();
  blob_manager_->LoadMetadata(stream);
}

// Takes the object back to its unopened state, after a failed first open as well as after the last
// close. The empty CursorList makes the next OpenTable load everything again. TableName and
// table_id_ stay, and DeleteTable uses both after its close. The counters remembered in the
// database data stay too, so reopening an unchanged table needs no check.
void TZORDiskTableData::FreeManagersAndFiles() noexcept {
  record_manager_.reset();
  constraint_manager_.reset();
  index_manager_.reset();
  temporary_page_manager_.reset();
  field_manager_.reset();
  if (blob_manager_) {
    blob_manager_.reset();
  }
  CursorList.clear();
  table_locks_file_.reset();
  metadata_file_.reset();
  most_updated_file_.reset();
  known_sound_ = false;
  Active = false;
}

// --- Table operations ---------------------------------------------------------------

void TZORDiskTableData::CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs,
                                    const TZORIndexDefs& index_defs, const TZORConstraintDefs& constraint_defs) {
  // Builds the whole table as uncommitted pages of the engine session and commits them with one
  // ApplyChanges at the end, so that the table and its catalog entry appear together. Any failure
  // before that cancels the same session's pages. The catalog lock is held throughout, which keeps
  // other connections from changing the table list meanwhile.
  TZORLockGuard guard(*this);
  if (field_defs.Count() == 0) throw EZORException(err::kDiskTableDataCreateNoFields);
  // A BLOB column whose compression could never be written is refused here,
  // before anything of the table exists, not at its first value.
  field_defs.CheckBLOBCompression(cursor.TableName);
  TableName = cursor.TableName;
  DisableTempFiles = cursor.DisableTempFiles;
  PageManager = Database().PageManager;
  table_id_ = Database().GetNewObjectId();
  TCatalogLock catalog(Database(), true);
  TZORDiskPageManager& page_manager = DiskPageManager();
  try {
    table_locks_file_ = std::make_unique<TZORTableLocksFile>(&page_manager);
    table_locks_file_->CreateFile(Database().MaxSessionCount);
    metadata_file_ = std::make_unique<TZORInternalDBTransactedAccessFile>(&page_manager, kTableMetadataPageType);
    metadata_file_->CreateFile(kEngineSessionID);
    most_updated_file_ = std::make_unique<TZORInternalDBTransactedAccessFile>(&page_manager, kTableMostUpdatedPageType);
    most_updated_file_->CreateFile(kEngineSessionID);

    // The order follows what each manager is built on: the record manager reads the field
    // definitions, and the BLOB manager refers to both the field and the record manager.
    CreateFieldManager(field_defs);
    CreateIndexManager(index_defs);
    CreateConstraintManager(constraint_defs);
    CreateRecordManager();
    CreateBlobManager();

    SaveMostUpdated(kEngineSessionID);
    DiskRecordManager()->CreateRecordPageIndex();
    if (FieldManager()->BlobFieldsPresent()) blob_manager_->CreateBlobPageIndex();
    // The table is empty: every index starts as an empty tree.
    for (int32_t i = 0; i < IndexManager()->IndexDefs.Count(); ++i) {
      TZORIndexDef* def = IndexManager()->IndexDefs.GetDef(i);
      TZORBTreeRecordIndex index(IndexManager());
      index.CreateEmptyIndex(*def, kEngineSessionID);
      // SaveMetadata below writes the definitions held by the index manager, so the root page of
      // the new tree must be in this one by then.
      def->RootPageNo = index.IndexDef->RootPageNo;
    }
    SaveMetadata(kEngineSessionID);
    // The entry names the start pages of all three files, so it can be made only after they exist.
    Database().AddTableToList(table_id_, TableName, metadata_file_->StartPageNo(), most_updated_file_->StartPageNo(),
                              table_locks_file_->StartPageNo());
    // The files are closed again, and no cursor is registered. The first OpenTable therefore goes
    // the full way, through the catalog and the stored metadata.
    table_locks_file_.reset();
    metadata_file_.reset();
    most_updated_file_.reset();
    page_manager.ApplyChanges(kEngineSessionID);
  } catch (...) {
    try {
      page_manager.CancelChanges(kEngineSessionID);
    } catch (...) {
      // The failure that brought us here is the one to report; the pages
      // not cancelled stay uncommitted and are dropped with the session.
    }
    table_locks_file_.reset();
    metadata_file_.reset();
    most_updated_file_.reset();
    // The catalog in memory may hold the entry the cancelled pages held.
    try {
      if (Database().TableListFile() != nullptr) Database().TableListFile()->Load();
    } catch (...) {
      // The creation's own failure is the one to report; the catalog is
      // read again by the next operation that needs it.
    }
    throw;
  }
  Active = true;
}

// The first cursor loads the files, managers and counters, and later ones share them. Each cursor
// then takes its own table lock: ltX when exclusive, ltIS otherwise. A failure while loading frees
// everything, so the next attempt starts from nothing.
void TZORDiskTableData::OpenTable(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  // The catalog lock keeps the catalog entry and the metadata read by the
  // first cursor consistent with another connection's catalog change. A
  // later cursor reads neither: the open table's cursors keep it from
  // being deleted or renamed, so it takes only its table lock.
  TCatalogLock catalog(Database(), !is_changing_table_list_ && CursorList.empty());
  // This looks at the cursors of this table object, which share one set of files and managers.
  // Users in other processes are met by the table lock further down. exclusive_ was set by the
  // first cursor.
  if (!CursorList.empty() && cursor.Exclusive && !exclusive_)
    throw EZORException(err::kDiskTableDataExclusiveOpenOtherCursors, {TableName});
  const int32_t session_id = SessionOf(cursor);
  if (CursorList.empty()) {
    try {
      PageManager = Database().PageManager;
      DisableTempFiles = cursor.DisableTempFiles;
      int32_t metadata_page = -1;
      int32_t most_updated_page = -1;
      int32_t locks_page = -1;
      // Looks the table up by name and fills in its id and the start pages of its three files, on
      // which all the steps below depend.
      Database().OpenTableInList(TableName, table_id_, metadata_page, most_updated_page, locks_page);
      TZORDiskPageManager& page_manager = DiskPageManager();
      // Opened before the rest because CheckRecordCount further down needs a table lock, and
      // LockTable raises without this file in multi-user mode.
      OpenLocksFile(locks_page, metadata_page, most_updated_page);
      metadata_file_ = std::make_unique<TZORInternalDBTransactedAccessFile>(&page_manager, kTableMetadataPageType);
      metadata_file_->OpenFile(metadata_page);
      most_updated_file_ = std::make_unique<TZORInternalDBTransactedAccessFile>(&page_manager, kTableMostUpdatedPageType);
      most_updated_file_->OpenFile(most_updated_page);
      field_manager_ = std::make_unique<TZORBaseFieldManager>(this);
      NewIndexManager();
      constraint_manager_ = std::make_unique<TZORBaseConstraintManager>(this);
      LoadMetadata(session_id);
      // A repair reads the counters itself, since failing to read them is one of the cases it
      // handles. A normal open treats that as an error.
      if (IsRepairing) {
        RepairIfNeeded(cursor, session_id);
      } else {
        LoadMostUpdated(session_id);
        // The comparison uses the counters just read from the file. If they differ in any value
        // from those remembered, for instance after another process added a record, the index is
        // checked again.
        if (Database().IsTableKnownSound(table_id_, SoundCounters()))
          known_sound_ = true;
        else
          CheckRecordCount(session_id);
      }
      exclusive_ = cursor.Exclusive;
      Active = true;
    } catch (...) {
      FreeManagersAndFiles();
      throw;
    }
  }
  TZORTableData::OpenTable(cursor);
  // Reached for every cursor, the first as well as later ones. The lock type chosen from
  // cursor.Exclusive here is chosen again in CloseTable, so the flag must not change between the
  // two calls.
  if (cursor.Exclusive) {
    if (!LockTable(session_id, ltX, retry::kOpenTableLock, false))
      throw EZORException(err::kDiskTableDataExclusiveOpenInUse, {TableName});
  } else if (!LockTable(session_id, ltIS, retry::kOpenTableLock, false)) {
    throw EZORException(err::kDiskTableDataOpenTableLocked, {TableName});
  }
  // Set only once the lock is held. CloseTable unlocks by this flag, so closing a cursor whose
  // lock was refused gives nothing back.
  cursor.TableLockedByCursor = true;
}

// Checks the record page index against the record count and remembers a good result, so that later
// opens with the same counters skip the walk.
void TZORDiskTableData::CheckRecordCount(int32_t session_id) {
  // In multi-user mode only under a shared lock had at once, so that no
  // commit can come between the count and the index; a table being written
  // is checked at a later open.
  const bool multi_user = IsMultiUser();
  // One try without waiting. If it is refused, the open goes on unchecked with known_sound_ still
  // false, so nothing is remembered and a later open makes the check.
  if (multi_user && !LockTable(session_id, ltS, 1, 0, true)) return;
  bool sound = false;
  try {
    // The counters loaded before the lock may be older than the pages by now. They are read again
    // so that index and count belong to the same commit.
    if (multi_user) LoadMostUpdated(session_id);
    sound = DiskRecordManager()->ValidateRecordPageIndex(session_id);
    // Remembered while the shared lock still keeps other writers out, so
    // the counters are the ones the index was checked at.
    if (sound) {
      Database().RememberTableSound(table_id_, SoundCounters());
      known_sound_ = true;
    }
  } catch (...) {
    if (multi_user) UnlockTable(session_id, ltS, true);
    throw;
  }
  if (multi_user) UnlockTable(session_id, ltS, true);
  // Raised only after the shared lock has been given back, since the caller's cleanup frees the
  // locks file.
  if (!sound) throw EZORException(err::kDiskTableDataRecordCountMismatch, {TableName});
}

void TZORDiskTableData::OpenLocksFile(int32_t locks_page, int32_t metadata_page, int32_t most_updated_page) {
  // In a normal open this just opens the file, and a failure goes to the caller. In a repair an
  // unreadable locks file is replaced by a new one: it holds no table data, so nothing of the
  // records is lost with it.
  TZORDiskPageManager& page_manager = DiskPageManager();
  table_locks_file_ = std::make_unique<TZORTableLocksFile>(&page_manager);
  try {
    table_locks_file_->OpenFile(locks_page);
  } catch (const EZORException&) {
    if (!IsRepairing) throw;
    table_locks_file_ = std::make_unique<TZORTableLocksFile>(&page_manager);
    const int32_t new_locks_page = table_locks_file_->CreateFile(Database().MaxSessionCount);
    // The catalog entry is replaced to point at the new locks page, with the table id and the
    // other two start pages unchanged. Removal comes first because both entries bear the same
    // name. ApplyChanges commits this at once, ahead of the rest of the repair.
    Database().RemoveTableFromList(TableName);
    Database().AddTableToList(table_id_, TableName, metadata_page, most_updated_page, new_locks_page);
    page_manager.ApplyChanges(kEngineSessionID);
  }
  // Reached on both paths, so a newly made locks file gets the table's id as well.
  table_locks_file_->SetTableID(table_id_);
}

void TZORDiskTableData::RepairIfNeeded(TZORCursor& cursor, int32_t session_id) {
  // First collects what the table claims to hold, then rebuilds the record page index from the
  // data pages and reports the difference. The claims must be read first, because the rebuild
  // replaces both the index and the record count they come from.
  TZORDiskRecordManager& records = *DiskRecordManager();
  // What the table says of itself, as far as that can still be read.
  std::optional<int64_t> stored_count;
  try {
    LoadMostUpdated(session_id);
    stored_count = records.RecordCount;
  } catch (const EZORException&) {
    // Nothing stored to compare with: the pages tell.
  }
  std::optional<std::vector<std::pair<int32_t, int32_t>>> listed;
  try {
    listed = records.ListedPageCounts(session_id);
  } catch (const EZORException&) {
    // A damaged index: the stored count is all there is to compare with.
  }
  // The bound includes equality: a record as large as a page's data area is already too large for
  // the rebuild. Such a table passes if its counters could be read and its index is valid, and is
  // refused otherwise.
  if (records.DiskRecordBufferSize() >= DiskPageManager().PageDataSize()) {
    if (stored_count && records.ValidateRecordPageIndex(session_id)) return;
    throw EZORException(err::kDiskTableDataCannotRepairLargeTable, {TableName});
  }
  // The rebuild runs once, when the loop starts. The loop itself only turns the repeated pages it
  // returns into lines of the report.
  for (const TZORRepeatedPage& repeat : records.RebuildRecordPageIndex(session_id)) {
    cursor.RepairReport += zet::Format(
        repeat.LeftOut ? "Repairing table \"%s\": data page %d repeats data page %d and was left out.\r\n"
                       : "Repairing table \"%s\": data page %d repeats data page %d; both were kept.\r\n",
        {TableName, repeat.Page, repeat.Repeats});
  }
  if (listed) {
    // Records are numbered in physical order as the old index had them.
    int64_t first = 1;
    // Say the old index listed page 7 with 10 records, page 9 with 10 and page 12 with 5. If page
    // 9 is gone and page 12 has 3 left, the report names records #11 to #20 on page 9, then 2 of
    // the records #21 to #25 on page 12.
    for (const auto& [page_no, count] : *listed) {
      // A page absent from the new index can give a negative count. Raised to 0, it is reported as
      // wholly unreadable.
      const int32_t found = std::max(records.RecordPageIndex().GetPageRecordCount(session_id, page_no), 0);
      const int64_t last = first + count - 1;
      if (found == 0 && count > 0) {
        cursor.RepairReport += zet::Format(
            "Repairing table \"%s\": records #%d to #%d on data page %d could not be read.\r\n",
            {TableName, first, last, page_no});
      } else if (found < count) {
        cursor.RepairReport += zet::Format(
            "Repairing table \"%s\": %d of the records #%d to #%d on data page %d could not be read.\r\n",
            {TableName, count - found, first, last, page_no});
      }
      // Advances by the old count, not by what was found, so later pages keep the record numbers
      // they had before the damage.
      first = last + 1;
    }
  } else if (stored_count && *stored_count > records.RecordCount) {
    // Without the old page list only a total can be given: 100 stored and 97 found is told as 3 of
    // its 100 records.
    cursor.RepairReport += zet::Format("Repairing table \"%s\": %d of its %d records could not be read.\r\n",
                                       {TableName, *stored_count - records.RecordCount, *stored_count});
  }
  SaveMetadata(session_id);
  // The counters file may itself be what was damaged, so its header is set up anew before
  // SaveMostUpdated writes into it.
  most_updated_file_->InitFileHeader(session_id);
  SaveMostUpdated(session_id);
  // Applied as if outside a transaction, so the repaired table is committed at once and no later
  // rollback takes the repair back.
  ApplyChanges(session_id, false);
}

void TZORDiskTableData::CloseTable(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  // A cursor that is not in the list has no lock to give back here, even if its flag says
  // otherwise.
  const bool listed = std::find(CursorList.begin(), CursorList.end(), &cursor) != CursorList.end();
  // The cursor leaves the list whatever the unlock meets: its owner lets go
  // of this table data on return, so a cursor left listed would dangle and
  // keep the table data from ever being freed. The first failure is raised
  // once the close is complete: an unlock refused after its tries, or one
  // that raised, is 45702 (the lock stays the connection's, and keeps others
  // from the table until the connection closes).
  std::exception_ptr failure;
  if (listed && cursor.TableLockedByCursor) {
    // Cleared before the attempt, so that closing the same cursor again does not try the unlock a
    // second time.
    cursor.TableLockedByCursor = false;
    std::optional<std::string> why;
    try {
      // The type has to be the one OpenTable took, so cursor.Exclusive must still have the value
      // it had then. Methods that force it to true keep their TFlagRestorer alive until after this
      // call.
      if (!UnlockTable(SessionOf(cursor), cursor.Exclusive ? ltX : ltIS, true)) why = "";
    } catch (const EZORException& e) {
      why = " (" + std::string(e.Text()) + ")";
    } catch (const std::exception& e) {
      why = " (" + std::string(e.what()) + ")";
    }
    // An empty `why` means the unlock was refused without raising. Otherwise it is the failure's
    // text in brackets, appended to the message.
    if (why) failure = std::make_exception_ptr(EZORException(err::kDiskTableDataCloseCannotUnlock, {TableName, *why}));
  }
  TZORTableData::CloseTable(cursor);
  if (CursorList.empty()) {
    // The last cursor leaves: every BLOB cache must have been released
    // (20150 otherwise), which is told once everything is freed.
    try {
      if (blob_manager_) blob_manager_->Destroy();
    } catch (...) {
      // An earlier unlock failure has precedence, so the caller hears of the first thing that went
      // wrong.
      if (!failure) failure = std::current_exception();
    }
    FreeManagersAndFiles();
  }
  if (failure) std::rethrow_exception(failure);
}

void TZORDiskTableData::FreeIfNoCursorsConnected() {
  // Takes no lock guard on this object, since the call below may free it and a guard's release
  // would then touch freed memory. Callers must not use the table after this returns.
  if (!CursorList.empty()) return;
  // The last statement: the database data's list owns this object.
  DatabaseData->FreeTableData(this);
}

void TZORDiskTableData::DeleteTable(TZORCursor* cursor, bool design_mode) {
  TZORLockGuard guard(*this);
  TZORTableData::DeleteTable(cursor, design_mode);
  if (cursor == nullptr) throw EZORException(err::kDiskTableDataNilPointer);
  // Refuses before the catalog lock is taken and before the table is opened, so a table another
  // connection's transaction has changed is left as it was.
  CheckNotHeldElsewhere(SessionOf(*cursor));
  TCatalogLock catalog(Database(), true);
  // Tells the nested OpenTable that the catalog byte lock is already held, so that it does not
  // take it a second time.
  TFlagRestorer changing(is_changing_table_list_, true);
  // Makes OpenTable ask for ltX, so the deletion goes ahead only if nobody else has the table
  // open. The cursor gets its own setting back after the close.
  TFlagRestorer exclusive(cursor->Exclusive, true);
  TZORDiskPageManager& page_manager = DiskPageManager();
  // Outside the try block: if the exclusive open fails, nothing has been deleted yet and the
  // catalog entry must stay.
  OpenTable(*cursor);
  // The catalog entry goes whatever the steps before it meet: a table whose
  // pages could not all be freed is better lost space than a name that
  // opens a broken table. The first failure is raised once the entry is
  // gone and committed, so the caller learns that pages may be lost.
  std::exception_ptr failure;
  try {
    DeleteAllIndexes(nullptr);
    blob_manager_->Delete(kEngineSessionID);
    DiskRecordManager()->Delete(kEngineSessionID);
    // The unlock works through the locks file, so it has to come before that file is deleted.
    // Clearing the flag keeps CloseTable from unlocking again. If a step above raises instead, the
    // flag is still set and CloseTable releases the lock.
    UnlockTable(SessionOf(*cursor), ltX, true);
    cursor->TableLockedByCursor = false;
    table_locks_file_->DeleteFile();
    metadata_file_->DeleteFile(kEngineSessionID, metadata_file_->StartPageNo());
    most_updated_file_->DeleteFile(kEngineSessionID, most_updated_file_->StartPageNo());
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    CloseTable(*cursor);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // table_id_ and TableName are still valid after the close, which frees the managers and files
  // but leaves these two.
  Database().ForgetTable(table_id_);
  Database().RemoveTableFromList(TableName);
  // The freed pages and the removed catalog entry are both changes of the engine session, so they
  // are committed together.
  page_manager.ApplyChanges(kEngineSessionID);
  if (failure) std::rethrow_exception(failure);
}

void TZORDiskTableData::EmptyTable(TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  if (cursor == nullptr) throw EZORException(err::kDiskTableDataNilPointer);
  // Emptying needs the table alone: with Exclusive forced on, OpenTable refuses while other
  // cursors are open or another connection holds the table. The restorer outlives both CloseTable
  // calls, so the lock type released is the one taken.
  TFlagRestorer exclusive(cursor->Exclusive, true);
  const int32_t session_id = SessionOf(*cursor);
  CheckNotHeldElsewhere(session_id);
  OpenTable(*cursor);
  try {
    // Inside the try block, so that a refusal here also closes the cursor opened above.
    BeginChange(session_id, InTransactionOf(*cursor));
    TZORTableData::EmptyTable(cursor);
    blob_manager_->Empty(session_id);
    RecordManager()->Empty(session_id);
    // Comes after the records are gone, so the saved counters describe the empty table.
    SaveMostUpdated(session_id);
    ApplyChanges(session_id, InTransactionOf(*cursor));
  } catch (...) {
    CloseTable(*cursor);
    throw;
  }
  CloseTable(*cursor);
}

void TZORDiskTableData::RenameTable(std::string_view new_table_name, TZORCursor* cursor) {
  if (cursor == nullptr) throw EZORException(err::kDiskTableDataNilPointer);
  // Opening the table exclusively and closing it again serves as the test that nobody is using it:
  // OpenTable raises if someone is. The catalog byte lock is taken first and kept to the end, so a
  // connection needing the catalog for its first open cannot slip in between the close and the
  // change of name.
  CheckNotHeldElsewhere(SessionOf(*cursor));
  TCatalogLock catalog(Database(), true);
  TFlagRestorer exclusive(cursor->Exclusive, true);
  {
    TFlagRestorer changing(is_changing_table_list_, true);
    OpenTable(*cursor);
    CloseTable(*cursor);
  }
  Database().RenameTableInList(TableName, std::string(new_table_name));
  DiskPageManager().ApplyChanges(kEngineSessionID);
}

void TZORDiskTableData::RenameField(std::string_view field_name, std::string_view new_field_name) {
  TZORLockGuard guard(*this);
  // Checked as the engine session, under which the change is made. A connection's open transaction
  // on the table therefore refuses the new name, even when that same connection asks for it.
  CheckNotHeldElsewhere(kEngineSessionID);
  TZORTableData::RenameField(field_name, new_field_name);
  // The field name is stored in the metadata, which is written and committed at once under the
  // engine session, independently of any user transaction.
  SaveMetadata(kEngineSessionID);
  DiskPageManager().ApplyChanges(kEngineSessionID);
}

int32_t TZORDiskTableData::AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  const int32_t session_id = cursor != nullptr ? SessionOf(*cursor) : kEngineSessionID;
  // A temporary index lives in the temporary pages and leaves the records alone, so it takes no
  // transaction hold. It still reads the records, hence the counters of the session that builds
  // it.
  if (index_def.Temporary)
    UseCountersOf(session_id);
  else
    BeginChange(session_id, cursor != nullptr && InTransactionOf(*cursor));
  const int32_t index_id = TZORTableData::AddIndex(index_def, cursor);
  // Follows the base call, so that the metadata written includes the new index's definition.
  SaveMetadata(session_id);
  ApplyChanges(session_id, cursor != nullptr && InTransactionOf(*cursor));
  return index_id;
}

void TZORDiskTableData::DeleteIndex(int32_t index_id, TZORCursor* cursor) {
  TZORLockGuard guard(*this);
  // Looked up before the base call removes the definition, because the steps after it still need
  // to know whether the index was temporary.
  const TZORIndexDef* def = IndexManager()->IndexDefs.GetDefByObjectId(index_id);
  const bool temporary = def != nullptr && def->Temporary;
  if (cursor != nullptr && !temporary) BeginChange(SessionOf(*cursor), InTransactionOf(*cursor));
  TZORTableData::DeleteIndex(index_id, cursor);
  // Without a cursor there is no session to write for: saving the metadata and applying the pages
  // are left to the caller.
  if (cursor == nullptr) return;
  const int32_t session_id = SessionOf(*cursor);
  if (!temporary) SaveMetadata(session_id);
  ApplyChanges(session_id, InTransactionOf(*cursor));
}

// --- Record numbering ------------------------------------------------------------------

int64_t TZORDiskTableData::GetBitmapRecordCount(int32_t session_id) {
  // The size of a bitmap with one bit for each possible record place, not the number of records.
  // With last page 5 and 20 records to a page it is (5 + 1) * 20 = 120. A table without pages
  // gives 1, so the bitmap is not empty.
  const int32_t last_page = DiskRecordManager()->RecordPageIndex().GetLastPage(session_id);
  if (last_page < 0) return 1;
  return (int64_t{last_page} + 1) * DiskRecordManager()->MaxRecordsOnPage();
}

int64_t TZORDiskTableData::RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const {
  // With 20 records to a page, page 5, item 3 becomes 5 * 20 + 3 = 103. Numbers stay distinct as
  // long as the item number is below MaxRecordsOnPage. The page number is widened first, so the
  // product cannot overflow 32 bits.
  return int64_t{record_id.PageNo} * DiskRecordManager()->MaxRecordsOnPage() + record_id.PageItemNo;
}

TZORPageItemID TZORDiskTableData::BitmapRecNoToRecordID(int64_t rec_no) const {
  // The inverse of RecordIDToBitmapRecNo: 103 with 20 to a page gives page 5, item 3. Raising the
  // divisor to at least 1 keeps the division defined.
  const int64_t per_page = std::max<int32_t>(DiskRecordManager()->MaxRecordsOnPage(), 1);
  return {static_cast<int32_t>(rec_no / per_page), static_cast<uint16_t>(rec_no % per_page)};
}

// --- BLOBs -------------------------------------------------------------------------------

void TZORDiskTableData::ClearBlobsCacheInRecordBuffer(uint8_t* buffer) {
  TZORLockGuard guard(*this);
  // Goes through the BLOB columns only. The last argument, false, releases values that were read
  // but keeps edits not yet stored.
  if (!blob_manager_ || !FieldManager() || buffer == nullptr) return;
  for (int32_t i = 0; i < FieldManager()->FieldDefs.Count(); ++i)
    if (IsBlobBaseFieldType(FieldManager()->FieldDefs.GetDef(i)->BaseFieldType()))
      blob_manager_->ClearBlobInRecordBuffer(buffer, i, false);
}

void TZORDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* record_buffer, int32_t field_no) {
  TZORLockGuard guard(*this);
  if (blob_manager_) blob_manager_->ClearBlobInRecordBuffer(record_buffer, field_no, false);
}

void TZORDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* record_buffer) {
  TZORLockGuard guard(*this);
  // Differs from ClearBlobsCacheInRecordBuffer in passing true, which also drops edits not yet
  // stored.
  if (!blob_manager_ || !FieldManager() || record_buffer == nullptr) return;
  for (int32_t i = 0; i < FieldManager()->FieldDefs.Count(); ++i)
    if (IsBlobBaseFieldType(FieldManager()->FieldDefs.GetDef(i)->BaseFieldType()))
      blob_manager_->ClearBlobInRecordBuffer(record_buffer, i, true);
}

void TZORDiskTableData::WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) {
  TZORLockGuard guard(*this);
  if (!blob_manager_) throw EZORException(err::kDiskTableDataNilPointer);
  // Puts the value into the record buffer's cache only. The pages of the database are written
  // later, by StoreBlobs in InsertRecord or UpdateRecord.
  blob_manager_->CopyBlobFromStreamToRecordBuffer(cursor.CurrentRecordBuffer, field_no, BLOBWorkingCopyOf(blob_stream),
                                                  blob_stream.Modified());
}

std::unique_ptr<TZORStream> TZORDiskTableData::InternalCreateBlobStream(TZORCursor& cursor, bool /*to_insert*/,
                                                                         int32_t field_no, TZORBLOBOpenMode open_mode) {
  TZORLockGuard guard(*this);
  if (!blob_manager_ || !FieldManager()) throw EZORException(err::kDiskTableDataNilPointer);
  const TZORFieldDef* def = FieldManager()->FieldDefs.GetDef(field_no);
  uint8_t* record = cursor.CurrentRecordBuffer;
  TZORFillBLOBContainer fill;
  // There is an old value to load only if the stream is not opened purely for writing and the
  // column is not null. Otherwise `fill` stays empty and the stream starts without content.
  if (open_mode != bomWrite && record != nullptr && !IsNullField(record, field_no)) {
    // Captures the record pointer, not a copy of the record, so the buffer must stay valid as long
    // as the fill can run. The session id is taken by value now, so the cursor itself is not
    // needed for it.
    fill = [this, session_id = SessionOf(cursor), record, field_no](TZORStream& container,
                                                                    TZORBLOBDescriptor& descriptor) {
      blob_manager_->CopyBlobFromRecordBufferToStream(session_id, record, field_no, descriptor, container);
    };
  }
  try {
    return OpenBLOBWorkingCopy(cursor, field_no, *def, open_mode, DisableTempFiles, err::kDiskTableDataZeroBlockSize,
                               err::kDiskBlobManagerInvalidBlobSize, fill);
  } catch (...) {
    // A cache read for the stream goes with it; an edit not yet stored
    // stays.
    if (record != nullptr) blob_manager_->ClearBlobInRecordBuffer(record, field_no, false);
    throw;
  }
}

void TZORDiskTableData::GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  // Hands out the stored form of the value, without decoding it. The column's coding goes into the
  // descriptor so that SetDirectBlobData on the receiving column can tell whether the bytes fit
  // there. The data stays in the column's cache until FreeDirectBlobData.
  TZORLockGuard guard(*this);
  blob_manager_->GetDirectBlobInfoFromRecordBuffer(SessionOf(cursor), record_buffer, field_no, descriptor, blob_data);
  SetBLOBCoding(descriptor, BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no)));
}

void TZORDiskTableData::SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) {
  TZORLockGuard guard(*this);
  const TZORBLOBCoding coding = BLOBCodingOf(*FieldManager()->FieldDefs.GetDef(field_no));
  // An empty value has no coded bytes, and one with the same coding can be taken over as it is, so
  // neither needs the cost of coding again.
  if (descriptor.CompressedSize <= 0 || SameBLOBCoding(BLOBCodingOf(descriptor), coding)) {
    blob_manager_->SetDirectBlobInfoFromRecordBuffer(SessionOf(cursor), record_buffer, field_no, descriptor,
                                                     blob_data);
    return;
  }
  // A value coded for another column is coded again for this one.
  const TZORCodedBLOB coded = RecodeBLOB(blob_data, descriptor, coding);
  // A new descriptor is filled because block count and compressed size change with the coding. The
  // caller's descriptor keeps describing the caller's data.
  TZORPartialTemporaryBLOBDescriptor recoded;
  recoded.NumBlocks = coded.NumBlocks;
  recoded.UncompressedSize = coded.UncompressedSize;
  recoded.CompressedSize = coded.Size;
  SetBLOBCoding(recoded, coding);
  blob_manager_->SetDirectBlobInfoFromRecordBuffer(SessionOf(cursor), record_buffer, field_no, recoded,
                                                   coded.Data.get());
}

void TZORDiskTableData::FreeDirectBlobData(TZORCursor&, int32_t field_no, uint8_t* record_buffer,
                                           TZORPartialTemporaryBLOBDescriptor&, void*& blob_data) {
  TZORLockGuard guard(*this);
  // The data belongs to the column's cache: releasing the cache frees it.
  blob_manager_->ClearBlobInRecordBuffer(record_buffer, field_no, false);
  blob_data = nullptr;
}

// --- Records -------------------------------------------------------------------------------

bool TZORDiskTableData::InsertRecord(TZORCursor& cursor) {
  // Runs in a fixed order: claim the table, store the BLOB values, add the record, enter it in the
  // indexes, save the counters, apply the pages. BLOBs go first because the stored record contains
  // their ids.
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kDiskTableDataInsertNoRecordManager);
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kDiskTableDataInsertNoRecordBuffer);
  const int32_t session_id = SessionOf(cursor);
  BeginChange(session_id, InTransactionOf(cursor));
  if (IsMultiUser()) {
    bool changed = false;
    // Another process may have changed records since the temporary indexes were last used, so they
    // are brought up to date before this record is entered.
    IndexManager()->SynchronizeTemporaryIndexes(cursor, changed);
  }
  // The record names its BLOB values by their new ids, but keeps them
  // cached until it is stored: a failed insert leaves the values to be
  // stored again and its caller cancels the pages written for them.
  const std::vector<TZORDiskBlobManager::TStoredBlob> blobs =
      blob_manager_->StoreBlobs(session_id, cursor.CurrentRecordBuffer);
  TZORPageItemID record_id;
  try {
    // Two ways to fail: with a recorded cause, the rethrow goes to the catch block below, which
    // undoes the BLOBs; without one, they are undone here and the caller gets false.
    if (!RecordManager()->AddRecord(session_id, cursor.CurrentRecordBuffer, record_id)) {
      // The cause (a full disk, a damaged map) is what the user must read,
      // as when a BLOB or an index page meets it.
      if (const std::exception_ptr cause = DiskRecordManager()->TakeAddFailure()) std::rethrow_exception(cause);
      blob_manager_->UndoStoredBlobs(cursor.CurrentRecordBuffer, blobs);
      return false;
    }
    // Must be set before the indexes are updated, because the entry they make points to the record
    // by this id.
    cursor.CurrentRecordID = record_id;
    ShowOrHideWrittenRecord(cursor);
    IndexManager()->InsertRecord(cursor);
    cursor.FirstPosition = cursor.LastPosition = false;
    // Saved after the record and its index entries, so that the counters applied with them include
    // this record.
    SaveMostUpdated(session_id);
    // In a batch the pages stay uncommitted, and applying them is left to whoever runs the batch.
    if (!cursor.InBatchUpdate) ApplyChanges(session_id, InTransactionOf(cursor));
  } catch (...) {
    blob_manager_->UndoStoredBlobs(cursor.CurrentRecordBuffer, blobs);
    throw;
  }
  // Reached only when everything above succeeded. Until then the buffer must still hold the
  // values, so that a failed insert can be tried again.
  blob_manager_->FinishStoredBlobs(cursor.CurrentRecordBuffer, blobs);
  return true;
}

bool TZORDiskTableData::UpdateRecord(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kDiskTableDataUpdateNoRecordManager);
  if (cursor.CurrentRecordBuffer == nullptr) throw EZORException(err::kDiskTableDataUpdateNoRecordBuffer);
  const int32_t session_id = SessionOf(cursor);
  BeginChange(session_id, InTransactionOf(cursor));
  if (IsMultiUser()) {
    // Another process may have moved the counters. Changing stale ones and saving them would
    // overwrite that process's record count and table state.
    LoadMostUpdated(session_id);
    bool changed = false;
    IndexManager()->SynchronizeTemporaryIndexes(cursor, changed);
  }
  // Index maintenance is split around the record write: this call runs while the file still has
  // the old record, the one with false after the new one is written. It stands before StoreBlobs
  // and outside the try block, so if it raises there are no stored BLOBs to undo.
  IndexManager()->UpdateRecord(cursor, true);
  const std::vector<TZORDiskBlobManager::TStoredBlob> blobs =
      blob_manager_->StoreBlobs(session_id, cursor.CurrentRecordBuffer);
  try {
    const bool stored = RecordManager()->UpdateRecord(session_id, cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
    // Called even when the record was not stored, so that the first call is not left without its
    // second half. Only then is the result examined.
    IndexManager()->UpdateRecord(cursor, false);
    if (!stored) {
      blob_manager_->UndoStoredBlobs(cursor.CurrentRecordBuffer, blobs);
      return false;
    }
    ShowOrHideWrittenRecord(cursor);
    SaveMostUpdated(session_id);
    if (!cursor.InBatchUpdate) ApplyChanges(session_id, InTransactionOf(cursor));
  } catch (...) {
    blob_manager_->UndoStoredBlobs(cursor.CurrentRecordBuffer, blobs);
    throw;
  }
  blob_manager_->FinishStoredBlobs(cursor.CurrentRecordBuffer, blobs);
  return true;
}

bool TZORDiskTableData::DeleteRecord(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!RecordManager()) throw EZORException(err::kDiskTableDataDeleteNoRecordManager);
  const int32_t session_id = SessionOf(cursor);
  BeginChange(session_id, InTransactionOf(cursor));
  if (IsMultiUser()) {
    // As in UpdateRecord, the count must be lowered from the latest value, not from one read
    // before another process's commit.
    LoadMostUpdated(session_id);
    bool changed = false;
    IndexManager()->SynchronizeTemporaryIndexes(cursor, changed);
  }
  // The neighbour the cursor will stand on, in its own order and view.
  TZORPageItemID neighbour;
  // Has to be found before anything is deleted, while the record still has its place in the
  // cursor's order.
  const bool has_neighbour = FindDeleteNeighbour(cursor, neighbour);

  // The stored record decides which BLOBs go, not the buffer the caller has.
  std::vector<uint8_t> stored(static_cast<size_t>(std::max(FieldManager()->FieldDefs.GetMemoryRecordBufferSize(), 1)));
  TZORNavigationInfo info;
  info.RecordID = cursor.CurrentRecordID;
  info.RecordBuffer = stored.data();
  RecordManager()->GetRecordBuffer(session_id, info);
  // Nothing has been deleted at this point, so a record that cannot be read leaves its BLOBs and
  // index entries alone.
  if (info.GetRecordResult != grrOK) return false;
  // The values the cursor's buffer holds for the record go with it (an edit
  // not yet stored is the caller's to cancel).
  ClearBlobsCacheInRecordBuffer(cursor.CurrentRecordBuffer);
  blob_manager_->DeleteBlobs(session_id, stored.data());
  // The index entries go while the record is still stored, since the record is what the keys are
  // made from.
  IndexManager()->DeleteRecord(cursor);
  const int32_t state_before = RecordManager()->TableState;
  const TZORPageItemID record_id = cursor.CurrentRecordID;
  // The record manager works on a copy of the id, so that StandAfterDelete below gets the original
  // one whatever the call does to its argument.
  TZORPageItemID deleted = record_id;
  if (!RecordManager()->DeleteRecord(session_id, deleted)) return false;

  SaveMostUpdated(session_id);
  if (!cursor.InBatchUpdate) ApplyChanges(session_id, InTransactionOf(cursor));
  // Moves the cursor off the deleted record, and only after a successful deletion. A null
  // neighbour means none was found.
  StandAfterDelete(cursor, record_id, state_before, has_neighbour ? &neighbour : nullptr);
  return true;
}

// --- Reads -----------------------------------------------------------------------------------

template <class Body, class Refused>
auto TZORDiskTableData::UnderSharedLock(TZORCursor& cursor, bool sync_temporary_indexes, Body body, Refused refused)
    -> decltype(body()) {
  // Frames a multi-user read: take the shared lock, load the counters, announce the work to the
  // page cache, run `body`. The result is formed before the two local objects are destroyed, so it
  // is still made under the lock. They are destroyed in reverse order: the cache work ends first,
  // then the lock goes.
  const int32_t session_id = SessionOf(cursor);
  // `refused` runs with no lock held. It either returns a value of the body's type or raises,
  // which lets each caller choose how a busy table is told.
  if (!LockTable(session_id, ltS, retry::kReadTableLock, true)) return refused();
  struct Unlock {
    TZORDiskTableData* table;
    int32_t session_id;
    ~Unlock() {
      try {
        table->UnlockTable(session_id, ltS, true);
      } catch (...) {
        // Runs while unwinding too: the body's failure is the one to
        // report, and a lock the handle could not release goes with it.
      }
    }
  } unlock{this, session_id};
  // Comes after `unlock` is in place, so a failure here still releases the lock. It is read under
  // the lock because another process may have committed just before.
  LoadMostUpdated(session_id);
  TZORDiskTablePagesCacheManager& cache = DiskPageManager().TablePagesCacheManager();
  // Called before `end_work` exists, so if it raises, no work is ended that was never begun.
  cache.BeginWorkWithTable(session_id, table_id_);
  struct EndWork {
    TZORDiskTablePagesCacheManager& cache;
    int32_t session_id;
    int32_t table_id;
    ~EndWork() {
      try {
        cache.EndWorkWithTable(session_id, table_id);
      } catch (...) {
        // Ending the work begun above for the same session cannot fail; a
        // destructor must not raise.
      }
    }
  } end_work{cache, session_id, table_id_};
  if (sync_temporary_indexes) {
    bool changed = false;
    IndexManager()->SynchronizeTemporaryIndexes(cursor, changed);
    // Temporary index pages are the temporary page manager's: applying them
    // never touches the transaction's pages in the database file.
    if (changed) temporary_page_manager_->ApplyChanges(session_id);
  }
  return body();
}

TZORGetRecordResult TZORDiskTableData::GetRecordBuffer(TZORCursor& cursor, TZORGetRecordMode mode) {
  TZORLockGuard guard(*this);
  // Single-user reads take no table lock. They only make sure the counters are this session's
  // view, so that a connection does not read with the counts of another one's open transaction.
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return TZORTableData::GetRecordBuffer(cursor, mode);
  }
  // A refused lock is returned as grrError, whereas the other reads below raise an exception for
  // it.
  return UnderSharedLock(
      cursor, true, [&] { return TZORTableData::GetRecordBuffer(cursor, mode); }, [] { return grrError; });
}

bool TZORDiskTableData::Locate(TZORCursor& cursor, TZORExpression* search_expression) {
  TZORLockGuard guard(*this);
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return TZORTableData::Locate(cursor, search_expression);
  }
  // The second lambda only raises, so its return type is written out: UnderSharedLock returns the
  // result of `refused` as its own, and the types must agree.
  return UnderSharedLock(
      cursor, true, [&] { return TZORTableData::Locate(cursor, search_expression); },
      []() -> bool { throw EZORException(err::kDiskTableDataLocateLocked); });
}

bool TZORDiskTableData::FindKey(TZORCursor& cursor, TZORSearchCondition search_condition) {
  TZORLockGuard guard(*this);
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return TZORTableData::FindKey(cursor, search_condition);
  }
  return UnderSharedLock(
      cursor, true, [&] { return TZORTableData::FindKey(cursor, search_condition); },
      []() -> bool { throw EZORException(err::kDiskTableDataFindKeyLocked); });
}

void TZORDiskTableData::SetRecNo(TZORCursor& cursor, int64_t rec_no) {
  TZORLockGuard guard(*this);
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return TZORTableData::SetRecNo(cursor, rec_no);
  }
  UnderSharedLock(
      cursor, true, [&] { TZORTableData::SetRecNo(cursor, rec_no); },
      [] { throw EZORException(err::kDiskTableDataSetRecNoLocked); });
}

int64_t TZORDiskTableData::GetRecNo(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return TZORTableData::GetRecNo(cursor);
  }
  return UnderSharedLock(
      cursor, true, [&] { return TZORTableData::GetRecNo(cursor); },
      []() -> int64_t { throw EZORException(err::kDiskTableDataGetRecNoLocked); });
}

void TZORDiskTableData::InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) {
  TZORLockGuard guard(*this);
  // Works on the physical record order of the record manager, without the cursor's index. The
  // cursor ends on the record found and is marked as standing neither before the first nor after
  // the last one.
  const auto body = [&] {
    TZORPageItemID record_id;
    DiskRecordManager()->SetRecNo(SessionOf(cursor), rec_no, record_id);
    cursor.CurrentRecordID = record_id;
    cursor.FirstPosition = cursor.LastPosition = false;
  };
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return body();
  }
  // Passes false because the physical order makes no use of the temporary indexes, which spares
  // their synchronization.
  UnderSharedLock(cursor, false, body, [] { throw EZORException(err::kDiskTableDataInternalSetRecNoLocked); });
}

int64_t TZORDiskTableData::InternalGetRecNo(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  const auto body = [&] {
    // The -1 is what the caller gets if the record manager leaves the number unset.
    int64_t rec_no = -1;
    DiskRecordManager()->GetRecNo(SessionOf(cursor), cursor.CurrentRecordID, rec_no);
    return rec_no;
  };
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return body();
  }
  return UnderSharedLock(cursor, false, body,
                         []() -> int64_t { throw EZORException(err::kDiskTableDataInternalGetRecNoLocked); });
}

int64_t TZORDiskTableData::InternalGetRecordCount(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!IsMultiUser()) {
    UseCountersOf(SessionOf(cursor));
    return RecordManager()->RecordCount;
  }
  const int32_t session_id = SessionOf(cursor);
  // Takes the lock directly instead of through UnderSharedLock: one counter is needed, so there
  // are no pages to announce to the cache and no temporary indexes to synchronize.
  if (!LockTable(session_id, ltS, retry::kReadTableLock, true)) throw EZORException(err::kDiskTableDataRecordCountLocked);
  int64_t count = 0;
  try {
    LoadMostUpdated(session_id);
    // Copied while the lock is held, because the counter in memory can change once it is released.
    count = RecordManager()->RecordCount;
  } catch (...) {
    UnlockTable(session_id, ltS, true);
    throw;
  }
  UnlockTable(session_id, ltS, true);
  return count;
}

int64_t TZORDiskTableData::LastAutoincValue(int32_t field_no, TZORBaseSession* session) {
  TZORLockGuard guard(*this);
  // Answers from the field manager as it stands in memory, with no shared lock and no reload of
  // the counters.
  return FieldManager()->GetLastAutoinc(session, field_no);
}

void TZORDiskTableData::Rollback(int32_t session_id) {
  TZORLockGuard guard(*this);
  // A table whose files are closed has no counters or temporary pages to take back. The next open
  // reads them from the file.
  if (!most_updated_file_ || !RecordManager()) return;
  ForgetSound();
  // The counters in memory may still include the changes being undone, so they are read again
  // before the base class goes on with the table.
  LoadMostUpdated(session_id);
  if (temporary_page_manager_) temporary_page_manager_->CancelChanges(session_id);
  TZORTableData::Rollback(session_id);
  // The pages cancelled above were the transaction's. What the base call wrote to the temporary
  // pages since then is kept.
  if (temporary_page_manager_) temporary_page_manager_->ApplyChanges(session_id);
}

// --- Locks -------------------------------------------------------------------------------------

bool TZORDiskTableData::LockTable(int32_t session_id, TZORLockType lock_type, int32_t try_count, int32_t delay_ms,
                                  bool allow_xirw_after_sirw) {
  // Single-user: only another connection of this process can hold the
  // table, by its transaction's changes; what its write lock would refuse
  // is refused.
  if (!IsMultiUser()) return !HeldElsewhere(session_id) || LockTypesCompatible(ltXIRW, lock_type);
  TZORDatabaseTableLockManager* manager = Database().TableLockManager();
  // Both are missing when the database or the table is not open. Raising is the only answer that
  // cannot be mistaken for a lock granted or refused.
  if (manager == nullptr || !table_locks_file_) throw EZORException(err::kDiskTableDataNilPointer);
  // The lock manager tells the page cache's validity rule about the lock.
  return manager->LockTable(session_id, lock_type, *table_locks_file_, try_count, delay_ms, false,
                            allow_xirw_after_sirw);
}

bool TZORDiskTableData::UnlockTable(int32_t session_id, TZORLockType lock_type, bool ignore_if_no_lock) {
  // Single-user LockTable only answers a question and records nothing, so there is nothing to
  // release and the unlock succeeds.
  if (!IsMultiUser()) return true;
  TZORDatabaseTableLockManager* manager = Database().TableLockManager();
  if (manager == nullptr || !table_locks_file_) throw EZORException(err::kDiskTableDataNilPointer);
  return manager->UnlockTable(session_id, lock_type, *table_locks_file_, ignore_if_no_lock, false);
}

bool TZORDiskTableData::LockRecord(int32_t session_id, const TZORPageItemID& record_id, int32_t try_count,
                                   int32_t delay_ms) {
  // Without other processes there is no record lock to take. Conflicting writes between this
  // process's connections are refused for the whole table by CheckNotHeldElsewhere.
  if (!IsMultiUser()) return true;
  TZORDatabaseTableLockManager* manager = Database().TableLockManager();
  if (manager == nullptr || !table_locks_file_) throw EZORException(err::kDiskTableDataNilPointer);
  return manager->LockRecord(session_id, *table_locks_file_, record_id, try_count, delay_ms);
}

bool TZORDiskTableData::UnlockRecord(int32_t session_id, const TZORPageItemID& record_id) {
  // Matches LockRecord, which recorded nothing in single-user mode.
  if (!IsMultiUser()) return true;
  TZORDatabaseTableLockManager* manager = Database().TableLockManager();
  if (manager == nullptr || !table_locks_file_) throw EZORException(err::kDiskTableDataNilPointer);
  return manager->UnlockRecord(session_id, *table_locks_file_, record_id);
}

bool TZORDiskTableData::IsRecordLocked(int32_t session_id, const TZORPageItemID& record_id) {
  // No record locks exist in single-user mode, so a table held by another connection's transaction
  // does not show here. HeldElsewhere answers that question.
  if (!IsMultiUser()) return false;
  TZORDatabaseTableLockManager* manager = Database().TableLockManager();
  if (manager == nullptr || !table_locks_file_) throw EZORException(err::kDiskTableDataNilPointer);
  return manager->IsRecordLocked(session_id, *table_locks_file_, record_id);
}

}  // namespace zor
