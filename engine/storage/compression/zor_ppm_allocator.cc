/*
 * Hands out blocks of fixed-size units from one heap, rounding each request up to a size class
 * with its own free list. Blocks are named by 32-bit byte offsets into the heap, and 0 means no
 * block. StartSubAllocator gets the heap and InitSubAllocator must then reset the lists and bounds
 * before the first allocation. Requests are met from the class's free list, then from the
 * untouched middle region, then from the reserve or a larger block that is split.
 */
#include "engine/storage/compression/zor_ppm_allocator.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

struct Tables {
  std::array<uint8_t, TZORPPMSubAllocator::kIndexCount> index_to_units;
  std::array<uint8_t, TZORPPMSubAllocator::kMaxUnits> units_to_index;
};

// Classes of 1, 2, 3, 4 units, then steps of 2, 3 and 4 units up to 128.
constexpr Tables MakeTables() {
  Tables t{};
  int i = 0;
  uint32_t units = 0;
  for (; i < 4; ++i) t.index_to_units[i] = static_cast<uint8_t>(units += 1);
  for (; i < 8; ++i) t.index_to_units[i] = static_cast<uint8_t>(units += 2);
  for (; i < 12; ++i) t.index_to_units[i] = static_cast<uint8_t>(units += 3);
  for (; i < TZORPPMSubAllocator::kIndexCount; ++i) {
    t.index_to_units[i] = static_cast<uint8_t>(units += 4);
  }
  int index = 0;
  for (uint32_t n = 1; n <= TZORPPMSubAllocator::kMaxUnits; ++n) {
    // One step per n is enough because neighbouring classes differ by at least 1. The classes run
    // 1, 2, 3, 4, 6, 8, 10, 12, 15 and so on, so 5 units map to the class of 6 and 13 units to the
    // class of 15.
    if (t.index_to_units[index] < n) ++index;
    t.units_to_index[n - 1] = static_cast<uint8_t>(index);
  }
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.index_to_units[TZORPPMSubAllocator::kIndexCount - 1] ==
              TZORPPMSubAllocator::kMaxUnits);

}  // namespace

uint32_t TZORPPMSubAllocator::IndexToUnits(int index) { return kTables.index_to_units[index]; }

int TZORPPMSubAllocator::UnitsToIndex(uint32_t units) { return kTables.units_to_index[units - 1]; }

void TZORPPMSubAllocator::StartSubAllocator(int memory_mib) {
  // A heap of the same size is kept with its lists as they were, so InitSubAllocator is still
  // needed to start afresh.
  if (heap_ != nullptr && memory_mib_ == memory_mib) return;
  StopSubAllocator();
  const uint64_t bytes = uint64_t(memory_mib) << 20;
  const uint64_t units = bytes / kUnitSize;
  // The upper bound keeps every byte offset within 32 bits. The old heap is already gone here, so
  // a refused size leaves the allocator without one.
  if (memory_mib <= 0 || units <= kReserveUnits + 2 * kMaxUnits || units >= (1ull << 32) / kUnitSize) {
    throw EZORException(err::kPPMModelMemoryInvalid, {memory_mib});
  }
  // Not cleared: every unit is written before the model reads it.
  heap_.reset(new uint8_t[(units + 1) * kUnitSize]);
  memory_mib_ = memory_mib;
  unit_count_ = static_cast<uint32_t>(units);
}

void TZORPPMSubAllocator::StopSubAllocator() {
  heap_.reset();
  memory_mib_ = 0;
  unit_count_ = 0;
}

// Units 1 to kReserveUnits are held back for AllocUnitsRare, and the free region starts right
// behind them. hi_unit_ is the exclusive end of that region.
void TZORPPMSubAllocator::InitSubAllocator() {
  free_list_.fill(0);
  reserve_given_ = false;
  lo_unit_ = 1 + kReserveUnits;
  hi_unit_ = unit_count_ + 1;
}

// A free block stores the offset of the next one in its own first four bytes, so the lists need no
// memory besides their heads.
uint32_t TZORPPMSubAllocator::NextFree(uint32_t block) const {
  uint32_t next;
  std::memcpy(&next, heap_.get() + block, sizeof next);
  return next;
}

void TZORPPMSubAllocator::InsertNode(uint32_t block, int index) {
  std::memcpy(heap_.get() + block, &free_list_[index], sizeof(uint32_t));
  free_list_[index] = block;
}

