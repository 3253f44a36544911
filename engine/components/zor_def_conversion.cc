// Conversions among the framework's, the component layer's and the
// engine's table definitions.
#include "engine/components/zor_def_conversion.h"

#include <algorithm>
#include <string>

#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/text/zor_number_text.h"
#include "platform/dataset/field_string.h"
#include "platform/text/case_map.h"
#include "platform/text/collation.h"

namespace zor {

namespace {

// Translates table definitions between three layers by rebuilding a target list entry by entry
// from a source list. Towards the engine, column attributes such as required flags and value
// ranges are split off into separate constraints; on the way back those constraints are matched to
// columns by object id and folded in. Index column attributes travel as text lists of names, which
// SplitNameList takes apart and JoinNames puts together. Converting an index for the engine looks
// its names up in the framework's column list, so that list has to be filled beforehand. The
// functions keep no state between calls; everything passes through their arguments.
constexpr size_t kMaxNameLength = 255;

// Column, index and index-column names all go through this same cut on their way to the engine, so
// an overlong name is shortened identically wherever it is used and still matches itself.
zet::AnsiString CutName(std::string_view name) {
  return zet::AnsiString(name.substr(0, std::min(name.size(), kMaxNameLength)));
}

// Blanks and control characters off both ends.
std::string_view Trimmed(std::string_view text) {
  // The result is a view into the caller's text, not a copy, so it must not outlive that text. The
  // casts to unsigned char keep bytes of 0x80 and above from counting as negative, and so as
  // control characters, where char is signed. For text of blanks only, begin runs up to end and
  // the result is empty.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// Ignores case, so a DescFields entry "name" marks the index column "Name".
bool ListContains(const std::vector<zet::AnsiString>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const zet::AnsiString& entry) {
    return zet::CompareAnsi(entry, name, zet::CaseSensitivity::kInsensitive) == 0;
  });
}

// Counterpart of SplitNameList: ";" goes between entries only, so "A" and "B" give "A;B" and an
// empty vector gives an empty text.
zet::AnsiString JoinNames(const std::vector<zet::AnsiString>& names) {
  zet::AnsiString text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ';';
    text += names[i];
  }
  return text;
}

// Maps by name and turns every algorithm not listed into caNone, whereas AdvFieldDefsToEngineDefs
// goes the other way with a plain cast.
TCompressionAlgorithm ToDeclaredCompression(TZORCompressionAlgorithm algorithm) {
  switch (algorithm) {
    case acaZLIB: return caZLIB;
    case acaBZIP: return caBZIP;
    case acaPPM: return caPPM;
    default: return caNone;
  }
}

int32_t ColumnNumberOfObject(const TZORFieldDefs& field_defs, int32_t object_id) {
  return field_defs.GetDefNumberByObjectId(object_id);
}

// The visible column that shows table column `column_no`, or null.
TZORAdvFieldDef* VisibleDefOfColumn(const TZORFieldDefs& visible_field_defs, TZORAdvFieldDefs& adv_field_defs,
                                    int32_t column_no) {
  // Relies on both lists running in parallel: entry i of the declared list was built from visible
  // column i. FieldNoReference holds the column's number in the full table, which can differ from
  // i when columns are hidden or reordered.
  for (int32_t i = 0; i < visible_field_defs.Count() && i < adv_field_defs.Count(); ++i)
    if (visible_field_defs.GetDef(i)->FieldNoReference == column_no) return &adv_field_defs.Defs(i);
  return nullptr;
}

}  // namespace

void FieldDefsToEngineFieldDefs(const zetdb::TFieldDefs& field_defs, TZORFieldDefs& engine_field_defs) {
  engine_field_defs.Clear();
  for (int i = 0; i < field_defs.Count(); ++i) {
    const zetdb::TFieldDef& def = field_defs[i];
    // Only name and type are set here; the remaining attributes stay as AddCreated leaves them.
    TZORFieldDef& column = engine_field_defs.AddCreated();
    column.Name = CutName(def.Name());
    column.SetFieldDefDataType(DataTypeToAdvancedFieldType(def.DataType()), def.Size());
  }
}

void AdvFieldDefsToFieldDefs(const TZORAdvFieldDefs& adv_field_defs, zetdb::TFieldDefs& field_defs) {
  field_defs.Clear();
  for (int32_t i = 0; i < adv_field_defs.Count(); ++i) {
    const TZORAdvFieldDef& def = adv_field_defs.Defs(i);
    // Only these four attributes are passed on; ranges, defaults, auto-increment and BLOB settings
    // do not reach the framework's list.
    field_defs.Add(def.Name, AdvancedFieldTypeToDataType(def.DataType), def.Size, def.Required);
  }
}

