// TZORDataSet: the engine's data set, which shows the records of one
// engine cursor (in practice a TZORLocalCursor) through the data-set
// framework's TDataSet protocol. TZORTable (zor_table.h) derives from it.
//
// The cursor does the table work: it allocates the record buffers, reads
// records into them, keeps the record id that serves as bookmark, reads
// and writes column values, filters and locates. The data set adds the
// bookmark flag, the calculated fields, the database it uses, the six key
// buffers of key searches and ranges, and the conversion of date-time
// values between the framework's exchange form and the engine's.
//
// Record buffer: the cursor's record buffer (memory record, 6-byte record
// id at BookmarkOffset, 1-byte bookmark flag: 0 current, 1 before first,
// 2 after last, 3 inserted) followed by the calculated fields' cells at
// CalculatedFieldsOffset (a presence byte, then DataSize bytes). Bookmarks
// are 7 bytes: the record id and a byte that carries nothing; they compare
// through the cursor's record order.
//
// Key buffers (0 look-up key, 1/2 range start/end being edited, 3/4 range
// start/end in force, 5 saved copy of the buffer being edited): the
// cursor's key buffer size, the record part holding the key columns, then
// at KeyOffset a modified byte, an exclusive byte and a 32-bit key field
// count (0: all index columns). The cursor's range points at buffers 3 and
// 4, so editing a range start never changes the range in force.
//
// The cursor's CurrentRecordBuffer, EditRecordBuffer and KeyBuffer are set
// to the buffer an operation works on only for the duration of the call
// (zor_data_set_buffers.h) and otherwise point at the cursor's own buffers,
// so the cursor never keeps a pointer into a buffer the data set frees.
//
// Writes: every editing call of the cursor is followed by CheckCursorError,
// which raises EZOREngineError for the cursor's code. Before each of them
// the framework puts the cursor on the record of the active buffer, so an
// edit or delete locks and changes the record shown; a write the cursor
// refused puts the cursor back where it was, keeps the data set's state
// and the user's values, and raises once.
//
// Definitions: FieldDefs and IndexDefs the user gives (not the ones the
// data set reads from its cursor) make StoreDefs true; they are the
// definitions kept with the component: CreateTable makes the table from
// them, and TZORTable creates a MEMORY or TEMP table from them when it is
// opened and does not exist.
//
// Database: the data set holds a TZORDatabase of its session while any
// database-use flag is set (bit 0 cursor open, 3 table maintenance, 4
// field list, 5 index list, 10 provider transaction).
//
// A data set is used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_blob_stream.h"
#include "engine/components/zor_database.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "platform/dataset/dataset.h"

namespace zor {

class TZORSession;

// Database-use flags.
enum TZORDatabaseUseFlag : uint8_t {
  dbfOpened = 0,
  dbfPrepared = 1,
  dbfExecuting = 2,
  dbfTable = 3,
  dbfFieldList = 4,
  dbfIndexList = 5,
  dbfProvider = 10,
  dbfRepair = 11,
};

using TUpdateAction = zetdb::TUpdateAction;
using TUpdateRecordEvent =
    std::function<void(zetdb::TDataSet* data_set, zetdb::TUpdateKind kind, TUpdateAction& action)>;

class TZORDataSet : public zetdb::TDataSet, public TZORDatabaseUser, public TZORBLOBStreamOwner {
 public:
  static constexpr int kBookmarkSize = 7;
  static constexpr int kKeyBufferCount = 6;
  enum KeyIndex : int { kiLookup = 0, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

  explicit TZORDataSet(zetdb::TComponent* owner = nullptr);
  ~TZORDataSet() override;
  zet::AnsiString ClassName() const override { return "TZORDataSet"; }

