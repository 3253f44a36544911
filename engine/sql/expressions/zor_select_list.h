// TZORSelectListItem and TZORFields: the items of a select list, a GROUP BY
// list or a join's column list, as the statement parsers produce them and
// the relational operators consume them.
//
// A plain column item names its column (TableName may be empty); an item
// with AllFields is "*" or "table.*"; an expression item owns its
// expression until an operator takes it (ValueExpr is then null). Join
// column lists fill only TableName and FieldName.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zor {

class TZORSQLExpression;

struct TZORSelectListItem {
  TZORSelectListItem();
  ~TZORSelectListItem();
  TZORSelectListItem(TZORSelectListItem&&) noexcept;
  TZORSelectListItem& operator=(TZORSelectListItem&&) noexcept;

  std::string TableName;
  bool AllFields = false;
  std::string FieldName;
  bool IsExpression = false;
  bool IsDuplicatedField = false;
  std::unique_ptr<TZORSQLExpression> ValueExpr;
  std::string Pseudonym;
};

class TZORFields {
 public:
  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  void Append(TZORSelectListItem item) { Items.push_back(std::move(item)); }
  // A column reference (join lists, GROUP BY lists).
  void AppendField(std::string table_name, std::string field_name) {
    TZORSelectListItem item;
    item.TableName = std::move(table_name);
    item.FieldName = std::move(field_name);
    Items.push_back(std::move(item));
  }
  void Clear() { Items.clear(); }

  std::vector<TZORSelectListItem> Items;
};

}  // namespace zor
