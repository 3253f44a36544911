// A table's indexes: definitions, lazily opened index objects, building,
// dropping, keeping them in step with writes, temporary indexes and
// index-order navigation.
#include "engine/core/managers/zor_index_manager.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "platform/os/guid.h"
#include "platform/text/case_map.h"

namespace zor {

// Keeps the index definitions of one table and the index objects opened from them, and passes
// record writes, navigation, emptying and dropping on to those objects. IndexDefs is the lasting
// list, while open_indexes_ holds objects made on demand, each with an IndexDef of its own; the
// object id ties the two together. What an index changes in its own definition, such as its root
// page, therefore has to be copied back to IndexDefs, or a later reopening would start from old
// values. Building and emptying close the object afterwards, so the next OpenIndex reads the
// stored definition again. Writes also advance each definition's TableState, which
// SynchronizeTemporaryIndexes later compares with the table's state.
TZORBaseIndexManager::TZORBaseIndexManager(TZORTableData* table_data, TZORPageManagerServices* temp_page_manager)
    : TableData(table_data),
      PageManager(table_data != nullptr ? table_data->PageManager : nullptr),
      TempPageManager(temp_page_manager) {}

TZORBaseIndexManager::~TZORBaseIndexManager() = default;

void TZORBaseIndexManager::LoadMetadata(TZORStream& stream) {
  // Open objects belong to the definitions about to be replaced, so they go first; otherwise
  // FindOpenIndex could hand out an object for an id that now means another index.
  open_indexes_.clear();
  IndexDefs.LoadFromStream(stream);
}

void TZORBaseIndexManager::SaveMetadata(TZORStream& stream) const { IndexDefs.SaveToStream(stream); }

void TZORBaseIndexManager::CreateIndexDefs(const TZORIndexDefs& index_defs) {
  // Open objects are dropped for the same reason as in LoadMetadata. Nothing is built here:
  // CreateIndexesByIndexDefs does that from the copied definitions.
  open_indexes_.clear();
  IndexDefs.Assign(index_defs);
}

std::unique_ptr<TZORIndex> TZORBaseIndexManager::NewIndex() {
  // A factory set on this manager wins over the installed one; the error is raised when neither is
  // there.
  TZORIndexFactory* factory = index_factory_ != nullptr ? index_factory_ : InstalledIndexFactory();
  if (factory == nullptr) throw EZORException(err::kIndexManagerNoIndexFactory);
  return factory->NewIndex(*this);
}

TZORPageManagerServices* TZORBaseIndexManager::GetPageManager(const TZORIndex& index) const {
  // An index that has no definition yet counts as stored and gets PageManager.
  return index.IndexDef && index.IndexDef->Temporary ? TempPageManager : PageManager;
}

int32_t TZORBaseIndexManager::FindIndex(const std::vector<zet::AnsiString>& field_names,
                                        const std::vector<zet::AnsiString>& asc_desc,
                                        const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                                        const TZORFieldDefs& field_defs) const {
  return IndexDefs.FindIndex(field_names, asc_desc, case_sensitivity, session_id, field_defs);
}

bool TZORBaseIndexManager::IsIndexExists(const std::vector<zet::AnsiString>& field_names,
                                         const std::vector<zet::AnsiString>& asc_desc,
                                         const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                                         const TZORFieldDefs& field_defs) const {
  return FindIndex(field_names, asc_desc, case_sensitivity, session_id, field_defs) != -1;
}

int32_t TZORBaseIndexManager::FindOrCreateIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                                                const std::vector<zet::AnsiString>& asc_desc,
                                                const std::vector<zet::AnsiString>& case_sensitivity,
                                                bool& is_created) {
  const int32_t session_id = cursor.Session != nullptr ? cursor.Session->SessionID : -1;
  int32_t index_id = FindIndex(field_names, asc_desc, case_sensitivity, session_id, cursor.FieldDefs);
  // Set before the creation starts, so it is already true if CreateTemporaryIndex raises.
  is_created = index_id == -1;
  if (is_created) index_id = CreateTemporaryIndex(cursor, field_names, asc_desc, case_sensitivity);
  return index_id;
}

