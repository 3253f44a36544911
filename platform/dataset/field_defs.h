// TFieldDefs: the column definitions of a data set (name, type, size,
// precision, required), from which a data set creates its default fields.
//
// A data set marks its definitions stale (Updated = false) when its
// structure may have changed; Update() then asks the data set to read them
// again (TDataSet::InitFieldDefs) and marks them up to date. Definitions
// added by hand (before creating an in-memory table) are kept as they are.
//
// FieldNo of a definition is its 1-based position; the engine's cursor
// addresses columns by FieldNo - 1.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/dataset/db_types.h"
#include "platform/types/field_type.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TComponent;
class TDataSet;
class TField;
class TFieldDefs;

enum TFieldAttribute : uint8_t {
  faHiddenCol = 1,
  faReadonly = 2,
  faRequired = 4,
  faLink = 8,
  faUnNamed = 16,
  faFixed = 32,
};
using TFieldAttributes = uint8_t;

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* owner, zet::AnsiString name, TFieldType type, int size, bool required);

  const zet::AnsiString& Name() const { return name_; }
  void SetName(const zet::AnsiString& name) { name_ = name; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes a) { attributes_ = a; }
  bool Required() const { return (attributes_ & faRequired) != 0; }
  void SetRequired(bool required);
  bool InternalCalcField() const { return internal_calc_; }
  void SetInternalCalcField(bool v) { internal_calc_ = v; }

  // 1-based position in the owning list.
  int FieldNo() const;
  int Index() const;

  // A new field of the class for DataType, named and sized after this
  // definition, owned by `owner` and attached to the list's data set.
  TField* CreateField(TComponent* owner) const;

  void Assign(const TFieldDef& source);

 private:
  TFieldDefs* owner_;
  zet::AnsiString name_;
  TFieldType data_type_;
  int size_;
  int precision_ = 0;
  TFieldAttributes attributes_ = 0;
  bool internal_calc_ = false;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataset) : dataset_(dataset) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  TDataSet* DataSet() const { return dataset_; }

  int Count() const { return static_cast<int>(defs_.size()); }
  TFieldDef& Items(int index) const;
  TFieldDef& operator[](int index) const { return Items(index); }

  // Appends a definition; an empty name raises "Field name missing".
  TFieldDef& Add(const zet::AnsiString& name, TFieldType type, int size = 0, bool required = false);
  TFieldDef& AddFieldDef();
  void Delete(int index);
  void Clear();
  void Assign(const TFieldDefs& source);

  // Position of the definition named so (ignoring ASCII case), or -1.
  int IndexOf(std::string_view name) const;
  TFieldDef* FindDef(std::string_view name) const;
  // As FindDef; raises "Field '%s' not found" when missing.
  TFieldDef& Find(std::string_view name) const;

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  // Reads the definitions from the data set when they are stale.
  void Update();

 private:
  friend class TFieldDef;
  // Tells the data set of a change made from outside Update().
  void Changed();

  TDataSet* dataset_;
  bool updating_ = false;  // inside Update(): the data set itself is writing
  std::vector<std::unique_ptr<TFieldDef>> defs_;
  bool updated_ = false;
};

}  // namespace zetdb
