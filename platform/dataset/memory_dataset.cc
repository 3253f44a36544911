// TMemoryDataSet: record buffers, field data, BLOB streams and editing.
// The view of the rows, navigation and searching are in
// memory_dataset_view.cc.
#include "platform/dataset/memory_dataset.h"

#include <cstring>

#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/filter_expression.h"
#include "platform/dataset/memory_blob_stream.h"

namespace zetdb {
namespace {

// The id sits at row_size_, which can be any byte count, so the address may not be aligned for
// uint32_t; going through memcpy avoids a misaligned access.
uint32_t LoadU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void StoreU32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// The link is owned by this object and its handlers capture `this`, so it must never outlive the
// members the handlers use.
TMemoryDataSet::TMemoryDataSet(TComponent* owner)
    : TDataSet(owner), master_link_(std::make_unique<TMasterDataLink>(this)) {
  master_link_->OnMasterChange = [this](TMasterDataLink*) { HandleMasterChange(); };
  master_link_->OnMasterDisable = [this](TMasterDataLink*) { HandleMasterDisable(); };
}

// Close has to run in this destructor: once the base destructor has begun, virtual calls no longer
// reach InternalClose and FreeRecordBuffer of this class.
TMemoryDataSet::~TMemoryDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    // Closing in a destructor has no one to report to.
  }
  // Released by hand because members die in reverse order of declaration: range_values_, view_ and
  // cursor_ would otherwise be gone while the link and its handlers still exist.
  master_link_.reset();
  for (TMemoryBlobStream* s : streams_) s->Detach();
}

// Allowed only while closed, since the buffer sizes, index columns and view of an open data set
// all belong to the table it was opened on.
void TMemoryDataSet::AttachTable(std::shared_ptr<TMemoryTable> table) {
  CheckInactive();
  table_ = std::move(table);
}

void TMemoryDataSet::CreateDataSet() {
  CheckInactive();
  if (FieldDefs().Count() == 0) {
    for (TField* f : Fields()) {
      // Only data fields become columns; other kinds have their cells at the end of the record
      // buffer and never reach the table.
      if (f->FieldKind() == fkData) FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
  }
  table_ = std::make_shared<TMemoryTable>(FieldDefs());
  FieldDefs().SetUpdated(true);
  Open();
}

// Both data sets then hold the same table, so a post in one shows up in the other through the
// change counter. View, cursor, filter and order stay separate.
void TMemoryDataSet::CloneCursor(TMemoryDataSet& source) {
  // Checked before Close, so a refused call leaves this data set open as it was.
  if (!source.table_) DatabaseError("Missing data provider or data packet", &source);
  Close();
  table_ = source.table_;
  Open();
}

void TMemoryDataSet::SetMasterSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(msg::kCircularDataLink, this);
  master_link_->SetDataSource(source);
}

void TMemoryDataSet::SetIndexFieldNames(const zet::AnsiString& names) {
  if (names == index_field_names_) return;
  // While closed the names are only stored. InternalOpen resolves them, so an unknown name is
  // reported at opening.
  if (!Active()) {
    index_field_names_ = names;
    return;
  }
  CheckBrowseMode();
  const zet::AnsiString saved = index_field_names_;
  index_field_names_ = names;
  try {
    ResolveIndex();
  } catch (...) {
    // ResolveIndex empties index_columns_ before it can fail, so restoring the text alone would
    // leave a partial order; the old names are resolved again.
    index_field_names_ = saved;
    ResolveIndex();
    throw;
  }
  // Runs while the old view still counts as current, so the cursor is tied to a record id before
  // the order changes and the rebuild can follow that id.
  UpdateCursorPos();
  view_dirty_ = true;
  Resync(0);
}

// ---- opening and closing ---------------------------------------------------

void TMemoryDataSet::InternalInitFieldDefs() {
  if (table_) table_->FillFieldDefs(FieldDefs());
}

