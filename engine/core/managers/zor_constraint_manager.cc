// A table's constraints: linking, naming, index-implied constraints and the
// record check; and the conversion of an index into its constraint.
#include "engine/core/managers/zor_constraint_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_table_data.h"
#include "platform/os/random.h"

namespace zor {

namespace {

constexpr size_t kMaxNameLength = 255;

// Keeps the first 255 bytes of a longer name; a shorter one passes unchanged.
zet::AnsiString CutName(std::string_view name) {
  return zet::AnsiString(name.substr(0, std::min(name.size(), kMaxNameLength)));
}

// The bound of a CHECK constraint as message text.
zet::AnsiString BoundText(const TZORVariant& bound) { return bound.AsAnsiString(); }

}  // namespace

// The test for neither primary nor unique comes before anything is appended, so a null result
// leaves constraint_defs as it was. An index that is both primary and unique becomes a PRIMARY
// KEY.
TZORConstraintDef* IndexDefToConstraintDef(const TZORIndexDef& index_def, TZORConstraintDefs& constraint_defs) {
  if (!index_def.Primary && !index_def.Unique) return nullptr;
  TZORConstraintDefUnique& def =
      index_def.Primary ? static_cast<TZORConstraintDefUnique&>(constraint_defs.AddPK()) : constraint_defs.AddUnique();
  def.IndexName = index_def.Name;
  def.IndexObjectID = index_def.ObjectID;
  // A unique index on columns A and B gives "C_Unique$A$B"; the length limit is applied once,
  // after the last column.
  zet::AnsiString name = index_def.Primary ? "C_PK" : "C_Unique";
  for (int32_t c = 0; c < index_def.ColumnCount(); ++c) {
    const zet::AnsiString& column = index_def.GetIndexColumn(c).FieldName;
    name += "$" + column;
    // The id stays -1 until LinkObjectId finds the column by name.
    def.Columns.push_back({column, -1});
  }
  def.Name = CutName(name);
  return &def;
}

// Works from names to ids, so the columns, and for a key its index, must already be defined in the
// table. CheckConstraints and DeleteConstraintForIndexID use only the ids set here, which is why
// linking has to come before them.
void TZORBaseConstraintManager::LinkObjectId(TZORConstraintDef& constraint_def) {
  const TZORFieldDefs& fields = table_data_->FieldManager()->FieldDefs;
  switch (constraint_def.ConstraintType()) {
    case ctPK:
    case ctUnique: {
      const bool pk = constraint_def.ConstraintType() == ctPK;
      auto& def = static_cast<TZORConstraintDefUnique&>(constraint_def);
      // A table without an index manager ends in the same "index not found" error as an unknown
      // index name.
      const TZORIndexDef* index =
          table_data_->IndexManager() ? table_data_->IndexManager()->IndexDefs.GetIndexDefByName(def.IndexName) : nullptr;
      if (index == nullptr)
        throw EZORException(pk ? err::kPrimaryKeyIndexNotFound : err::kUniqueConstraintIndexNotFound, {def.IndexName});
      def.IndexObjectID = index->ObjectID;
      for (TZORConstraintColumn& column : def.Columns) {
        const TZORFieldDef* field = fields.GetFieldDefByName(column.ColumnName);
        if (field == nullptr)
          throw EZORException(pk ? err::kPrimaryKeyLinkFieldNotFound : err::kUniqueConstraintLinkFieldNotFound,
                              {column.ColumnName});
        column.ColumnObjectID = field->ObjectID;
      }
      break;
    }
    case ctNotNull:
    case ctCheck: {
      auto& def = static_cast<TZORColumnConstraintDef&>(constraint_def);
      const TZORFieldDef* field = fields.GetFieldDefByName(def.ColumnName);
      if (field == nullptr) throw EZORException(err::kConstraintManagerLinkFieldNotFound, {def.ColumnName});
      def.ColumnObjectID = field->ObjectID;
      break;
    }
    default:
      throw EZORException(err::kConstraintManagerLinkNotImplemented);
  }
}

// Runs in definition order; the first name that cannot be resolved throws, and the constraints
// after it are not linked.
void TZORBaseConstraintManager::LinkObjectIds() {
  for (int32_t i = 0; i < ConstraintDefs.Count(); ++i) LinkObjectId(*ConstraintDefs.GetDef(i));
}

// Only NOT NULL and CHECK can be named here. A key gets its name from IndexDefToConstraintDef, so
// an unnamed key ends in the exception.
void TZORBaseConstraintManager::FillConstraintAutoNames() {
  for (int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    TZORConstraintDef& def = *ConstraintDefs.GetDef(i);
    if (!def.Name.empty()) continue;
    zet::AnsiString base;
    if (def.ConstraintType() == ctNotNull || def.ConstraintType() == ctCheck) {
      const auto& column = static_cast<const TZORColumnConstraintDef&>(def);
      base = std::string("$") + (def.ConstraintType() == ctNotNull ? "C_NotNull" : "C_Check") + "$" +
             column.TableName + "$" + column.ColumnName;
    } else {
      throw EZORException(err::kConstraintManagerAutoNameNotImplemented);
    }
    // Each retry starts again from base, so digits do not pile up: if "$C_Check$T$Qty" is taken,
    // the next try is for instance "$C_Check$T$Qty812". Names given earlier in this loop are
    // already stored and count as taken.
    zet::AnsiString candidate = base;
    auto taken = [&](const zet::AnsiString& name) {
      for (int32_t j = 0; j < ConstraintDefs.Count(); ++j)
        if (j != i && ConstraintDefs.GetDef(j)->Name == name) return true;
      return false;
    };
    while (taken(candidate)) candidate = base + std::to_string(zet::ProcessRandom().Below(65535));
    def.Name = CutName(candidate);
  }
}

// The index must already be in the table's IndexDefs under its name, because the final
// LinkObjectId looks it up there rather than using index_def.
void TZORBaseConstraintManager::AddConstraintFromIndex(const TZORIndexDef& index_def) {
  TZORConstraintDef* def = IndexDefToConstraintDef(index_def, ConstraintDefs);
  if (def == nullptr) return;
  // The cast holds because IndexDefToConstraintDef returns nothing but PRIMARY KEY and UNIQUE
  // definitions.
  static_cast<TZORConstraintDefUnique*>(def)->TableName = CutName(table_data_->TableName);
  def->ObjectID = table_data_->DatabaseData->GetNewObjectId();
  LinkObjectId(*def);
}

// Matches on the linked index id, not the name, and removes the first match only. Returning
// straight after Delete means the loop never goes on over a list whose positions have shifted;
// with no match nothing happens.
void TZORBaseConstraintManager::DeleteConstraintForIndexID(int32_t index_object_id) {
  for (int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TZORConstraintDef& def = *ConstraintDefs.GetDef(i);
    if ((def.ConstraintType() == ctPK || def.ConstraintType() == ctUnique) &&
        static_cast<const TZORConstraintDefUnique&>(def).IndexObjectID == index_object_id) {
      ConstraintDefs.Delete(i);
      return;
    }
  }
}

bool TZORBaseConstraintManager::CheckConstraints(int32_t session_id, const uint8_t* new_record_buffer,
                                                 const uint8_t* old_record_buffer, bool to_insert,
                                                 const TZORPageItemID& current_record_id, bool raise_exception,
                                                 bool check_unique_indexes) {
  const TZORFieldDefs& fields = table_data_->FieldManager()->FieldDefs;
  // Turns a column's object id into its current position, which both the null bitmap and GetDef
  // need. A column that no longer exists throws even when raise_exception is false, since that is
  // broken metadata and not a bad record.
  auto column_of = [&](int32_t object_id, const ZORError& code) {
    const int32_t number = fields.GetDefNumberByObjectId(object_id);
    if (number < 0) throw EZORException(code, {object_id});
    return number;
  };
  for (int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TZORConstraintDef& def = *ConstraintDefs.GetDef(i);
    switch (def.ConstraintType()) {
      case ctPK:
      case ctUnique: {
        // Skips the whole key check, including the NULL test of a PRIMARY KEY.
        if (!check_unique_indexes) break;
        const auto& unique = static_cast<const TZORConstraintDefUnique&>(def);
        if (def.ConstraintType() == ctPK) {
          // The key is refused here only if all its columns are NULL. For a key (A, B) with A NULL
          // and B = 5 the loop stops at B and the index decides. The names collected serve the
          // error message alone.
          bool all_null = true;
          zet::AnsiString names;
          for (const TZORConstraintColumn& column : unique.Columns) {
            const int32_t number = column_of(column.ColumnObjectID, err::kPrimaryKeyFieldNotFound);
            if (!IsNullField(new_record_buffer, number)) {
              all_null = false;
              break;
            }
            if (!names.empty()) names += ",";
            names += column.ColumnName;
          }
          // Without the test for an empty column list, all_null would still be true for a key with
          // no columns and every record would be refused.
          if (all_null && !unique.Columns.empty()) {
            if (!raise_exception) return false;
            throw EZORException(err::kPrimaryKeyNullValue, {def.Name, names});
          }
        }
        if (table_data_->IsUniqueConstraintFailed(session_id, unique.IndexObjectID, new_record_buffer,
                                                  old_record_buffer, to_insert, current_record_id)) {
          if (!raise_exception) return false;
          if (def.ConstraintType() == ctPK) throw EZORException(err::kPrimaryKeyViolated, {def.Name});
          throw EZORException(err::kUniqueConstraintViolated, {def.Name});
        }
        break;
      }
      case ctNotNull: {
        const auto& column = static_cast<const TZORColumnConstraintDef&>(def);
        const int32_t number = column_of(column.ColumnObjectID, err::kNotNullConstraintFieldNotFound);
        if (IsNullField(new_record_buffer, number)) {
          if (!raise_exception) return false;
          throw EZORException(err::kNotNullConstraintViolated, {def.Name, column.ColumnName});
        }
        break;
      }
      case ctCheck: {
        const auto& check = static_cast<const TZORConstraintDefCheck&>(def);
        const int32_t number = column_of(check.ColumnObjectID, err::kCheckConstraintFieldNotFound);
        // A NULL value satisfies any CHECK; leaving here also keeps the bytes stored under a set
        // null bit from being compared.
        if (IsNullField(new_record_buffer, number)) break;
        const TZORFieldDef& field = *fields.GetDef(number);
        TZORVariant value;
        value.SetData(new_record_buffer + field.MemoryOffset(), field.MemoryDataSize(), field.BaseFieldType(), false);
        // The bound is the left side of the comparison: a minimum of 10 against a value of 7 gives
        // cmprGreater and fails, while 10 against 10 passes, so bounds are inclusive. A NULL bound
        // sets no limit.
        if (!check.MinValue.IsNull() && check.MinValue.Compare(value, false, false, false) == cmprGreater) {
          if (!raise_exception) return false;
          throw EZORException(err::kCheckConstraintBelowMinimum,
                              {def.Name, check.ColumnName, BoundText(check.MinValue)});
        }
        // Mirrors the minimum: a maximum of 100 against 101 gives cmprLower and fails.
        if (!check.MaxValue.IsNull() && check.MaxValue.Compare(value, false, false, false) == cmprLower) {
          if (!raise_exception) return false;
          throw EZORException(err::kCheckConstraintAboveMaximum,
                              {def.Name, check.ColumnName, BoundText(check.MaxValue)});
        }
        break;
      }
      default:
        // A constraint kind that cannot be checked counts as a failure, so it is never silently
        // passed over.
        if (!raise_exception) return false;
        throw EZORException(err::kConstraintManagerCheckNotImplemented);
    }
  }
  return true;
}

}  // namespace zor
