// The table component: opening, indexes, key searches, ranges and
// master-detail. Maintenance is in zor_table_maintenance.cc.
#include "engine/components/zor_table.h"

#include <cstring>

#include "engine/components/zor_data_set_buffers.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/params.h"

namespace zor {

using zetdb::TField;

namespace {

// The shared table lock around a resync: tries and pause.
constexpr int32_t kSharedLockTries = 900;
constexpr int32_t kSharedLockDelay = 100;

}  // namespace

TZORTable::TZORTable(zetdb::TComponent* owner)
    : TZORDataSet(owner), master_link_(std::make_unique<zetdb::TMasterDataLink>(this)) {
  master_link_->OnMasterChange = [this](zetdb::TMasterDataLink*) { HandleMasterChange(); };
  master_link_->OnMasterDisable = [this](zetdb::TMasterDataLink*) { HandleMasterDisable(); };
}

TZORTable::~TZORTable() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report.
  }
  master_link_->SetDataSource(nullptr);
}

// --- Properties ------------------------------------------------------------------------------

void TZORTable::SetTableName(const zet::AnsiString& name) {
  if (HasState(zetdb::csReading)) {
    table_name_ = name;
    return;
  }
  if (name == table_name_) return;
  CheckInactive();
  table_name_ = name;
  IndexDefs().SetUpdated(false);
  DataEvent(zetdb::dePropertyChange);
}

void TZORTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TZORTable::SetTemporary(bool value) {
  CheckInactive();
  temporary_ = value;
  if (value) SetDatabaseName("TEMP");
}

void TZORTable::SetMasterSource(zetdb::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) zetdb::DatabaseError(zetdb::msg::kCircularDataLink, this);
  master_link_->SetDataSource(source);
}

bool TZORTable::Exists() {
  if (DatabaseName().empty()) return false;
  try {
    if (Database() != nullptr) return Database()->TableExists(table_name_);
    TZORDatabase* database = OpenDatabase();
    bool exists = false;
    try {
      exists = database->TableExists(table_name_);
    } catch (...) {
      CloseDatabase(database);
      return false;
    }
    CloseDatabase(database);
    return exists;
  } catch (...) {
    return false;
  }
}

TField* TZORTable::IndexFields(int index) const {
  if (index < 0 || index >= IndexFieldCount()) zetdb::DatabaseError(zetdb::msg::kFieldIndexError, this);
  const uint16_t field_no = IndexFieldMap().at(static_cast<size_t>(index));
  TField* field = field_no > 0 ? FieldByNumber(field_no) : nullptr;
  if (field == nullptr) {
    zet::AnsiString name;
    if (Handle() != nullptr && Handle()->IndexDefs.GetDefByName(Handle()->IndexName()) != nullptr)
      name = Handle()->IndexDefs.GetDefByName(Handle()->IndexName())->GetIndexColumn(index).FieldName;
    zetdb::DatabaseErrorFmt("Cannot access index field '%s'", {name}, this);
  }
  return field;
}

void TZORTable::SetIndexFields(int index, TField* value) { IndexFields(index)->SetValue(value->Value()); }

void TZORTable::CheckSetKeyState() const {
  if (State() != zetdb::dsSetKey || EditedKeyBuffer() == nullptr)
    zetdb::DatabaseError(zetdb::msg::kNotEditing, this);
}

bool TZORTable::KeyExclusive() const {
  CheckSetKeyState();
  return KeyExclusiveOf(EditedKeyBuffer());
}

void TZORTable::SetKeyExclusive(bool value) {
  CheckSetKeyState();
  SetKeyExclusiveOf(EditedKeyBuffer(), value);
}

int32_t TZORTable::KeyFieldCount() const {
  CheckSetKeyState();
  return KeyFieldCountOf(EditedKeyBuffer());
}

void TZORTable::SetKeyFieldCount(int32_t value) {
  CheckSetKeyState();
  SetKeyFieldCountOf(EditedKeyBuffer(), value);
}

// --- Opening ---------------------------------------------------------------------------------

void TZORTable::CheckTableNameSet() const {
  if (table_name_.find_first_not_of(" \t") == zet::AnsiString::npos)
    zetdb::DatabaseError("Missing TableName property", this);
}