int32_t TZORBaseIndexManager::CreateTemporaryIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                                                   const std::vector<zet::AnsiString>& asc_desc,
                                                   const std::vector<zet::AnsiString>& case_sensitivity) {
  TZORIndexDef def;
  // The name is drawn again until no definition in the list bears it.
  do {
    def.Name = "TEMPORARY_INDEX_" + zet::NewGuidString();
  } while (IndexDefs.GetIndexDefByName(def.Name) != nullptr);
  def.Temporary = true;
  def.IndexType = itBTree;
  def.Unique = false;
  def.Primary = false;
  def.AssignByNames(field_names, asc_desc, case_sensitivity);
  def.SessionID = cursor.Session != nullptr ? cursor.Session->SessionID : -1;
  // Stamped with the present state so that SynchronizeTemporaryIndexes sees the fresh index as up
  // to date and does not rebuild it at once.
  def.TableState = TableData->GetTableState();
  return CreateIndex(cursor, def);
}

int32_t TZORBaseIndexManager::CreateIndex(TZORCursor& cursor, TZORIndexDef& index_def) {
  // The new id is written into the caller's definition too. What the build fills in later reaches
  // the stored copy alone, so read such values from IndexDefs and not from index_def.
  index_def.ObjectID = TableData->DatabaseData->GetNewObjectId();
  auto copy = std::make_unique<TZORIndexDef>();
  copy->Assign(index_def);
  IndexDefs.AddDef(std::move(copy));
  // The copy must be in IndexDefs by now, because BuildIndex finds its definition by object id.
  BuildIndex(cursor, index_def.ObjectID);
  return index_def.ObjectID;
}

void TZORBaseIndexManager::BuildIndex(TZORCursor& cursor, int32_t index_id) {
  // Keeps Building() true for the whole build, the catch block included, and lowers the count on
  // every way out. A count instead of a flag keeps the answer right if one build runs inside
  // another.
  struct TBuilding {
    int32_t& count;
    explicit TBuilding(int32_t& c) : count(c) { ++count; }
    ~TBuilding() { --count; }
  } building{building_};
  try {
    std::unique_ptr<TZORIndex> index = NewIndex();
    index->CreateIndex(cursor, *IndexDefs.GetDefByObjectId(index_id));
    // Brings back what the build set in the index's own definition. Without it the reopening after
    // CloseIndex would work from the values held before the build.
    IndexDefs.GetDefByObjectId(index_id)->Assign(*index->IndexDef);
  } catch (...) {
    // Anything opened under this id during the build goes before its definition does. The number
    // is checked because the definition may no longer be in the list.
    CloseIndex(index_id);
    const int32_t number = IndexDefs.GetDefNumberByObjectId(index_id);
    if (number >= 0) IndexDefs.Delete(number);
    throw;
  }
  // The built object is dropped; the index is opened again on first use.
  CloseIndex(index_id);
}

void TZORBaseIndexManager::CreateIndexesByIndexDefs(TZORCursor& cursor) {
  // BuildIndex works by id, so the ids are gathered before anything is built. If one build raises,
  // its definition is gone, the indexes before it stay built and those after it stay defined but
  // unbuilt.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) ids.push_back(IndexDefs.GetDef(i)->ObjectID);
  for (int32_t id : ids) BuildIndex(cursor, id);
}

// Linear search that passes over objects without a definition. The pointer stays owned by
// open_indexes_ and dies with CloseIndex.
TZORIndex* TZORBaseIndexManager::FindOpenIndex(int32_t index_id) const {
  for (const auto& index : open_indexes_)
    if (index->IndexDef && index->IndexDef->ObjectID == index_id) return index.get();
  return nullptr;
}