  // --- Properties -------------------------------------------------------------
  zet::AnsiString CurrentVersion() const { return "7.91 "; }
  const zet::AnsiString& DatabaseName() const { return database_name_; }
  // Changing it needs an inactive data set that holds no database
  // ("Cannot perform this operation on an open database"); "MEMORY" in any
  // letter case makes InMemory true.
  void SetDatabaseName(const zet::AnsiString& name);
  const zet::AnsiString& SessionName() const { return session_name_; }
  void SetSessionName(const zet::AnsiString& name);
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  TZORCursor* Handle() const { return handle_; }
  TZORDatabase* Database() const { return database_; }
  TZORSession* DBSession() const;
  TZORFieldDefs& ZORFieldDefs() { return zor_field_defs_; }
  TZORAdvFieldDefs& AdvFieldDefs() { return adv_field_defs_; }
  TZORAdvIndexDefs& AdvIndexDefs() { return adv_index_defs_; }
  // The definitions a restructure builds the table from: filled with the
  // table's current ones whenever it opens (or reads its definitions) and
  // kept when it closes, so a program opens the table, closes it, edits
  // these and restructures. A column keeps its ObjectID to carry its
  // values (under a new name or type too); a new column has none (-1).
  TZORAdvFieldDefs& RestructureFieldDefs() { return restructure_field_defs_; }
  TZORAdvIndexDefs& RestructureIndexDefs() { return restructure_index_defs_; }
  TZORConstraintDefs& ZORConstraintDefs() { return constraint_defs_; }
  int32_t KeySize() const { return key_size_; }
  // The definitions are kept with the component (see above); a change of
  // FieldDefs or IndexDefs from outside sets it.
  bool StoreDefs() const { return store_defs_; }
  void SetStoreDefs(bool value) { store_defs_ = value; }
  // Whether FieldDefs (IndexDefs) belong to what is kept with the
  // component: StoreDefs and a list that is not empty.
  bool IsFieldDefsStored() { return store_defs_ && FieldDefs().Count() > 0; }
  bool IsIndexDefsStored() { return store_defs_ && IndexDefs().Count() > 0; }
  // The cursor's design mode stays false instead of following the process's
  // flag (ComponentsDesignMode).
  bool IgnoreDesignMode() const { return ignore_design_mode_; }
  void SetIgnoreDesignMode(bool value) { ignore_design_mode_ = value; }
  // The design mode a cursor of this data set takes.
  bool CursorDesignMode() const;
  // Columns of the cursor's index (0 without one).
  int32_t IndexFieldCount() const { return index_field_count_; }
  bool IsDatabaseUseFlagSet(TZORDatabaseUseFlag flag) const { return (db_flags_ & (1u << flag)) != 0; }

  TUpdateRecordEvent OnUpdateRecord;

  // --- Database ---------------------------------------------------------------
  // The database named DatabaseName from the session, opened, with one
  // more reference (20002 for an unknown session name).
  TZORDatabase* OpenDatabase();
  void CloseDatabase(TZORDatabase* database);
  virtual void SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value);

  // --- TZORDatabaseUser -------------------------------------------------------
  bool IsQuery() const override { return false; }
  void CloseForDatabase() override { Close(); }

  // --- Records ----------------------------------------------------------------
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(zetdb::TField* field, void* buffer) override;
  void SetFieldData(zetdb::TField* field, const void* buffer) override;
  bool GetCurrentRecord(zetdb::TRecordBuffer buffer) override;
  int CompareBookmarks(const zetdb::TBookmark& a, const zetdb::TBookmark& b) override;
  bool BookmarkValid(const zetdb::TBookmark& bookmark) override;
  void SetRecNo(int value) override;
  void SetActive(bool value) override;
  // Engine values of a column of the state's record (for the SQL layer);
  // BLOB columns through a component stream. A date or date-time column
  // takes only days of the calendar (0001-01-01 to 9999-12-31): any other
  // value, a TIME's null date among them, raises 43201 "Invalid date-time
  // value for field '%s'" and leaves the column as it was.
  void GetFieldValue(TZORVariant& value, int32_t field_no, bool direct_access);
  void SetFieldValue(const TZORVariant& value, int32_t field_no, bool direct_access);
  // Copies column `src_field_no` of the state's record (numbered as in
  // GetFieldValue) into visible column `dest_field_no` of `destination`'s
  // state record, cursor to cursor: a BLOB value moves as it is stored,
  // without being decompressed and compressed again. 10500 without a
  // cursor or record here, 10503 without a destination, 10504 when the
  // destination has none.
  void CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no, TZORDataSet* destination);
  // Raise 10326 (10381) without a cursor.
  bool IsDistinctApplied() const;
  // Clears `list` and adds the name of every database component of
  // DBSession.
  void GetDatabaseNameList(std::vector<zet::AnsiString>& list) const;

  // --- BLOBs ------------------------------------------------------------------
  // 10107 for a writing mode on a read-only data set.
  std::unique_ptr<zetdb::TStream> CreateBlobStream(zetdb::TField* field, zetdb::TBlobStreamMode mode) override;
  void CloseBlob(zetdb::TField* field) override;
  // TZORBLOBStreamOwner
  bool IsReadOnly() const override { return read_only_; }
  TZORLocalBLOBStream* OpenBlob(zetdb::TField& field, TZORBLOBOpenMode mode) override;
  void CloseBlob(zetdb::TField& field) override { CloseBlob(&field); }
  void FieldChanged(zetdb::TField& field) override;
  void HandleException(std::exception_ptr error) noexcept override;

