// The rows an operator holds, sorted on its keys: integer keys of every
// width and signedness (which take the radix sort; a single key of a narrow
// span of values is counted or sorted by its distance from the lowest) and
// keys of other types (which take the general comparison) give the order of
// a stable sort by the engine's value comparison, NULL lowest, each key
// ascending or descending; the values come back as they went in.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/zor_variant.h"
#include "engine/sql/relational/zor_ao_operator.h"

namespace {

using namespace zor;

using Value = std::shared_ptr<TZORVariant>;

// An operator whose own rows are given values.
class GivenRows : public TZORAOOperator {
 public:
  GivenRows(std::vector<std::vector<Value>> rows, size_t width)
      : TZORAOOperator(nullptr, nullptr), rows_(std::move(rows)) {
    for (size_t i = 0; i < width; ++i) {
      TZORFieldLink link;
      link.FieldName = "c" + std::to_string(i);
      links_.push_back(link);
    }
  }

 protected:
  void InternalFirst() override { at_ = 0; }
  void InternalNext() override { ++at_; }
  bool InternalEof() override { return at_ >= rows_.size(); }
  void ReadLinkValue(TZORVariant& value, int32_t field_no) override {
    value.Assign(*rows_[at_][static_cast<size_t>(field_no)]);
  }

 private:
  std::vector<std::vector<Value>> rows_;
  size_t at_ = 0;
};

Value Of(TZORBaseFieldType type, int64_t number) {
  auto v = std::make_shared<TZORVariant>(type);
  v->SetAsInt64(number);
  return v;
}

Value Null(TZORBaseFieldType type) { return std::make_shared<TZORVariant>(type); }

Value Text(const std::string& text) {
  auto v = std::make_shared<TZORVariant>(bftVarchar);
  v->SetAsAnsiString(text);
  return v;
}

TEST(OperatorSort, StableByTheEngineOrderOfValues) {
  // Few distinct values, so that keys tie often; the bounds of every type.
  const int64_t numbers[] = {0, 1, -1, 127, -128, 255, 32767, -32768, 65535, INT32_MAX, INT32_MIN,
                             int64_t{UINT32_MAX}, INT64_MAX, INT64_MIN, 5, 5, 5};
  const TZORBaseFieldType integer_types[] = {bftSignedInt8,   bftSignedInt16,   bftSignedInt32, bftSignedInt64,
                                             bftUnsignedInt8, bftUnsignedInt16, bftUnsignedInt32};
  std::mt19937 random(48);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  constexpr size_t kRows = 5000;  // more than one block of rows
  constexpr size_t kIntegers = 5;  // c0..c4 integers, c5 text, c6 the row's number
  std::vector<std::vector<Value>> rows;
  for (size_t r = 0; r < kRows; ++r) {
    std::vector<Value> row;
    for (size_t c = 0; c < kIntegers; ++c) {
      // Column c holds integers of one type of its own for c < 3, of mixed
      // types after that.
      const TZORBaseFieldType type = c < 3 ? integer_types[c * 2 % 7] : integer_types[pick(7)];
      row.push_back(pick(8) == 0 ? Null(type) : Of(type, numbers[pick(std::size(numbers))]));
    }
    // Short texts lie in their slots, long ones in the store's data.
    std::string text(1, static_cast<char>('a' + pick(4)));
    if (pick(3) == 0) text += std::string(20 + pick(40), 'x');
    row.push_back(pick(6) == 0 ? Null(bftVarchar) : Text(text));
    row.push_back(Of(bftSignedInt32, static_cast<int64_t>(r)));
    // Keys of narrow spans, which sort by their distance from the lowest
    // value: c7 few values (fewer than rows), c8 more values than rows, c9
    // the widest such span (2^32 - 2, and NULL beside it), c10 one more.
    // The first two rows hold each column's lowest and highest value.
    const auto narrow = [&](int64_t low, int64_t high, std::initializer_list<TZORBaseFieldType> types) {
      const TZORBaseFieldType type = types.begin()[pick(types.size())];
      if (r < 2) return Of(type, r == 0 ? low : high);
      if (pick(8) == 0) return Null(type);
      return Of(type, low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1)));
    };
    row.push_back(narrow(-3, 3, {bftSignedInt8, bftSignedInt16, bftSignedInt32, bftSignedInt64}));
    row.push_back(narrow(-1000000, 1000000, {bftSignedInt32, bftSignedInt64}));
    row.push_back(narrow(0, int64_t{UINT32_MAX} - 1, {bftUnsignedInt32, bftSignedInt64}));
    row.push_back(narrow(-1, int64_t{UINT32_MAX} - 1, {bftSignedInt64}));
    rows.push_back(std::move(row));
  }
  const size_t width = rows[0].size();

  struct Case {
    std::vector<TZORAOSortKey> keys;
  };
  const Case cases[] = {
      {{{0, false}}},
      {{{0, true}}},
      {{{3, false}}},
      {{{1, false}, {0, true}}},
      {{{2, true}, {1, false}, {4, true}}},
      {{{4, false}, {3, true}, {2, false}, {1, true}}},
      {{{0, false}, {1, false}, {2, false}, {3, false}, {4, false}}},  // five keys: the general way
      {{{5, true}, {0, false}}},                                       // a text key: the general way
      {{{7, false}}},
      {{{7, true}}},
      {{{8, false}}},
      {{{8, true}}},
      {{{9, false}}},
      {{{9, true}}},
      {{{10, true}}},
      {{{7, false}, {8, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys.size()) + " keys, first " +
                 std::to_string(c.keys[0].FieldNo));
    // The oracle: a stable sort of the row numbers by the value comparison.
    std::vector<size_t> expected(kRows);
    std::iota(expected.begin(), expected.end(), size_t{0});
    std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
      for (const TZORAOSortKey& key : c.keys) {
        const size_t column = static_cast<size_t>(key.FieldNo);
        const TZORCompareResult r = rows[a][column]->Compare(*rows[b][column], false, false, false);
        if (r == cmprEqual) continue;
        return key.Descending ? r == cmprGreater : r == cmprLower;
      }
      return false;
    });

    GivenRows op(rows, width);
    op.Execute(nullptr, nullptr);
    op.SortRows(c.keys);
    ASSERT_EQ(op.RecordCount(), static_cast<int64_t>(kRows));
    TZORVariant got;
    for (size_t i = 0; i < kRows; ++i) {
      op.RowValue(i, kIntegers + 1).CopyTo(got);
      ASSERT_EQ(got.AsInt64(), static_cast<int64_t>(expected[i])) << "row " << i;
      // Every value of the row came along unchanged.
      for (size_t column = 0; column < width; ++column) {
        op.RowValue(i, static_cast<int32_t>(column)).CopyTo(got);
        const TZORVariant& was = *rows[expected[i]][column];
        EXPECT_EQ(got.DataType(), was.DataType());
        EXPECT_EQ(got.IsNull(), was.IsNull());
        EXPECT_EQ(got.DataSize(), was.DataSize());
        EXPECT_EQ(got.Compare(was, true, false, false), was.IsNull() ? cmprBothNull : cmprEqual);
      }
    }
  }
}

}  // namespace
