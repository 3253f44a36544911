// TZORAOUnion: UNION [ALL], INTERSECT and EXCEPT (MINUS) of two subtrees,
// walked by TZORSetWalk.
//
// Columns are paired by position of the two sides' result columns, or by
// name with CORRESPONDING (BY a list: only the names listed that both sides
// have); no pair at all raises 10339. A column takes the left side's name;
// its type is the left side's, except that text beside text is of the type
// that holds both (a MEMO beside VARCHAR a MEMO, wide beside single-byte
// text wide), numbers beside numbers are of a type whose range holds both
// (LARGEINT beside INTEGER, INTEGER beside SHORTINT and WORD, DOUBLE
// beside INTEGER and SINGLE), and a NULL alone takes the other side's
// type. A text column is as long as the longer declared text, or as its
// values. Except for UNION ALL both sides are sorted on every paired
// column; without ALL the result is made distinct.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/relational/zor_ao_operator.h"
#include "engine/sql/relational/zor_set_walk.h"

namespace zor {

class TZORAORowInput;

class TZORAOUnion : public TZORAOOperator {
 public:
  TZORAOUnion(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right, TZORUnionType union_type,
              bool all, bool corresponding, const std::vector<std::string>& names);
  ~TZORAOUnion() override;
  void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;

 protected:
  void InternalFirst() override;
  void InternalNext() override { walk_->Next(); }
  bool InternalEof() override { return walk_->Eof(); }
  void ReadLinkValue(TZORVariant& value, int32_t field_no) override;

 private:
  TZORUnionType union_type_;
  bool all_;
  std::vector<int32_t> left_fields_, right_fields_;
  std::unique_ptr<TZORAORowInput> left_input_, right_input_;
  std::unique_ptr<TZORSetWalk> walk_;
};

}  // namespace zor
