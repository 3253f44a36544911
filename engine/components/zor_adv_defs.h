// The component layer's declared table definitions: TZORAdvFieldDef(s) for
// columns and TZORAdvIndexDef(s) for indexes.
//
// They sit between the data-set framework's TFieldDefs / TIndexDefs (what
// data-aware code sees) and the engine's metadata lists (what tables are
// made of, zor_field_def.h, zor_index_def.h, zor_constraint_def.h), and
// carry everything the engine can store that the framework's lists cannot
// say: declared types, BLOB compression, auto-increment settings, defaults,
// value ranges, descending and case-insensitive columns, indexed sizes and
// temporary indexes. The table component and the SQL executor fill them;
// zor_def_conversion.h turns them into the other two forms and back.
//
// Both lists own their definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"
#include "platform/dataset/index_defs.h"
#include "platform/text/basic_types.h"

namespace zetdb {
class TDataSet;
}

namespace zor {

// A declared column's BLOB compression, in the order of the engine's
// TZORCompressionAlgorithm.
enum TCompressionAlgorithm : uint8_t { caNone, caZLIB, caBZIP, caPPM };

class TZORAdvFieldDef {
 public:
  TZORAdvFieldDef() = default;
  TZORAdvFieldDef(const TZORAdvFieldDef&) = delete;
  TZORAdvFieldDef& operator=(const TZORAdvFieldDef&) = delete;

  // Copies every member (the three values as copies).
  void Assign(const TZORAdvFieldDef& source);

  zet::AnsiString Name;
  int32_t ObjectID = -1;
  TZORAdvancedFieldType DataType = aftUnknown;
  bool Required = false;
  int32_t Size = 0;
  TZORVariant DefaultValue;  // NULL of bftUnknown until set
  TZORVariant MinValue;
  TZORVariant MaxValue;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = INT64_MAX;
  bool AutoincCycled = false;
  TCompressionAlgorithm BLOBCompressionAlgorithm = caNone;
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize = kDefaultBLOBBlockSize;
};

class TZORAdvFieldDefs {
 public:
  TZORAdvFieldDefs() = default;
  TZORAdvFieldDefs(const TZORAdvFieldDefs&) = delete;
  TZORAdvFieldDefs& operator=(const TZORAdvFieldDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  // A position outside the list raises std::out_of_range (a fault of the
  // caller, not of stored data).
  TZORAdvFieldDef& Defs(int32_t index) const { return *defs_.at(static_cast<size_t>(index)); }
  // Frees the old definition and keeps `def`.
  void SetDefs(int32_t index, std::unique_ptr<TZORAdvFieldDef> def);

  TZORAdvFieldDef& AddFieldDef();
  TZORAdvFieldDef& Add(std::string_view name, TZORAdvancedFieldType data_type, int32_t size, bool required,
                       TCompressionAlgorithm compression_algorithm = caNone, uint8_t compression_mode = 0);
  // The first definition of that name, compared without regard to case
  // (the comparator's case-insensitive equality); none raises 30349
  // "Field '%s' not found".
  void DeleteFieldDef(std::string_view field_name);
  // The first definition whose name equals `name` with ASCII letters
  // upper-cased on both sides, or null.
  TZORAdvFieldDef* Find(std::string_view name) const;
  void Clear() { defs_.clear(); }
  void Assign(const TZORAdvFieldDefs& source);

 private:
  std::vector<std::unique_ptr<TZORAdvFieldDef>> defs_;
};

class TZORAdvIndexDef {
 public:
  TZORAdvIndexDef() = default;
  TZORAdvIndexDef(const TZORAdvIndexDef&) = delete;
  TZORAdvIndexDef& operator=(const TZORAdvIndexDef&) = delete;

  void Assign(const TZORAdvIndexDef& source);

  zet::AnsiString Name;
  zet::AnsiString Fields;           // column names separated by ";" or ","
  zet::AnsiString DescFields;       // the descending columns
  zet::AnsiString CaseInsFields;    // the text columns compared ignoring case
  zetdb::TIndexOptions Options = 0;
  zet::AnsiString MaxIndexedSizes;  // per column, characters indexed
  bool Temporary = false;
};

class TZORAdvIndexDefs {
 public:
  // `dataset` (not owned) is asked by Update; it may be null.
  explicit TZORAdvIndexDefs(zetdb::TDataSet* dataset = nullptr) : dataset_(dataset) {}
  TZORAdvIndexDefs(const TZORAdvIndexDefs&) = delete;
  TZORAdvIndexDefs& operator=(const TZORAdvIndexDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  TZORAdvIndexDef& Defs(int32_t index) const { return *defs_.at(static_cast<size_t>(index)); }
  void SetDefs(int32_t index, std::unique_ptr<TZORAdvIndexDef> def);

  TZORAdvIndexDef& AddIndexDef();
  TZORAdvIndexDef& Add(std::string_view name, std::string_view fields, zetdb::TIndexOptions options,
                       bool temporary = false, std::string_view desc_fields = {},
                       std::string_view case_ins_fields = {}, std::string_view max_indexed_sizes = {});
  // None of that name (the comparator's case-insensitive equality) raises
  // 20190 "Index '%s' not found".
  void DeleteIndexDef(std::string_view index_name);
  TZORAdvIndexDef* Find(std::string_view name) const;
  void Clear() { defs_.clear(); }
  // Copies of `source`'s definitions; with skip_temporary_indexes those
  // flagged temporary, and those whose upper-cased name contains
  // "TEMPORARY", are left out.
  void Assign(const TZORAdvIndexDefs& source, bool skip_temporary_indexes = false);
  // Asks the data set to read its index definitions again.
  void Update();

  zetdb::TDataSet* DataSet() const { return dataset_; }

 private:
  zetdb::TDataSet* dataset_;
  std::vector<std::unique_ptr<TZORAdvIndexDef>> defs_;
};

}  // namespace zor