std::unique_ptr<TZORLocalCursor> TZORTable::CreateTableCursor() {
  TZORDatabase* database = Database();
  auto cursor = std::make_unique<TZORLocalCursor>();
  cursor->Session = database != nullptr ? database->Handle() : nullptr;
  cursor->TableName = table_name_;
  cursor->Exclusive = exclusive_;
  cursor->ReadOnly = ReadOnly() || (database != nullptr && database->ReadOnly);
  cursor->InMemory = InMemory();
  cursor->Temporary = temporary_;
  cursor->IsRepairing = is_repairing_;
  cursor->DisableTempFiles =
      InMemory() || (database != nullptr && database->Temporary() ? disable_temp_files_
                                                                  : database != nullptr && database->DisableTempFiles);
  cursor->IsDesignMode = CursorDesignMode();
  {
    OwnDefinitionWrites own(*this);
    for (TField* field : Fields()) {
      if (field->FieldKind() == zetdb::fkData && FieldDefs().FindDef(field->FieldName()) == nullptr)
        FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    }
  }
  // The cursor makes a missing MEMORY or TEMP table of the definitions it
  // is given, so it is given some only when that is wanted.
  TZORFieldDefs engine_fields;
  TZORIndexDefs engine_indexes;
  TZORConstraintDefs constraints;
  if (IsCreatedByOpening(*cursor)) PrepareTableDefinitions(engine_fields, engine_indexes, constraints);
  cursor->OpenTableByFieldDefs(engine_fields, engine_indexes, constraints);
  TakeCursorReadOnly(*cursor);
  return cursor;
}

bool TZORTable::IsCreatedByOpening(TZORLocalCursor& cursor) {
  if (!StoreDefs() || (FieldDefs().Count() == 0 && AdvFieldDefs().Count() == 0)) return false;
  auto* session = dynamic_cast<TZORLocalSession*>(cursor.Session);
  if (session == nullptr || !session->GetConnected() || session->DiskDatabaseData() != nullptr) return false;
  return !session->TableExists(table_name_);
}

void TZORTable::DefChanged(const void* /*defs*/) {
  if (!WritingOwnDefinitions()) SetStoreDefs(true);
}

std::unique_ptr<TZORCursor> TZORTable::CreateCursorHandle() {
  CheckTableNameSet();
  IndexDefs().SetUpdated(false);
  std::unique_ptr<TZORLocalCursor> cursor = CreateTableCursor();
  ReadIndexDefs(*cursor);
  const zet::AnsiString index = ResolveIndexName(index_name_, fields_index_);
  if (!index.empty()) {
    cursor->InternalInitFieldDefs();
    cursor->SetIndexName(index);
  }
  return cursor;
}

void TZORTable::AfterInternalOpen() { ApplyMasterRange(); }

void TZORTable::ReadIndexDefs(TZORCursor& cursor) {
  OwnDefinitionWrites own(*this);
  EngineIndexDefsToAdvIndexDefs(cursor.GetIndexDefs(), AdvIndexDefs());
  AdvIndexDefsToIndexDefs(AdvIndexDefs(), IndexDefs());
  RestructureIndexDefs().Assign(AdvIndexDefs(), true);  // temporary indexes are not rebuilt
  IndexDefs().SetUpdated(true);
}

template <class Work>
void TZORTable::WithTableCursor(Work work) {
  if (Handle() != nullptr) {
    work(*Handle());
    return;
  }
  CheckTableNameSet();
  SetDatabaseUseFlag(dbfIndexList, true);
  try {
    std::unique_ptr<TZORLocalCursor> cursor = CreateTableCursor();
    work(*cursor);
  } catch (...) {
    SetDatabaseUseFlag(dbfIndexList, false);
    throw;
  }
  SetDatabaseUseFlag(dbfIndexList, false);
}

void TZORTable::UpdateIndexDefs() {
  if (IndexDefs().Updated()) return;
  WithTableCursor([&](TZORCursor& cursor) { ReadIndexDefs(cursor); });
}

