// TZORAORows: the rows an operator of a query's tree holds once it has
// run, each of the same number of values.
//
// Grouping, joins and set operations read every row of their children
// into memory, a million rows and more for a large table, and walk them
// again after sorting; how much memory a row takes and where it lies
// decides much of what such a query costs. A row here is one stretch of
// fixed slots, one per value (TZORAOValue, 16 bytes): a value of up to 8
// bytes (every number, date and time, and a text of up to 7 characters)
// lies inside its slot, a longer one in the store's own blocks of data,
// which the slot points into. The slots of consecutive rows lie one after
// the other in blocks of whole rows, so adding rows allocates once per
// block, and freeing them is freeing the blocks. The first block starts
// small and doubles (a correlated subquery runs once per outer row and
// mostly holds a few rows); every block but the last holds kBlockRows rows.
//
// The rows' order is kept apart from where their slots lie: Reorder puts
// the rows into a new order (or keeps only some of them) by their numbers,
// without touching a value. Compact then lays the slots out in that order,
// once, so that the walks after a sort read the rows in the order they lie
// in memory; the longer data does not move. Rows in the order of their
// slots (as appended, or compacted) need no list of their order.
//
// Memory that a large query touches for the first time costs a page fault
// per page, which on some machines costs more than the query's own work:
// the store therefore touches no more memory than its rows need. Compact
// moves the slots of a reordered store within their own blocks instead of
// copying them into new ones, and the full blocks of a store that is reset
// or freed are kept (up to a bound, for the whole process) for the next
// store of the same width.
//
// A value keeps exactly what the engine value held: its storage type (also
// when NULL), its null flag and its bytes. Row numbers are positions in
// the current order, from 0 to Count() - 1; the store owns its data, and a
// pointer to a row's slots stays valid until the next Append, Reset or
// Compact (the data of a long value until Reset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/values/zor_variant.h"

namespace zor {

// One value as the store keeps it.
class TZORAOValue {
 public:
  // An untyped NULL.
  static constexpr TZORAOValue Null() { return TZORAOValue(0); }

  TZORBaseFieldType Type() const { return type_; }
  bool IsNull() const { return null_ != 0; }
  int32_t Size() const { return size_; }
  // The value's bytes (null when the value is NULL).
  const void* Data() const {
    if (null_ != 0) return nullptr;
    return size_ <= kInline ? static_cast<const void*>(bytes_) : static_cast<const void*>(outside_);
  }
  // `value` becomes a value of its own with this one's type, null flag and
  // bytes.
  void CopyTo(TZORVariant& value) const;

 private:
  friend class TZORAORows;
  static constexpr int32_t kInline = 8;

  // Slots are made in blocks and written before they are read: no member
  // initialisers, so a block is not cleared first.
  TZORAOValue() = default;
  constexpr TZORAOValue(int) : type_(bftUnknown), null_(1), size_(0), outside_(nullptr) {}

  TZORBaseFieldType type_;
  uint8_t null_;
  int32_t size_;
  union {
    uint8_t bytes_[kInline];
    const uint8_t* outside_;  // in the store's data blocks
  };
};

// The engine's order of two kept values, NULL lowest: negative, zero,
// positive (the order of CompareSQLValues on the values themselves).
int CompareAOValues(const TZORAOValue& a, const TZORAOValue& b);

class TZORAORows {
 public:
  TZORAORows() = default;
  ~TZORAORows();
  TZORAORows(const TZORAORows&) = delete;
  TZORAORows& operator=(const TZORAORows&) = delete;

  // Frees every row; rows added afterwards have `width` values.
  void Reset(size_t width);
  size_t Count() const { return in_slot_order_ ? slots_ : order_.size(); }
  size_t Width() const { return width_; }
  // A new last row holding `values` (Width() of them), copied.
  void Append(const TZORVariant* values);
  // The values of row `row` (below Count()).
  const TZORAOValue* Row(size_t row) const { return Slot(in_slot_order_ ? row : order_[row]); }
  // Row i of the new order is row rows[i] of the current one; rows not
  // named are dropped (their data stays allocated until Reset). Every
  // number must be below Count() (std::out_of_range otherwise) and named
  // once (std::invalid_argument otherwise); a refused list leaves the
  // order as it was. The list becomes the store's own.
  void Reorder(std::vector<size_t> rows);
  // Lays the rows' slots out in memory in their order.
  void Compact();

 private:
  static constexpr size_t kFirstRows = 16;
  static constexpr size_t kBlockRows = 4096;
  static constexpr size_t kFirstDataBlockSize = size_t{1} << 12;
  static constexpr size_t kDataBlockSize = size_t{1} << 16;

  TZORAOValue* Slot(size_t slot) const {
    return blocks_[slot / kBlockRows].get() + (slot % kBlockRows) * width_;
  }
  // Room for `size` bytes of data that stay where they are until Reset.
  uint8_t* DataRoom(size_t size);

  // A block of `rows` rows' slots, not cleared (a full one may come from
  // a store that gave it back).
  std::unique_ptr<TZORAOValue[]> NewBlock(size_t rows) const;
  // Gives the full blocks back for other stores; no block is left.
  void ReleaseBlocks();
  // Compact of a store whose order names every slot once: each row moves
  // to its place along the cycles of the order, through one spare row.
  void PermuteInPlace();
  // Compact of a store that dropped rows: the kept ones copied into new
  // blocks.
  void CopyInOrder();

  size_t width_ = 0;
  size_t slots_ = 0;  // rows written in blocks_, kept or dropped
  std::vector<std::unique_ptr<TZORAOValue[]>> blocks_;
  size_t last_rows_ = 0;  // the rows the last block has room for
  bool in_slot_order_ = true;  // row i is slot i, order_ unused
  std::vector<size_t> order_;  // slot of each row
  std::vector<std::unique_ptr<uint8_t[]>> data_blocks_;
  uint8_t* data_ = nullptr;  // the data block being filled
  size_t data_used_ = 0;     // bytes used of it
  size_t data_room_ = 0;     // its size
};

}  // namespace zor
