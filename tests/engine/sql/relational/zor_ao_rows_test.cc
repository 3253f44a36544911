// The rows an operator holds keep every value as it went in, whatever its
// length: values from the inline slot's size to past the largest data block,
// each size on either side of every block boundary, alone in a store and
// one after the other in one store (so that a long value meets a data block
// at every stage of its growth). The sanitizer build reports any value
// written past its block.
#include <cstddef>
#include <cstdint>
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

// A store of two columns (a number and a text) that remembers what went in.
class Store {
 public:
  Store() { rows_.Reset(2); }

  void Append(const std::string& text) {
    TZORVariant values[2] = {TZORVariant(bftSignedInt32), TZORVariant(bftVarchar)};
    values[0].SetAsInteger(static_cast<int32_t>(texts_.size()));
    values[1].SetExactData(text.data(), static_cast<int32_t>(text.size()), bftVarchar);
    rows_.Append(values);
    texts_.push_back(text);
  }

  // Every row holds its number and its text.
  void Check() const {
    ASSERT_EQ(rows_.Count(), texts_.size());
    for (size_t r = 0; r < texts_.size(); ++r) {
      const TZORAOValue* row = rows_.Row(r);
      TZORVariant number;
      row[0].CopyTo(number);
      ASSERT_EQ(number.AsInteger(), static_cast<int32_t>(r));
      ASSERT_EQ(row[1].Size(), static_cast<int32_t>(texts_[r].size())) << "row " << r;
      ASSERT_EQ(std::string(static_cast<const char*>(row[1].Data()), texts_[r].size()), texts_[r]) << "row " << r;
    }
  }

 private:
  TZORAORows rows_;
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

}  // namespace