void TZORTable::InitFieldDefs() {
  if (Handle() != nullptr) {
    InternalInitFieldDefs();
    return;
  }
  CheckTableNameSet();
  SetDatabaseUseFlag(dbfFieldList, true);
  try {
    std::unique_ptr<TZORLocalCursor> cursor = CreateTableCursor();
    cursor->InternalInitFieldDefs();
    OwnDefinitionWrites own(*this);
    FieldDefs().Clear();
    LoadDefinitionsFrom(*cursor);
  } catch (...) {
    SetDatabaseUseFlag(dbfFieldList, false);
    throw;
  }
  SetDatabaseUseFlag(dbfFieldList, false);
}

zet::AnsiString TZORTable::ResolveIndexName(const zet::AnsiString& text, bool by_fields) {
  if (text.empty()) return {};
  if (!by_fields) return text;
  return IndexDefs().FindIndexForFields(text).Name();
}

void TZORTable::SelectIndex(const zet::AnsiString& text, bool by_fields) {
  if (Active()) CheckBrowseMode();
  if (text == index_name_ && by_fields == fields_index_) return;
  if (Active()) {
    ChangeCursorIndex(ResolveIndexName(text, by_fields));
    ApplyMasterRange();
  }
  index_name_ = text;
  fields_index_ = by_fields;
  if (Active()) Resync(0);
}

// --- Editing ---------------------------------------------------------------------------------

void TZORTable::Post() {
  TDataSet::Post();
  if (State() == zetdb::dsSetKey) {
    FinishKeyEditing(true);
  }
}

void TZORTable::Cancel() {
  TDataSet::Cancel();
  if (State() == zetdb::dsSetKey) FinishKeyEditing(false);
}

bool TZORTable::IsRecordLocked() {
  if (Handle() == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != zetdb::bfCurrent) return false;
  // The cursor finds the record by the bookmark of the buffer it is lent.
  CursorBuffers lend(*Handle(), ActiveBuffer());
  return Handle()->IsRecordLocked();
}

int64_t TZORTable::LastAutoincValue(int32_t field_index) {
  if (Handle() == nullptr) throw EZORException(err::kTableLastAutoincValueNotOpen, {table_name_});
  return Handle()->LastAutoincValue(field_index);
}

int64_t TZORTable::LastAutoincValue(std::string_view field_name) {
  return LastAutoincValue(static_cast<int32_t>(FieldByName(field_name)->Index()));
}

void TZORTable::DoOnNewRecord() {
  if (master_link_->Active() && !master_link_->Fields().empty()) {
    const std::vector<TField*>& master = master_link_->Fields();
    for (size_t i = 0; i < master.size() && static_cast<int>(i) < IndexFieldCount(); ++i)
      IndexFields(static_cast<int>(i))->SetValue(master[i]->Value());
  }
  TDataSet::DoOnNewRecord();
  // BLOB and CLOB columns with a default get its text here (the record
  // buffer holds no BLOB values for the cursor to default); a wide CLOB
  // column stays empty. A default expression is evaluated for every new
  // record, as the cursor does for the other columns; one that fails gives
  // its own text.
  TZORCursor* cursor = Handle();
  if (cursor == nullptr) return;
  for (int32_t i = 0; i < cursor->VisibleFieldDefs.Count() && i < FieldCount(); ++i) {
    const TZORFieldDef& def = *cursor->VisibleFieldDefs.GetDef(i);
    if ((def.BaseFieldType() != bftBlob && def.BaseFieldType() != bftClob) || def.DefaultValue().IsNull()) continue;
    TField* field = Fields()[i];
    if (field == nullptr || field->FieldKind() != zetdb::fkData) continue;
    zet::AnsiString text;
    try {
      const TZORVariant* value = def.EvaluateDefaultValue();
      if (value != nullptr && !value->IsNull()) text = value->AsAnsiString();
    } catch (const std::exception&) {
      text = def.DefaultValue().AsAnsiString();
    }
    std::unique_ptr<zetdb::TStream> stream = CreateBlobStream(field, zetdb::bmWrite);
    if (stream && !text.empty()) stream->Write(text.data(), static_cast<int64_t>(text.size()));
  }
}

// --- Key editing -----------------------------------------------------------------------------