void FieldDefsToAdvFieldDefs(const zetdb::TFieldDefs& field_defs, TZORAdvFieldDefs& adv_field_defs) {
  adv_field_defs.Clear();
  for (int i = 0; i < field_defs.Count(); ++i) {
    const zetdb::TFieldDef& def = field_defs[i];
    adv_field_defs.Add(def.Name(), DataTypeToAdvancedFieldType(def.DataType()), def.Size(), def.Required());
  }
}

void AdvFieldDefsToEngineDefs(const TZORAdvFieldDefs& adv_field_defs, TZORFieldDefs& field_defs,
                              const TZORIndexDefs& index_defs, bool temporary, TZORConstraintDefs& constraint_defs) {
  field_defs.Clear();
  // Cleared once, before both loops, because the column loop and the index loop append to the same
  // list: column constraints come first, index constraints after them.
  constraint_defs.Clear();
  for (int32_t i = 0; i < adv_field_defs.Count(); ++i) {
    const TZORAdvFieldDef& def = adv_field_defs.Defs(i);
    TZORFieldDef& column = field_defs.AddCreated();
    column.Name = CutName(def.Name);
    column.SetFieldDefDataType(def.DataType, def.Size);
    // The cast carries the numeric value across, so both enums have to number the algorithms
    // alike.
    column.BLOBCompressionAlgorithm = static_cast<TZORCompressionAlgorithm>(def.BLOBCompressionAlgorithm);
    column.BLOBCompressionMode = def.BLOBCompressionMode;
    column.BLOBBlockSize = def.BLOBBlockSize > 0 ? def.BLOBBlockSize : kDefaultBLOBBlockSize;
    column.AutoincIncrement = def.AutoincIncrement;
    column.AutoincInitialValue = def.AutoincInitialValue;
    column.AutoincMinValue = def.AutoincMinValue;
    column.AutoincMaxValue = def.AutoincMaxValue;
    column.AutoincCycled = def.AutoincCycled;
    column.SetDefaultValue(def.DefaultValue);
    // Skips just the NOT NULL and CHECK steps for this column; the index loop below still runs for
    // a temporary table.
    if (temporary) continue;
    // Uses the shortened column.Name, not def.Name, so that the constraint refers to the name the
    // engine column really has.
    if (def.Required) constraint_defs.AddNotNull().ColumnName = column.Name;
    // One bound is enough for a CHECK, and both are copied as they are: a minimum of 1 with a null
    // maximum gives a check holding 1 and null.
    if (!def.MinValue.IsNull() || !def.MaxValue.IsNull()) {
      TZORConstraintDefCheck& check = constraint_defs.AddCheck();
      check.ColumnName = column.Name;
      check.MinValue.Assign(def.MinValue);
      check.MaxValue.Assign(def.MaxValue);
    }
  }
  for (int32_t i = 0; i < index_defs.Count(); ++i) IndexDefToConstraintDef(*index_defs.GetIndexDef(i), constraint_defs);
}