void TMemoryDataSet::InternalOpen() {
  if (!table_) DatabaseError("Missing data provider or data packet", this);
  // The cursor is open from here on, so the definitions are read from it.
  open_ = true;
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  row_size_ = table_->RecordSize();
  // The 5 extra bytes are the 4-byte id and the 1-byte bookmark flag. With a row block of 20 bytes
  // the id is at 20 to 23, the flag at 24, and the calculated cells start at 25.
  record_size_ = row_size_ + 5;
  calc_offset_ = record_size_;
  buffer_size_ = calc_offset_ + CalcFieldsSize();
  ResolveIndex();
  // An expression already parsed by SetFilterText is kept; text without one is parsed now, and a
  // parse error then stops the opening.
  if (!Filter().empty() && !filter_expr_) filter_expr_ = std::make_unique<TFilterExpression>(Filter());
  range_active_ = false;
  if (master_link_->Active() && !master_link_->Fields().empty()) {
    // The master's values are copied, in the order of its fields; RowPasses compares them by
    // position with the fields from DetailKeyFields.
    range_values_.clear();
    for (TField* f : master_link_->Fields()) range_values_.push_back(f->Value());
    range_active_ = true;
  }
  cursor_ = Cursor{};
  view_dirty_ = true;
  lost_.clear();
}

// Streams go first because they hold buffer addresses and fields that are released below. table_
// is kept, so the data set can be opened again on the same rows.
void TMemoryDataSet::InternalClose() {
  for (TMemoryBlobStream* s : streams_) s->Detach();
  streams_.clear();
  ReleaseScratch(scratch_);
  ReleaseScratch(old_buffer_);
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  view_.clear();
  view_index_.clear();
  lost_.clear();
  view_dirty_ = true;
  open_ = false;
}

// ---- record buffers ------------------------------------------------------------

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  // The trailing parentheses zero the block, so the calculated cells start out as absent.
  auto* b = new uint8_t[static_cast<size_t>(buffer_size_)]();
  // BLOB values are kept in a map under the buffer's address, one slot per BLOB column. Field
  // access indexes the slots by blob_index without a range check, so the count must match the
  // table.
  blob_slots_[b].assign(static_cast<size_t>(table_ ? table_->BlobCount() : 0), nullptr);
  return b;
}

// Streams on the buffer are detached and its slots erased before the memory goes, so neither keeps
// a dangling address. The caller's pointer is set to null, and null is accepted.
void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (buffer == nullptr) return;
  DetachStreams(buffer);
  blob_slots_.erase(buffer);
  delete[] buffer;
  buffer = nullptr;
}

void TMemoryDataSet::ReleaseScratch(TRecordBuffer& buffer) {
  if (buffer != nullptr) FreeRecordBuffer(buffer);
}

void TMemoryDataSet::DetachStreams(TRecordBuffer buffer) {
  for (auto it = streams_.begin(); it != streams_.end();) {
    if ((*it)->Buffer() == buffer) {
      (*it)->Detach();
      // Erasing invalidates only this element's iterator, so the walk goes on from the one erase
      // returns.
      it = streams_.erase(it);
    } else {
      ++it;
    }
  }
}

// A bookmark is the record id and not a position, so it still names the same record after the view
// is sorted or filtered anew.
void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + row_size_, 4);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + row_size_, data, 4);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  const uint8_t f = buffer[row_size_ + 4];
  return f <= bfInserted ? static_cast<TBookmarkFlag>(f) : bfCurrent;
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { buffer[row_size_ + 4] = flag; }

uint32_t TMemoryDataSet::BufferId(TRecordBuffer buffer) const { return LoadU32(buffer + row_size_); }

// Calculated cells are left untouched; a caller that needs them must clear and compute them
// afterwards, as LoadScratch does.
void TMemoryDataSet::FillBuffer(TRecordBuffer buffer, const TMemoryRow& row) {
  std::memcpy(buffer, row.data.data(), static_cast<size_t>(row_size_));
  StoreU32(buffer + row_size_, row.id);
  buffer[row_size_ + 4] = bfCurrent;
  auto it = blob_slots_.find(buffer);
  // This copies pointers, not bytes. StoreBlob replaces a slot's pointer instead of changing the
  // string, so edits in a buffer don't show in the row until they are posted.
  if (it != blob_slots_.end()) it->second = row.blobs;
}

