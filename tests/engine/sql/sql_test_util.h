// Helpers of the SQL tests: a record source over rows held in memory (a
// table without storage), values built in one call, and catching the
// engine's error.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/values/zor_variant.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "tests/engine/core/metadata_test_util.h"

namespace sqltest {

using zortest::Raised;

// A constant node holding the value.
inline zor::TZORExprNodePtr Const(std::unique_ptr<zor::TZORVariant> v) {
  auto node = std::make_unique<zor::TZORExprNodeConst>();
  node->Value.Assign(*v, true);
  return node;
}

inline std::unique_ptr<zor::TZORVariant> Int(int32_t v) {
  auto value = std::make_unique<zor::TZORVariant>(zor::bftSignedInt32);
  value->SetAsInteger(v);
  return value;
}
inline std::unique_ptr<zor::TZORVariant> Str(std::string_view s) {
  auto value = std::make_unique<zor::TZORVariant>(zor::bftVarchar);
  value->SetAsAnsiString(s);
  return value;
}
inline std::unique_ptr<zor::TZORVariant> Dbl(double d) {
  auto value = std::make_unique<zor::TZORVariant>(zor::bftDouble);
  value->SetAsDouble(d);
  return value;
}
inline std::unique_ptr<zor::TZORVariant> Null(zor::TZORBaseFieldType type = zor::bftSignedInt32) {
  return std::make_unique<zor::TZORVariant>(type);
}

// Rows of a table in memory, one record buffer each, laid out by the
// columns' definitions; the current record is chosen by number.
class MemoryTable : public zor::TZORRecordSource {
 public:
  // Columns as (name, declared type, size).
  explicit MemoryTable(const std::vector<std::tuple<std::string, zor::TZORAdvancedFieldType, int32_t>>& columns) {
    for (const auto& [name, type, size] : columns) {
      zor::TZORFieldDef& def = defs_.AddCreated();
      def.Name = name;
      def.SetFieldDefDataType(type, size);
    }
    defs_.RecalcFieldOffsets();
  }

  // Appends a row; a null pointer (or a NULL value) is a NULL column.
  void AddRow(const std::vector<const zor::TZORVariant*>& values) {
    rows_.emplace_back(static_cast<size_t>(RecordBufferSize()), uint8_t{0});
    std::vector<uint8_t>& row = rows_.back();
    for (int32_t i = 0; i < defs_.Count(); ++i) {
      const zor::TZORFieldDef* def = defs_.GetDef(i);
      const zor::TZORVariant* v = static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : nullptr;
      if (v == nullptr || v->IsNull()) {
        zor::SetBitInBuffer(true, i, row.data());
        continue;
      }
      if (def->BaseFieldType() == zor::bftClob || def->BaseFieldType() == zor::bftWideClob) {
        blobs_[{rows_.size() - 1, i}] = v->AsAnsiString();
        continue;
      }
      zor::TZORVariant copy;
      copy.Assign(*v, true);
      copy.Cast(def->BaseFieldType());
      copy.CopyDataToAddress(row.data() + def->MemoryOffset(), def->MemoryDataSize());
    }
  }
  void SetCurrent(size_t row) { current_ = row; }
  size_t RowCount() const { return rows_.size(); }
  uint8_t* Row(size_t row) { return rows_[row].data(); }

  const zor::TZORFieldDefs& FieldDefs() const override { return defs_; }
  const zor::TZORFieldDefs* VisibleFieldDefs() const override { return visible_.Count() > 0 ? &visible_ : nullptr; }
  uint8_t* CurrentRecordBuffer() const override {
    return rows_.empty() ? nullptr : const_cast<uint8_t*>(rows_[current_].data());
  }
  int32_t RecordBufferSize() const override { return defs_.GetMemoryRecordBufferSize(); }
  std::string ReadBlob(uint8_t* buffer, int32_t field_no) override {
    for (size_t r = 0; r < rows_.size(); ++r)
      if (rows_[r].data() == buffer) return blobs_[{r, field_no}];
    return {};
  }

  // A projected name `alias` for column `field_no`.
  void AddAlias(std::string_view alias, int32_t field_no) {
    zor::TZORFieldDef& def = visible_.AddCreated();
    def.Name = std::string(alias);
    def.SetFieldDefDataType(defs_.GetDef(field_no)->AdvancedFieldType(), defs_.GetDef(field_no)->FieldSize());
    def.FieldNoReference = field_no;
  }

 private:
  zor::TZORFieldDefs defs_;
  zor::TZORFieldDefs visible_;
  std::vector<std::vector<uint8_t>> rows_;
  std::map<std::pair<size_t, int32_t>, std::string> blobs_;
  size_t current_ = 0;
};

}  // namespace sqltest
