// TDataSet: the data-set framework's abstract data set.
//
// A data set shows the records of some cursor through a ring of record
// buffers and drives one state machine:
//
//   inactive --Open--> browse --Edit--> edit   --Post/Cancel--> browse
//                             --Insert/Append--> insert --Post/Cancel--> browse
//   browse <--Close-- any
//
// plus temporary states (set-key, calc-fields, filter, new-value,
// old-value, internal-calc) that a data set enters around one piece of work
// and restores afterwards (SetTempState / RestoreState).
//
// Record buffers. The data set allocates BufferCount + 1 buffers through
// AllocRecordBuffer: BufferCount of them hold the window of records that
// data links (grids) show, the last one is the spare buffer into which the
// next or prior record is read before it joins the window. The buffers
// move by pointer; their layout belongs entirely to the descendant, which
// also decides, per state, which buffer a field reads (GetFieldData).
//
// The cursor protocol. A descendant implements the pure virtual methods:
// it opens and closes its cursor (InternalOpen / InternalClose /
// IsCursorOpen / InternalInitFieldDefs), reads records into buffers
// (GetRecord with gmCurrent / gmNext / gmPrior; grBOF and grEOF when it
// runs off an end, and the cursor then stays on that crack), keeps a
// bookmark and a bookmark flag in each buffer, moves its cursor to the ends
// (InternalFirst / InternalLast: onto the cracks before the first and after
// the last record), to a bookmark and to the record of a buffer, and reads
// field data. Editing overrides (InternalInsert / Edit / Post / Delete /
// Cancel / AddRecord / Refresh) have harmless defaults; the base
// InternalPost checks required fields and descendants call it first.
//
// Before InternalEdit, InternalPost and InternalDelete the framework always
// repositions the cursor on the record of the active buffer, so a record
// lock and a change land on the record the user sees even if the cursor
// was moved meanwhile (by a Locate, a lookup, a bookmark check).
//
// Events fire in the order the framework's handlers rely on (see the
// methods). Error events
// (OnPostError, OnEditError, OnDeleteError) receive any std::exception that
// is not EAbort, so the engine's own exceptions reach them too; the handler
// answers daFail (raise), daAbort (raise EAbort) or daRetry.
//
// Destruction. A descendant that holds a cursor must call Close() in its
// own destructor (its virtual methods are gone by the time ~TDataSet
// runs). ~TDataSet detaches fields and data sources and deletes the
// default fields.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/db_types.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/index_defs.h"
#include "platform/dataset/stream.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TDataSet;
class TDataSource;
class TDataLink;
class TParams;
class TStream;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TDataSetErrorEvent = std::function<void(TDataSet*, const std::exception& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;
  zet::AnsiString ClassName() const override { return "TDataSet"; }

  // ---- opening, closing, state
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  // Opens or closes with BeforeOpen, AfterOpen, AfterScroll (when not
  // empty) / BeforeClose, AfterClose. While loading (csLoading) only the
  // wish is kept; Loaded() opens.
  virtual void SetActive(bool value);
  void Loaded() override;
  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return active_record_ >= record_count_; }
  bool Modified() const { return modified_; }
  bool Found() const { return found_; }
  bool CanModify() const { return GetCanModify(); }
  bool DefaultFields() const { return default_fields_; }
  bool AutoCalcFields() const { return auto_calc_fields_; }
  void SetAutoCalcFields(bool v) { auto_calc_fields_ = v; }

  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  // Moves to the record with that 1-based number (nothing by default).
  virtual void SetRecNo(int value) {}

  void CheckActive() const;
  void CheckInactive() const;
  // Posts or cancels a pending edit (posting when modified), and posts a
  // key being edited.
  void CheckBrowseMode();

  // ---- fields and definitions
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return field_defs_; }
  TIndexDefs& IndexDefs() { return index_defs_; }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField* FieldByName(std::string_view name) const;
  TField* FieldByNumber(int field_no) const { return fields_.FieldByNumber(field_no); }
  std::vector<zet::AnsiString> GetFieldNames() const;
  // The fields named in `names` (";"-separated, blanks trimmed); a missing
  // one raises "Field '%s' not found".
  std::vector<TField*> GetFieldList(std::string_view names) const;
  // One name: that field's value; several: an array of values.
  Variant FieldValues(std::string_view names) const;
  void SetFieldValues(std::string_view names, const Variant& values);
  int CalcFieldsSize() const { return calc_fields_size_; }

  // Reads the field definitions: from the open cursor, or by opening the
  // cursor just for that.
  virtual void InitFieldDefs();
  // Refreshes IndexDefs (called by TIndexDefs::Update); nothing by default.
  virtual void UpdateIndexDefs() {}
  // Told when FieldDefs or IndexDefs were changed from outside (not while
  // the data set reads them); `defs` is the list that changed.
  virtual void DefChanged(const void* defs) {}
  // The fields that link a detail data set to its master (a query's
  // parameters); none by default.
  virtual void GetDetailLinkFields(std::vector<TField*>& master_fields, std::vector<TField*>& detail_fields) {
    master_fields.clear();
    detail_fields.clear();
  }

  // ---- navigation
  // First / Last: BeforeScroll, AfterScroll; Bof (Eof) afterwards.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // BeforeScroll always; AfterScroll when a move was attempted. Returns the
  // distance moved; Eof (Bof) when the end was reached.
  int MoveBy(int distance);
  // Re-reads the window around the cursor's record (rmExact: it must still
  // exist, else "Record not found"; rmCenter: centre it in the window).
  void Resync(uint8_t mode);
  // BeforeRefresh, InternalRefresh, Resync, AfterRefresh.
  void Refresh();
  void CursorPosChanged() { current_record_ = -1; }
  void UpdateCursorPos();
  // Sends deUpdateRecord so controls write their pending text.
  void UpdateRecord();

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }

  // ---- bookmarks
  int BookmarkSize() const { return bookmark_size_; }
  bool BookmarkAvailable();
  TBookmark GetBookmark();
  // Goes to the bookmark (BeforeScroll, AfterScroll); an empty one is
  // ignored.
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  virtual bool BookmarkValid(const TBookmark& bookmark);

  // ---- editing
  // BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll.
  void Insert();
  void Append();
  // BeforeEdit, AfterEdit (an empty data set inserts instead).
  void Edit();
  // BeforePost, AfterPost; OnPostError on failure.
  virtual void Post();
  // BeforeCancel, (BeforeScroll), AfterCancel, (AfterScroll).
  virtual void Cancel();
  // BeforeDelete, BeforeScroll, AfterDelete, AfterScroll; OnDeleteError. A
  // pending edit is cancelled first (BeforeCancel, AfterCancel): the record
  // is deleted as stored.
  void Delete();

  // ---- filters and searching
  const zet::AnsiString& Filter() const { return filter_text_; }
  void SetFilter(const zet::AnsiString& text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  virtual void SetFilterText(const zet::AnsiString& text) { filter_text_ = text; }
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions options) { filter_options_ = options; }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) { on_filter_record_ = std::move(handler); }

  virtual bool Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options);
  virtual Variant Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  virtual bool FindRecord(bool restart, bool go_forward);

  // ---- field data (called by the fields)
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  // native = false converts dates and times with DataConvert.
  virtual bool GetFieldData(TField* field, void* buffer, bool native);
  virtual void SetFieldData(TField* field, const void* buffer) {}
  virtual void SetFieldData(TField* field, const void* buffer, bool native);
  // Between the exchange forms of field.h (native) and the value forms:
  // TDateTime for ftDate, ftTime, ftDateTime; TSQLTimeStamp for
  // ftTimeStamp; a plain copy for every other type.
  virtual void DataConvert(TField* field, const void* source, void* dest, bool to_native);
  // A stream over a BLOB field of the state's record; null when the data
  // set has none.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  virtual void CloseBlob(TField* field) {}
  virtual bool GetCurrentRecord(TRecordBuffer buffer) { return false; }
  bool IsIndexField(const TField* field) const { return GetIsIndexField(field); }

  // ---- data links
  // The master data source of a detail data set (null by default).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when `source` is (through its chain of masters) linked to this
  // data set, which would make a link circular.
  bool IsLinkedTo(const TDataSource* source) const;
  // Updates the data set's own state for the event, then tells every data
  // source (unless controls are disabled).
  virtual void DataEvent(TDataEvent event, TDataEventInfo info = {});

  // ---- provider interface (defaults of a data set without SQL)
  virtual int PSExecuteStatement(const zet::AnsiString& sql, TParams* params,
                                 std::unique_ptr<TDataSet>* result_set = nullptr);
  virtual zet::AnsiString PSGetQuoteChar() { return "\""; }
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool commit) {}
  virtual void PSReset() {}
  virtual bool PSUpdateRecord(TUpdateKind kind, TDataSet* delta) { return false; }
  virtual zet::AnsiString PSGetKeyFields() { return {}; }
  virtual zet::AnsiString PSGetTableName() { return {}; }
  virtual void PSSetCommandText(const zet::AnsiString& text) {}
  virtual void PSExecute();
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions types) { return nullptr; }
  virtual void PSSetParams(TParams* params) {}
  virtual TParams* PSGetParams() { return nullptr; }

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

 protected:
  // ---- the cursor protocol
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) = 0;
  virtual int GetRecordSize() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  // The required-field check; descendants call it before writing.
  virtual void InternalPost();
  virtual void InternalDelete() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Passes the exception in flight to HandleException.
  virtual void InternalHandleException();

  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  virtual void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual bool GetCanModify() const { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual bool GetIsIndexField(const TField* field) const { return false; }
  virtual void DoOnNewRecord();
  virtual void FreeFieldBuffers() {}

  // ---- helpers for descendants
  void CreateFields();
  void DestroyFields();
  // Gives data fields their column numbers (checking name and type against
  // FieldDefs) and calculated fields their cells.
  void BindFields(bool binding);
  void SetBookmarkSize(int size) { bookmark_size_ = size; }
  void SetState(TDataSetState state);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetModified(bool value) { modified_ = value; }
  void SetFound(bool value) { found_ = value; }
  void CheckCanModify() const;
  void ClearBuffers();
  void ActivateBuffers();

  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return calc_buffer_; }
  // The spare buffer behind the window.
  TRecordBuffer TempBuffer() const;
  int ActiveRecord() const { return active_record_; }
  int BufferCount() const { return buffer_count_; }
  // Records currently held in the window.
  int BufferedRecordCount() const { return record_count_; }
  TRecordBuffer Buffer(int index) const { return buffers_.at(static_cast<size_t>(index)); }

  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TTempState;

  void DoInternalOpen();
  void OpenCursorComplete();
  void CloseAfterFailedOpen() noexcept;
  void SetBufListSize(int size);
  void UpdateBufferCount();
  void SetBufferCount(int count);
  void MoveBuffer(int from, int to);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  // Puts the cursor on the active record even if it is believed there.
  void ForceCursorPos();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& on_error);
  void UpdateCalcFields();
  void CalcLookupValue(TField* field);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TFields fields_;
  TFieldDefs field_defs_;
  TIndexDefs index_defs_;
  std::vector<TDataSource*> data_sources_;

  TDataSetState state_ = dsInactive;
  std::vector<TRecordBuffer> buffers_;  // buffer_count_ + 1 while open
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  TRecordBuffer calc_buffer_ = nullptr;
  int bookmark_size_ = 0;
  int calc_fields_size_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool default_fields_ = false;
  bool auto_calc_fields_ = true;
  bool internal_open_complete_ = false;
  bool stream_active_ = false;  // Active wished while loading
  int disable_count_ = 0;
  TDataSetState disable_state_ = dsInactive;
  TDataEvent enable_event_ = deDataSetChange;

  zet::AnsiString filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_ = 0;
  TFilterRecordEvent on_filter_record_;
};

// Restores the state a SetTempState left, also when an exception passes.
class TTempState {
 public:
  TTempState(TDataSet* dataset, TDataSetState state);
  ~TTempState();
  TTempState(const TTempState&) = delete;
  TTempState& operator=(const TTempState&) = delete;

 private:
  TDataSet* dataset_;
  TDataSetState saved_;
};

}  // namespace zetdb
