// Helpers of the MEMORY and TEMP table tests: column and index definitions,
// rows of a small model table, and walks of a table in an index's order
// checked against the model.
//
// The model table: ID integer, NAME string(8) of lower-case letters (so
// that byte order is the index order), AMOUNT integer and DATA, a BLOB
// column without compression (its stored form is the plain bytes). Its
// indexes: BY_ID, BY_NAME and BY_AMOUNT (descending); NULL sorts lowest
// before a descending index turns the order round, and equal keys follow
// their record ids.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_memory.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/values/zor_variant.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"

namespace zor::scratchtest {

inline TZORFieldDef& AddField(TZORFieldDefs& defs, const char* name, TZORAdvancedFieldType type, int32_t size = 0) {
  TZORFieldDef& def = defs.AddCreated();
  def.Name = name;
  def.SetFieldDefDataType(type, size);
  return def;
}

inline void AddIndex(TZORIndexDefs& defs, const char* name, const char* column, bool descending = false) {
  TZORIndexDef& def = defs.AddCreated();
  def.Name = name;
  def.SetColumnCount(1);
  TZORIndexColumn& c = def.GetIndexColumn(0);
  c.FieldName = column;
  c.Descending = descending;
  c.MaxIndexedSize = 8;
}

enum : int32_t { kID = 0, kName = 1, kAmount = 2, kData = 3 };

inline void ModelTableDefs(TZORFieldDefs& fields, TZORIndexDefs& indexes) {
  AddField(fields, "ID", aftInteger);
  AddField(fields, "NAME", aftString, 8);
  AddField(fields, "AMOUNT", aftInteger);
  TZORFieldDef& data = AddField(fields, "DATA", aftBlob);
  data.BLOBCompressionAlgorithm = acaNone;
  AddIndex(indexes, "BY_ID", "ID");
  AddIndex(indexes, "BY_NAME", "NAME");
  AddIndex(indexes, "BY_AMOUNT", "AMOUNT", true);
}

struct Row {
  int32_t id = 0;
  std::optional<std::string> name;
  std::optional<int32_t> amount;
  std::optional<std::string> data;
  friend bool operator==(const Row&, const Row&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.id << ", " << r.name.value_or("NULL") << ", "
            << (r.amount ? std::to_string(*r.amount) : "NULL") << ", "
            << (r.data ? std::to_string(r.data->size()) + " bytes" : "NULL") << "}";
}

// Writes a row into a record buffer of the cursor's table (DATA through the
// table's direct BLOB data, as a copied value arrives).
inline void WriteRow(TZORCursor& cursor, TZORTableData& table, const Row& row, uint8_t* buffer,
                     bool write_data = true) {
  TZORVariant id, name, amount;
  id.SetAsInteger(row.id);
  if (row.name) name.SetAsAnsiString(*row.name);
  if (row.amount) amount.SetAsInteger(*row.amount);
  cursor.SetFieldValue(id, kID, true, buffer);
  cursor.SetFieldValue(name, kName, true, buffer);
  cursor.SetFieldValue(amount, kAmount, true, buffer);
  if (!write_data) return;
  TZORPartialTemporaryBLOBDescriptor descriptor;
  void* data = nullptr;
  if (row.data) {
    descriptor.UncompressedSize = descriptor.CompressedSize = int64_t(row.data->size());
    data = const_cast<char*>(row.data->data());
  }
  table.SetDirectBlobData(cursor, kData, buffer, descriptor, data);
}

inline Row ReadRow(TZORCursor& cursor, TZORTableData& table, uint8_t* buffer) {
  Row row;
  TZORVariant v;
  uint8_t* saved = cursor.CurrentRecordBuffer;
  cursor.CurrentRecordBuffer = buffer;
  cursor.GetFieldValue(v, kID, true);
  row.id = v.AsInteger();
  if (!IsNullField(buffer, kName)) {
    cursor.GetFieldValue(v, kName, true);
    row.name = v.AsAnsiString();
  }
  if (!IsNullField(buffer, kAmount)) {
    cursor.GetFieldValue(v, kAmount, true);
    row.amount = v.AsInteger();
  }
  cursor.CurrentRecordBuffer = saved;
  TZORPartialTemporaryBLOBDescriptor descriptor;
  void* data = nullptr;
  table.GetDirectBlobData(cursor, kData, buffer, descriptor, data);
  if (!IsNullField(buffer, kData))
    row.data = std::string(static_cast<const char*>(data), size_t(descriptor.CompressedSize));
  table.FreeDirectBlobData(cursor, kData, buffer, descriptor, data);
  return row;
}

// The records of the table in the order of the named index ("" physical
// order), read through the cursor.
inline std::vector<std::pair<TZORPageItemID, Row>> Walk(TZORTableCursorDouble& cursor, TZORTableData& table,
                                                        std::string_view index_name) {
  cursor.UseIndex(index_name);
  cursor.InternalFirst();
  std::vector<std::pair<TZORPageItemID, Row>> rows;
  while (cursor.GetRecordBuffer(grmNext) == grrOK)
    rows.emplace_back(cursor.CurrentRecordID, ReadRow(cursor, table, cursor.CurrentRecordBuffer));
  cursor.UseIndex("");
  return rows;
}

// NULL lowest, then the value; reversed for a descending index.
template <class T>
int CompareKeys(const std::optional<T>& a, const std::optional<T>& b, bool descending) {
  int r = 0;
  if (a != b) r = !a ? -1 : !b ? 1 : (*a < *b ? -1 : 1);
  return descending ? -r : r;
}

// Every index, in its order, holds exactly the model's records with their
// values; keys follow the index order and equal keys their record ids.
// `ids` maps each record id (PageNo, PageItemNo) to the model's ID.
inline void ExpectIndexesAgreeWithModel(TZORTableCursorDouble& cursor, TZORTableData& table,
                                        const std::map<int32_t, Row>& model,
                                        const std::vector<std::pair<std::string, std::pair<int, bool>>>& indexes) {
  for (const auto& [name, key] : indexes) {
    SCOPED_TRACE("index " + name);
    const auto rows = Walk(cursor, table, name);
    ASSERT_EQ(rows.size(), model.size());
    std::map<int32_t, int> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i].second;
      auto it = model.find(row.id);
      ASSERT_NE(it, model.end()) << row;
      ASSERT_EQ(row, it->second);
      ASSERT_EQ(++seen[row.id], 1) << row;
      if (i == 0 || key.first < 0) continue;
      const Row& prior = rows[i - 1].second;
      const int c = key.first == kID     ? CompareKeys<int32_t>(prior.id, row.id, key.second)
                    : key.first == kName ? CompareKeys(prior.name, row.name, key.second)
                                         : CompareKeys(prior.amount, row.amount, key.second);
      ASSERT_LE(c, 0) << prior << " before " << row;
      if (c == 0) {
        const TZORPageItemID a = rows[i - 1].first, b = rows[i].first;
        ASSERT_TRUE(std::tie(a.PageNo, a.PageItemNo) < std::tie(b.PageNo, b.PageItemNo)) << prior << " / " << row;
      }
    }
  }
}

}  // namespace zor::scratchtest
