// TZORCursor: the engine's abstract cursor over one table.
//
// The component layer opens, moves, reads and writes a table through a
// cursor. The cursor carries all per-cursor state the shared table logic
// (zor_table_data.h, zor_navigation.cc) reads and changes: the current
// record and position flags, record buffers, range, filters, distinct
// setting, record bitmap and index in use. This base implements field
// access on record buffers, buffer allocation, saved positions, projection,
// ranges and the SQL filter; the engine cursor fills in the rest.
//
// Cursor record buffer: the table's memory record, then the record's id
// and a bookmark flag; its seven offsets and sizes are one
// TZORRecordGeometry (zor_record_geometry.h), set whole by
// InitRecordGeometry and read through accessors named like the numbers
// (RecordBufferSize(), BookmarkOffset(), ...).
//
// Ownership: CurrentRecordBuffer, EditRecordBuffer and KeyBuffer point at
// the buffers the next call works on. Whoever calls the cursor points them
// at buffers of its own (the data set at the buffer of its ring that the
// call concerns, its old-value buffer at post time, its key buffer for
// FindKey), so the cursor never frees what they point at, and a caller may
// point them elsewhere for a while and back. A caller without buffers of
// its own (an engine-internal cursor, a test) asks for the cursor's own
// with UseOwnRecordBuffers; those stay private and are freed with the
// cursor. DistinctRecordBuffer points at the navigation's copy of the last
// distinct record during one step only. The range buffers belong to whoever
// applied the range. The filter expression is owned; the SQL filter
// expression belongs to the SQL executor.
//
// Record writes (InternalInsert .. InternalDelete) never raise for a
// refused or failed write: they leave their outcome in ErrorCode
// (zor_cursor_error.h; the message in ErrorMessage with ConstraintFailed).
//
// A cursor belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_compression_algorithm.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/cursor/zor_cursor_error.h"
#include "engine/core/cursor/zor_data_operator.h"
#include "engine/core/cursor/zor_record_geometry.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/containers/zor_index_position.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/containers/zor_record_bitmap.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/base/zor_stream.h"
#include "engine/core/values/zor_variant.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORBaseSession;

// A saved position: the position flags and the current record id.
struct TZORSavedPosition {
  bool FirstPosition = false;
  bool LastPosition = false;
  TZORPageItemID CurrentRecordID;
};

// The data set's record filter: called with a cursor record buffer and the
// data set; true accepts the record.
using TZORFilterRecordFunc = std::function<bool(uint8_t* record_buffer, void* dataset)>;

class TZORCursor {
 public:
  TZORCursor() = default;
  virtual ~TZORCursor();
  TZORCursor(const TZORCursor&) = delete;
  TZORCursor& operator=(const TZORCursor&) = delete;