void TZORTable::StartKeyEditing(int key_index, bool clear) {
  CheckedHandle(err::kTableStartKeyEditingNoHandle);
  CheckBrowseMode();
  uint8_t* key = KeyBuffer(key_index);
  SetEditedKeyBuffer(key);
  std::memcpy(KeyBuffer(kiSave), key, static_cast<size_t>(Handle()->KeyBufferSize()));
  if (clear) ResetKeyBuffer(key);
  SetState(zetdb::dsSetKey);
  SetModified(KeyModified(key));
  DataEvent(zetdb::deDataSetChange);
}

void TZORTable::FinishKeyEditing(bool commit) {
  CheckedHandle(err::kTableFinishKeyEditingNoHandle);
  DataEvent(zetdb::deCheckBrowseMode);
  uint8_t* key = EditedKeyBuffer();
  if (commit)
    SetKeyModified(key, Modified());
  else
    std::memcpy(key, KeyBuffer(kiSave), static_cast<size_t>(Handle()->KeyBufferSize()));
  SetState(zetdb::dsBrowse);
  DataEvent(zetdb::deDataSetChange);
}

void TZORTable::SetKey() { StartKeyEditing(kiLookup, true); }
void TZORTable::EditKey() { StartKeyEditing(kiLookup, false); }
void TZORTable::SetRangeStart() { StartKeyEditing(kiRangeStart, true); }
void TZORTable::SetRangeEnd() { StartKeyEditing(kiRangeEnd, true); }
void TZORTable::EditRangeStart() { StartKeyEditing(kiRangeStart, false); }
void TZORTable::EditRangeEnd() { StartKeyEditing(kiRangeEnd, false); }

void TZORTable::FillKeyBuffer(int key_index, const std::vector<zetdb::Variant>& values) {
  CheckedHandle(err::kTableFillKeyBufferNoHandle);
  if (!IsIndexActive()) zetdb::DatabaseError("No index currently active", this);
  uint8_t* key = KeyBuffer(key_index);
  uint8_t* saved_key = EditedKeyBuffer();
  zetdb::TTempState set_key(this, zetdb::dsSetKey);
  SetEditedKeyBuffer(key);
  try {
    ResetKeyBuffer(key);
    for (size_t i = 0; i < values.size(); ++i) IndexFields(static_cast<int>(i))->SetValue(values[i]);
    SetKeyFieldCountOf(key, static_cast<int32_t>(values.size()));
    SetKeyModified(key, true);
  } catch (...) {
    SetEditedKeyBuffer(saved_key);
    throw;
  }
  SetEditedKeyBuffer(saved_key);
}

// --- Key searches ----------------------------------------------------------------------------

void TZORTable::ResyncLocked(uint8_t mode, bool first) {
  TZORCursor& cursor = *Handle();
  const bool locked = cursor.LockTable(ltS, kSharedLockTries, kSharedLockDelay, true);
  try {
    if (first)
      First();
    else
      Resync(mode);
  } catch (...) {
    if (locked) cursor.UnlockTable(ltS, true);
    throw;
  }
  if (locked) cursor.UnlockTable(ltS, true);
}

bool TZORTable::GotoKey() {
  TZORCursor& cursor = CheckedHandle(err::kTableGotoKeyNoHandle);
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  uint8_t* key = KeyBuffer(kiLookup);
  const int32_t count = KeyFieldCountOf(key);
  bool found;
  {
    CursorBuffers lend(cursor, nullptr, nullptr, key);
    cursor.KeyFieldCount = count == 0 ? IndexFieldCount() : count;
    found = cursor.FindKey(scEqual);
  }
  if (!found) return false;
  ResyncLocked(zetdb::rmExact | zetdb::rmCenter, false);
  DoAfterScroll();
  return true;
}

void TZORTable::GotoNearest() {
  TZORCursor& cursor = CheckedHandle(err::kTableGotoNearestNoHandle);
  CheckBrowseMode();
  CursorPosChanged();
  uint8_t* key = KeyBuffer(kiLookup);
  const int32_t count = KeyFieldCountOf(key);
  bool found;
  {
    CursorBuffers lend(cursor, nullptr, nullptr, key);
    cursor.KeyFieldCount = count == 0 ? IndexFieldCount() : count;
    found = cursor.FindKey(KeyExclusiveOf(key) ? scGreater : scGreaterEqual);
  }
  const bool locked = cursor.LockTable(ltS, kSharedLockTries, kSharedLockDelay, true);
  try {
    if (!found) cursor.InternalLast();
    // After the last record the window ends on it.
    Resync(found ? zetdb::rmCenter : 0);
  } catch (...) {
    if (locked) cursor.UnlockTable(ltS, true);
    throw;
  }
  if (locked) cursor.UnlockTable(ltS, true);
}

