// TZORIntegerArray: a growable array of 32-bit integers with its own growth
// policy.
//
// The allocation grows in steps that double from DefaultAllocBy up to
// MaxAllocBy, and shrinks only when the surplus passes a threshold that
// doubles the same way, so a list that fills and empties repeatedly
// settles at few reallocations. Entries between the count and the
// allocation are not part of the array; entries that a size increase
// exposes read as 0.
//
// Positions and counts are checked: a bad one raises EZORException with a
// code per operation (40004 to 40008) and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zor {

class TZORIntegerArray {
 public:
  TZORIntegerArray(int32_t size, int32_t default_alloc_by, int32_t maximum_alloc_by);

  // Count and allocation rules: 0 releases everything; growing past the
  // allocation doubles AllocBy (capped) and grows by it, or to exactly
  // `new_size` when that is further; shrinking releases the surplus only
  // when it passes deAllocBy (which then doubles, capped). A negative size
  // raises 40004.
  void SetSize(int32_t new_size);
  void Append(int32_t value);
  // Grows by one; an item_no at or beyond the new last position appends,
  // otherwise the entries from item_no move up one. Negative: 40005.
  void Insert(int32_t item_no, int32_t value);
  // Entries after item_no move down one (the allocation stays). 40006.
  void Delete(int32_t item_no);
  // Equal numbers do nothing; numbers one apart swap; otherwise the entry
  // is taken out and inserted at new_item_no when moving down, or at
  // new_item_no - 1 when moving up. 40007.
  void MoveTo(int32_t item_no, int32_t new_item_no);
  // `count` entries from item_no into `ar` (resized to count); nothing
  // when the array is empty. 40008 for a range outside the array.
  void CopyTo(std::vector<int32_t>& ar, int32_t item_no, int32_t count) const;
  void Assign(const TZORIntegerArray& source);

  bool IsValueExists(int32_t value) const { return IndexOf(value) >= 0; }
  // First position of the value, or -1.
  int32_t IndexOf(int32_t value) const;

  int32_t ItemCount() const { return item_count_; }
  int32_t AllocItemCount() const { return static_cast<int32_t>(items_.size()); }
  int32_t AllocBy() const { return alloc_by_; }
  int32_t DeAllocBy() const { return dealloc_by_; }
  int32_t MaxAllocBy() const { return max_alloc_by_; }
  // The entries (ItemCount of them).
  int32_t* Items() { return items_.data(); }
  const int32_t* Items() const { return items_.data(); }
  // Unchecked access to entry `index` (below ItemCount).
  int32_t& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  int32_t operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }

 private:
  std::vector<int32_t> items_;  // the allocation
  int32_t item_count_ = 0;
  int32_t alloc_by_;
  int32_t dealloc_by_;
  int32_t max_alloc_by_;
};

}  // namespace zor
