// A table's constraints: NOT NULL, CHECK (a column between two bounds),
// UNIQUE and PRIMARY KEY (over an index), and their list.
//
// Stream forms, after the definition part (zor_meta_object_def.h):
//   NOT NULL     int32 TableSchemaObjectID, TableObjectID, ColumnObjectID,
//                then TableSchemaName, TableName, ColumnName, each
//                byte-counted (zor_stream_fields.h)
//   CHECK        the same, then MinValue and MaxValue in the TZORVariant
//                form
//   UNIQUE, PK   int32 TableSchemaObjectID, TableObjectID, IndexObjectID,
//                then TableSchemaName, TableName, IndexName, each
//                int32-counted, then int32 column count and per column its
//                int32 ColumnObjectID and its int32-counted name
//   list         int32 count (10158 / 10159), then per constraint its type
//                byte (10219 / 10220) and its body; on loading the byte
//                picks the class: 0 PRIMARY KEY, 2 UNIQUE, 3 NOT NULL,
//                4 CHECK, anything else raises 30316 "Unknown Constraint
//                Type: '%d'"
// The codes of each field are in the source, beside the field.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/metadata/zor_meta_object_def.h"
#include "engine/core/values/zor_variant.h"
#include "platform/text/basic_types.h"

namespace zor {

enum TZORConstraintType : uint8_t { ctPK = 0, ctFK = 1, ctUnique = 2, ctNotNull = 3, ctCheck = 4 };

class TZORConstraintDef : public TZORMetaObjectDef {
 public:
  TZORConstraintType ConstraintType() const { return constraint_type_; }

 protected:
  explicit TZORConstraintDef(TZORConstraintType type) : constraint_type_(type) {}

 private:
  const TZORConstraintType constraint_type_;
};

// The part NOT NULL and CHECK share: the column they constrain.
class TZORColumnConstraintDef : public TZORConstraintDef {
 public:
  void Assign(const TZORMetaObjectDef& source) override;
  // Sets ColumnName and TableName and the definition's own SchemaName, each
  // cut to 255 characters; TableSchemaName stays.
  void SetNames(std::string_view column_name, std::string_view table_name, std::string_view schema_name);

  zet::AnsiString TableSchemaName;
  zet::AnsiString TableName;
  zet::AnsiString ColumnName;
  int32_t TableSchemaObjectID = -1;
  int32_t TableObjectID = -1;
  int32_t ColumnObjectID = -1;

 protected:
  // Codes of the ids and names in one direction: three id codes, then for
  // each name its count code and its bytes code.
  struct FieldCodes {
    ZORError ids[3];
    ZORError names[3][2];
  };
  using TZORConstraintDef::TZORConstraintDef;
  void SaveColumnPart(TZORStream& stream, const FieldCodes& codes) const;
  void LoadColumnPart(TZORStream& stream, const FieldCodes& codes);
};

class TZORConstraintDefNotNull : public TZORColumnConstraintDef {
 public:
  TZORConstraintDefNotNull() : TZORColumnConstraintDef(ctNotNull) {}
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;
};

class TZORConstraintDefCheck : public TZORColumnConstraintDef {
 public:
  TZORConstraintDefCheck() : TZORColumnConstraintDef(ctCheck) {}
  void Assign(const TZORMetaObjectDef& source) override;
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;

  TZORVariant MinValue;
  TZORVariant MaxValue;
};

struct TZORConstraintColumn {
  zet::AnsiString ColumnName;
  int32_t ColumnObjectID = -1;
};

class TZORConstraintDefUnique : public TZORConstraintDef {
 public:
  TZORConstraintDefUnique() : TZORConstraintDef(ctUnique) {}
  void Assign(const TZORMetaObjectDef& source) override;
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;

  zet::AnsiString TableSchemaName;
  zet::AnsiString TableName;
  zet::AnsiString IndexName;
  int32_t TableSchemaObjectID = -1;
  int32_t TableObjectID = -1;
  int32_t IndexObjectID = -1;
  std::vector<TZORConstraintColumn> Columns;

 protected:
  using TZORConstraintDef::TZORConstraintDef;
};

class TZORConstraintDefPrimary : public TZORConstraintDefUnique {
 public:
  TZORConstraintDefPrimary() : TZORConstraintDefUnique(ctPK) {}
};

class TZORConstraintDefs : public TZORDefList<TZORConstraintDef> {
 public:
  TZORConstraintDefNotNull& AddNotNull() { return Add<TZORConstraintDefNotNull>(); }
  TZORConstraintDefCheck& AddCheck() { return Add<TZORConstraintDefCheck>(); }
  TZORConstraintDefPrimary& AddPK() { return Add<TZORConstraintDefPrimary>(); }
  TZORConstraintDefUnique& AddUnique() { return Add<TZORConstraintDefUnique>(); }

  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;
  // Clears the list, then copies each source constraint into a new one of
  // the same kind (no name check); a kind without a class raises 30035
  // "Not implemented yet".
  void Assign(const TZORMetaObjectDefs& source) override;

 protected:
  std::string_view ClassName() const override { return "TZORConstraintDefs"; }
  int64_t MinStreamItemSize() const override;

 private:
  template <class T>
  T& Add() {
    auto def = std::make_unique<T>();
    T& added = *def;
    AddDef(std::move(def));
    return added;
  }
};

}  // namespace zor
