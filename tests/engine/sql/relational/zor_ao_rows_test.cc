// The rows an operator holds keep every value as it went in, whatever its
// length: values from the inline slot's size to past the largest data block,
// each size on either side of every block boundary, alone in a store and
// one after the other in one store (so that a long value meets a data block
// at every stage of its growth). The sanitizer build reports any value
// written past its block. Rows keep their values through new orders and
// their layout in memory, also in blocks that an earlier store gave back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/zor_variant.h"
#include "engine/sql/relational/zor_ao_rows.h"

namespace {

using namespace zor;

// Text of `size` characters that differs from row to row.
std::string TextOf(size_t row, size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (row * 7 + i) % 26);
  return text;
}

// A store of two columns (a number and a text) beside what went in, in the
// store's order.
class Store {
 public:
  Store() { rows_.Reset(2); }

  void Append(const std::string& text) {
    TZORVariant values[2] = {TZORVariant(bftSignedInt32), TZORVariant(bftVarchar)};
    values[0].SetAsInteger(static_cast<int32_t>(numbers_.size()));
    values[1].SetExactData(text.data(), static_cast<int32_t>(text.size()), bftVarchar);
    rows_.Append(values);
    numbers_.push_back(static_cast<int32_t>(numbers_.size()));
    texts_.push_back(text);
  }

  void Reorder(const std::vector<size_t>& rows) {
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    for (size_t row : rows) {
      numbers.push_back(numbers_.at(row));
      texts.push_back(texts_.at(row));
    }
    rows_.Reorder(rows);
    numbers_.swap(numbers);
    texts_.swap(texts);
  }

  TZORAORows& Rows() { return rows_; }

  // Every row holds its number and its text.
  void Check() const {
    ASSERT_EQ(rows_.Count(), texts_.size());
    for (size_t r = 0; r < texts_.size(); ++r) {
      const TZORAOValue* row = rows_.Row(r);
      TZORVariant number;
      row[0].CopyTo(number);
      ASSERT_EQ(number.AsInteger(), numbers_[r]) << "row " << r;
      ASSERT_EQ(row[1].Size(), static_cast<int32_t>(texts_[r].size())) << "row " << r;
      ASSERT_EQ(std::string(static_cast<const char*>(row[1].Data()), texts_[r].size()), texts_[r]) << "row " << r;
    }
  }

 private:
  TZORAORows rows_;
  std::vector<int32_t> numbers_;
  std::vector<std::string> texts_;
};

TEST(AORowsTest, ValuesOfEverySizeAroundTheBlockBoundariesComeBackWhole) {
  // The slot's inline size, the first data block, its doublings, the
  // longest value that shares a block, and the largest block.
  std::vector<size_t> sizes;
  for (size_t boundary : {8, 4096, 8192, 16384, 32768, 65536})
    for (size_t size : {boundary - 1, boundary, boundary + 1}) sizes.push_back(size);
  sizes.insert(sizes.end(), {5000, 7621, 12000, 15454});
  for (size_t lead : {0, 20})
    for (size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << lead << "-byte first value, then values of " << size);
      // Enough rows of the size to take the data blocks through every
      // doubling, with or without a short value in the first block before.
      Store store;
      if (lead > 0) store.Append(TextOf(0, lead));
      for (size_t row = 1; row * size < 3 * 65536 + size; ++row) store.Append(TextOf(row, size));
      store.Check();
    }
  // Sizes rising by uneven steps through one store.
  Store rising;
  for (size_t size = 0; size <= 70000; size += 331) rising.Append(TextOf(size, size));
  rising.Check();
}

TEST(AORowsTest, RowsKeepTheirValuesThroughReorderingAndCompacting) {
  std::mt19937 random(58);
  // Two stores one after the other: the second takes the blocks the first
  // gave back.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Store store;
    // Several blocks of rows, some values in the slots, some outside.
    for (size_t row = 0; row < 10000; ++row) store.Append(TextOf(row + 3 * round, row % 5 == 0 ? 30 : 3));
    store.Check();
    std::vector<size_t> all(store.Rows().Count());
    std::iota(all.begin(), all.end(), size_t{0});
    std::shuffle(all.begin(), all.end(), random);
    store.Reorder(all);
    store.Check();
    store.Rows().Compact();  // every row still there: moved in place
    store.Check();
    // Every third row, backwards: the rest is dropped.
    std::vector<size_t> some;
    for (size_t row = store.Rows().Count(); row-- > 0;)
      if (row % 3 == 0) some.push_back(row);
    store.Reorder(some);
    store.Rows().Compact();  // copied into blocks of their own
    store.Check();
    std::shuffle(some.begin(), some.end(), random);
    for (size_t& row : some) row /= 3;
    store.Reorder(some);
    store.Check();
    store.Rows().Compact();
    store.Check();
    // Rows appended after a new order come last.
    std::vector<size_t> reversed(store.Rows().Count());
    std::iota(reversed.rbegin(), reversed.rend(), size_t{0});
    store.Reorder(reversed);
    for (size_t row = 0; row < 5000; ++row) store.Append(TextOf(row, 12));
    store.Check();
    store.Rows().Compact();
    store.Check();
  }
}

TEST(AORowsTest, AnOrderThatNamesNoRowOrARowTwiceIsRefused) {
  Store store;
  for (size_t row = 0; row < 5; ++row) store.Append(TextOf(row, 10));
  store.Reorder({4, 3, 2, 1, 0});
  EXPECT_THROW(store.Rows().Reorder({0, 5}), std::out_of_range);
  EXPECT_THROW(store.Rows().Reorder({0, 1, 1}), std::invalid_argument);
  store.Check();  // the order stays as it was
  store.Rows().Compact();
  store.Check();
}

}  // namespace
