// TMemoryTable: the rows of an in-memory data set, shareable between
// several data sets (CloneCursor) the way one table serves many cursors.
//
// Layout. A row is a fixed block: a null bitmap (bit i set = column i is
// null), then each non-BLOB column's exchange form (field.h) at its offset;
// BLOB columns live beside the block as immutable shared byte strings (null
// pointer = no value). Rows have ids that are unique for the table's life
// and never reused; the row order is the insertion order (a row inserted
// "before" another goes right in front of it).
//
// Every change bumps ChangeCount(), which data sets compare to learn that
// their view of the rows is stale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types/field_type.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TFieldDefs;

// Bounds of a table's shape, checked before anything is allocated: more
// columns would make every look-up by name slow, a larger row block could
// not be addressed by the data set's int offsets.
inline constexpr int kMaxMemoryTableColumns = 4096;
inline constexpr int64_t kMaxMemoryRowSize = int64_t{1} << 28;

struct TMemoryColumn {
  zet::AnsiString name;
  TFieldType type = ftUnknown;
  int size = 0;       // declared size (characters, bytes, decimals)
  int precision = 0;
  bool required = false;
  int offset = 0;     // of the value in the row block
  int data_size = 0;  // bytes of the exchange form; 0 for BLOBs
  int blob_index = -1;
};

using TBlobValue = std::shared_ptr<const std::string>;

struct TMemoryRow {
  uint32_t id = 0;
  std::vector<uint8_t> data;
  std::vector<TBlobValue> blobs;
};

class TMemoryTable {
 public:
  // Columns from the definitions. Refuses types without a field class, bad
  // sizes, empty and duplicate names, more than kMaxMemoryTableColumns
  // columns and rows above kMaxMemoryRowSize (EDatabaseError).
  explicit TMemoryTable(const TFieldDefs& defs);
  TMemoryTable(const TMemoryTable&) = delete;
  TMemoryTable& operator=(const TMemoryTable&) = delete;

  const std::vector<TMemoryColumn>& Columns() const { return columns_; }
  int NullBytes() const { return null_bytes_; }
  int RecordSize() const { return record_size_; }
  int BlobCount() const { return blob_count_; }
  // Writes the columns back as field definitions.
  void FillFieldDefs(TFieldDefs& defs) const;

  const std::vector<std::shared_ptr<TMemoryRow>>& Rows() const { return rows_; }
  uint64_t ChangeCount() const { return change_count_; }

  // A fresh row (all columns null) with a new id; not yet in the table.
  std::shared_ptr<TMemoryRow> NewRow();
  // Adds the row in front of the row `before_id`, or at the end when that
  // row does not exist (0 appends).
  void Insert(std::shared_ptr<TMemoryRow> row, uint32_t before_id);
  TMemoryRow* Find(uint32_t id) const;
  // Records that a row was changed in place.
  void Touch() { ++change_count_; }
  bool Delete(uint32_t id);
  void Clear();

  static bool IsNull(const TMemoryRow& row, int column);
  static void SetNull(TMemoryRow& row, int column, bool null);
  // Orders two rows by one column: nulls first, then by value (text by the
  // comparator). BLOB columns compare by their bytes.
  int CompareColumn(int column, const TMemoryRow& a, const TMemoryRow& b) const;

 private:
  std::vector<TMemoryColumn> columns_;
  int null_bytes_ = 0;
  int record_size_ = 0;
  int blob_count_ = 0;
  std::vector<std::shared_ptr<TMemoryRow>> rows_;
  std::unordered_map<uint32_t, TMemoryRow*> by_id_;
  uint32_t next_id_ = 1;
  uint64_t change_count_ = 0;
};

// The byte size of a column's exchange form, 0 for BLOB kinds, -1 for types
// the framework does not store.
int ExchangeSize(TFieldType type, int size);
// The row block a table of these columns would need (null bitmap and
// values), summed in 64 bits so no column list can overflow it; -1 when a
// column has no exchange form.
int64_t RowBlockSize(const TFieldDefs& defs);
bool IsBlobType(TFieldType type);

}  // namespace zetdb
