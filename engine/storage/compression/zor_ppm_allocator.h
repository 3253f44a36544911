// The PPM model's memory: one heap carved into 12-byte units.
//
// A model context takes one unit; the symbol states of a context with n
// symbols take ceil(n / 2) units (a state is 6 bytes). Blocks are handed out
// in 38 size classes of 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, ...
// 128 units, each with a free list; fresh units come from a bump pointer.
//
// Heap layout (in units; unit 0 is never handed out, so offset 0 means
// "none"):
//
//   1 .. 16384        reserve: given to the 128-unit free list, in 128
//                     pieces, the first time the bump area runs out
//   16385 .. end      bump area
//
// When neither the block's own class, nor the bump area, nor a larger free
// block (split to size) can serve a request, the allocation answers 0 and the
// model starts afresh. The heap is addressed by 32-bit byte offsets, so it is
// independent of where the heap lies and a damaged model cannot point out of
// it undetected.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace zor {

class TZORPPMSubAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kIndexCount = 38;
  static constexpr uint32_t kMaxUnits = 128;
  static constexpr uint32_t kReserveUnits = 128 * 128;

  TZORPPMSubAllocator() = default;
  TZORPPMSubAllocator(const TZORPPMSubAllocator&) = delete;
  TZORPPMSubAllocator& operator=(const TZORPPMSubAllocator&) = delete;

  // Obtains a heap of memory_mib MiB, keeping the current one when it has
  // that size. A size that no mode asks for (beyond the units a heap can
  // count) raises 40132; std::bad_alloc when the heap cannot be had.
  void StartSubAllocator(int memory_mib);
  void StopSubAllocator();
  // Makes every unit free again (the reserve held back).
  void InitSubAllocator();

  uint8_t* Base() const { return heap_.get(); }
  // Bytes addressable from Base().
  uint64_t HeapBytes() const { return uint64_t{unit_count_ + 1} * kUnitSize; }

  // Byte offsets of blocks; 0 when none could be had.
  uint32_t AllocContext() { return AllocUnits(1); }
  uint32_t AllocUnits(uint32_t units);
  // Moves a block of old_units to one of old_units + 1 units when its class
  // has no room; answers the (possibly unchanged) block or 0.
  uint32_t ExpandUnits(uint32_t block, uint32_t old_units);
  // Returns the tail of a block beyond new_units, moving it to a smaller free
  // block when one is ready.
  uint32_t ShrinkUnits(uint32_t block, uint32_t old_units, uint32_t new_units);
  void FreeUnits(uint32_t block, uint32_t units);

  // Classes: units of class i, and the class serving n units (1 .. 128).
  static uint32_t IndexToUnits(int index);
  static int UnitsToIndex(uint32_t units);

 private:

  uint32_t NextFree(uint32_t block) const;
  void InsertNode(uint32_t block, int index);
  uint32_t RemoveNode(int index);
  void SplitBlock(uint32_t block, int old_index, int new_index);
  uint32_t AllocUnitsRare(int index);

  std::unique_ptr<uint8_t[]> heap_;
  int memory_mib_ = 0;
  uint32_t unit_count_ = 0;  // usable units, numbered 1 .. unit_count_
  uint32_t lo_unit_ = 0;     // bump area: units lo_unit_ .. hi_unit_ - 1
  uint32_t hi_unit_ = 0;
  bool reserve_given_ = false;
  std::array<uint32_t, kIndexCount> free_list_{};
};

}  // namespace zor