bool TZORTable::FindKey(const std::vector<zetdb::Variant>& key_values) {
  CheckBrowseMode();
  FillKeyBuffer(kiLookup, key_values);
  return GotoKey();
}

void TZORTable::FindNearest(const std::vector<zetdb::Variant>& key_values) {
  CheckBrowseMode();
  FillKeyBuffer(kiLookup, key_values);
  GotoNearest();
}

// --- Ranges ----------------------------------------------------------------------------------

bool TZORTable::SetCursorRange() {
  TZORCursor& cursor = CheckedHandle(err::kTableSetCursorRangeNoHandle);
  const size_t size = static_cast<size_t>(cursor.KeyBufferSize());
  for (int i : {kiRangeStart, kiCurRangeStart, kiRangeEnd, kiCurRangeEnd}) cursor.ClearStringFieldsGarbage(KeyBuffer(i));
  if (std::memcmp(KeyBuffer(kiRangeStart), KeyBuffer(kiCurRangeStart), size) == 0 &&
      std::memcmp(KeyBuffer(kiRangeEnd), KeyBuffer(kiCurRangeEnd), size) == 0)
    return false;
  std::memcpy(KeyBuffer(kiCurRangeStart), KeyBuffer(kiRangeStart), size);
  std::memcpy(KeyBuffer(kiCurRangeEnd), KeyBuffer(kiRangeEnd), size);
  // The range in force lives in buffers 3 and 4, so that editing the next
  // start or end leaves it alone until it is applied.
  const uint8_t* start = KeyBuffer(kiCurRangeStart);
  const uint8_t* end = KeyBuffer(kiCurRangeEnd);
  const int32_t start_count = KeyFieldCountOf(start) == 0 ? IndexFieldCount() : KeyFieldCountOf(start);
  const int32_t end_count = KeyFieldCountOf(end) == 0 ? IndexFieldCount() : KeyFieldCountOf(end);
  cursor.ApplyRange(KeyModified(start) ? start : nullptr, KeyModified(end) ? end : nullptr, start_count, end_count,
                    KeyExclusiveOf(start), KeyExclusiveOf(end));
  return true;
}

void TZORTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) ResyncLocked(0, true);
}

void TZORTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (ClearCursorRange()) ResyncLocked(0, false);
}

void TZORTable::SetRange(const std::vector<zetdb::Variant>& start_values,
                         const std::vector<zetdb::Variant>& end_values) {
  CheckBrowseMode();
  FillKeyBuffer(kiRangeStart, start_values);
  FillKeyBuffer(kiRangeEnd, end_values);
  ApplyRange();
}

// --- Master-detail ---------------------------------------------------------------------------

void TZORTable::LoadMasterRange(const std::vector<TField*>& master_fields) {
  CheckedHandle(err::kTableLoadMasterRangeNoHandle);
  uint8_t* start = KeyBuffer(kiRangeStart);
  uint8_t* saved_key = EditedKeyBuffer();
  {
    zetdb::TTempState set_key(this, zetdb::dsSetKey);
    SetEditedKeyBuffer(start);
    try {
      ResetKeyBuffer(start);
      SetKeyModified(start, true);
      for (size_t i = 0; i < master_fields.size(); ++i)
        IndexFields(static_cast<int>(i))->SetValue(master_fields[i]->Value());
      SetKeyFieldCountOf(start, static_cast<int32_t>(master_fields.size()));
    } catch (...) {
      SetEditedKeyBuffer(saved_key);
      throw;
    }
    SetEditedKeyBuffer(saved_key);
  }
  std::memcpy(KeyBuffer(kiRangeEnd), start, static_cast<size_t>(Handle()->KeyBufferSize()));
}

void TZORTable::ApplyMasterRange() {
  if (master_link_->Active() && !master_link_->Fields().empty()) {
    LoadMasterRange(master_link_->Fields());
    SetCursorRange();
  }
}

void TZORTable::HandleMasterChange() {
  CheckBrowseMode();
  LoadMasterRange(master_link_->Fields());
  ApplyRange();
}