void TMemoryDataSet::CopyBuffer(TRecordBuffer from, TRecordBuffer to) {
  std::memcpy(to, from, static_cast<size_t>(buffer_size_));
  blob_slots_[to] = blob_slots_[from];
}

// There is one scratch buffer, so each call overwrites the row loaded before. Callers enter
// dsFilter only afterwards: the calculated fields are computed in the caller's state, then
// StateBuffer directs field reads to the scratch.
void TMemoryDataSet::LoadScratch(const TMemoryRow& row) {
  if (scratch_ == nullptr) scratch_ = AllocRecordBuffer();
  FillBuffer(scratch_, row);
  ClearCalcFields(scratch_);
  GetCalcFields(scratch_);
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<size_t>(buffer_size_));
  for (size_t i = 0; i < table_->Columns().size(); ++i) {
    // A set bit means null, so a new record starts with every column null. Column 10, for example,
    // is bit 2 of byte 1.
    buffer[i / 8] = static_cast<uint8_t>(buffer[i / 8] | (1u << (i % 8)));
  }
  auto it = blob_slots_.find(buffer);
  if (it != blob_slots_.end()) std::fill(it->second.begin(), it->second.end(), nullptr);
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (buffer_size_ > calc_offset_) {
    std::memset(buffer + calc_offset_, 0, static_cast<size_t>(buffer_size_ - calc_offset_));
  }
}

// ---- field data ------------------------------------------------------------------

TRecordBuffer TMemoryDataSet::StateBuffer() const {
  // The state alone decides which record a field reads or writes. Null means there is no record:
  // reads then report null and writes raise an error.
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      return CalcBuffer();
    case dsFilter:
      return scratch_;
    case dsOldValue:
      // The snapshot exists only from InternalEdit until post, cancel or close; without it the
      // current record serves as its own old value.
      if (old_buffer_ != nullptr) return old_buffer_;
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return nullptr;
  }
}

const TMemoryColumn& TMemoryDataSet::ColumnOf(const TField* field) const {
  // Field numbers start at 1 and columns at 0, so field 3 is column 2.
  const int no = field->FieldNo();
  if (!table_ || no < 1 || no > static_cast<int>(table_->Columns().size())) {
    DatabaseErrorFmt(msg::kFieldNotInDataSet, {field->DisplayName()}, this);
  }
  const TMemoryColumn& c = table_->Columns()[static_cast<size_t>(no - 1)];
  // Field access copies data_size bytes to or from a buffer made for the field's own size, so a
  // difference would overrun it. BLOB columns are exempt, as their values lie outside the row
  // block.
  if (c.blob_index < 0 && c.data_size != field->DataSize()) {
    DatabaseErrorFmt(msg::kFieldSizeMismatch, {field->DisplayName(), field->DataSize(), c.data_size}, this);
  }
  return c;
}

