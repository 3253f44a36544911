// The part of the test cursors shared by every kind of table: a cursor over
// one TZORTableData, working as the engine's local cursor does (under the
// table data's lock, errors of writes left in ErrorCode, BLOB streams kept
// in the cursor's list until their column is closed). All work goes
// through the core's TZORTableData interface; a derived double keeps only
// what its storage needs besides (opening, closing, locks between
// sessions).
//
// The derived constructor sets `table_data_` before anything else uses it
// and, once the table data has opened the table for the cursor, calls
// StartOpenCursor; the derived destructor closes the table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"

namespace zor {

class TZORTableCursorDouble : public TZORCursor {
 public:
  ~TZORTableCursorDouble() override;

  // --- Test conveniences ------------------------------------------------------
  // Orders by the index of that name ("" for physical order); refreshes the
  // cursor's copy of the index definitions first.
  void UseIndex(std::string_view index_name);
  // Inserts a row of values in column order (null pointers are NULL);
  // true when the post succeeded (ErrorCode 0).
  bool InsertRow(std::span<const TZORVariant* const> values);
  bool InsertRow(std::initializer_list<const TZORVariant*> values) {
    return InsertRow(std::span<const TZORVariant* const>(values.begin(), values.size()));
  }
  // Replaces the current record's values / deletes it.
  bool UpdateCurrentRow(std::span<const TZORVariant* const> values);
  bool UpdateCurrentRow(std::initializer_list<const TZORVariant*> values) {
    return UpdateCurrentRow(std::span<const TZORVariant* const>(values.begin(), values.size()));
  }
  bool DeleteCurrentRow();
  // The current record's column (by FieldDefs number) as a variant.
  void ReadColumn(int32_t field_no, TZORVariant& value) const { GetFieldValue(value, field_no, true); }

  TZORTableData& TableData() const { return *table_data_; }
  // The buffer a row is prepared in before posting (the data set's buffer).
  uint8_t* EditBuffer() const { return edit_buffer_; }
  // A stream on a column (of the table) of CurrentRecordBuffer, kept in the
  // cursor's list (owned) until InternalCloseBLOB; the pointer is the
  // list's.
  TZORStream* OpenBlobStream(int32_t field_no, TZORBLOBOpenMode open_mode, bool to_insert);

  // --- TZORCursor ---------------------------------------------------------------
  void CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(std::string_view new_table_name) override;
  void InternalInitFieldDefs() override;
  void OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                            const TZORConstraintDefs& constraint_defs) override;
  void CloseTable() override;
  void LockTableData() override { table_data_->Lock(); }
  void UnlockTableData() override { table_data_->Unlock(); }
  void AddIndex(const TZORIndexDef& index_def) override;
  void DeleteIndex(std::string_view name) override;
  void DeleteAllIndexes() override;
  zet::AnsiString FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created) override;
  bool IndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                   const std::vector<zet::AnsiString>& case_sensitivity) override;
  void CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no, TZORCursor& dest_cursor) override;
  void InternalInitRecord(uint8_t* record_buffer, bool insert_mode) override;
  int64_t GetRecordCount() override;
  TZORGetRecordResult GetRecordBuffer(TZORGetRecordMode mode) override;
  void SetRecNo(int64_t value) override;
  int64_t GetRecNo() override;
  int32_t CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInsert() override {}
  void InternalEdit() override;
  // Drops the BLOB values written and not posted, as a cancelled insert or
  // edit does.
  void InternalCancel(bool to_insert) override;
  void InternalPost(bool to_insert) override;
  void InternalDelete() override;
  void ApplyDistinct(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity) override;
  void ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) override;
  void DeactivateFilters() override;
  bool Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values, bool case_insensitive,
              bool partial_key) override;
  bool FindKey(TZORSearchCondition search_condition) override;
  bool IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op, const TZORVariant& value) override;
  // The table data's stream for a column of the table.
  std::unique_ptr<TZORStream> InternalCreateBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode,
                                                       bool can_do_get_record_buffer) override;
  // Stores what the column's written streams hold in CurrentRecordBuffer
  // and frees them.
  void InternalCloseBLOB(int32_t field_no) override;
  void ClearBLOBStreams(bool write_only) override;
  int64_t LastAutoincValue(int32_t field_no) override { return table_data_->LastAutoincValue(field_no, Session); }
  void BeginBatchUpdate() override { InBatchUpdate = true; }
  void EndBatchUpdate() override { InBatchUpdate = false; }
  void CancelBatchUpdate() override { InBatchUpdate = false; }
  bool CheckConstraints(bool to_insert) override;

 protected:
  // `no_session_id` stands for the session of a cursor that has none.
  explicit TZORTableCursorDouble(int32_t no_session_id) : no_session_id_(no_session_id) {}

  // After the table data has opened the table for this cursor: takes its
  // definitions, allocates the buffers and stands before the first record.
  void StartOpenCursor();

  // The session id the table data is asked with.
  int32_t SessionId() const { return Session != nullptr ? Session->SessionID : no_session_id_; }

  // Hooks around a post or delete, run under the table data's lock. EndWrite
  // runs whenever BeginWrite returned, and must not throw.
  virtual void BeginWrite() {}
  virtual void EndWrite() noexcept {}
  // Runs before the autoinc values of an inserted row are taken; an
  // EZORException fails the post with ErrorCode -8.
  virtual void PrepareInsert() {}

  TZORTableData* table_data_ = nullptr;
  uint8_t* edit_buffer_ = nullptr;

 private:
  class WriteScope;
  // Sets the edit buffer's columns in order (null pointers are NULL).
  void SetEditValues(std::span<const TZORVariant* const> values);
  void PostBuffer(bool to_insert);

  const int32_t no_session_id_;
  struct TOpenStream {
    int32_t FieldNo;
    TZORBLOBOpenMode Mode;
    std::unique_ptr<TZORStream> Stream;
  };
  std::vector<TOpenStream> blob_streams_;
};

}  // namespace zor