  // --- Filters and searching --------------------------------------------------
  void SetFiltered(bool value) override;
  void SetFilterText(const zet::AnsiString& text) override;
  void SetFilterOptions(zetdb::TFilterOptions options) override;
  void SetOnFilterRecord(zetdb::TFilterRecordEvent handler) override;
  void SetFilterData(const zet::AnsiString& text, zetdb::TFilterOptions options);
  void ActivateFilters();
  void DeactivateFilters();
  bool InternalFilterRecord(uint8_t* buffer);
  bool FindRecord(bool restart, bool go_forward) override;
  // Positions the cursor on the first matching record (no resync); 10271
  // without a cursor.
  bool LocateRecord(std::string_view key_fields, const zetdb::Variant& key_values, zetdb::TLocateOptions options);
  bool Locate(std::string_view key_fields, const zetdb::Variant& key_values, zetdb::TLocateOptions options) override;
  zetdb::Variant Lookup(std::string_view key_fields, const zetdb::Variant& key_values,
                        std::string_view result_fields) override;
  void SetSQLFilter(TZORExpression* filter_expr, TZORAO* parent_query_ao, TZORCursor* parent_cursor);
  void ApplyProjection(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& aliases);

  // --- Provider ---------------------------------------------------------------
  zet::AnsiString PSGetQuoteChar() override { return "`"; }
  bool PSIsSQLBased() override { return true; }
  bool PSIsSQLSupported() override { return true; }
  // Runs `sql` through a query of this data set's database, session and
  // memory flag and answers its rows affected; `result_set` is always null.
  int PSExecuteStatement(const zet::AnsiString& sql, zetdb::TParams* params,
                         std::unique_ptr<zetdb::TDataSet>* result_set = nullptr) override;
  bool PSInTransaction() override;
  void PSStartTransaction() override;
  void PSEndTransaction(bool commit) override;
  void PSReset() override;
  bool PSUpdateRecord(zetdb::TUpdateKind kind, zetdb::TDataSet* delta) override;

 protected:
  // --- New operations of descendants ------------------------------------------
  // The cursor to use: the base has none.
  virtual std::unique_ptr<TZORCursor> CreateCursorHandle() { return nullptr; }
  // Closes the table of the cursor the data set owns and frees that cursor,
  // and forgets a cursor from outside. The first never raises (failure
  // paths and the destructor); the second raises a table lock the close
  // could not release (45702) once the cursor is gone all the same.
  void DestroyCursorHandle();
  void CloseCursorHandle();
  virtual void AfterInternalOpen() {}
  // A cursor supplied from outside (SQL results); never freed here.
  void SetExternalHandle(TZORCursor* cursor) { external_handle_ = cursor; }
  // ReadOnly as a cursor of the data set was opened: read-only when asked
  // or when its database came back read-only. Unlike SetReadOnly, also
  // while the data set opens.
  void TakeCursorReadOnly(const TZORCursor& cursor) { read_only_ = cursor.ReadOnly; }