// Returns false for a null value. A null `buffer` only asks whether there is a value.
bool TMemoryDataSet::GetFieldData(TField* field, void* buffer) {
  if (!open_) return false;
  TRecordBuffer rec = StateBuffer();
  if (rec == nullptr) return false;
  if (field->FieldKind() != fkData) {
    const uint8_t* cell = rec + calc_offset_ + field->Offset();
    // A cell is a presence byte followed by the value. At offset 10 with 8 data bytes it takes
    // bytes 10 to 18, so the calculated area must be at least 19 bytes long.
    if (field->Offset() + field->DataSize() + 1 > buffer_size_ - calc_offset_ || cell[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, cell + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  const TMemoryColumn& c = ColumnOf(field);
  const int col = field->FieldNo() - 1;
  if (c.blob_index >= 0) {
    auto it = blob_slots_.find(rec);
    if (it == blob_slots_.end()) return false;
    const TBlobValue& v = it->second[static_cast<size_t>(c.blob_index)];
    // For a BLOB only its presence is reported; the bytes are read through CreateBlobStream.
    return v && !v->empty();
  }
  if ((rec[col / 8] >> (col % 8) & 1) != 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, rec + c.offset, static_cast<size_t>(c.data_size));
  return true;
}

void TMemoryDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue &&
      s != dsInternalCalc) {
    DatabaseError(msg::kNotEditing, this);
  }
  TRecordBuffer rec = StateBuffer();
  if (rec == nullptr) DatabaseError(msg::kNotEditing, this);
  if (field->FieldKind() != fkData) {
    uint8_t* cell = rec + calc_offset_ + field->Offset();
    if (field->Offset() + field->DataSize() + 1 > buffer_size_ - calc_offset_) return;
    cell[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) {
      std::memcpy(cell + 1, buffer, static_cast<size_t>(field->DataSize()));
    } else {
      std::memset(cell + 1, 0, static_cast<size_t>(field->DataSize()));
    }
  } else {
    if (field->ReadOnly() && s != dsSetKey && s != dsFilter) {
      DatabaseErrorFmt(msg::kFieldReadOnly, {field->DisplayName()});
    }
    const TMemoryColumn& c = ColumnOf(field);
    const int col = field->FieldNo() - 1;
    // Validation comes before any write, so a rejected value leaves the buffer as it was.
    field->Validate(buffer);
    if (c.blob_index >= 0) {
      // Field data of a BLOB only clears it; content goes through streams.
      auto it = blob_slots_.find(rec);
    if (buffer == nullptr && it != blob_slots_.end()) it->second[static_cast<size_t>(c.blob_index)] = nullptr;
    } else if (buffer == nullptr) {
      rec[col / 8] = static_cast<uint8_t>(rec[col / 8] | (1u << (col % 8)));
      // The data is zeroed along with setting the null bit, which gives the same bytes as a column
      // fresh from InternalInitRecord.
      std::memset(rec + c.offset, 0, static_cast<size_t>(c.data_size));
    } else {
      rec[col / 8] = static_cast<uint8_t>(rec[col / 8] & ~(1u << (col % 8)));
      std::memcpy(rec + c.offset, buffer, static_cast<size_t>(c.data_size));
    }
  }
  // Calculating, filtering and new-value access write without a change event; dsInternalCalc does
  // send one.
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue) DataEvent(deFieldChange, {field, 0});
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (!open_) DatabaseError(msg::kDataSetClosed, this);
  if (mode != bmRead) {
    if (read_only_) DatabaseError(msg::kDataSetReadOnly, this);
    if (State() != dsEdit && State() != dsInsert) DatabaseError(msg::kNotEditing, this);
    if (field->ReadOnly()) DatabaseErrorFmt(msg::kFieldReadOnly, {field->DisplayName()}, this);
  }
  const TMemoryColumn& c = ColumnOf(field);
  if (c.blob_index < 0) DatabaseErrorFmt(msg::kFieldAccessError, {field->DisplayName(), "Blob"}, this);
  TRecordBuffer rec = StateBuffer();
  std::string initial;
  // bmWrite starts with an empty stream, the other modes with a copy of the present bytes. Without
  // a record the stream is empty too.
  if (rec != nullptr && mode != bmWrite) {
    auto it = blob_slots_.find(rec);
    if (it != blob_slots_.end() && it->second[static_cast<size_t>(c.blob_index)]) {
      initial = *it->second[static_cast<size_t>(c.blob_index)];
    }
  }
  return std::make_unique<TMemoryBlobStream>(this, field, rec, mode, std::move(initial));
}

void TMemoryDataSet::StoreBlob(TRecordBuffer buffer, const TField* field, std::string bytes) {
  // A stream may be released after the edit was posted or cancelled; its bytes are then dropped
  // without an error.
  if (buffer == nullptr || (State() != dsEdit && State() != dsInsert)) return;
  auto it = blob_slots_.find(buffer);
  if (it == blob_slots_.end()) return;
  const TMemoryColumn& c = ColumnOf(field);
  if (c.blob_index < 0) return;
  // Empty content is stored as a null slot, in line with GetFieldData, which reports an empty BLOB
  // as null.
  it->second[static_cast<size_t>(c.blob_index)] =
      bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes));
}

// ---- editing -------------------------------------------------------------------

