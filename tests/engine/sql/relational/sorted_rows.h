// Rows held in memory as the input of a join or set walk, sorted by the
// engine's key order, values written as SQL literals for SQLite, random
// choices for the generators, and the comparison of the walks' rows with
// SQLite's answers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/zor_variant.h"
#include "engine/sql/relational/zor_join_walk.h"
#include "tests/support/test_util.h"

namespace sqltest {

using namespace zor;  // test code only

using Value = std::shared_ptr<TZORVariant>;

struct Row {
  int32_t id;
  std::vector<Value> key;
  Value v;  // for the extra condition
};

// Rows in the engine's key order: pair by pair, NULL below every value.
class VectorInput : public TZORJoinInput {
 public:
  explicit VectorInput(std::vector<Row> rows) : rows_(std::move(rows)) {
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
      for (size_t i = 0; i < a.key.size(); ++i) {
        const TZORCompareResult r = a.key[i]->Compare(*b.key[i], false, false, false);
        if (r == cmprLower || r == cmprLeftNull) return true;
        if (r == cmprGreater || r == cmprRightNull) return false;
      }
      return false;
    });
  }
  void First() override { pos_ = 0; }
  void Next() override {
    if (pos_ < rows_.size()) ++pos_;
  }
  bool Eof() override { return pos_ >= rows_.size(); }
  void GetKeyValue(int32_t pair_no, TZORVariant& value) override {
    value.Assign(*rows_.at(pos_).key.at(static_cast<size_t>(pair_no)), true);
  }
  TZORJoinBookmark GetBookmark() override {
    TZORJoinBookmark b(sizeof pos_);
    std::memcpy(b.data(), &pos_, sizeof pos_);
    return b;
  }
  void GotoBookmark(const TZORJoinBookmark& b) override { std::memcpy(&pos_, b.data(), sizeof pos_); }
  const Row& Current() const { return rows_.at(pos_); }

 private:
  std::vector<Row> rows_;
  size_t pos_ = 0;
};

inline std::string Sql(const TZORVariant& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsStringDataType()) return "'" + v.AsAnsiString() + "'";
  std::ostringstream out;
  out.precision(17);
  if (v.DataType() == bftDouble) out << v.AsDouble();
  else out << v.AsInt64();
  return out.str();
}

// Random choices of a generator of test data.
class Dice {
 public:
  explicit Dice(uint64_t seed) : random_(seed) {}
  int Int(int low, int high) { return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1)); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }

 private:
  std::mt19937_64 random_;
};

// Runs `script` (one QUERY line for each of `queries`, in order) through the
// SQLite oracle and checks that every answer equals the query's `rows`, both
// compared as sorted lists; at most five differences are shown.
template <class Query>
void ExpectRowsOfSQLite(const std::string& script, std::vector<Query>& queries) {
  const zettest::CommandResult result =
      zettest::RunCommand({zettest::Python3(), std::string(ZET_TEST_DATA) + "/tools/sqlite_oracle.py"}, script);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  int mismatches = 0;
  for (Query& q : queries) {
    std::vector<std::string> expected;
    std::string line;
    while (std::getline(lines, line) && line != "END") expected.push_back(line);
    std::sort(expected.begin(), expected.end());
    std::sort(q.rows.begin(), q.rows.end());
    if (expected != q.rows && ++mismatches <= 5) {
      std::string e, g;
      for (auto& s : expected) e += "[" + s + "] ";
      for (auto& s : q.rows) g += "[" + s + "] ";
      ADD_FAILURE() << q.sqlite << "\n  sqlite: " << e << "\n  walk:   " << g;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace sqltest
