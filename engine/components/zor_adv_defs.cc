// The declared definition lists: owned definitions, looked up by name.
#include "engine/components/zor_adv_defs.h"

#include <algorithm>
#include <string>

#include "engine/core/base/zor_except.h"
#include "platform/dataset/dataset.h"
#include "platform/text/case_map.h"
#include "platform/text/collation.h"

namespace zor {

namespace {

// Used by both delete methods and by the index lookup. The column lookup compares
// ASCII-upper-cased names instead, so a name with other letters in a different case need not match
// in both.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return zet::CompareAnsi(a, b, zet::CaseSensitivity::kInsensitive) == 0;
}

template <class Def>
void ReplaceAt(std::vector<std::unique_ptr<Def>>& defs, int32_t index, std::unique_ptr<Def> def) {
  // A negative index becomes a very large size_t, so at refuses it just as it refuses one past the
  // end. The move destroys the old definition, and references to it end here.
  defs.at(static_cast<size_t>(index)) = std::move(def);
}

}  // namespace

// --- Columns ----------------------------------------------------------------------

void TZORAdvFieldDef::Assign(const TZORAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  // The ObjectID goes along with the name, so the copy still stands for the same stored column
  // when a table is restructured from it.
  ObjectID = source.ObjectID;
  DataType = source.DataType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue);
  MinValue.Assign(source.MinValue);
  MaxValue.Assign(source.MaxValue);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
  BLOBCompressionMode = source.BLOBCompressionMode;
  BLOBBlockSize = source.BLOBBlockSize;
}

void TZORAdvFieldDefs::SetDefs(int32_t index, std::unique_ptr<TZORAdvFieldDef> def) {
  ReplaceAt(defs_, index, std::move(def));
}

// Each definition has its own heap block, so the returned reference stays good while the vector
// grows. It ends when the definition is deleted or replaced, or the list is cleared.
TZORAdvFieldDef& TZORAdvFieldDefs::AddFieldDef() {
  defs_.push_back(std::make_unique<TZORAdvFieldDef>());
  return *defs_.back();
}

// Sets only what the caller passes: ObjectID stays -1, the default and range values stay NULL, and
// the block size keeps its default. Names are not compared with those in the list, so a duplicate
// is simply appended.
TZORAdvFieldDef& TZORAdvFieldDefs::Add(std::string_view name, TZORAdvancedFieldType data_type, int32_t size,
                                       bool required, TCompressionAlgorithm compression_algorithm,
                                       uint8_t compression_mode) {
  TZORAdvFieldDef& def = AddFieldDef();
  def.Name = zet::AnsiString(name);
  def.DataType = data_type;
  def.Size = size;
  def.Required = required;
  def.BLOBCompressionAlgorithm = compression_algorithm;
  def.BLOBCompressionMode = compression_mode;
  return def;
}

void TZORAdvFieldDefs::DeleteFieldDef(std::string_view field_name) {
  auto it = std::find_if(defs_.begin(), defs_.end(),
                         [&](const auto& def) { return SameTextIgnoringCase(def->Name, field_name); });
  if (it == defs_.end()) throw EZORException(err::kAdvFieldDefsDeleteNotFound, {std::string(field_name)});
  // Later definitions move down one place: after B is deleted from A, B, C, position 1 holds C. A
  // loop that deletes by name while counting up has to allow for that.
  defs_.erase(it);
}

TZORAdvFieldDef* TZORAdvFieldDefs::Find(std::string_view name) const {
  const std::string key = zet::AsciiUpperCase(name);
  for (const auto& def : defs_)
    if (zet::AsciiUpperCase(def->Name) == key) return def.get();
  return nullptr;
}

void TZORAdvFieldDefs::Assign(const TZORAdvFieldDefs& source) {
  // Has to come before Clear, which would otherwise destroy the very definitions that are to be
  // copied.
  if (&source == this) return;
  Clear();
  for (const auto& def : source.defs_) AddFieldDef().Assign(*def);
}

// --- Indexes ----------------------------------------------------------------------

void TZORAdvIndexDef::Assign(const TZORAdvIndexDef& source) {
  if (&source == this) return;
  Name = source.Name;
  Fields = source.Fields;
  DescFields = source.DescFields;
  CaseInsFields = source.CaseInsFields;
  Options = source.Options;
  MaxIndexedSizes = source.MaxIndexedSizes;
  Temporary = source.Temporary;
}

void TZORAdvIndexDefs::SetDefs(int32_t index, std::unique_ptr<TZORAdvIndexDef> def) {
  ReplaceAt(defs_, index, std::move(def));
}

TZORAdvIndexDef& TZORAdvIndexDefs::AddIndexDef() {
  defs_.push_back(std::make_unique<TZORAdvIndexDef>());
  return *defs_.back();
}

TZORAdvIndexDef& TZORAdvIndexDefs::Add(std::string_view name, std::string_view fields, zetdb::TIndexOptions options,
                                       bool temporary, std::string_view desc_fields,
                                       std::string_view case_ins_fields, std::string_view max_indexed_sizes) {
  TZORAdvIndexDef& def = AddIndexDef();
  def.Name = zet::AnsiString(name);
  def.Fields = zet::AnsiString(fields);
  def.Options = options;
  def.Temporary = temporary;
  def.DescFields = zet::AnsiString(desc_fields);
  def.CaseInsFields = zet::AnsiString(case_ins_fields);
  def.MaxIndexedSizes = zet::AnsiString(max_indexed_sizes);
  return def;
}

void TZORAdvIndexDefs::DeleteIndexDef(std::string_view index_name) {
  auto it = std::find_if(defs_.begin(), defs_.end(),
                         [&](const auto& def) { return SameTextIgnoringCase(def->Name, index_name); });
  if (it == defs_.end()) throw EZORException(err::kAdvIndexDefsDeleteNotFound, {std::string(index_name)});
  defs_.erase(it);
}

// With duplicate names the first one wins. The pointer belongs to the list and is null when
// nothing matches.
TZORAdvIndexDef* TZORAdvIndexDefs::Find(std::string_view name) const {
  for (const auto& def : defs_)
    if (SameTextIgnoringCase(def->Name, name)) return def.get();
  return nullptr;
}

// The data set link is not copied, so Update goes on asking the data set this list was made for.
void TZORAdvIndexDefs::Assign(const TZORAdvIndexDefs& source, bool skip_temporary_indexes) {
  if (&source == this) return;
  Clear();
  for (const auto& def : source.defs_) {
    // The name test finds the word anywhere and in any case: My_Temporary_1 is left out even when
    // its Temporary flag is false.
    if (skip_temporary_indexes &&
        (def->Temporary || zet::AnsiUpperCase(def->Name).find("TEMPORARY") != std::string::npos))
      continue;
    AddIndexDef().Assign(*def);
  }
}

void TZORAdvIndexDefs::Update() {
  if (dataset_ != nullptr) dataset_->UpdateIndexDefs();
}

}  // namespace zor
