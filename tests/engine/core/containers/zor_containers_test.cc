// Engine containers: the integer array against a plain vector, the bit
// array against std::vector<bool> under random operations, rank and select
// on random arrays, the record bitmap over a stand-in table, and unique
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/containers/zor_index_position.h"
#include "engine/core/containers/zor_integer_array.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/containers/zor_record_bitmap.h"
#include "engine/core/containers/zor_unique_name.h"
#include "tests/engine/core/metadata_test_util.h"

namespace {

using namespace zor;
using zortest::Bytes;
using zortest::Hex;
using zortest::Load;
using zortest::Raised;
using zortest::Saved;

// --- Integer array -------------------------------------------------------

std::vector<int32_t> Contents(const TZORIntegerArray& a) { return {a.Items(), a.Items() + a.ItemCount()}; }

// One array is carried through the whole table, so each row starts from the allocation and step
// sizes the row before it left. Reordering or dropping a row changes the expected numbers of the
// rows below it.
TEST(IntegerArray, GrowthAndShrinkSteps) {
  TZORIntegerArray a(0, 4, 16);
  EXPECT_EQ(a.AllocItemCount(), 0);
  // (new size, allocation after, AllocBy after, deAllocBy after)
  const int32_t steps[][4] = {
      {1, 8, 8, 4},       // AllocBy doubles to 8 and the allocation grows by it
      {8, 8, 8, 4},       // within the allocation
      {9, 24, 16, 4},     // doubles to 16
      {25, 40, 16, 4},    // capped at 16
      {100, 100, 16, 4},  // beyond one step: exactly the size
      {50, 50, 16, 8},    // surplus 50 > 4: shrink exactly, deAllocBy doubles
      {45, 50, 16, 8},    // surplus 5 <= 8: kept
      {30, 30, 16, 16},   // surplus 20 > 8
      {0, 0, 16, 16},
  };
  // Traced: 1 item takes AllocBy from 4 to 8 and the allocation from 0 to 8; 9 items take them to
  // 16 and 8 + 16 = 24; 25 items give 24 + 16 = 40. For 100 items one step reaches only 40 + 16 =
  // 56, so the allocation becomes exactly 100. The last row has a surplus of 30 > 16 and shrinks
  // to 0, with deAllocBy already at its limit of 16.
  for (const auto& step : steps) {
    a.SetSize(step[0]);
    EXPECT_EQ(a.ItemCount(), step[0]);
    EXPECT_EQ(a.AllocItemCount(), step[1]) << step[0];
    EXPECT_EQ(a.AllocBy(), step[2]) << step[0];
    EXPECT_EQ(a.DeAllocBy(), step[3]) << step[0];
  }
}

// The same operation is applied to the array and to a plain vector, and both are compared after
// every step. The fixed seed makes a failing step repeat exactly.
TEST(IntegerArray, RandomOperationsAgainstAVector) {
  std::mt19937 random(7);
  // Starts with three zero items, which the model mirrors; the small first steps of 2 and the
  // limit of 64 let the step sizes double several times during the run.
  TZORIntegerArray a(3, 2, 64);
  std::vector<int32_t> model(3, 0);
  for (int i = 0; i < 20000; ++i) {
    // Only 50 different values are used, so duplicates are common and the searches below meet both
    // hits and misses.
    const int32_t value = static_cast<int32_t>(random() % 50);
    const int32_t count = static_cast<int32_t>(model.size());
    // Ranges from 0 to count + 1, so it also yields the position just past the end and the one
    // after it. The + 2 keeps the divisor above zero when the array is empty.
    const int32_t at = static_cast<int32_t>(random() % (count + 2));
    switch (random() % 7) {
      case 0:
        a.Append(value);
        model.push_back(value);
        break;
      case 1:
        a.Insert(at, value);
        // At or beyond the last position of the grown array: appended.
        model.insert(at >= count ? model.end() : model.begin() + at, value);
        break;
      case 2:
        // Positions past the end are skipped here because Delete raises on them;
        // BadPositionsAreRefused covers that.
        if (at < count) {
          a.Delete(at);
          model.erase(model.begin() + at);
        }
        break;
      case 3:
        if (count > 0) {
          const int32_t from = static_cast<int32_t>(random() % count), to = static_cast<int32_t>(random() % count);
          a.MoveTo(from, to);
          // Neighbours trade places. A longer move to a lower position lands exactly there, while
          // a longer move up lands just before the item that stood at the target: in a b c d,
          // moving 0 to 3 gives b c a d. Neighbours need their own branch, since the upward rule
          // would turn a move from 0 to 1 into no change at all.
          if (from - to == 1 || to - from == 1) {
            std::swap(model[from], model[to]);
          } else if (from != to) {
            const int32_t moved = model[from];
            model.erase(model.begin() + from);
            model.insert(model.begin() + (to < from ? to : to - 1), moved);
          }
        }
        break;
      case 4: {
        // Sizes from 0 to 79 make the array both shrink and grow; items gained by growth must read
        // as zero, as the model's resize fills them.
        const int32_t size = static_cast<int32_t>(random() % 80);
        a.SetSize(size);
        model.resize(size, 0);
        break;
      }
      case 5: {
        // With duplicates, the first match is the expected answer, and a missing value gives -1.
        const auto it = std::find(model.begin(), model.end(), value);
        EXPECT_EQ(a.IndexOf(value), it == model.end() ? -1 : it - model.begin());
        EXPECT_EQ(a.IsValueExists(value), it != model.end());
        break;
      }
      default:
        if (count > 0) {
          const int32_t from = static_cast<int32_t>(random() % count);
          // The count may be 0 and may reach exactly to the end of the array, so the empty range
          // and the longest valid one are both covered.
          const int32_t n = static_cast<int32_t>(random() % (count - from + 1));
          std::vector<int32_t> out;
          a.CopyTo(out, from, n);
          EXPECT_EQ(out, std::vector<int32_t>(model.begin() + from, model.begin() + from + n));
        }
        break;
    }
    // The whole contents are compared, also after steps that only read, so a search or a copy that
    // changed the array would show up. ASSERT stops at the first difference, and the printed step
    // number tells where it arose.
    ASSERT_EQ(Contents(a), model) << i;
    ASSERT_GE(a.AllocItemCount(), a.ItemCount());
  }
  // The target starts empty and with step sizes unlike those of the source, so Assign has to make
  // its own room for the items.
  TZORIntegerArray copy(0, 1, 1);
  copy.Assign(a);
  EXPECT_EQ(Contents(copy), model);
}

TEST(IntegerArray, BadPositionsAreRefused) {
  // Two items make 0 and 1 the valid positions. Delete and MoveTo are given 2, the first invalid
  // one, and CopyTo asks for items 1 and 2. Insert is tried only with a negative position, because
  // one past the end means append.
  TZORIntegerArray a(2, 4, 4);
  const std::pair<std::function<void()>, int32_t> refusals[] = {
      {[&] { a.SetSize(-1); }, zor::err::kIntegerArrayInvalidCount.Code},
      {[&] { a.Insert(-1, 0); }, zor::err::kIntegerArrayInsertInvalidItem.Code},
      {[&] { a.Delete(2); }, zor::err::kIntegerArrayDeleteInvalidItem.Code},
      {[&] { a.MoveTo(0, 2); }, zor::err::kIntegerArrayMoveInvalidItem.Code},
      {[&] {
         std::vector<int32_t> out;
         a.CopyTo(out, 1, 2);
       },
       zor::err::kIntegerArrayCopyInvalidRange.Code},
  };
  // All the calls run on the same array, so the count checked after the loop shows that none of
  // the refused calls added or removed an item.
  for (const auto& [call, code] : refusals) EXPECT_EQ(Raised(call).NativeError(), code);
  EXPECT_EQ(a.ItemCount(), 2);
}

// --- Bit array -----------------------------------------------------------

void ExpectSame(const TZORBitsArray& bits, const std::vector<bool>& model) {
  // The size is compared first because the loop below reads the array at every index of the model.
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(bits.Size(), static_cast<int32_t>(model.size()));
  // The model's bits are counted afresh each time, so a count that drifts from the bits themselves
  // is caught at the step that caused it.
  ASSERT_EQ(bits.NonZeroBitCount(), std::count(model.begin(), model.end(), true));
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(bits.GetBit(static_cast<int64_t>(i)), model[i]) << i;
  // The padding of the last byte stays clear.
  if (model.size() % 8 != 0) {
    // Bits are numbered from the low end of each byte, so shifting out the used ones leaves the
    // padding. With 10 bits, byte 1 holds bits 8 and 9, and its value shifted right by 2 must be
    // 0.
    ASSERT_EQ(bits.Bits()[model.size() / 8] >> (model.size() % 8), 0);
  }
}

TEST(BitsArray, RandomOperationsAgainstVectorOfBool) {
  std::mt19937 random(11);
  TZORBitsArray bits;
  std::vector<bool> model;
  for (int i = 0; i < 4000; ++i) {
    switch (random() % 8) {
      case 0: {
        // Sizes from 0 to 199 mostly end inside a byte, which is where shrinking and growing have
        // padding to look after.
        const size_t size = random() % 200;
        bits.SetSize(static_cast<int64_t>(size));
        model.resize(size, false);
        break;
      }
      case 1:
        bits.SetAllBits();
        std::fill(model.begin(), model.end(), true);
        break;
      case 2:
      case 3:
        // An empty model is skipped, as the remainder by a size of 0 is undefined. Two case labels
        // share this step, so single bits change twice as often as any other operation is tried.
        if (!model.empty()) {
          const size_t bit = random() % model.size();
          const bool value = random() % 2 == 0;
          bits.SetBit(static_cast<int64_t>(bit), value);
          model[bit] = value;
        }
        break;
      case 4: {
        const bool value = random() % 2 == 0;
        const auto it = std::find(model.begin(), model.end(), value);
        // The value -7 can never be a bit number, so finding it afterwards proves that a failed
        // search leaves the output untouched.
        int32_t found = -7;
        EXPECT_EQ(bits.FindBit(value, found), it != model.end());
        EXPECT_EQ(found, it == model.end() ? -7 : it - model.begin());
        break;
      }
      case 5: {
        const bool restart = random() % 4 == 0, forward = random() % 2 == 0;
        // Ranges from -2 to size + 1, so the search is also started from positions before the
        // first bit and past the last one.
        const int64_t current = static_cast<int64_t>(random() % (model.size() + 4)) - 2;
        int64_t expected = -1;
        if (forward) {
          // A forward search starts one past the current bit, which is itself never a candidate; a
          // negative start is raised to 0. With restart the current position is ignored and the
          // search begins at bit 0.
          for (int64_t b = restart ? 0 : std::max<int64_t>(current + 1, 0); b < static_cast<int64_t>(model.size());
               ++b) {
            if (model[b]) {
              expected = b;
              break;
            }
          }
        } else {
          // The backward search mirrors this: it starts one below the current bit, or at the last
          // bit when the current position lies past the end. On an empty array the start is -1 and
          // the loop does not run.
          for (int64_t b = restart ? static_cast<int64_t>(model.size()) - 1
                                   : std::min<int64_t>(current - 1, static_cast<int64_t>(model.size()) - 1);
               b >= 0; --b) {
            if (model[b]) {
              expected = b;
              break;
            }
          }
        }
        int32_t found = -7;
        EXPECT_EQ(bits.Find(restart, forward, current, found), expected >= 0);
        EXPECT_EQ(found, expected >= 0 ? expected : -7);
        break;
      }
      case 6: {
        TZORBitsArray loaded;
        // A round trip through the saved form into a fresh array must give back the size, the
        // count and every bit.
        Load(loaded, Saved(bits));
        ExpectSame(loaded, model);
        break;
      }
      default:
        if (!model.empty()) {
          const int64_t bit = static_cast<int64_t>(random() % model.size());
          // The rank counts the set bits up to and including this one, less one. It is therefore
          // zero-based, and -1 when no bit is set up to here.
          const int64_t rank = std::count(model.begin(), model.begin() + bit + 1, true) - 1;
          EXPECT_EQ(bits.GetBitPositionByBitNo(bit), rank);
          // The way back holds only for a set bit. For a clear bit the rank belongs to the nearest
          // set bit below it, or is -1 when there is none.
          if (model[bit]) {
            EXPECT_EQ(bits.GetBitNoByBitPosition(rank), bit);
          }
        }
        break;
    }
    ExpectSame(bits, model);
  }
}

TEST(BitsArray, RankAndSelectOnRandomArrays) {
  std::mt19937 random(3);
  // The shares run from no bits through about one in 500 to all bits, so long empty stretches,
  // mixed bytes and completely full arrays are all covered.
  for (const int per_mille : {0, 2, 100, 500, 990, 1000}) {
    const int64_t size = 1 + random() % 5000;
    TZORBitsArray bits;
    bits.SetSize(size);
    std::vector<int32_t> set;
    for (int64_t b = 0; b < size; ++b) {
      if (static_cast<int>(random() % 1000) < per_mille) {
        bits.SetBit(b, true);
        // Bits are visited in ascending order, so this list is sorted and the element at index r
        // is the expected bit number for rank r.
        set.push_back(static_cast<int32_t>(b));
      }
    }
    ASSERT_EQ(bits.NonZeroBitCount(), static_cast<int32_t>(set.size()));
    for (size_t rank = 0; rank < set.size(); ++rank) {
      ASSERT_EQ(bits.GetBitNoByBitPosition(static_cast<int64_t>(rank)), set[rank]) << per_mille;
    }
    int32_t seen = 0;
    for (int64_t b = 0; b < size; ++b) {
      // The counter moves on before the comparison, so a set bit counts itself. With bits 2 and 7
      // set, bit 1 expects -1, bits 2 to 6 expect 0, and bit 7 expects 1. Keeping a running count
      // avoids recounting from the start for each bit.
      if (seen < static_cast<int32_t>(set.size()) && set[seen] == b) ++seen;
      ASSERT_EQ(bits.GetBitPositionByBitNo(b), seen - 1) << per_mille << " bit " << b;
    }
  }
}

TEST(BitsArray, DocumentedCasesAndErrors) {
  TZORBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(2, true);
  bits.SetBit(7, true);
  // Ranks count from 0, so rank 1 is the second set bit. Asking for the rank of clear bit 5 gives
  // that of bit 2 below it, and bit 1 has no set bit at or below it.
  EXPECT_EQ(bits.GetBitNoByBitPosition(1), 7);
  EXPECT_EQ(bits.GetBitPositionByBitNo(7), 1);
  EXPECT_EQ(bits.GetBitPositionByBitNo(5), 0);
  EXPECT_EQ(bits.GetBitPositionByBitNo(1), -1);
  // The saved form is the size, then the number of set bits, both as 32-bit little-endian
  // integers, then the bit bytes. Ten bits take two bytes, and bits 2 and 7 make 0x04 + 0x80 =
  // 0x84.
  EXPECT_EQ(Hex(Saved(bits)), "0a000000" "02000000" "8400");

  EXPECT_EQ(Raised([&] { bits.GetBit(10); }).Message(), "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
  EXPECT_EQ(Raised([&] { bits.SetBit(-1, true); }).NativeError(), 10395);
  // For a rank, the limit in the message is the number of set bits, 2, and not the array size of
  // 10.
  EXPECT_EQ(Raised([&] { bits.GetBitNoByBitPosition(2); }).Message(),
            "Invalid bit no = 2, number of bits = 2 - Native error: 10428");
  EXPECT_EQ(Raised([&] { bits.GetBitPositionByBitNo(10); }).NativeError(), 10429);
  // Sizes beyond 32 bits are refused, not cut to their low bits.
  EXPECT_EQ(Raised([&] { bits.SetSize((int64_t{1} << 32) + 5); }).Message(),
            "Invalid number of bits = 4294967301 - Native error: 40001");
  EXPECT_EQ(Raised([&] { bits.SetSize(-1); }).NativeError(), zor::err::kBitsArrayInvalidSize.Code);
  EXPECT_EQ(bits.Size(), 10);
  EXPECT_EQ(bits.NonZeroBitCount(), 2);

  // Bits set before a shrink do not come back with growth.
  bits.SetAllBits();
  // Shrinking from 10 set bits to 3 leaves bits 3 to 9 outside the array. After the growth to 16,
  // bit 3 shares a byte with the kept bits and bit 9 lies in a byte that was dropped, so both
  // places are checked.
  bits.SetSize(3);
  EXPECT_EQ(bits.NonZeroBitCount(), 3);
  bits.SetSize(16);
  EXPECT_EQ(bits.NonZeroBitCount(), 3);
  EXPECT_FALSE(bits.GetBit(3));
  EXPECT_FALSE(bits.GetBit(9));

  TZORBitsArray empty;
  int32_t found = -1;
  EXPECT_FALSE(empty.Find(true, false, 0, found));
  EXPECT_FALSE(empty.Find(true, true, 0, found));
  // An empty array saves its two header integers and no bit bytes, and that form must load again.
  EXPECT_EQ(Hex(Saved(empty)), "00000000" "00000000");
  TZORBitsArray loaded;
  Load(loaded, Saved(empty));
  EXPECT_EQ(loaded.Size(), 0);
}

TEST(BitsArray, DamagedStreams) {
  struct Case {
    std::string bytes;
    int32_t code;  // 0: loads
  };
  // In the first two streams the byte 0xfc sets only bits 10 to 15, which are padding. A stated
  // count of 2 is right and 8 is refused, so the count is checked against the real bits alone. The
  // other streams state a wrong or impossible count, a negative size, a size far beyond the data
  // present, or stop before the count. Strings holding a zero byte are given their length, because
  // a plain literal would end at that byte.
  const Case cases[] = {
      {Bytes().I32(10).I32(2).Raw("\x84\xfc").str(), 0},  // stray padding bits are dropped
      {Bytes().I32(10).I32(8).Raw("\x84\xfc").str(), 10426},
      {Bytes().I32(10).I32(3).Raw(std::string("\x84\x00", 2)).str(), 10426},
      {Bytes().I32(10).I32(11).Raw(std::string("\x84\x00", 2)).str(), 10426},
      {Bytes().I32(-8).I32(0).str(), 10401},
      {Bytes().I32(0x7FFFFFF0).I32(0).Raw("\xff").str(), 10402},
      {Bytes().I32(10).str(), 10426},
  };
  for (const Case& c : cases) {
    TZORBitsArray bits;
    // The target holds recognisable contents before the load, so the checks below can tell an
    // untouched array from a cleared or half-loaded one.
    bits.SetSize(4);
    bits.SetBit(1, true);
    // Taken after the array has its own memory, so an equal total after a failed load means that
    // nothing allocated along the way was kept.
    const int64_t allocated = MemoryManager().TotalMemAllocated();
    const EZORException e = Raised([&] { Load(bits, c.bytes); });
    EXPECT_EQ(e.NativeError(), c.code) << Hex(c.bytes) << " " << e.Message();
    if (c.code == 0) {
      EXPECT_EQ(bits.Size(), 10);
      EXPECT_EQ(bits.NonZeroBitCount(), 2);
      // Saving again writes the second byte as 00, which shows that the stray bits were dropped
      // from the array and not just left out of the count.
      EXPECT_EQ(Hex(Saved(bits)), "0a000000" "02000000" "8400");
    } else {
      EXPECT_EQ(bits.Size(), 4);  // a failed load changes nothing
      EXPECT_TRUE(bits.GetBit(1));
      EXPECT_EQ(MemoryManager().TotalMemAllocated(), allocated);
    }
  }
}

// Bit n lives in byte n / 8 under the mask 1 << (n % 8): bit 9 is 0x02 in byte 1, and bit 23 is
// 0x80 in byte 2. Clearing bit 9 must leave its byte at 0.
TEST(BitsArray, BufferBitHelpers) {
  uint8_t buffer[3] = {0, 0, 0};
  SetBitInBuffer(true, 0, buffer);
  SetBitInBuffer(true, 9, buffer);
  SetBitInBuffer(true, 23, buffer);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[2], 0x80);
  EXPECT_TRUE(GetBitInBuffer(9, buffer));
  EXPECT_FALSE(GetBitInBuffer(8, buffer));
  SetBitInBuffer(false, 9, buffer);
  EXPECT_EQ(buffer[1], 0x00);
}

// --- Record bitmap -------------------------------------------------------

// A table of 10 records per page whose index pages hold 9 entries.
class FakeTable : public TZORRecordNumbering {
 public:
  // Page and item form one decimal number, so page 1, item 2 is record 12. The page is widened
  // first, because a large page number times 10 would overflow 32 bits. The mapping can be
  // reversed only for items below 10.
  int64_t RecordIDToBitmapRecNo(const TZORPageItemID& id) const override {
    return int64_t{id.PageNo} * 10 + id.PageItemNo;
  }
  TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const override {
    return {static_cast<int32_t>(rec_no / 10), static_cast<uint16_t>(rec_no % 10)};
  }
  int32_t GetTableState() const override { return table_state; }
  // Nine entries per page make index 1 count in base 10, which keeps the expected bit numbers of
  // the tests easy to work out by hand.
  int32_t GetIndexMaxEntriesPerPage(int32_t index_id) const override { return index_id == 1 ? 9 : 99; }