void EngineDefsToAdvFieldDefs(const TZORFieldDefs& visible_field_defs, const TZORFieldDefs& all_field_defs,
                              const TZORConstraintDefs& constraint_defs, TZORAdvFieldDefs& adv_field_defs) {
  adv_field_defs.Clear();
  for (int32_t i = 0; i < visible_field_defs.Count(); ++i) {
    const TZORFieldDef& column = *visible_field_defs.GetDef(i);
    // Exactly one entry is added per visible column, in the same order; VisibleDefOfColumn depends
    // on that pairing later.
    TZORAdvFieldDef& def = adv_field_defs.AddFieldDef();
    def.Name = column.Name;
    def.ObjectID = column.ObjectID;
    def.DataType = column.AdvancedFieldType();
    // A GUID column is declared with size 0 whatever size the engine reports for it.
    def.Size = column.AdvancedFieldType() == aftGuid ? 0 : column.FieldSize();
    def.AutoincIncrement = column.AutoincIncrement;
    def.AutoincInitialValue = column.AutoincInitialValue;
    def.AutoincMinValue = column.AutoincMinValue;
    def.AutoincMaxValue = column.AutoincMaxValue;
    def.AutoincCycled = column.AutoincCycled;
    def.BLOBCompressionAlgorithm = ToDeclaredCompression(column.BLOBCompressionAlgorithm);
    def.BLOBCompressionMode = column.BLOBCompressionMode;
    def.BLOBBlockSize = column.BLOBBlockSize;
    def.DefaultValue.Assign(column.DefaultValue());
  }
  // Runs after all columns have been added, since a constraint may belong to any of them.
  for (int32_t i = 0; i < constraint_defs.Count(); ++i) {
    const TZORConstraintDef& constraint = *constraint_defs.GetDef(i);
    switch (constraint.ConstraintType()) {
      case ctPK:
      case ctUnique:
        break;
      case ctNotNull:
      case ctCheck: {
        const bool not_null = constraint.ConstraintType() == ctNotNull;
        const auto& column_constraint = static_cast<const TZORColumnConstraintDef&>(constraint);
        // Looks among all columns, not just the visible ones, so that a constraint on a hidden
        // column can be told from one whose column does not exist. The first is skipped below, the
        // second raises.
        const int32_t column_no = ColumnNumberOfObject(all_field_defs, column_constraint.ColumnObjectID);
        if (column_no < 0)
          throw EZORException(not_null ? err::kAdvFieldDefsNotNullFieldNotFound : err::kAdvFieldDefsCheckFieldNotFound,
                              {column_constraint.ColumnObjectID});
        TZORAdvFieldDef* def = VisibleDefOfColumn(visible_field_defs, adv_field_defs, column_no);
        // The column exists but is not shown, so there is no declared column to receive the
        // constraint.
        if (def == nullptr) break;
        if (not_null) {
          def->Required = true;
        } else {
          // The cast is valid because ConstraintType has already narrowed the kind to ctCheck
          // here. Should a column have several checks, the last one's range replaces the earlier
          // ones.
          const auto& check = static_cast<const TZORConstraintDefCheck&>(constraint);
          def->MinValue.Assign(check.MinValue);
          def->MaxValue.Assign(check.MaxValue);
        }
        break;
      }
      default:
        throw EZORException(err::kAdvFieldDefsConstraintKindUnknown);
    }
  }
}

void RefuseTextLongerThanAField(zetdb::TFieldType type, int32_t size, std::string_view name) {
  // Other types pass whatever their size. A size of exactly kMaxStringSize is accepted; one more
  // raises.
  const bool text = type == zetdb::ftString || type == zetdb::ftFixedChar || type == zetdb::ftWideString ||
                    type == zetdb::ftFixedWideChar;
  if (text && size > zetdb::kMaxStringSize)
    throw EZORException(err::kFieldDefsTextFieldTooLong, {name, size, zetdb::kMaxStringSize});
}

void EngineDefsToFieldDefs(const TZORFieldDefs& field_defs, const TZORConstraintDefs& constraint_defs,
                           zetdb::TFieldDefs& target, const std::function<std::string(int32_t)>& title) {
  target.Clear();
  for (int32_t i = 0; i < field_defs.Count(); ++i) {
    const TZORFieldDef& column = *field_defs.GetDef(i);
    const zetdb::TFieldType type = AdvancedFieldTypeToDataType(column.AdvancedFieldType());
    // A GUID is excluded explicitly, so it is added with size 0 even if its engine type counts as
    // sized.
    const bool sized = type != zetdb::ftGuid && IsSizedAdvancedFieldType(column.AdvancedFieldType());
    // The engine holds longer text than a field of the framework does (a
    // long literal in a select list makes such a column): say so with the
    // engine's code before the framework refuses the size.
    RefuseTextLongerThanAField(type, column.FieldSize(), title ? title(i) : column.Name);
    // Each column starts as not required; the loop below sets the flag once all columns can be
    // found by name.
    target.Add(column.Name, type, sized ? column.FieldSize() : 0, false);
  }
  for (int32_t i = 0; i < constraint_defs.Count(); ++i) {
    const TZORConstraintDef& constraint = *constraint_defs.GetDef(i);
    if (constraint.ConstraintType() != ctNotNull) continue;
    const auto& not_null = static_cast<const TZORColumnConstraintDef&>(constraint);
    const TZORFieldDef* column = field_defs.GetDefByObjectId(not_null.ColumnObjectID);
    // A NOT NULL constraint whose column is not in this list is passed over, unlike in
    // EngineDefsToAdvFieldDefs, which raises when the object id is unknown.
    if (column == nullptr) continue;
    zetdb::TFieldDef* def = target.FindDef(column->Name);
    if (def != nullptr && def->DataType() != zetdb::ftAutoInc) def->SetRequired(true);
  }
}

