// Conversions among the three forms of a table's definitions: the data-set
// framework's TFieldDefs / TIndexDefs, the component layer's declared
// TZORAdvFieldDefs / TZORAdvIndexDefs (zor_adv_defs.h) and the engine's
// TZORFieldDefs / TZORIndexDefs / TZORConstraintDefs.
//
// The table component and the data set call them when tables are created,
// opened and restructured. Every routine clears its target first (the
// constraint an index implies, IndexDefToConstraintDef in
// zor_constraint_manager.h, is appended instead). A routine that raises
// leaves its target partly filled.
//
// Constraints are derived, not declared: a required column becomes a NOT
// NULL constraint, a column with a value range a CHECK constraint, a
// primary or unique index a PRIMARY KEY or UNIQUE constraint; reading a
// table's definitions back folds them into the columns again.
//
// Index column lists are texts of names separated by ";" or ","
// (SplitNameList). An index column's indexed size defaults to 20
// characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/zor_adv_defs.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/index_defs.h"

namespace zor {

// The indexed size of a text column whose declaration names none.
inline constexpr int32_t kDefaultMaxIndexedSize = 20;

// Name and type of each column (30289 for a framework type without a
// declared type).
void FieldDefsToEngineFieldDefs(const zetdb::TFieldDefs& field_defs, TZORFieldDefs& engine_field_defs);
// Name, framework type, size and required flag, both ways.
void AdvFieldDefsToFieldDefs(const TZORAdvFieldDefs& adv_field_defs, zetdb::TFieldDefs& field_defs);
void FieldDefsToAdvFieldDefs(const zetdb::TFieldDefs& field_defs, TZORAdvFieldDefs& adv_field_defs);

// The engine's columns, and the constraints the declarations imply (none
// from the columns of a temporary table; those of the indexes always).
// A block size of 0 or less becomes the engine's default.
void AdvFieldDefsToEngineDefs(const TZORAdvFieldDefs& adv_field_defs, TZORFieldDefs& field_defs,
                              const TZORIndexDefs& index_defs, bool temporary, TZORConstraintDefs& constraint_defs);
// The declared columns of the visible columns, with NOT NULL and CHECK
// constraints folded in (found by object id among all columns: 30032 /
// 30031 "Field #%d not found"); PRIMARY KEY and UNIQUE are skipped, any
// other kind raises 30039 "Not implemented yet".
void EngineDefsToAdvFieldDefs(const TZORFieldDefs& visible_field_defs, const TZORFieldDefs& all_field_defs,
                              const TZORConstraintDefs& constraint_defs, TZORAdvFieldDefs& adv_field_defs);
// The framework's columns: sized only where the declared type carries a
// size (never a GUID); required where a NOT NULL constraint says so,
// except auto-increment columns. A text column longer than the framework's
// longest text field (zetdb::kMaxStringSize) raises 43203, naming the
// column by `title` of its number when given.
void EngineDefsToFieldDefs(const TZORFieldDefs& field_defs, const TZORConstraintDefs& constraint_defs,
                           zetdb::TFieldDefs& target, const std::function<std::string(int32_t)>& title = {});
// 43203 when a column of `type` is text of more than a text field of the
// framework holds (zetdb::kMaxStringSize) at `size` characters; `name` is
// what the message calls the column.
void RefuseTextLongerThanAField(zetdb::TFieldType type, int32_t size, std::string_view name);

// One declared index as an engine index over the framework's columns:
// 20048 "Invalid index name '%s'" for an empty name, 20049 "Cannot find
// index field '%s'" for an empty column list, 20050 for a column the
// framework's list lacks; an indexed size that is not a number of 0 or
// more raises 42001.
void AdvIndexDefToIndexDef(const TZORAdvIndexDef& adv_index_def, TZORIndexDef& index_def,
                           const zetdb::TFieldDefs& field_defs);
void AdvIndexDefsToEngineIndexDefs(const TZORAdvIndexDefs& adv_index_defs, const zetdb::TFieldDefs& field_defs,
                                   TZORIndexDefs& index_defs);
// Declared indexes as the framework's: ixDescending added when every
// column is descending, ixCaseInsensitive when every column ignores case.
void AdvIndexDefsToIndexDefs(const TZORAdvIndexDefs& adv_index_defs, zetdb::TIndexDefs& index_defs);
void IndexDefsToAdvIndexDefs(const zetdb::TIndexDefs& index_defs, TZORAdvIndexDefs& adv_index_defs);
void IndexDefToAdvIndexDef(const TZORIndexDef& index_def, TZORAdvIndexDef& adv_index_def);
void EngineIndexDefsToAdvIndexDefs(const TZORIndexDefs& index_defs, TZORAdvIndexDefs& adv_index_defs);

// A definition of that name, both sides upper-cased with the case tables.
bool FieldDefsContain(const zetdb::TFieldDefs& field_defs, std::string_view name);
// "," counts as ";"; the entries up to each ";" (or the end), trimmed of
// blanks and control characters, empty entries included.
std::vector<zet::AnsiString> SplitNameList(std::string_view text);

}  // namespace zor