void TZORTable::HandleMasterDisable() { CancelRange(); }

// --- Indexes ---------------------------------------------------------------------------------

bool TZORTable::CursorInTransaction(TZORCursor& cursor) const {
  return cursor.Session != nullptr && cursor.Session->InTransaction;
}

void TZORTable::AddIndex(const zet::AnsiString& name, const zet::AnsiString& fields, zetdb::TIndexOptions options,
                         const zet::AnsiString& desc_fields, const zet::AnsiString& case_ins_fields) {
  FieldDefs().Update();
  if (name.empty()) throw EZORException(err::kTableAddIndexInvalidName, {zet::AnsiString()});
  if (fields.empty()) throw EZORException(err::kTableAddIndexNoFields, {zet::AnsiString()});
  if (Active()) {
    CheckBrowseMode();
    CursorPosChanged();
  }
  WithTableCursor([&](TZORCursor& cursor) {
    if (CursorInTransaction(cursor)) throw EZORException(err::kTableAddIndexInTransaction, {"AddIndex"});
    TZORAdvIndexDef declared;
    declared.Name = name;
    declared.Fields = fields;
    declared.DescFields = desc_fields;
    declared.CaseInsFields = case_ins_fields;
    declared.Options = options;
    TZORIndexDef index;
    AdvIndexDefToIndexDef(declared, index, FieldDefs());
    cursor.InternalInitFieldDefs();
    ChangeTableDefinitions(cursor, err::kTableAddIndexTableLocked, table_name_, [&] { cursor.AddIndex(index); });
  });
  IndexDefs().SetUpdated(false);
}

void TZORTable::DeleteIndex(const zet::AnsiString& name) {
  if (Active()) CheckBrowseMode();
  WithTableCursor([&](TZORCursor& cursor) {
    if (CursorInTransaction(cursor)) throw EZORException(err::kTableDeleteIndexInTransaction, {"DeleteIndex"});
    cursor.InternalInitFieldDefs();
    ChangeTableDefinitions(cursor, err::kTableDeleteIndexTableLocked, table_name_, [&] { cursor.DeleteIndex(name); });
  });
  IndexDefs().SetUpdated(false);
}

void TZORTable::DeleteAllIndexes() {
  if (Active()) CheckBrowseMode();
  WithTableCursor([&](TZORCursor& cursor) {
    if (CursorInTransaction(cursor))
      throw EZORException(err::kTableDeleteAllIndexesInTransaction, {"DeleteAllIndexes"});
    cursor.InternalInitFieldDefs();
    ChangeTableDefinitions(cursor, err::kTableDeleteIndexTableLocked, table_name_, [&] { cursor.DeleteAllIndexes(); });
  });
  IndexDefs().SetUpdated(false);
}

void ChangeTableDefinitions(TZORCursor& cursor, const ZORError& refused, std::string_view table_name,
                            const std::function<void()>& change) {
  if (!cursor.LockTable(ltX, 50, kSharedLockDelay, true)) throw EZORException(refused, {std::string(table_name)});
  try {
    change();
  } catch (...) {
    cursor.UnlockTable(ltX, true);
    throw;
  }
  cursor.UnlockTable(ltX, true);
}

zet::AnsiString TZORTable::FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                             const std::vector<zet::AnsiString>& asc_desc,
                                             const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created) {
  zet::AnsiString name = CheckedHandle(err::kTableFindOrCreateIndexNoHandle)
                             .FindOrCreateIndex(field_names, asc_desc, case_sensitivity, is_created);
  if (is_created) IndexDefs().SetUpdated(false);
  return name;
}

bool TZORTable::IndexExists(const std::vector<zet::AnsiString>& field_names,
                            const std::vector<zet::AnsiString>& asc_desc,
                            const std::vector<zet::AnsiString>& case_sensitivity) {
  return CheckedHandle(err::kTableIndexExistsNoHandle).IndexExists(field_names, asc_desc, case_sensitivity);
}

void TZORTable::ApplyDistinct(const std::vector<zet::AnsiString>& field_names,
                              const std::vector<zet::AnsiString>& asc_desc,
                              const std::vector<zet::AnsiString>& case_sensitivity) {
  TZORCursor& cursor = CheckedHandle(err::kTableApplyDistinctNoHandle);
  cursor.ApplyDistinct(field_names, asc_desc, case_sensitivity);
  SetIndexName(cursor.IndexName());
}

