// Rows held in memory as the input of a join or set walk, sorted by the
// engine's key order, and values written as SQL literals for SQLite.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/values/zor_variant.h"
#include "engine/sql/relational/zor_join_walk.h"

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

}  // namespace sqltest
