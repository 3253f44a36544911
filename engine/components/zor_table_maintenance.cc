// Table maintenance of the table component: create from definitions,
// delete, empty, rename, rename a column. Each works through a short-lived
// exclusive cursor under the database-use flag 3.
#include <memory>

#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/values/zor_types.h"
#include "platform/dataset/field.h"

namespace zor {

namespace {

// Sets the flag for the life of the guard.
class TableFlag {
 public:
  explicit TableFlag(TZORDataSet& data_set) : data_set_(data_set) { data_set.SetDatabaseUseFlag(dbfTable, true); }
  ~TableFlag() {
    try {
      data_set_.SetDatabaseUseFlag(dbfTable, false);
    } catch (...) {
      // The work's own exception (if any) is the one to report.
    }
  }
  TableFlag(const TableFlag&) = delete;
  TableFlag& operator=(const TableFlag&) = delete;

 private:
  TZORDataSet& data_set_;
};

// The framework's columns of a declared type that carries a size.
bool IsSizedIndexColumnType(TZORAdvancedFieldType type) {
  return type != aftGuid && (IsStringAdvancedFieldType(type) || IsBytesAdvancedFieldType(type));
}

// A declared column's default and limits in its storage type (`keep_forms`:
// in the form given, once proved to cast). An empty text means none: cast,
// it would fail every insert (an integer from "") or check nothing. A
// default that cannot be a value of the column is refused here, once,
// rather than by every insert; an expression stays text and is evaluated
// for every new record, as does the default text of a BLOB column
// (written into its stream).
void CastOrProve(TZORVariant& value, TZORBaseFieldType type, bool keep_forms) {
  if (!keep_forms) return value.Cast(type);
  TZORVariant proof;
  proof.Assign(value);
  proof.Cast(type);
}

void PrepareColumnValues(TZORAdvFieldDef& def, bool keep_forms) {
  const TZORBaseFieldType type = AdvancedToBaseFieldType(def.DataType);
  if (IsBlobBaseFieldType(type)) {
    if (!def.DefaultValue.IsNull() && def.DefaultValue.AsAnsiString().empty()) def.DefaultValue.Clear(bftVarchar);
    return;
  }
  TZORVariant& value = def.DefaultValue;
  if (!value.IsNull() && value.AsAnsiString().empty()) {
    value.Clear(type);
  } else if (!value.IsNull()) {
    bool expression = false;
    try {
      expression = IsDefaultValueExpression(value);
    } catch (const std::exception&) {
      // Not an expression that can be evaluated: a value like any other.
    }
    if (!expression) CastOrProve(value, type, keep_forms);
  }
  for (TZORVariant* limit : {&def.MinValue, &def.MaxValue}) {
    if (limit->IsNull() || limit->AsAnsiString().empty())
      limit->Clear(type);
    else
      CastOrProve(*limit, type, keep_forms);
  }
}

}  // namespace

std::unique_ptr<TZORLocalCursor> TZORTable::MaintenanceCursor() {
  auto cursor = std::make_unique<TZORLocalCursor>();
  cursor->Session = Database() != nullptr ? Database()->Handle() : nullptr;
  cursor->TableName = TableName();
  cursor->InMemory = InMemory();
  cursor->Temporary = Temporary();
  cursor->ReadOnly = false;
  cursor->Exclusive = true;
  return cursor;
}

void TZORTable::PrepareTableDefinitions(TZORFieldDefs& engine_fields, TZORIndexDefs& engine_indexes,
                                        TZORConstraintDefs& constraints) {
  // FieldDefs and IndexDefs are rebuilt here from what the caller gave.
  OwnDefinitionWrites own(*this);
  for (zetdb::TField* field : Fields()) {
    if (field->FieldKind() == zetdb::fkData && FieldDefs().FindDef(field->FieldName()) == nullptr)
      FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
  }
  TZORAdvFieldDefs& adv_fields = AdvFieldDefs();
  if (adv_fields.Count() == 0) {
    for (int i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs().Items(i).DataType() == zetdb::ftGuid) FieldDefs().Items(i).SetSize(38);
    FieldDefsToAdvFieldDefs(FieldDefs(), adv_fields);
  } else {
    for (int32_t i = 0; i < adv_fields.Count(); ++i) {
      TZORAdvFieldDef& def = adv_fields.Defs(i);
      if (def.Size != 0 && !IsStringAdvancedFieldType(def.DataType) && !IsBytesAdvancedFieldType(def.DataType))
        def.Size = 0;
      if (def.DataType == aftGuid) def.Size = 38;
    }
  }
  for (int32_t i = 0; i < adv_fields.Count(); ++i) PrepareColumnValues(adv_fields.Defs(i), keep_value_forms_);
  for (int32_t i = 0; i < adv_fields.Count(); ++i) {
    const TZORAdvFieldDef& def = adv_fields.Defs(i);
    if (def.Name.empty()) throw EZORException(err::kTableCreateTableMissingFieldName, {i + 1, TableName()});
    if (def.Size <= 0 && (IsStringAdvancedFieldType(def.DataType) || IsBytesAdvancedFieldType(def.DataType)))
      throw EZORException(err::kTableCreateTableInvalidField,
                          {TableName(), def.Name, zet::AnsiString(BaseFieldTypeToSqlName(
                                                      AdvancedToBaseFieldType(def.DataType))),
                           def.Size});
    // A compressed column needs a level of 1 to 9; the storage alone would
    // take 0 for some algorithms and store the value uncompressed.
    if (IsBlobAdvancedFieldType(def.DataType) && def.BLOBCompressionAlgorithm != caNone &&
        (def.BLOBCompressionMode == 0 || def.BLOBCompressionMode > 9))
      throw EZORException(err::kFieldDefInvalidCompressionMode, {def.Name, TableName()});
  }
  AdvFieldDefsToFieldDefs(adv_fields, FieldDefs());
  if (AdvIndexDefs().Count() == 0)
    IndexDefsToAdvIndexDefs(IndexDefs(), AdvIndexDefs());
  else
    AdvIndexDefsToIndexDefs(AdvIndexDefs(), IndexDefs());

  AdvIndexDefsToEngineIndexDefs(AdvIndexDefs(), FieldDefs(), engine_indexes);
  // A column keeps its indexed size only where it has a size to cut.
  for (int32_t i = 0; i < engine_indexes.Count(); ++i) {
    TZORIndexDef& index = *engine_indexes.GetIndexDef(i);
    for (int32_t c = 0; c < index.ColumnCount(); ++c) {
      TZORIndexColumn& column = index.GetIndexColumn(c);
      const TZORAdvFieldDef* field = adv_fields.Find(column.FieldName);
      if (field == nullptr || !IsSizedIndexColumnType(field->DataType) || column.MaxIndexedSize <= 0)
        column.MaxIndexedSize = kDefaultMaxIndexedSize;
    }
  }
  AdvFieldDefsToEngineDefs(adv_fields, engine_fields, engine_indexes, Temporary(), constraints);
}

void TZORTable::CreateTable() {
  CheckInactive();
  CheckTableNameSet();
  TableFlag flag(*this);
  std::unique_ptr<TZORLocalCursor> cursor = MaintenanceCursor();
  cursor->DisableTempFiles = InMemory() || (Database() != nullptr && (Database()->Temporary()
                                                                          ? DisableTempFiles()
                                                                          : Database()->DisableTempFiles));
  TZORFieldDefs engine_fields;
  TZORIndexDefs engine_indexes;
  TZORConstraintDefs constraints;
  PrepareTableDefinitions(engine_fields, engine_indexes, constraints);
  if (CursorInTransaction(*cursor)) throw EZORException(err::kTableCreateTableInTransaction, {"CreateTable"});

  // A table of that name is replaced, but never one that is open: the
  // cursor deletes it through an exclusive open, which a data set of this
  // process (20017) or another process (20208) refuses before anything is
  // deleted.
  cursor->CreateTable(engine_fields, engine_indexes, constraints);
  IndexDefs().SetUpdated(false);
}

void TZORTable::DeleteTable() {
  if (Active()) Close();
  CheckTableNameSet();
  TableFlag flag(*this);
  std::unique_ptr<TZORLocalCursor> cursor = MaintenanceCursor();
  if (CursorInTransaction(*cursor)) throw EZORException(err::kTableDeleteTableInTransaction, {"DeleteTable"});
  cursor->DeleteTable();
}

void TZORTable::EmptyTable() {
  CheckInactive();
  CheckTableNameSet();
  TableFlag flag(*this);
  std::unique_ptr<TZORLocalCursor> cursor = MaintenanceCursor();
  cursor->EmptyTable();
}

void TZORTable::RenameTable(const zet::AnsiString& new_table_name) {
  CheckInactive();
  CheckTableNameSet();
  {
    TableFlag flag(*this);
    std::unique_ptr<TZORLocalCursor> cursor = MaintenanceCursor();
    if (CursorInTransaction(*cursor)) throw EZORException(err::kTableRenameTableInTransaction, {"RenameTable"});
    cursor->RenameTable(new_table_name);
  }
  SetTableName(new_table_name);
}

void TZORTable::RenameField(const zet::AnsiString& field_name, const zet::AnsiString& new_field_name) {
  CheckInactive();
  const bool was_exclusive = Exclusive();
  SetExclusive(true);
  try {
    Open();
    if (CursorInTransaction(*Handle())) throw EZORException(err::kTableRenameFieldInTransaction, {"RenameField"});
    Handle()->RenameField(field_name, new_field_name);
  } catch (...) {
    Close();
    SetExclusive(was_exclusive);
    throw;
  }
  Close();
  SetExclusive(was_exclusive);
  FieldDefs().SetUpdated(false);
}

}  // namespace zor