void TZORTable::ApplyDistinct(TZORTable& other) {
  TZORCursor& cursor = CheckedHandle(err::kTableApplyDistinctNoHandle);
  TZORCursor& source = other.CheckedHandle(err::kTableApplyDistinctNoHandle);
  SetIndexName(source.IndexName());
  cursor.DistinctFieldCount = source.DistinctFieldCount;
  cursor.DisableRecordBitmap();
}

zet::AnsiString TZORTable::OpenForRepair() {
  CheckTableNameSet();
  SetDatabaseUseFlag(dbfRepair, true);
  is_repairing_ = true;
  zet::AnsiString report;
  try {
    report = CreateTableCursor()->RepairReport;
  } catch (...) {
    is_repairing_ = false;
    SetDatabaseUseFlag(dbfRepair, false);
    throw;
  }
  is_repairing_ = false;
  SetDatabaseUseFlag(dbfRepair, false);
  return report;
}

// --- Provider ---------------------------------------------------------------------------------

bool TZORTable::HasFieldObjects(std::string_view fields) const {
  if (FieldCount() == 0) return true;
  for (const zet::AnsiString& name : SplitNameList(fields))
    if (!name.empty() && FindField(name) == nullptr) return false;
  return true;
}

zet::AnsiString TZORTable::PSGetKeyFields() {
  zet::AnsiString keys = TZORDataSet::PSGetKeyFields();
  if (!keys.empty() || !Exists()) return keys;
  IndexDefs().Update();
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    const zetdb::TIndexDef& index = IndexDefs()[i];
    if ((index.Options() & (zetdb::ixPrimary | zetdb::ixUnique)) != 0 && HasFieldObjects(index.Fields()))
      return index.Fields();
  }
  for (zetdb::TField* field : Fields()) keys += (keys.empty() ? "" : ";") + field->FieldName();
  return keys;
}

std::unique_ptr<zetdb::TIndexDef> TZORTable::PSGetDefaultOrder() {
  IndexDefs().Update();
  const zetdb::TIndexDef* chosen = nullptr;
  if (!index_name_.empty()) {
    chosen = fields_index_ ? IndexDefs().GetIndexForFields(index_name_, false) : IndexDefs().FindDef(index_name_);
    if (chosen != nullptr && !HasFieldObjects(chosen->Fields())) chosen = nullptr;
  }
  for (const zetdb::TIndexOptions wanted : {zetdb::ixPrimary, zetdb::ixUnique}) {
    for (int i = 0; i < IndexDefs().Count() && chosen == nullptr; ++i) {
      const zetdb::TIndexDef& index = IndexDefs()[i];
      if ((index.Options() & wanted) != 0 && HasFieldObjects(index.Fields())) chosen = &index;
    }
  }
  if (chosen == nullptr) return nullptr;
  auto copy = std::make_unique<zetdb::TIndexDef>(chosen->Name(), chosen->Fields(), chosen->Options());
  copy->Assign(*chosen);
  return copy;
}

std::unique_ptr<zetdb::TIndexDefs> TZORTable::PSGetIndexDefs(zetdb::TIndexOptions types) {
  IndexDefs().Update();
  return zetdb::GetIndexDefs(IndexDefs(), types);
}

void TZORTable::PSSetParams(zetdb::TParams* params) {
  // The reset (a close and an open) comes first: after it the range of the
  // parameters would be gone again.
  PSReset();
  if (params != nullptr && params->Count() > 0) {
    Open();
    SetRangeStart();
    for (int i = 0; i < params->Count(); ++i) {
      const zetdb::TParam& param = (*params)[i];
      TField* field = param.Name().empty() ? IndexFields(i) : FieldByName(param.Name());
      field->SetValue(param.Value());
    }
    SetKeyFieldCount(params->Count());
    Post();
    std::memcpy(KeyBuffer(kiRangeEnd), KeyBuffer(kiRangeStart), static_cast<size_t>(Handle()->KeyBufferSize()));
    ApplyRange();
  } else if (Active()) {
    CancelRange();
  }
}

}  // namespace zor
