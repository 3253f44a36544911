#include "engine/sql/relational/zor_ao_rows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/core/values/zor_compare.h"

namespace zor {

static_assert(sizeof(TZORAOValue) == 16, "a kept value is one 16-byte slot");

namespace {

// Full slot blocks that stores gave back, for the next store that needs a
// block of the same size (stores of one width take blocks of one size).
// Memory a process touches for the first time costs a page fault per page,
// and the system allocator hands large blocks back to the system when they
// are freed, so that every large query would fault anew on all its rows;
// kept here, the blocks of one query serve the next. At most kMaxBytes are
// kept, the blocks given back last; a store of any thread may take or give.
class SpareSlotBlocks {
 public:
  // Never destroyed, so that a store freed while the process ends still
  // finds it.
  static SpareSlotBlocks& Instance() {
    static SpareSlotBlocks* const spare = new SpareSlotBlocks;
    return *spare;
  }

  // A kept block of `values` slots, or none.
  std::unique_ptr<TZORAOValue[]> Take(size_t values) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].values != values) continue;
      std::unique_ptr<TZORAOValue[]> block = std::move(blocks_[i].block);
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
      bytes_ -= values * sizeof(TZORAOValue);
      return block;
    }
    return nullptr;
  }

  // Keeps a block of `values` slots, freeing the blocks kept longest when
  // there is no room for it.
  void Give(std::unique_ptr<TZORAOValue[]> block, size_t values) {
    const size_t bytes = values * sizeof(TZORAOValue);
    if (bytes > kMaxBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    while (bytes > kMaxBytes - bytes_) {
      bytes_ -= blocks_.front().values * sizeof(TZORAOValue);
      blocks_.pop_front();
    }
    blocks_.push_back({values, std::move(block)});
    bytes_ += bytes;
  }

 private:
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  struct Kept {
    size_t values;
    std::unique_ptr<TZORAOValue[]> block;
  };

  std::mutex mutex_;
  std::deque<Kept> blocks_;  // oldest first
  size_t bytes_ = 0;
};

}  // namespace

TZORAORows::~TZORAORows() { ReleaseBlocks(); }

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
  ReleaseBlocks();
  std::vector<size_t>().swap(order_);
  in_slot_order_ = true;
  std::vector<std::unique_ptr<uint8_t[]>>().swap(data_blocks_);
  data_ = nullptr;
  data_used_ = data_room_ = 0;
  width_ = width;
  slots_ = 0;
  last_rows_ = 0;
}

std::unique_ptr<TZORAOValue[]> TZORAORows::NewBlock(size_t rows) const {
  const size_t values = rows * std::max<size_t>(width_, 1);
  if (rows == kBlockRows)
    if (std::unique_ptr<TZORAOValue[]> kept = SpareSlotBlocks::Instance().Take(values)) return kept;
  return std::unique_ptr<TZORAOValue[]>(new TZORAOValue[values]);
}

void TZORAORows::ReleaseBlocks() {
  // Every block but the last is full.
  const size_t full = kBlockRows * std::max<size_t>(width_, 1);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (i + 1 < blocks_.size() || last_rows_ == kBlockRows)
      SpareSlotBlocks::Instance().Give(std::move(blocks_[i]), full);
  }
  std::vector<std::unique_ptr<TZORAOValue[]>>().swap(blocks_);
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
  if (!in_slot_order_) order_.push_back(slots_);
  ++slots_;
}

void TZORAORows::Reorder(std::vector<size_t> rows) {
  // Compact relies on each slot being named once.
  const size_t count = Count();
  std::vector<bool> named(count, false);
  for (size_t row : rows) {
    if (row >= count) throw std::out_of_range("TZORAORows::Reorder: no such row");
    if (named[row]) throw std::invalid_argument("TZORAORows::Reorder: a row named twice");
    named[row] = true;
  }
  if (!in_slot_order_)
    for (size_t& row : rows) row = order_[row];
  order_.swap(rows);
  in_slot_order_ = false;
}

void TZORAORows::Compact() {
  if (in_slot_order_) return;
  if (order_.size() == slots_) {
    PermuteInPlace();
  } else {
    CopyInOrder();
  }
  std::vector<size_t>().swap(order_);
  in_slot_order_ = true;
}

void TZORAORows::PermuteInPlace() {
  // Row r belongs in slot r and lies in slot order_[r]. Walking a cycle
  // from slot `start`: the row for slot `to` comes from slot order_[to],
  // which is then free for the row after it; the cycle closes on `start`,
  // whose row waits in the spare. A placed slot is marked by order_[to] ==
  // to, so that no cycle is walked twice.
  const std::unique_ptr<TZORAOValue[]> spare = NewBlock(1);
  for (size_t start = 0; start < slots_; ++start) {
    if (order_[start] == start) continue;
    std::copy_n(Slot(start), width_, spare.get());
    size_t to = start;
    for (;;) {
      const size_t from = order_[to];
      order_[to] = to;
      if (from == start) {
        std::copy_n(spare.get(), width_, Slot(to));
        break;
      }
      std::copy_n(Slot(from), width_, Slot(to));
      to = from;
    }
  }
}

void TZORAORows::CopyInOrder() {
  std::vector<std::unique_ptr<TZORAOValue[]>> blocks;
  const size_t count = Count();
  size_t rows = 0;
  for (size_t first = 0; first < count; first += kBlockRows) {
    rows = std::min(count - first, kBlockRows);
    blocks.push_back(NewBlock(rows));
    TZORAOValue* to = blocks.back().get();
    for (size_t r = first; r < first + rows; ++r, to += width_) std::copy_n(Row(r), width_, to);
  }
  ReleaseBlocks();
  blocks_.swap(blocks);
  last_rows_ = rows;
  slots_ = count;
}

}  // namespace zor
