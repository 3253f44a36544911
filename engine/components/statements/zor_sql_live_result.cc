#include "engine/components/statements/zor_sql_live_result.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_types.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/relational/zor_ao_table.h"
#include "engine/sql/relational/zor_ao_table_expr.h"

namespace zor {

namespace {

// What keeps a live result's table reachable and its filter alive; a base
// listed before the cursor, so that it outlives the cursor's own closing.
struct TZORLiveResultParts {
  std::unique_ptr<TZORSQLTableAccess> access;
  std::unique_ptr<TZORSQLExpression> filter;
};

class TZORSQLLiveResultCursor : private TZORLiveResultParts, public TZORLocalCursor {
 public:
  // Opened on the table `table_access` reaches; the access stays the
  // caller's until Adopt, so that a result that cannot be set up leaves
  // the statement's tree as it was.
  TZORSQLLiveResultCursor(const TZORSQLTableAccess& table_access, const zet::AnsiString& alias) {
    table_access.OpenShared(*this);
    // The WHERE's subqueries qualify the row by the table's alias.
    SQLAlias = alias;
  }
  ~TZORSQLLiveResultCursor() override {
    SQLFilterExpression = nullptr;
    try {
      if (IsOpen) CloseTable();
    } catch (...) {  // the table is let go with its connection below
    }
  }
  // Takes the WHERE (bound here by the table's columns, which a projection
  // does not hide from it) and the access this cursor reads through.
  void Adopt(std::unique_ptr<TZORSQLExpression> where, std::unique_ptr<TZORSQLTableAccess>& table_access) {
    filter = std::move(where);
    if (filter != nullptr) SetSQLFilter(filter.get(), nullptr, nullptr);
    access = std::move(table_access);
  }
};

struct TZORLiveColumn {
  zet::AnsiString Name;  // the table's column
  bool Descending = false;
  bool IsBlob = false;
};

}  // namespace

std::unique_ptr<TZORCursor> OpenLiveResult(TZORAOOperator& root, std::unique_ptr<TZORSQLTableAccess>& access) {
  auto* top = dynamic_cast<TZORAOTableExpr*>(&root);
  if (top == nullptr || access == nullptr || top->Filter() != nullptr || top->Right() != nullptr) return nullptr;
  auto* leaf = dynamic_cast<TZORAOTable*>(top->Left());
  if (leaf == nullptr) return nullptr;
  // The leaf's column a link of the projection shows; -1 for a computed one.
  const auto leaf_column = [&](int32_t field_no) {
    const TZORFieldLink& link = top->Link(field_no);
    return link.Expr == nullptr && link.AO == leaf ? link.FieldNo : -1;
  };
  const auto column_of = [&](int32_t leaf_no, bool descending) {
    const TZORFieldLink& link = leaf->Link(leaf_no);
    return TZORLiveColumn{link.ColumnName, descending, IsBlobAdvancedFieldType(link.FieldType)};
  };

  std::vector<int32_t> shown;  // leaf columns, in the result's order
  std::vector<zet::AnsiString> names, aliases;
  bool renamed = false;
  for (int32_t c : top->ResultColumns()) {
    const int32_t n = leaf_column(c);
    if (n < 0 || std::find(shown.begin(), shown.end(), n) != shown.end()) return nullptr;
    shown.push_back(n);
    const TZORFieldLink& link = top->Link(c);
    names.push_back(leaf->Link(n).ColumnName);
    aliases.push_back(link.DisplayName.empty() ? link.FieldName : link.DisplayName);
    renamed = renamed || aliases.back() != names.back();
  }
  // SELECT * shows the table as it is.
  bool whole_table = !renamed && static_cast<int32_t>(shown.size()) == leaf->FieldCount();
  for (size_t i = 0; whole_table && i < shown.size(); ++i) whole_table = shown[i] == static_cast<int32_t>(i);

  std::vector<TZORLiveColumn> order;
  std::vector<int32_t> ordered;
  for (const TZORAOSortKey& key : top->OrderBy) {
    const int32_t n = leaf_column(key.FieldNo);
    if (n < 0) return nullptr;
    // A column named again orders nothing the first naming did not.
    if (std::find(ordered.begin(), ordered.end(), n) != ordered.end()) continue;
    ordered.push_back(n);
    order.push_back(column_of(n, key.Descending));
  }
  if (top->Distinct) {
    // One index serves both: the ordering columns first, then the rest of
    // the shown ones; which rows are equal does not depend on the order.
    for (int32_t n : ordered)
      if (std::find(shown.begin(), shown.end(), n) == shown.end()) return nullptr;
    for (int32_t n : shown)
      if (std::find(ordered.begin(), ordered.end(), n) == ordered.end()) order.push_back(column_of(n, false));
  }
  // A BLOB column has no index order.
  if (std::any_of(order.begin(), order.end(), [](const TZORLiveColumn& c) { return c.IsBlob; })) return nullptr;

  auto cursor = std::make_unique<TZORSQLLiveResultCursor>(*access, leaf->TableAlias());
  if (!order.empty()) {
    std::vector<zet::AnsiString> fields, directions, cases;
    for (const TZORLiveColumn& c : order) {
      fields.push_back(c.Name);
      directions.push_back(c.Descending ? "DESC" : "ASC");
      cases.push_back("CASE");
    }
    // An index the table lacks is made for the session; where none can be
    // made (a read-only database) the copy orders the rows instead.
    try {
      if (top->Distinct) {
        cursor->ApplyDistinct(fields, directions, cases);
        cursor->ReadOnly = true;
      } else {
        bool created = false;
        cursor->SetIndexName(cursor->FindOrCreateIndex(fields, directions, cases, created));
      }
    } catch (const EZORException&) {
      return nullptr;
    }
  }
  if (!whole_table) {
    cursor->ApplyProjection(names, aliases);
    // The data set reads the columns again when it opens; they stay these.
    cursor->ProjectionInProgress = true;
  }
  cursor->Adopt(leaf->TakeFilter(), access);
  return cursor;
}

}  // namespace zor