TZORIndex& TZORBaseIndexManager::OpenIndex(int32_t index_id) {
  if (TZORIndex* open = FindOpenIndex(index_id)) return *open;
  const TZORIndexDef* def = IndexDefs.GetDefByObjectId(index_id);
  if (def == nullptr) throw EZORException(err::kIndexNotFound);
  std::unique_ptr<TZORIndex> index = NewIndex();
  index->OpenIndex(*def);
  // Stored only after OpenIndex succeeded, so a failed opening leaves no half-open object behind.
  // The vector holds pointers, so references handed out earlier survive its growth.
  open_indexes_.push_back(std::move(index));
  return *open_indexes_.back();
}

void TZORBaseIndexManager::CloseIndex(int32_t index_id) {
  auto it = std::find_if(open_indexes_.begin(), open_indexes_.end(), [&](const auto& index) {
    return index->IndexDef && index->IndexDef->ObjectID == index_id;
  });
  // Closing an index that is not open does nothing, which lets BuildIndex and its error path call
  // this freely.
  if (it != open_indexes_.end()) open_indexes_.erase(it);
}

void TZORBaseIndexManager::DropIndex(int32_t session_id, int32_t index_id) {
  // The index object does the dropping, so it is opened even if nobody used it, and that needs the
  // definition. The definition is therefore deleted last, and stays if the drop raises.
  OpenIndex(index_id).DropIndex(session_id);
  CloseIndex(index_id);
  const int32_t number = IndexDefs.GetDefNumberByObjectId(index_id);
  if (number >= 0) IndexDefs.Delete(number);
}

// Works from the front: DropIndex deletes definition 0, the next one moves up, and the loop ends
// at an empty list.
void TZORBaseIndexManager::DropAllIndexes(int32_t session_id) {
  while (IndexDefs.Count() > 0) DropIndex(session_id, IndexDefs.GetDef(0)->ObjectID);
}

void TZORBaseIndexManager::DropTemporaryIndexes(int32_t session_id) {
  // Ids are collected first because DropIndex shortens IndexDefs. With temporary indexes at 1 and
  // 2, dropping 1 inside the loop would move the other to 1 while i went on to 2.
  std::vector<int32_t> doomed;
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    const TZORIndexDef& def = *IndexDefs.GetDef(i);
    if (def.Temporary && def.SessionID == session_id) doomed.push_back(def.ObjectID);
  }
  for (int32_t id : doomed) DropIndex(session_id, id);
}

void TZORBaseIndexManager::EmptyIndex(int32_t session_id, int32_t index_id) {
  OpenIndex(index_id).EmptyIndex(session_id);
  CloseIndex(index_id);
}

void TZORBaseIndexManager::EmptyAllIndexes(int32_t session_id) {
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) EmptyIndex(session_id, IndexDefs.GetDef(i)->ObjectID);
}

void TZORBaseIndexManager::GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                                           TZORIndexPositionCache* cache, int32_t table_state) {
  bool vanished = false;
  // A start from either end has no start record to look for.
  if (!navigation_info.FirstPosition && !navigation_info.LastPosition) {
    // The copy points at the same RecordBuffer, so the re-read refreshes the keys the index search
    // starts from, while the caller's mode, IndexID and result stay as they were.
    TZORNavigationInfo reread = navigation_info;
    reread.GetRecordMode = grmCurrent;
    // Without an index the record is fetched by its id alone.
    reread.IndexID = -1;
    TableData->RecordManager()->GetRecordBuffer(session_id, reread);
    vanished = reread.GetRecordResult == grrError;
  }
  TZORIndex& index = OpenIndex(navigation_info.IndexID);
  if (vanished)
    index.GetClosestRecordBuffer(session_id, navigation_info, cache, table_state);
  else
    index.GetRecordBuffer(session_id, navigation_info, cache, table_state);
}