// The list must not be empty; callers test its head first.
uint32_t TZORPPMSubAllocator::RemoveNode(int index) {
  const uint32_t block = free_list_[index];
  free_list_[index] = NextFree(block);
  return block;
}

// Leaves the first IndexToUnits(new_index) units of a block of class
// old_index in use and frees the rest in at most two pieces.
void TZORPPMSubAllocator::SplitBlock(uint32_t block, int old_index, int new_index) {
  // Cutting 28 units down to 15 leaves 13, which is no class size. The next class below, 12, is
  // freed first and then the remaining 1. Class steps are at most 4, so this remainder is always a
  // class of its own.
  uint32_t diff = IndexToUnits(old_index) - IndexToUnits(new_index);
  uint32_t rest = block + IndexToUnits(new_index) * kUnitSize;
  int index = UnitsToIndex(diff);
  if (IndexToUnits(index) != diff) {
    --index;
    InsertNode(rest, index);
    rest += IndexToUnits(index) * kUnitSize;
    diff -= IndexToUnits(index);
  }
  InsertNode(rest, UnitsToIndex(diff));
}

uint32_t TZORPPMSubAllocator::AllocUnits(uint32_t units) {
  assert(units >= 1 && units <= kMaxUnits);
  const int index = UnitsToIndex(units);
  if (free_list_[index] != 0) return RemoveNode(index);
  const uint32_t size = IndexToUnits(index);
  if (hi_unit_ - lo_unit_ >= size) {
    const uint32_t block = lo_unit_ * kUnitSize;
    lo_unit_ += size;
    return block;
  }
  return AllocUnitsRare(index);
}

uint32_t TZORPPMSubAllocator::AllocUnitsRare(int index) {
  if (!reserve_given_) {
    reserve_given_ = true;
    // The reserve becomes blocks of the largest class, once per InitSubAllocator. Smaller requests
    // reach them through the search below, which takes the nearest larger class that has a free
    // block.
    for (uint32_t piece = 0; piece < kReserveUnits / kMaxUnits; ++piece) {
      InsertNode((1 + piece * kMaxUnits) * kUnitSize, kIndexCount - 1);
    }
    if (free_list_[index] != 0) return RemoveNode(index);
  }
  for (int larger = index + 1; larger < kIndexCount; ++larger) {
    if (free_list_[larger] != 0) {
      const uint32_t block = RemoveNode(larger);
      SplitBlock(block, larger, index);
      return block;
    }
  }
  return 0;
}

// Grows by one unit and moves only when the class changes: 5 to 6 units stays in place, 6 to 7
// moves to a block of 8. old_units must be below kMaxUnits. On 0 the old block is still in use and
// intact.
uint32_t TZORPPMSubAllocator::ExpandUnits(uint32_t block, uint32_t old_units) {
  const int old_index = UnitsToIndex(old_units);
  if (old_index == UnitsToIndex(old_units + 1)) return block;
  const uint32_t moved = AllocUnits(old_units + 1);
  if (moved != 0) {
    // The copy must come before InsertNode, which overwrites the start of the old block with the
    // list link.
    std::memcpy(heap_.get() + moved, heap_.get() + block, old_units * kUnitSize);
    InsertNode(block, old_index);
  }
  return moved;
}

uint32_t TZORPPMSubAllocator::ShrinkUnits(uint32_t block, uint32_t old_units,
                                          uint32_t new_units) {
  const int old_index = UnitsToIndex(old_units);
  const int new_index = UnitsToIndex(new_units);
  if (old_index == new_index) return block;
  // A free block of the right class is preferred, since the larger block then returns to its list
  // whole instead of being split. The caller must go on with the returned offset.
  if (free_list_[new_index] != 0) {
    const uint32_t moved = RemoveNode(new_index);
    std::memcpy(heap_.get() + moved, heap_.get() + block, new_units * kUnitSize);
    InsertNode(block, old_index);
    return moved;
  }
  SplitBlock(block, old_index, new_index);
  return block;
}

// The count must fall in the class the block has now, or it lands in a list for another size.
void TZORPPMSubAllocator::FreeUnits(uint32_t block, uint32_t units) {
  InsertNode(block, UnitsToIndex(units));
}

}  // namespace zor