  // --- TDataSet ---------------------------------------------------------------
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  zetdb::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(zetdb::TRecordBuffer& buffer) override;
  void GetBookmarkData(zetdb::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(zetdb::TRecordBuffer buffer, const void* data) override;
  zetdb::TBookmarkFlag GetBookmarkFlag(zetdb::TRecordBuffer buffer) override;
  void SetBookmarkFlag(zetdb::TRecordBuffer buffer, zetdb::TBookmarkFlag flag) override;
  zetdb::TGetResult GetRecord(zetdb::TRecordBuffer buffer, zetdb::TGetMode mode, bool do_check) override;
  int GetRecordSize() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return handle_ != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalInitRecord(zetdb::TRecordBuffer buffer) override;
  void InitRecord(zetdb::TRecordBuffer buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(zetdb::TRecordBuffer buffer) override;
  void InternalAddRecord(zetdb::TRecordBuffer buffer, bool append) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void ClearCalcFields(zetdb::TRecordBuffer buffer) override;
  bool GetCanModify() const override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  bool GetIsIndexField(const zetdb::TField* field) const override;

  // --- Helpers of descendants -------------------------------------------------
  TZORCursor& CheckedHandle(const ZORError& missing) const;
  // A record buffer of the data set: the cursor's, with the calculated
  // fields' cells behind it.
  uint8_t* AllocateDataSetBuffer() const;
  // The buffer the state reads and writes, or null.
  uint8_t* GetActiveRecordBuffer() const;
  uint8_t* KeyBuffer(int index) const { return key_buffers_.at(static_cast<size_t>(index)); }
  uint8_t* EditedKeyBuffer() const { return edited_key_; }
  void SetEditedKeyBuffer(uint8_t* buffer) { edited_key_ = buffer; }
  void ResetKeyBuffer(uint8_t* buffer);
  // The tail of a key buffer.
  bool KeyModified(const uint8_t* key) const;
  void SetKeyModified(uint8_t* key, bool value) const;
  bool KeyExclusiveOf(const uint8_t* key) const;
  void SetKeyExclusiveOf(uint8_t* key, bool value) const;
  int32_t KeyFieldCountOf(const uint8_t* key) const;
  void SetKeyFieldCountOf(uint8_t* key, int32_t count) const;
  // 1-based field numbers of the index columns.
  const std::vector<uint16_t>& IndexFieldMap() const { return index_field_map_; }
  void LoadIndexFieldMap();
  void ChangeCursorIndex(std::string_view index_name);
  // Drops the range; true when one was in force.
  bool ClearCursorRange();
  bool IsIndexActive() const;
  // Copies the cursor's definitions into the data set's lists.
  void LoadDefinitionsFrom(TZORCursor& cursor);
  // While one lives, changes of FieldDefs and IndexDefs are the data set's
  // own (read from a cursor, rebuilt from declared definitions) and leave
  // StoreDefs alone.
  class OwnDefinitionWrites {
   public:
    explicit OwnDefinitionWrites(TZORDataSet& data_set) : data_set_(data_set) { ++data_set_.own_definition_writes_; }
    ~OwnDefinitionWrites() { --data_set_.own_definition_writes_; }
    OwnDefinitionWrites(const OwnDefinitionWrites&) = delete;
    OwnDefinitionWrites& operator=(const OwnDefinitionWrites&) = delete;

   private:
    TZORDataSet& data_set_;
  };
  bool WritingOwnDefinitions() const { return own_definition_writes_ > 0; }

 private:
  friend class CursorBuffers;

  // The data set's own field of `field`'s name: `field` itself when it is
  // one of them (no search by name for every BLOB a row opens).
  zetdb::TField* OwnField(zetdb::TField& field) const {
    return field.DataSet() == this ? &field : FieldByName(field.FieldName());
  }

  // A record buffer of the data set: the cursor's, with the calculated
  // fields' cells behind it.
  void AllocateKeyBuffers();
  void FreeKeyBuffers();
  // Before the first database-use flag: when the data set's session has
  // no database component of its database name, one of that name in the
  // default session joins the session its own SessionName names (it was
  // made before that session existed).
  void AttachDatabaseOfLaterSession();
  void FreeEditBuffer();
  void ConvertDateTimeValue(const zetdb::TField* field, const void* source, bool to_native, void* dest);

  zet::AnsiString session_name_;
  zet::AnsiString database_name_;
  TZORCursor* handle_ = nullptr;                 // owned_handle_ or external_handle_
  std::unique_ptr<TZORCursor> owned_handle_;
  TZORCursor* external_handle_ = nullptr;        // not owned
  uint8_t* filter_buffer_ = nullptr;             // not owned
  bool filter_buffer_has_cells_ = false;         // a data-set buffer, not the cursor's
  uint8_t* edit_record_buffer_ = nullptr;        // engine memory, owned
  std::vector<uint16_t> index_field_map_;
  int32_t index_field_count_ = 0;
  int32_t key_size_ = 0;
  uint16_t db_flags_ = 0;
  TZORDatabase* database_ = nullptr;  // not owned
  bool in_memory_ = false;
  bool read_only_ = false;
  bool is_refreshing_ = false;
  bool store_defs_ = false;
  bool ignore_design_mode_ = false;
  int own_definition_writes_ = 0;
  std::array<uint8_t*, kKeyBufferCount> key_buffers_{};  // engine memory, owned
  uint8_t* edited_key_ = nullptr;                         // one of key_buffers_
  std::vector<uint8_t> field_scratch_;                    // one column's exchange form
  TZORFieldDefs zor_field_defs_;
  TZORAdvFieldDefs adv_field_defs_;
  TZORAdvIndexDefs adv_index_defs_;
  TZORAdvFieldDefs restructure_field_defs_;
  TZORAdvIndexDefs restructure_index_defs_;
  TZORConstraintDefs constraint_defs_;
};

}  // namespace zor
