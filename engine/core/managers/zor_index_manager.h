// TZORBaseIndexManager: a table's indexes: their definitions, the index
// objects opened on demand, their creation and dropping, keeping every
// index in step with record writes, temporary indexes for orders and
// searches no stored index serves, and index-order navigation.
//
// An index is named by its definition's object id (IndexID; -1 none). A
// temporary index belongs to the session in its definition's SessionID, is
// never stored, and keeps in its definition's TableState the record
// manager's TableState it was built for; it is rebuilt when that differs.
//
// The manager takes no lock; its callers hold the table data lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/managers/zor_index.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORCursor;
class TZORTableData;

class TZORBaseIndexManager {
 public:
  TZORBaseIndexManager(TZORTableData* table_data, TZORPageManagerServices* temp_page_manager);
  virtual ~TZORBaseIndexManager();
  TZORBaseIndexManager(const TZORBaseIndexManager&) = delete;
  TZORBaseIndexManager& operator=(const TZORBaseIndexManager&) = delete;

  virtual void LoadMetadata(TZORStream& stream);
  virtual void SaveMetadata(TZORStream& stream) const;
  // Copies the definitions in.
  virtual void CreateIndexDefs(const TZORIndexDefs& index_defs);

  // The factory of this manager's index objects (not owned); without one
  // the installed factory is used (40022 "Index factory is not installed").
  void SetIndexFactory(TZORIndexFactory* factory) { index_factory_ = factory; }

  TZORPageManagerServices* GetPageManager(const TZORIndex& index) const;
  int32_t FindIndex(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                    const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                    const TZORFieldDefs& field_defs) const;
  bool IsIndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                     const TZORFieldDefs& field_defs) const;
  int32_t FindOrCreateIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                            const std::vector<zet::AnsiString>& asc_desc,
                            const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created);
  // A temporary index "TEMPORARY_INDEX_" + GUID of the cursor's session.
  int32_t CreateTemporaryIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                               const std::vector<zet::AnsiString>& asc_desc,
                               const std::vector<zet::AnsiString>& case_sensitivity);
  // Gives the definition a new object id, keeps a copy and builds the
  // index; a failed build leaves no definition. Returns the object id.
  int32_t CreateIndex(TZORCursor& cursor, TZORIndexDef& index_def);
  void CreateIndexesByIndexDefs(TZORCursor& cursor);
  TZORIndex* FindOpenIndex(int32_t index_id) const;
  // 20018 "Index not found" for an unknown id.
  TZORIndex& OpenIndex(int32_t index_id);
  void CloseIndex(int32_t index_id);
  void DropIndex(int32_t session_id, int32_t index_id);
  void DropAllIndexes(int32_t session_id);
  // Drops the temporary indexes of that session only; other sessions'
  // cursors keep theirs.
  void DropTemporaryIndexes(int32_t session_id);
  void EmptyIndex(int32_t session_id, int32_t index_id);
  void EmptyAllIndexes(int32_t session_id);
  // Index-order navigation: the start record re-read first; a vanished one
  // continues from where its key would be.
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info, TZORIndexPositionCache* cache,
                       int32_t table_state);
  void InsertRecord(TZORCursor& cursor);
  void UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored);
  // Removes the entries by the stored record's keys; nothing when the
  // stored record cannot be read.
  void DeleteRecord(TZORCursor& cursor);
  // Rebuilds the temporary indexes built for another table state.
  void SynchronizeTemporaryIndexes(TZORCursor& cursor, bool& is_changed);
  void RenameField(std::string_view field_name, std::string_view new_field_name);
  // An index is being built: its entries are not all there yet, so no
  // index may be asked where a record lies meanwhile.
  bool Building() const { return building_ > 0; }

  TZORTableData* TableData;
  TZORIndexDefs IndexDefs;
  TZORPageManagerServices* PageManager;
  TZORPageManagerServices* TempPageManager;

 private:
  // Builds the index of the definition with that object id.
  void BuildIndex(TZORCursor& cursor, int32_t index_id);
  std::unique_ptr<TZORIndex> NewIndex();

  std::vector<std::unique_ptr<TZORIndex>> open_indexes_;
  TZORIndexFactory* index_factory_ = nullptr;
  bool synchronizing_ = false;
  int32_t building_ = 0;
};

}  // namespace zor
