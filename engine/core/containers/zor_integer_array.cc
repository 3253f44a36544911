/*
 * Keeps a list in a vector whose size is the allocation, while a separate count says how many of
 * its entries are live. SetSize does the resizing: Append, Insert and Assign call it before they
 * write, and Delete only lowers the count. Slots past the count can therefore hold old values, so
 * searches and copies stop at the count.
 */
#include "engine/core/containers/zor_integer_array.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

// Doubles in 64 bits, so a step above 2^30 cannot overflow before the cap applies. With a cap of
// 100, 10 gives 20 and 60 gives 100.
int32_t DoubleCapped(int32_t step, int32_t cap) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{step} * 2, cap));
}

}  // namespace

TZORIntegerArray::TZORIntegerArray(int32_t size, int32_t default_alloc_by, int32_t maximum_alloc_by)
    : alloc_by_(default_alloc_by), dealloc_by_(default_alloc_by), max_alloc_by_(maximum_alloc_by) {
  SetSize(size);
}

void TZORIntegerArray::SetSize(int32_t new_size) {
  if (new_size < 0) throw EZORException(err::kIntegerArrayInvalidCount, {new_size});
  if (new_size == 0) {
    items_.clear();
    items_.shrink_to_fit();
    item_count_ = 0;
    return;
  }
  const int64_t allocated = AllocItemCount();
  if (new_size > allocated) {
    alloc_by_ = DoubleCapped(alloc_by_, max_alloc_by_);
    // With 20 entries allocated and the step just doubled to 40, asking for 21 allocates 60 and
    // asking for 70 allocates exactly 70.
    const int64_t stepped = std::min<int64_t>(allocated + alloc_by_, INT32_MAX);
    items_.resize(static_cast<size_t>(new_size < stepped ? stepped : new_size));
  } else if (new_size < item_count_) {
    // With 60 allocated and a threshold of 10, shrinking to 52 keeps the surplus of 8; shrinking
    // to 45 frees 15 entries and raises the threshold to 20.
    if (allocated - new_size > dealloc_by_) {
      dealloc_by_ = DoubleCapped(dealloc_by_, max_alloc_by_);
      items_.resize(static_cast<size_t>(new_size));
      items_.shrink_to_fit();
    }
  }
  // The resize zeroes only the slots it adds. Those between the old count and the old allocation
  // may hold values left by Delete or a smaller size.
  if (new_size > item_count_) std::fill(items_.begin() + item_count_, items_.begin() + new_size, 0);
  item_count_ = new_size;
}

void TZORIntegerArray::Append(int32_t value) {
  if (item_count_ == INT32_MAX) throw EZORException(err::kIntegerArrayInvalidCount, {int64_t{item_count_} + 1});
  SetSize(item_count_ + 1);
  items_[static_cast<size_t>(item_count_ - 1)] = value;
}

void TZORIntegerArray::Insert(int32_t item_no, int32_t value) {
  if (item_no < 0) throw EZORException(err::kIntegerArrayInsertInvalidItem, {item_no, item_count_});
  if (item_count_ == INT32_MAX) throw EZORException(err::kIntegerArrayInvalidCount, {int64_t{item_count_} + 1});
  SetSize(item_count_ + 1);
  const int32_t last = item_count_ - 1;
  if (item_no >= last) {
    items_[static_cast<size_t>(last)] = value;
    return;
  }
  // Copies from the top down because the ranges overlap; going upward would overwrite entries
  // before they had moved.
  std::move_backward(items_.begin() + item_no, items_.begin() + last, items_.begin() + item_count_);
  items_[static_cast<size_t>(item_no)] = value;
}

void TZORIntegerArray::Delete(int32_t item_no) {
  if (item_no < 0 || item_no >= item_count_) {
    throw EZORException(err::kIntegerArrayDeleteInvalidItem, {item_no, item_count_});
  }
  std::move(items_.begin() + item_no + 1, items_.begin() + item_count_, items_.begin() + item_no);
  --item_count_;
}

void TZORIntegerArray::MoveTo(int32_t item_no, int32_t new_item_no) {
  for (const int32_t n : {item_no, new_item_no}) {
    if (n < 0 || n >= item_count_) {
      throw EZORException(err::kIntegerArrayMoveInvalidItem, {n, item_count_});
    }
  }
  if (item_no == new_item_no) return;
  if (item_no - new_item_no == 1 || new_item_no - item_no == 1) {
    std::swap(items_[static_cast<size_t>(item_no)], items_[static_cast<size_t>(new_item_no)]);
    return;
  }
  const auto first = items_.begin();
  // With a b c d e, moving 3 to 1 gives a d b c e, and moving 1 to 4 gives a c d b e.
  if (new_item_no < item_no) {
    std::rotate(first + new_item_no, first + item_no, first + item_no + 1);
  } else {
    // Out at item_no, in at new_item_no - 1 of the shortened array.
    std::rotate(first + item_no, first + item_no + 1, first + new_item_no);
  }
}

void TZORIntegerArray::CopyTo(std::vector<int32_t>& ar, int32_t item_no, int32_t count) const {
  // An empty array returns before the range check, so even a bad range raises nothing and ar keeps
  // its contents.
  if (item_count_ == 0) return;
  if (item_no < 0 || count < 0 || int64_t{item_no} + count > item_count_) {
    throw EZORException(err::kIntegerArrayCopyInvalidRange, {item_no, int64_t{item_no} + count - 1, item_count_});
  }
  ar.assign(items_.begin() + item_no, items_.begin() + item_no + count);
}

void TZORIntegerArray::Assign(const TZORIntegerArray& source) {
  if (&source == this) return;
  SetSize(source.item_count_);
  std::copy(source.items_.begin(), source.items_.begin() + source.item_count_, items_.begin());
}

int32_t TZORIntegerArray::IndexOf(int32_t value) const {
  const auto end = items_.begin() + item_count_;
  const auto it = std::find(items_.begin(), end, value);
  return it == end ? -1 : static_cast<int32_t>(it - items_.begin());
}

}  // namespace zor
