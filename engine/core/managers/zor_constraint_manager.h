// TZORBaseConstraintManager: a table's constraints (NOT NULL, CHECK,
// UNIQUE, PRIMARY KEY): binding them to the object ids of the columns and
// indexes they name, naming unnamed ones, the constraint a unique or
// primary index implies, and the check of a new or changed record.
//
// Uniqueness itself is decided by the constraint's index through
// TZORTableData::IsUniqueConstraintFailed. A check runs the constraints in
// definition order and the first violation decides; it raises the
// violation's message, or answers false without naming it.
#pragma once

#include <cstdint>

#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORTableData;

class TZORBaseConstraintManager {
 public:
  explicit TZORBaseConstraintManager(TZORTableData* table_data) : table_data_(table_data) {}
  virtual ~TZORBaseConstraintManager() = default;
  TZORBaseConstraintManager(const TZORBaseConstraintManager&) = delete;
  TZORBaseConstraintManager& operator=(const TZORBaseConstraintManager&) = delete;

  void LoadMetadata(TZORStream& stream) { ConstraintDefs.LoadFromStream(stream); }
  void SaveMetadata(TZORStream& stream) const { ConstraintDefs.SaveToStream(stream); }

  // Binds the names of one constraint to object ids: PRIMARY KEY 30325
  // "Index '%s' not found" / 30331 "Field '%s' not found"; UNIQUE 30326 /
  // 30332; NOT NULL and CHECK 30027 "Field '%s' not found"; other kinds
  // 30037 "Not implemented yet".
  void LinkObjectId(TZORConstraintDef& constraint_def);
  void LinkObjectIds();
  // Names each unnamed constraint "$C_NotNull$<table>$<column>" or
  // "$C_Check$<table>$<column>", with a random number 0 .. 65534 appended
  // while the name is taken; other kinds 30038 "Not implemented yet".
  void FillConstraintAutoNames();
  // The PRIMARY KEY or UNIQUE constraint a primary or unique index implies,
  // with a new object id, linked; nothing for other indexes.
  void AddConstraintFromIndex(const TZORIndexDef& index_def);
  void DeleteConstraintForIndexID(int32_t index_object_id);
  bool CheckConstraints(int32_t session_id, const uint8_t* new_record_buffer, const uint8_t* old_record_buffer,
                        bool to_insert, const TZORPageItemID& current_record_id, bool raise_exception,
                        bool check_unique_indexes);

  TZORConstraintDefs ConstraintDefs;

 private:
  TZORTableData* table_data_;  // owner
};

// Appends the PRIMARY KEY (primary index) or UNIQUE (unique index)
// constraint an index implies, named "C_PK" or "C_Unique" followed by "$"
// and each column name, and returns it; null for other indexes.
TZORConstraintDef* IndexDefToConstraintDef(const TZORIndexDef& index_def, TZORConstraintDefs& constraint_defs);

}  // namespace zor