void AdvIndexDefToIndexDef(const TZORAdvIndexDef& adv_index_def, TZORIndexDef& index_def,
                           const zetdb::TFieldDefs& field_defs) {
  // Name and column list are checked before index_def is touched, so these two errors leave it
  // unchanged; the errors raised in the loop below do not.
  if (adv_index_def.Name.empty()) throw EZORException(err::kAdvIndexDefEmptyName, {std::string()});
  if (adv_index_def.Fields.empty()) throw EZORException(err::kAdvIndexDefNoFields, {std::string()});
  index_def.Name = CutName(adv_index_def.Name);
  index_def.IndexType = itBTree;
  index_def.Unique = (adv_index_def.Options & zetdb::ixUnique) != 0;
  index_def.Primary = (adv_index_def.Options & zetdb::ixPrimary) != 0;
  index_def.Temporary = adv_index_def.Temporary;
  const std::vector<zet::AnsiString> fields = SplitNameList(adv_index_def.Fields);
  const std::vector<zet::AnsiString> desc_fields = SplitNameList(adv_index_def.DescFields);
  const std::vector<zet::AnsiString> case_ins_fields = SplitNameList(adv_index_def.CaseInsFields);
  const std::vector<zet::AnsiString> max_sizes = SplitNameList(adv_index_def.MaxIndexedSizes);
  // Columns must be allocated before the loop, which fills them in by position through
  // GetIndexColumn.
  index_def.SetColumnCount(static_cast<int32_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const zet::AnsiString& name = fields[i];
    // Looked up with the full name as declared; only the copy stored in the engine's index is
    // shortened.
    if (field_defs.FindDef(name) == nullptr) throw EZORException(err::kAdvIndexDefUnknownField, {name});
    TZORIndexColumn& column = index_def.GetIndexColumn(static_cast<int32_t>(i));
    column.FieldName = CutName(name);
    // The option covers all columns only while DescFields is empty; once names are listed, the
    // list alone decides. With Fields "A;B" and ixDescending set, an empty DescFields makes both
    // descending, while DescFields "B" leaves A ascending. CaseInsFields and ixCaseInsensitive
    // work the same way.
    column.Descending = ListContains(desc_fields, name) ||
                        ((adv_index_def.Options & zetdb::ixDescending) != 0 && adv_index_def.DescFields.empty());
    column.CaseInsensitive =
        ListContains(case_ins_fields, name) ||
        ((adv_index_def.Options & zetdb::ixCaseInsensitive) != 0 && adv_index_def.CaseInsFields.empty());
    column.MaxIndexedSize = kDefaultMaxIndexedSize;
    // Sizes belong to columns by position, and a missing or empty entry keeps the default: for
    // three columns, "10;;30" gives 10, 20 and 30, and "10" gives 10, 20 and 20. An explicit 0 is
    // accepted and stored as 0.
    if (i < max_sizes.size() && !max_sizes[i].empty()) {
      int32_t size = 0;
      if (!TryStrToInt(max_sizes[i], size) || size < 0)
        throw EZORException(err::kAdvIndexDefInvalidIndexedSize, {max_sizes[i]});
      column.MaxIndexedSize = size;
    }
  }
}

void AdvIndexDefsToEngineIndexDefs(const TZORAdvIndexDefs& adv_index_defs, const zetdb::TFieldDefs& field_defs,
                                   TZORIndexDefs& index_defs) {
  index_defs.Clear();
  for (int32_t i = 0; i < adv_index_defs.Count(); ++i)
    AdvIndexDefToIndexDef(adv_index_defs.Defs(i), index_defs.AddCreated(), field_defs);
}