void TZORBaseIndexManager::InsertRecord(TZORCursor& cursor) {
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TZORIndexDef& def = *IndexDefs.GetDef(i);
    TZORIndex& index = OpenIndex(def.ObjectID);
    index.InsertRecord(cursor);
    // One step per write, to go along with the table's own count. An index at 7 beside a table
    // going from 7 to 8 stays equal, while one already behind stays behind and is still rebuilt.
    def.TableState += 1;
    // The root can move when the tree changes. The stored definition must follow, since
    // SaveMetadata writes it and OpenIndex starts from it.
    if (index.IndexDef->RootPageNo != def.RootPageNo) def.RootPageNo = index.IndexDef->RootPageNo;
  }
}

void TZORBaseIndexManager::UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) {
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TZORIndexDef& def = *IndexDefs.GetDef(i);
    TZORIndex& index = OpenIndex(def.ObjectID);
    index.UpdateRecord(cursor, before_new_record_is_stored);
    // An update reaches the indexes in two calls, before and after the new record is stored.
    // Counting in the second alone makes one update one step of TableState.
    if (!before_new_record_is_stored) {
      def.TableState += 1;
      if (index.IndexDef->RootPageNo != def.RootPageNo) def.RootPageNo = index.IndexDef->RootPageNo;
    }
  }
}

void TZORBaseIndexManager::DeleteRecord(TZORCursor& cursor) {
  TZORNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = cursor.CurrentRecordID;
  info.RecordBuffer = cursor.CurrentRecordBuffer;
  const int32_t session_id = cursor.Session != nullptr ? cursor.Session->SessionID : -1;
  // The read lands in the cursor's own buffer, replacing edited values there, before the cursor is
  // passed to the indexes.
  TableData->RecordManager()->GetRecordBuffer(session_id, info);
  if (info.GetRecordResult == grrError) return;
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TZORIndexDef& def = *IndexDefs.GetDef(i);
    TZORIndex& index = OpenIndex(def.ObjectID);
    index.DeleteRecord(cursor);
    def.TableState += 1;
    if (index.IndexDef->RootPageNo != def.RootPageNo) def.RootPageNo = index.IndexDef->RootPageNo;
  }
}

void TZORBaseIndexManager::SynchronizeTemporaryIndexes(TZORCursor& cursor, bool& is_changed) {
  is_changed = false;
  // If a rebuild leads back here through the cursor, the inner call returns at once and reports no
  // change.
  if (synchronizing_) return;
  const int32_t state = TableData->GetTableState();
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TZORIndexDef& def = *IndexDefs.GetDef(i);
    if (!def.Temporary || def.TableState == state) continue;
    // Cleared at the end of each round and also when the rebuild raises; a flag left set would
    // switch off all later synchronizing.
    struct TFlag {
      bool& flag;
      explicit TFlag(bool& f) : flag(f) { flag = true; }
      ~TFlag() { flag = false; }
    } running(synchronizing_);
    TZORIndex& index = OpenIndex(def.ObjectID);
    index.RebuildTemporaryIndex(cursor);
    // Stamped after the rebuild, in both copies of the definition. If the rebuild raises, the old
    // state remains and the next call tries again.
    def.TableState = state;
    index.IndexDef->TableState = state;
    is_changed = true;
  }
}

void TZORBaseIndexManager::RenameField(std::string_view field_name, std::string_view new_field_name) {
  // Names are compared in upper case, so "Name" also matches a column defined as "NAME".
  const zet::AnsiString key = zet::AnsiUpperCase(field_name);
  auto rename = [&](TZORIndexDef& def) {
    for (int32_t c = 0; c < def.ColumnCount(); ++c)
      if (zet::AnsiUpperCase(def.GetIndexColumn(c).FieldName) == key)
        def.GetIndexColumn(c).FieldName = zet::AnsiString(new_field_name);
  };
  // Both the stored definitions and the copies inside open objects are renamed; an open index
  // would otherwise go on using the old field name.
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) rename(*IndexDefs.GetDef(i));
  for (const auto& index : open_indexes_)
    if (index->IndexDef) rename(*index->IndexDef);
}

}  // namespace zor