void TMemoryDataSet::InternalEdit() {
  SyncView();
  TRecordBuffer active = ActiveBuffer();
  // The row is looked up by id in the table, because another data set sharing it may have deleted
  // the record since the buffer was filled.
  const TMemoryRow* row = table_->Find(BufferId(active));
  if (row == nullptr) DatabaseError(msg::kRecordNotFound, this);
  // Editing starts from the record as it is now.
  FillBuffer(active, *row);
  // The snapshot is taken after the refill, so old values are those of the table at the start of
  // the edit.
  if (old_buffer_ == nullptr) old_buffer_ = AllocRecordBuffer();
  CopyBuffer(active, old_buffer_);
}

void TMemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer active = ActiveBuffer();
  const std::vector<TBlobValue> slots = blob_slots_[active];
  // Without range, filter or order a change goes straight into the view;
  // otherwise the view is rebuilt on its next use.
  const bool mirror = ViewMirrorsTable();
  if (State() == dsEdit) {
    const uint32_t id = BufferId(active);
    TMemoryRow* row = table_->Find(id);
    if (row == nullptr) DatabaseError(msg::kRecordNotFound, this);
    // The row is changed in place, and the view shares the same row object, so a mirroring view
    // needs no further update here.
    std::memcpy(row->data.data(), active, static_cast<size_t>(row_size_));
    row->blobs = slots;
    // The table can't notice a write through the row pointer; Touch lets other data sets on it see
    // that their views are out of date.
    table_->Touch();
    cursor_ = Cursor{Cursor::kOn, id, 0};
  } else {
    std::shared_ptr<TMemoryRow> row = table_->NewRow();
    std::memcpy(row->data.data(), active, static_cast<size_t>(row_size_));
    row->blobs = slots;
    // Zero means append. Only a buffer flagged bfInserted, with the cursor on a record, goes in
    // front of that record.
    uint32_t before = 0;
    if (GetBookmarkFlag(active) == bfInserted && cursor_.kind == Cursor::kOn) before = cursor_.id;
    const uint32_t id = row->id;
    // The view takes its share of the row first, because the move into Insert leaves `row` empty;
    // the id was copied for the same reason.
    if (mirror) ViewInserted(row, before);
    table_->Insert(std::move(row), before);
    cursor_ = Cursor{Cursor::kOn, id, 0};
  }
  // Taking over the new count keeps SyncView from rebuilding a view that already holds the change.
  if (mirror) view_stamp_ = table_->ChangeCount();
  ReleaseScratch(old_buffer_);
}

void TMemoryDataSet::InternalDelete() {
  const uint32_t id = BufferId(ActiveBuffer());
  const bool mirror = ViewMirrorsTable();
  if (!table_->Delete(id)) DatabaseError(msg::kRecordNotFound, this);
  // Left on the deleted id on purpose: ViewDeleted or the next rebuild turns it into a lost
  // position. Deleting 6 from 5, 6, 7 leaves the cursor at index 1, where 7 now stands.
  cursor_ = Cursor{Cursor::kOn, id, 0};
  if (mirror) {
    ViewDeleted(id);
    view_stamp_ = table_->ChangeCount();
  }
}

// Edits lived only in the active buffer, so the table has nothing to undo.
void TMemoryDataSet::InternalCancel() { ReleaseScratch(old_buffer_); }

void TMemoryDataSet::InternalRefresh() { view_dirty_ = true; }

void TMemoryDataSet::DoOnNewRecord() {
  if (master_link_->Active() && !master_link_->Fields().empty()) {
    const std::vector<TField*> keys = DetailKeyFields();
    const std::vector<TField*>& master = master_link_->Fields();
    // Fields are paired by position and filled before the base method runs, so whatever it does
    // already finds the master's values in the record.
    for (size_t i = 0; i < keys.size() && i < master.size(); ++i) keys[i]->SetValue(master[i]->Value());
  }
  TDataSet::DoOnNewRecord();
}

bool TMemoryDataSet::GetIsIndexField(const TField* field) const {
  if (field->FieldNo() <= 0) return false;
  for (int c : index_columns_) {
    if (c == field->FieldNo() - 1) return true;
  }
  return false;
}

}  // namespace zetdb