void AdvIndexDefsToIndexDefs(const TZORAdvIndexDefs& adv_index_defs, zetdb::TIndexDefs& index_defs) {
  index_defs.Clear();
  // Compares whole texts after trimming the ends and folding case, not name by name: "A;B" matches
  // " a;b", but not "B;A" or "A,B".
  const auto same_list = [](std::string_view a, std::string_view b) {
    return zet::AnsiUpperCase(Trimmed(a)) == zet::AnsiUpperCase(Trimmed(b));
  };
  for (int32_t i = 0; i < adv_index_defs.Count(); ++i) {
    const TZORAdvIndexDef& def = adv_index_defs.Defs(i);
    // Starts from the declared options and only adds flags, so an option already set stays set
    // even if the lists differ.
    zetdb::TIndexOptions options = def.Options;
    if (same_list(def.Fields, def.DescFields)) options |= zetdb::ixDescending;
    if (same_list(def.Fields, def.CaseInsFields)) options |= zetdb::ixCaseInsensitive;
    zetdb::TIndexDef& index = index_defs.Add(def.Name, def.Fields, options);
    // The lists are handed over besides the options, so an index with only some columns descending
    // keeps that detail. Indexed sizes and the temporary flag are not passed on.
    index.SetDescFields(def.DescFields);
    index.SetCaseInsFields(def.CaseInsFields);
  }
}

void IndexDefsToAdvIndexDefs(const zetdb::TIndexDefs& index_defs, TZORAdvIndexDefs& adv_index_defs) {
  adv_index_defs.Clear();
  for (int i = 0; i < index_defs.Count(); ++i) {
    const zetdb::TIndexDef& def = index_defs[i];
    TZORAdvIndexDef& adv = adv_index_defs.AddIndexDef();
    adv.Name = def.Name();
    adv.Fields = def.Fields();
    adv.DescFields = def.DescFields();
    adv.CaseInsFields = def.CaseInsFields();
    // Indexed sizes and the temporary flag are not set from the framework's index; they stay as
    // AddIndexDef leaves them.
    adv.Options = def.Options();
  }
}

void IndexDefToAdvIndexDef(const TZORIndexDef& index_def, TZORAdvIndexDef& adv_index_def) {
  std::vector<zet::AnsiString> fields, desc_fields, case_ins_fields, sizes;
  for (int32_t i = 0; i < index_def.ColumnCount(); ++i) {
    const TZORIndexColumn& column = index_def.GetIndexColumn(i);
    fields.push_back(column.FieldName);
    if (column.Descending) desc_fields.push_back(column.FieldName);
    if (column.CaseInsensitive) case_ins_fields.push_back(column.FieldName);
    // Every column contributes a size, defaults included, so the size list stays aligned with
    // Fields by position.
    sizes.push_back(std::to_string(column.MaxIndexedSize));
  }
  adv_index_def.Fields = JoinNames(fields);
  adv_index_def.DescFields = JoinNames(desc_fields);
  adv_index_def.CaseInsFields = JoinNames(case_ins_fields);
  adv_index_def.MaxIndexedSizes = JoinNames(sizes);
  // Direction and case handling are expressed through the lists alone. Columns A ascending with
  // size 20 and B descending with size 10 give Fields "A;B", DescFields "B" and MaxIndexedSizes
  // "20;10", which AdvIndexDefToIndexDef reads back to the same columns.
  adv_index_def.Options = static_cast<zetdb::TIndexOptions>((index_def.Unique ? zetdb::ixUnique : 0) |
                                                            (index_def.Primary ? zetdb::ixPrimary : 0));
  adv_index_def.Temporary = index_def.Temporary;
  adv_index_def.Name = index_def.Name;
}

void EngineIndexDefsToAdvIndexDefs(const TZORIndexDefs& index_defs, TZORAdvIndexDefs& adv_index_defs) {
  adv_index_defs.Clear();
  for (int32_t i = 0; i < index_defs.Count(); ++i)
    IndexDefToAdvIndexDef(*index_defs.GetIndexDef(i), adv_index_defs.AddIndexDef());
}

bool FieldDefsContain(const zetdb::TFieldDefs& field_defs, std::string_view name) {
  // The searched name is folded once, ahead of the loop, instead of for each column.
  const zet::AnsiString key = zet::AnsiUpperCase(name);
  for (int i = 0; i < field_defs.Count(); ++i)
    if (zet::AnsiUpperCase(field_defs[i].Name()) == key) return true;
  return false;
}

std::vector<zet::AnsiString> SplitNameList(std::string_view text) {
  std::vector<zet::AnsiString> list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != ';' && text[end] != ',') ++end;
    // Empty entries between separators are kept because AdvIndexDefToIndexDef matches sizes to
    // columns by position.
    list.emplace_back(Trimmed(text.substr(start, end - start)));
    // Steps over the separator, or past the end after the last entry, which ends the loop. So
    // "A;;B" gives three entries, while "A;B;" gives two, with no empty one for the trailing
    // separator.
    start = end + 1;
  }
  return list;
}

}  // namespace zor
