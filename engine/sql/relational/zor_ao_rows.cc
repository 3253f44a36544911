#include "engine/sql/relational/zor_ao_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/values/zor_compare.h"

namespace zor {

static_assert(sizeof(TZORAOValue) == 16, "a kept value is one 16-byte slot");

void TZORAOValue::CopyTo(TZORVariant& value) const {
  if (null_ != 0) {
    value.Clear(type_);
    return;
  }
  value.SetExactData(Data(), size_, type_);
}

int CompareAOValues(const TZORAOValue& a, const TZORAOValue& b) {
  return CompareKeyValues(a.Data(), b.Data(), a.Type(), b.Type(), a.IsNull(), b.IsNull(), -1, false, a.Size(),
                          b.Size());
}

void TZORAORows::Reset(size_t width) {
  std::vector<std::unique_ptr<TZORAOValue[]>>().swap(blocks_);
  std::vector<size_t>().swap(order_);
  std::vector<std::unique_ptr<uint8_t[]>>().swap(data_blocks_);
  data_ = nullptr;
  data_used_ = data_room_ = 0;
  width_ = width;
  slots_ = 0;
  last_rows_ = 0;
}

std::unique_ptr<TZORAOValue[]> TZORAORows::NewBlock(size_t rows) const {
  return std::unique_ptr<TZORAOValue[]>(new TZORAOValue[rows * std::max<size_t>(width_, 1)]);
}

uint8_t* TZORAORows::DataRoom(size_t size) {
  if (size > kDataBlockSize / 4) {
    // A long value gets a block of its own, so that it wastes nothing of
    // the block being filled.
    data_blocks_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[size]));
    return data_blocks_.back().get();
  }
  if (size > data_room_ - data_used_) {
    // The next block doubles, and doubles again until the value fits (a
    // value here is at most a quarter of the largest block, so the block
    // stays within it).
    size_t room = data_room_ == 0 ? kFirstDataBlockSize : std::min(data_room_ * 2, kDataBlockSize);
    while (room < size) room *= 2;
    data_blocks_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[room]));
    data_ = data_blocks_.back().get();
    data_used_ = 0;
    data_room_ = room;
  }
  uint8_t* at = data_ + data_used_;
  data_used_ += size;
  return at;
}

void TZORAORows::Append(const TZORVariant* values) {
  const size_t in_last = blocks_.empty() ? 0 : slots_ - (blocks_.size() - 1) * kBlockRows;
  if (blocks_.empty() || in_last == kBlockRows) {
    last_rows_ = blocks_.empty() ? kFirstRows : kBlockRows;
    blocks_.push_back(NewBlock(last_rows_));
  } else if (in_last == last_rows_) {
    // The last block doubles; slots are plain bytes and move as such.
    const size_t rows = std::min(last_rows_ * 2, kBlockRows);
    std::unique_ptr<TZORAOValue[]> grown = NewBlock(rows);
    std::copy_n(blocks_.back().get(), in_last * width_, grown.get());
    blocks_.back() = std::move(grown);
    last_rows_ = rows;
  }
  TZORAOValue* row = Slot(slots_);
  for (size_t i = 0; i < width_; ++i) {
    const TZORVariant& value = values[i];
    TZORAOValue& slot = row[i];
    slot.type_ = value.DataType();
    slot.null_ = value.IsNull() ? 1 : 0;
    slot.size_ = slot.null_ != 0 ? 0 : value.DataSize();
    if (slot.null_ != 0) continue;
    const size_t size = static_cast<size_t>(slot.size_);
    if (slot.size_ <= TZORAOValue::kInline) {
      if (size > 0) std::memcpy(slot.bytes_, value.pData(), size);
    } else {
      uint8_t* room = DataRoom(size);
      std::memcpy(room, value.pData(), size);
      slot.outside_ = room;
    }
  }
  order_.push_back(slots_++);
}

void TZORAORows::Reorder(const std::vector<size_t>& rows) {
  std::vector<size_t> order;
  order.reserve(rows.size());
  for (size_t row : rows) order.push_back(order_.at(row));
  order_.swap(order);
}

void TZORAORows::Compact() {
  std::vector<std::unique_ptr<TZORAOValue[]>> blocks;
  const size_t count = Count();
  size_t rows = 0;
  for (size_t first = 0; first < count; first += kBlockRows) {
    rows = std::min(count - first, kBlockRows);
    blocks.push_back(NewBlock(rows));
    TZORAOValue* to = blocks.back().get();
    for (size_t r = first; r < first + rows; ++r, to += width_) std::copy_n(Row(r), width_, to);
  }
  blocks_.swap(blocks);
  last_rows_ = rows;
  for (size_t r = 0; r < count; ++r) order_[r] = r;
  slots_ = count;
}

}  // namespace zor