  // --- Table operations (engine) ----------------------------------------------
  virtual void CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                           const TZORConstraintDefs& constraint_defs) = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(std::string_view new_table_name) = 0;
  // Copies the table's definitions into the cursor, computes the buffer
  // geometry and (unless a projection is being set) makes VisibleFieldDefs
  // all columns.
  virtual void InternalInitFieldDefs() = 0;
  virtual void OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                                    const TZORConstraintDefs& constraint_defs) = 0;
  // What a message calls column `field_no` of VisibleFieldDefs: its name
  // (a query's result names an unnamed expression's column by its text).
  virtual std::string FieldTitle(int32_t field_no) const;
  virtual void CloseTable() = 0;
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  virtual bool LockTable(TZORLockType lock_type, int32_t try_count, int32_t delay, bool allow_xirw_after_sirw) = 0;
  virtual bool UnlockTable(TZORLockType lock_type, bool ignore_if_no_lock) = 0;
  // Base: renames the column in FieldDefs. A missing column raises 30345
  // "Field '%s' not found"; an existing new name 30346 "Cannot rename field
  // '%s'. Field '%s' already exists".
  virtual void RenameField(std::string_view field_name, std::string_view new_field_name);
  virtual TZORIndexDefs& GetIndexDefs() { return IndexDefs; }
  virtual void AddIndex(const TZORIndexDef& index_def) = 0;
  virtual void DeleteIndex(std::string_view name) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual zet::AnsiString FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                            const std::vector<zet::AnsiString>& asc_desc,
                                            const std::vector<zet::AnsiString>& case_sensitivity,
                                            bool& is_created) = 0;
  virtual bool IndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                           const std::vector<zet::AnsiString>& case_sensitivity) = 0;
  virtual void CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                              TZORCursor& dest_cursor) = 0;
  // An empty record: every column NULL, values zero; with insert_mode and a
  // table that is not temporary, the default values applied.
  virtual void InternalInitRecord(uint8_t* record_buffer, bool insert_mode) = 0;
  // Base: frees the block through the memory manager and clears the
  // reference.
  virtual void FreeRecordBuffer(uint8_t*& buffer);

  // --- Navigation (engine) ----------------------------------------------------
  virtual int64_t GetRecordCount() = 0;
  virtual TZORGetRecordResult GetRecordBuffer(TZORGetRecordMode mode) = 0;
  virtual void SetRecNo(int64_t value) = 0;
  virtual int64_t GetRecNo() = 0;
  virtual int32_t CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;

  // --- Record writes (engine; never raise, see ErrorCode) ----------------------
  virtual void InternalInsert() = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalCancel(bool to_insert) = 0;
  virtual void InternalPost(bool to_insert) = 0;
  virtual void InternalDelete() = 0;
  virtual bool IsRecordLocked() = 0;

  // --- Views (engine) ---------------------------------------------------------
  virtual void ApplyDistinct(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                             const std::vector<zet::AnsiString>& case_sensitivity) = 0;
  virtual void ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) = 0;
  virtual void DeactivateFilters() = 0;
  virtual bool Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values,
                      bool case_insensitive, bool partial_key) = 0;
  virtual bool FindKey(TZORSearchCondition search_condition) = 0;
  virtual bool IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op,
                                         const TZORVariant& value) = 0;

  // --- BLOBs, batches, constraints (engine) -----------------------------------
  virtual std::unique_ptr<TZORStream> InternalCreateBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                               TZORBLOBOpenMode open_mode,
                                                               bool can_do_get_record_buffer) = 0;
  virtual void InternalCloseBLOB(int32_t field_no) = 0;
  virtual void ClearBLOBStreams(bool write_only) = 0;
  virtual int64_t LastAutoincValue(int32_t field_no) = 0;
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  virtual bool CheckConstraints(bool to_insert) = 0;

  // --- Shared logic -------------------------------------------------------------
  const zet::AnsiString& IndexName() const { return index_name_; }
  // Stores the name; IndexID becomes the object id of the definition of
  // that name in IndexDefs, or -1.
  void SetIndexName(std::string_view name);

  // The geometry of a table's memory record of `record_size` bytes whose
  // first column starts at `field_values_offset`; 40041 for a pair that is
  // no geometry. Buffers of the cursor's own are made again for it.
  void InitRecordGeometry(int32_t field_values_offset, int32_t record_size);
  const TZORRecordGeometry& Geometry() const { return geometry_; }
  int32_t RecordBufferSize() const { return geometry_.RecordBufferSize(); }
  int32_t RecordSize() const { return geometry_.RecordSize(); }
  int32_t FieldValuesOffset() const { return geometry_.FieldValuesOffset(); }
  int32_t BookmarkOffset() const { return geometry_.BookmarkOffset(); }
  int32_t CalculatedFieldsOffset() const { return geometry_.CalculatedFieldsOffset(); }
  int32_t KeyOffset() const { return geometry_.KeyOffset(); }
  int32_t KeyBufferSize() const { return geometry_.KeyBufferSize(); }

  // Gives the cursor a current, an edit and a key buffer of its own for the
  // present geometry (zero-filled) and points CurrentRecordBuffer,
  // EditRecordBuffer and KeyBuffer at them. They are freed with the cursor,
  // and made again when the geometry changes.
  void UseOwnRecordBuffers();

  // Column FieldNo of VisibleFieldDefs in the data-set exchange form
  // (zor_field_manager.h). 10005 / 10006 "Invalid field number - FieldNo =
  // %d, FieldCount = %d" at or beyond the count.
  bool GetFieldData(int32_t field_no, void* buffer, const uint8_t* record_buffer) const;
  void SetFieldData(int32_t field_no, const void* buffer, uint8_t* record_buffer) const;
  // Zeroes the garbage of text columns so that key buffers compare byte
  // for byte.
  void ClearStringFieldsGarbage(uint8_t* record_buffer) const;
  // With direct_access the number indexes FieldDefs (20191 / 20192), else
  // VisibleFieldDefs (10317 / 20193). Reads from CurrentRecordBuffer;
  // writes into `record_buffer`, or CurrentRecordBuffer when null.
  void GetFieldValue(TZORVariant& value, int32_t field_no, bool direct_access) const;
  // The stored bytes of the BLOB column `field_no` of VisibleFieldDefs in
  // the record held in `record_buffer` (a buffer of this cursor; the
  // current record when null), read whole through a BLOB stream: Windows-
  // 1252 text of a memo, UTF-16LE code units of a wide memo, raw bytes.
  // GetFieldValue gives a BLOB column's reference in the record instead.
  // A value longer than `max_size` bytes is refused (43100) as soon as the
  // read passes the bound.
  std::string ReadBlobBytes(int32_t field_no, uint8_t* record_buffer = nullptr,
                            size_t max_size = std::numeric_limits<size_t>::max());
  // The current record's value of column `field_no` of VisibleFieldDefs as
  // a value of its own: GetFieldValue, except that a BLOB column gives its
  // contents (ReadBlobBytes) typed as the column; contents over INT32_MAX
  // bytes, more than a value holds, are refused (43100).
  void GetFieldContents(TZORVariant& value, int32_t field_no);
  void SetFieldValue(const TZORVariant& value, int32_t field_no, bool direct_access,
                     uint8_t* record_buffer = nullptr) const;

  // A zero-filled block of RecordBufferSize bytes; a block of KeyBufferSize
  // bytes, not cleared; a key buffer made empty.
  uint8_t* AllocateRecordBuffer() const;
  uint8_t* AllocateKeyRecordBuffer() const;
  void InternalInitKeyBuffer(uint8_t* record_buffer);

  TZORSavedPosition SavePosition() const { return {FirstPosition, LastPosition, CurrentRecordID}; }
  void RestorePosition(const TZORSavedPosition& pos) {
    FirstPosition = pos.FirstPosition;
    LastPosition = pos.LastPosition;
    CurrentRecordID = pos.CurrentRecordID;
  }

  // Clears the record bitmap (when there is one) so that the view is
  // computed again.
  void DisableRecordBitmap();
  // Shows the named columns (renamed by their aliases). 10321 for lists of
  // different lengths, 10322 for an empty list, 10323 for an unknown name.
  void ApplyProjection(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& aliases);

  bool IsIndexApplied() const { return IndexID != -1; }
  bool IsDistinctApplied() const { return DistinctFieldCount > 0; }
  bool IsFilterApplied() const {
    return FilterExpression != nullptr || static_cast<bool>(FilterRecord) || SQLFilterExpression != nullptr;
  }
  bool IsRangeApplied() const { return RangeStartBuffer != nullptr || RangeEndBuffer != nullptr; }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }

  // Drops the range (the buffers are the caller's) / applies one.
  void ResetRange();
  void ApplyRange(const uint8_t* start_buffer, const uint8_t* end_buffer, int32_t start_key_field_count,
                  int32_t end_key_field_count, bool start_exclusive, bool end_exclusive);
  // Stores the SQL filter and binds it to this cursor.
  void SetSQLFilter(TZORExpression* filter_expr, TZORAO* parent_query_ao, TZORCursor* parent_cursor);

  // --- State ------------------------------------------------------------------
  zet::AnsiString TableName;
  // The alias an SQL statement gave the table, for the qualified column
  // names of its nested queries; empty when it gave none.
  zet::AnsiString SQLAlias;
  int32_t IndexID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool Temporary = false;
  TZORBaseSession* Session = nullptr;  // not owned
  bool IsOpen = false;
  bool PhysicalOrder = false;
  std::unique_ptr<TZORIndexPosition> CurrentRecordPositionInIndex;
  uint8_t* CurrentRecordBuffer = nullptr;   // not owned, see above
  uint8_t* DistinctRecordBuffer = nullptr;  // not owned, see above
  uint8_t* EditRecordBuffer = nullptr;      // not owned, see above
  zet::AnsiString Password;
  TZORCompression BLOBCompression;
  TZORFieldDefs FieldDefs;
  TZORFieldDefs VisibleFieldDefs;
  TZORIndexDefs IndexDefs;
  TZORConstraintDefs ConstraintDefs;
  std::unique_ptr<TZORRecordBitmap> RecordBitmap;
  std::unique_ptr<TZORIndexPositionCache> IndexPositionCache;
  bool TableLockedByCursor = false;
  bool InBatchUpdate = false;
  bool DisableTempFiles = false;
  bool IsRepairing = false;
  // How long an edit waits for its record's lock; a caller that repeats
  // whole attempts itself asks for a single try.
  TZORRetryPolicy EditRecordLockRetry = retry::kRecordLock;
  // What the repair of the table at an open with IsRepairing could not save
  // (lines ending in CR LF; empty when nothing was lost).
  zet::AnsiString RepairReport;
  TZORCursorError ErrorCode = TZORCursorError::Ok;
  zet::AnsiString ErrorMessage;
  bool IsDesignMode = false;
  int32_t KeyFieldCount = 0;
  uint8_t* KeyBuffer = nullptr;  // not owned, see above
  const uint8_t* RangeStartBuffer = nullptr;
  const uint8_t* RangeEndBuffer = nullptr;
  bool RangeStartExclusive = false;
  bool RangeEndExclusive = false;
  int32_t RangeStartKeyFieldCount = 0;
  int32_t RangeEndKeyFieldCount = 0;
  std::unique_ptr<TZORExpression> FilterExpression;
  TZORExpression* SQLFilterExpression = nullptr;  // not owned
  int32_t DistinctFieldCount = 0;
  TZORPageItemID CurrentRecordID;
  int32_t CurrentIndexID = -1;
  bool FirstPosition = false;
  bool LastPosition = false;
  TZORFilterRecordFunc FilterRecord;
  void* Dataset = nullptr;  // passed to FilterRecord
  bool ProjectionInProgress = false;

 private:
  void MakeOwnRecordBuffers();

  zet::AnsiString index_name_;
  TZORRecordGeometry geometry_;
  // The buffers of UseOwnRecordBuffers; empty until a caller asks.
  TZORBuffer own_current_record_buffer_;
  TZORBuffer own_edit_record_buffer_;
  TZORBuffer own_key_buffer_;
};

// Writes `value` into column `column` (a number of `field_defs`) of the
// record buffer `target`, as TZORCursor::SetFieldValue does: NULL sets the
// null bit, anything else is cast to the column's type; 20056 "Buffer size
// exceeded" for a value the column cannot hold, leaving the column as it
// was.
void WriteFieldValue(const TZORFieldDefs& field_defs, int32_t column, const TZORVariant& value, uint8_t* target);

// A date or date-time column holds a day of the calendar (0001-01-01 to
// 9999-12-31). Arithmetic and conversions can make day numbers beyond it,
// the null date of a TIME among them; a cursor would store such a value,
// and every later read of the record would fail. Raises 43201 "Invalid
// date-time value for field '%s'" when `value` (cast to the column's type)
// is such a day, naming the column by `name` (empty: the column's own);
// does nothing for other columns and for NULL.
void RefuseDateOutsideCalendar(const TZORFieldDef& column, const TZORVariant& value, std::string_view name = {});

}  // namespace zor
