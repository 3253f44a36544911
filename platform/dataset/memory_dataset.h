// TMemoryDataSet: a complete data set over a TMemoryTable, used by tests
// and as the base of the client data set.
//
// Structure comes from FieldDefs (CreateDataSet) or from a table another
// data set shares (CloneCursor). The data set sees the table through a
// view: the rows that pass the master range and the filter, ordered by
// IndexFieldNames (stable, so equal keys keep the table's order). The view
// is rebuilt whenever the table changed (also through another data set),
// the filter or order changed, or the data set was refreshed; the cursor
// stays on its record, and when that record has left the view it stands
// where the record was, so Next and Prior continue from there.
//
// Record buffer: the row block (memory_table.h), the 4-byte record id
// (the bookmark), the bookmark flag, then the calculated fields' cells
// (a presence byte and the value). BLOB values of a buffer are held beside
// it; BLOB streams write into the buffer of the state and store their bytes
// when released.
//
// Filters: Filter text (filter_expression.h) with FilterOptions, and
// OnFilterRecord, both while Filtered. Master-detail: MasterSource and
// MasterFields restrict the data set to the rows whose key fields (the
// first IndexFieldNames, or the master field names when no index is set)
// equal the master's fields; a new record takes the master's values.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dataset/data_link.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/memory_table.h"

namespace zetdb {

class TFilterExpression;
class TMemoryBlobStream;

class TMemoryDataSet : public TDataSet {
 public:
  explicit TMemoryDataSet(TComponent* owner = nullptr);
  ~TMemoryDataSet() override;
  zet::AnsiString ClassName() const override { return "TMemoryDataSet"; }

  // Creates an empty table from FieldDefs (or, without definitions, from
  // the persistent data fields) and opens it.
  void CreateDataSet();
  // Opens this data set on the table of `source` (which must have one).
  void CloneCursor(TMemoryDataSet& source);
  const std::shared_ptr<TMemoryTable>& Table() const { return table_; }

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  const zet::AnsiString& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(const zet::AnsiString& names);
  TDataSource* MasterSource() const { return master_link_->DataSource(); }
  // Refuses a source linked to this data set ("Circular datalinks ...").
  void SetMasterSource(TDataSource* source);
  const zet::AnsiString& MasterFields() const { return master_link_->FieldNames(); }
  void SetMasterFields(const zet::AnsiString& names) { master_link_->SetFieldNames(names); }
  TMasterDataLink& MasterLink() { return *master_link_; }

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  bool Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options) override;
  Variant Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields) override;
  bool FindRecord(bool restart, bool go_forward) override;
  void SetFiltered(bool value) override;
  void SetFilterText(const zet::AnsiString& text) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  void SetRecNo(int value) override;
  TDataSource* GetDataSource() const override { return master_link_->DataSource(); }

 protected:
  // Installs a table before opening (the client data set's loader).
  void AttachTable(std::shared_ptr<TMemoryTable> table);

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override;
  int GetRecordSize() override { return record_size_; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  bool GetCanModify() const override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  bool GetIsIndexField(const TField* field) const override;
  void DoOnNewRecord() override;

 private:
  friend class TMemoryBlobStream;

  struct Cursor {
    enum Kind { kBof, kEof, kOn, kLost } kind = kBof;
    uint32_t id = 0;   // kOn: the record
    int at = 0;        // kLost: the view index the record would have
  };

  // The buffer the state reads and writes.
  TRecordBuffer StateBuffer() const;
  uint32_t BufferId(TRecordBuffer buffer) const;
  void FillBuffer(TRecordBuffer buffer, const TMemoryRow& row);
  // Fills the scratch buffer with the row and computes its calculated fields.
  void LoadScratch(const TMemoryRow& row);
  void CopyBuffer(TRecordBuffer from, TRecordBuffer to);
  void ReleaseScratch(TRecordBuffer& buffer);
  void DetachStreams(TRecordBuffer buffer);
  void StoreBlob(TRecordBuffer buffer, const TField* field, std::string bytes);
  const TMemoryColumn& ColumnOf(const TField* field) const;

  // ---- the view (memory_dataset_view.cc)
  void SyncView();
  void RebuildView();
  // True when the view is current and shows the table as it is (no range,
  // filter or order): then a change of this data set can be applied to
  // the view directly instead of rebuilding it.
  bool ViewMirrorsTable() const;
  void ViewInserted(const std::shared_ptr<TMemoryRow>& row, uint32_t before_id);
  void ViewDeleted(uint32_t id);
  bool RowPasses(const TMemoryRow& row);
  bool FilterActive() const;
  void ResolveIndex();
  std::vector<TField*> DetailKeyFields() const;
  void PositionOn(uint32_t id);
  int CursorIndex() const;
  bool MatchKeys(const std::vector<TField*>& fields, const std::vector<Variant>& keys, TLocateOptions options);
  // Id of the first row of the view whose key fields match; 0 when none.
  uint32_t LocateId(std::string_view key_fields, const Variant& key_values, TLocateOptions options);
  void HandleMasterChange();
  void HandleMasterDisable();

  std::shared_ptr<TMemoryTable> table_;
  bool open_ = false;
  bool read_only_ = false;
  int row_size_ = 0;      // the row block
  int record_size_ = 0;   // row block + id + flag
  int calc_offset_ = 0;
  int buffer_size_ = 0;
  std::unordered_map<TRecordBuffer, std::vector<TBlobValue>> blob_slots_;
  std::unordered_set<TMemoryBlobStream*> streams_;
  TRecordBuffer scratch_ = nullptr;     // filter state: rows under test
  TRecordBuffer old_buffer_ = nullptr;  // old-value state: the record before editing

  std::unique_ptr<TFilterExpression> filter_expr_;
  zet::AnsiString index_field_names_;
  std::vector<int> index_columns_;
  std::unique_ptr<TMasterDataLink> master_link_;
  bool range_active_ = false;
  std::vector<Variant> range_values_;

  std::vector<std::shared_ptr<TMemoryRow>> view_;
  std::unordered_map<uint32_t, int> view_index_;
  // Records that left the view, and where they would stand in it now.
  std::unordered_map<uint32_t, int> lost_;
  uint64_t view_stamp_ = 0;
  bool view_dirty_ = true;
  bool rebuilding_ = false;
  Cursor cursor_;
};

}  // namespace zetdb