  int32_t table_state = 5;
};

// Entry numbers from the root down, numbered as a B-tree key path numbers
// them.
class FakePosition : public TZORIndexPosition {
 public:
  FakePosition() = default;
  explicit FakePosition(std::vector<int32_t> e) : entries(std::move(e)) {}
  void Clear() override { entries.clear(); }
  // The cast is unchecked, so the source must also be a FakePosition.
  void Assign(const TZORIndexPosition& source) override {
    entries = static_cast<const FakePosition&>(source).entries;
  }
  // Each level adds one digit in base max_entries + 1, stored as entry + 1 so that no level is
  // ever the digit 0. Entries 0, 2 with 9 per page give 0 + 1 = 1, then 1 x 10 + 2 + 1 = 13.
  // Without the + 1, paths of different depth such as {0} and {0, 0} would share a number.
  int64_t GetBitmapRecNoByIndexPosition(int32_t max_entries) const override {
    int64_t n = 0;
    for (int32_t e : entries) n = n * (max_entries + 1) + e + 1;
    return n;
  }
  // Peels the digits off from the lowest level upwards, putting each in front: 13 gives 3 - 1 = 2,
  // then 1 - 1 = 0, hence entries 0, 2. The number 0 gives an empty path. Only numbers made by the
  // method above are valid input, since a digit 0 would become entry -1.
  void FillItemsByBitmapRecNo(int64_t rec_no, int32_t max_entries) override {
    entries.clear();
    for (; rec_no > 0; rec_no /= max_entries + 1) entries.insert(entries.begin(), rec_no % (max_entries + 1) - 1);
  }
  std::vector<int32_t> entries;
};

TEST(RecordBitmap, ByRecordId) {
  FakeTable table;
  EXPECT_EQ(Raised([] { TZORRecordBitmap bitmap(nullptr); }).Message(), "Nil pointer occured - Native error: 10425");
  TZORRecordBitmap bitmap(&table);
  EXPECT_FALSE(bitmap.Active());
  EXPECT_FALSE(bitmap.IndexBased());
  EXPECT_EQ(bitmap.TableState(), -1);
  // A new bitmap has state -1 and the table has 5, so it counts as outdated until it is given the
  // table's state.
  EXPECT_TRUE(bitmap.Outdated());
  bitmap.SetTableState(5);
  EXPECT_FALSE(bitmap.Outdated());

  // These ids are bits 12, 4 and 30, shown out of order on purpose: record numbers follow the bit
  // order and not the order of the calls.
  for (const TZORPageItemID id : {TZORPageItemID{1, 2}, TZORPageItemID{0, 4}, TZORPageItemID{3, 0}}) {
    bitmap.ShowRecord(id);
  }
  EXPECT_EQ(bitmap.Size(), 31);  // grown to the highest record
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  EXPECT_TRUE(bitmap.IsRecordVisible({1, 2}));
  EXPECT_FALSE(bitmap.IsRecordVisible({1, 3}));
  // Record 99 lies beyond the 31 bits. A question about visibility answers false there instead of
  // raising.
  EXPECT_FALSE(bitmap.IsRecordVisible({9, 9}));
  // Record numbers count the visible records from 1 in bit order: bit 4 is record 1, bit 12 is
  // record 2 and bit 30 is record 3.
  EXPECT_EQ(bitmap.GetRecNoByRecordID({0, 4}), 1);
  EXPECT_EQ(bitmap.GetRecNoByRecordID({1, 2}), 2);
  EXPECT_EQ(bitmap.GetRecNoByRecordID({9, 9}), -1);  // beyond the size
  EXPECT_EQ(bitmap.GetRecordIDByRecNo(3), (TZORPageItemID{3, 0}));
  EXPECT_EQ(Raised([&] { bitmap.GetRecordIDByRecNo(4); }).NativeError(), 10428);
  // Turning a one-based number into a zero-based one by subtracting 1 would overflow at the
  // smallest 64-bit value, so this must be refused with the same code as any other number out of
  // range.
  EXPECT_EQ(Raised([&] { bitmap.GetRecordIDByRecNo(INT64_MIN); }).NativeError(), 10428);

  TZORPageItemID found;
  EXPECT_TRUE(bitmap.FindRecord(true, true, {}, found));
  EXPECT_EQ(found, (TZORPageItemID{0, 4}));
  // The same variable is passed as the starting point and as the result, so the start has to be
  // read before the result is written.
  EXPECT_TRUE(bitmap.FindRecord(false, true, found, found));
  EXPECT_EQ(found, (TZORPageItemID{1, 2}));
  EXPECT_TRUE(bitmap.FindRecord(true, false, {}, found));
  EXPECT_EQ(found, (TZORPageItemID{3, 0}));
  EXPECT_FALSE(bitmap.FindRecord(false, true, {3, 0}, found));

  bitmap.HideRecord({1, 2});
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  bitmap.HideRecord({5, 0});  // grows, shows nothing more
  EXPECT_EQ(bitmap.Size(), 51);
  EXPECT_EQ(bitmap.GetRecordCount(), 2);

  // A record number beyond 32 bits is refused, never cut.
  EXPECT_EQ(Raised([&] {
              // Page 300000000 becomes record 3,000,000,000, above the 32-bit limit of
              // 2,147,483,647. Showing it raises, while asking whether it is visible just answers
              // false.
              bitmap.ShowRecord({300000000, 0});
            }).NativeError(),
            zor::err::kRecordBitmapInvalidRecord.Code);
  EXPECT_EQ(bitmap.Size(), 51);
  EXPECT_FALSE(bitmap.IsRecordVisible({300000000, 0}));
  EXPECT_EQ(Raised([&] { bitmap.SetSize(int64_t{1} << 31); }).NativeError(), zor::err::kBitsArrayInvalidSize.Code);

  // An index-based bitmap cannot place a record id: it is cleared instead.
  bitmap.SetIndexBased(true);
  // Switched on first, so that the inactive state checked after ShowRecord can only come from the
  // clearing.
  bitmap.SetActive(true);
  bitmap.ShowRecord({1, 1});
  EXPECT_FALSE(bitmap.Active());
  EXPECT_EQ(bitmap.Size(), 0);
}

TEST(RecordBitmap, ByIndexPosition) {
  FakeTable table;
  TZORRecordBitmap bitmap(&table);
  bitmap.SetIndexBased(true);
  const FakePosition first({0, 2});   // 1 x 10 + 3 = 13
  const FakePosition second({1, 0});  // 2 x 10 + 1 = 21
  bitmap.ShowRecord(1, first);
  bitmap.ShowRecord(1, second);
  // The highest bit set is 21, so the bitmap has grown to 22 bits.
  EXPECT_EQ(bitmap.Size(), 22);
  EXPECT_TRUE(bitmap.Bits().GetBit(13));
  EXPECT_TRUE(bitmap.IsRecordVisible(1, first));
  EXPECT_FALSE(bitmap.IsRecordVisible(1, FakePosition({0, 3})));
  EXPECT_EQ(bitmap.GetRecNoByIndexPos(1, second), 2);
  // Entries 5, 5 are 6 x 10 + 6 = 66, past the end of the bitmap, which gives -1 and no error.
  EXPECT_EQ(bitmap.GetRecNoByIndexPos(1, FakePosition({5, 5})), -1);

  FakePosition position;
  bitmap.GetIndexPosByRecNo(1, 1, position);
  EXPECT_EQ(position.entries, (std::vector<int32_t>{0, 2}));
  // Going forward from bit 13 reaches bit 21. The backward search with restart ignores the given
  // position and starts from the end, so it also finds 21; without restart, nothing is set below
  // 13.
  EXPECT_TRUE(bitmap.FindRecord(false, true, first, position, 1));
  EXPECT_EQ(position.entries, (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(bitmap.FindRecord(true, false, first, position, 1));
  EXPECT_EQ(position.entries, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(bitmap.FindRecord(false, false, first, position, 1));

  bitmap.HideRecord(1, first);
  EXPECT_EQ(bitmap.GetRecordCount(), 1);
  // Ten levels of base 10 are beyond 32 bits.
  EXPECT_EQ(Raised([&] { bitmap.ShowRecord(1, FakePosition(std::vector<int32_t>(10, 8))); }).NativeError(),
            zor::err::kRecordBitmapInvalidPosition.Code);
  EXPECT_EQ(bitmap.Size(), 22);
}

TEST(IndexPositionCache, OwnsItsPosition) {
  EXPECT_EQ(Raised([] { TZORIndexPositionCache cache(nullptr); }).NativeError(),
            zor::err::kIndexPositionCacheNoTableData.Code);
  TZORIndexPositionCache cache(std::make_unique<FakePosition>());
  EXPECT_EQ(cache.IndexID, -1);
  EXPECT_EQ(cache.TableState, -1);
  // The position is filled through one call and read back through another, which works only if the
  // cache hands out the same object each time.
  cache.Position().FillItemsByBitmapRecNo(13, 9);
  EXPECT_EQ(static_cast<FakePosition&>(cache.Position()).entries, (std::vector<int32_t>{0, 2}));
}

// --- Unique names --------------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
bool IsBracedUpperCaseGuid(std::string_view text) {
  const std::string_view form = "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";
  // The lengths must match before the loop, which reads text at every index of the form.
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    // An h in the form stands for one digit 0-9 or A-F, so lower-case digits fail. Braces and
    // dashes must match exactly.
    const bool ok = form[i] == 'h' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') : c == form[i];
    if (!ok) return false;
  }
  return true;
}

TEST(UniqueName, PrefixAndBracedUpperCaseGuid) {
  const std::string prefix = "TEMPORARY_INDEX_";
  // Two calls with the same prefix must differ, so the difference has to come from the GUID part.
  const zet::AnsiString first = MakeUniqueName(prefix);
  const zet::AnsiString second = MakeUniqueName(prefix);
  for (const zet::AnsiString& name : {first, second}) {
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(IsBracedUpperCaseGuid(std::string_view(name).substr(prefix.size()))) << name;
  }
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsBracedUpperCaseGuid(MakeUniqueName("")));
}

}  // namespace
