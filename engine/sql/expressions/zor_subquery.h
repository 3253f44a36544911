// TZORSubqueryRunner: what the expression layer needs of the statement
// layer to run a query nested in an expression, and of the table
// components for LASTAUTOINC.
//
// Queries are statements of the layer above (engine/components), so the
// expression layer reaches them through this interface, which the SQL
// processor implements and hands to its lexer (TZORLexer::SubqueryRunner).
// A lexer without a runner (filters, Locate, defaults) has no subqueries:
// one in such an expression raises 42403.
//
// A subquery is kept as its place in the lexer (the token it starts on):
// it is parsed once while the outer statement parses (Skip, which raises
// the query's parse errors at once), and parsed and run again from there
// whenever its rows are needed (Run). Its result is a list of rows of
// values, copied, so that a result stays valid however the statement's
// cursors move afterwards.
//
// The outer row: a query may refer to columns of the outer statement's
// current row (a correlated subquery). Where a condition of the outer query
// holding a subquery can be evaluated is decided by CanBind: only an
// operator (or cursor) whose columns include every outer column the query
// names, by qualifier, so that in "FROM a JOIN b ... WHERE EXISTS (... b.k
// ...)" the condition goes to b or the join, never to a. Run binds the query's columns first
// to its own tables and only then to `outer`, whose current record buffer
// is the outer row; a qualified name goes to the side whose table or alias
// it names (TZORRecordSource::AnswersTo). An expression evaluated by an
// operator of a query (a select-list item) has no record buffer: its outer
// row is that operator's current row, `outer_ao`, which the query's
// columns reach as a scope around their own. A query nested in a nested
// query gets, as `outer_ao`, the chain of every row around it, innermost
// first (zor_outer_scopes.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORAO;
class TZORLexer;
class TZORRecordSource;

struct TZORSubqueryResult {
  std::vector<TZORAdvancedFieldType> FieldTypes;  // one per result column
  std::vector<int32_t> FieldSizes;  // declared; kSizeOfValues: text as long as its values
  std::vector<std::vector<TZORVariant>> Rows;
  int32_t FieldCount() const { return static_cast<int32_t>(FieldTypes.size()); }
};

class TZORSubqueryRunner {
 public:
  virtual ~TZORSubqueryRunner() = default;
  // Parses the query expression at the lexer's current token (SELECT or
  // "(") and leaves the lexer on the first token after it.
  virtual void Skip(TZORLexer& lexer) = 0;
  // Parses the query starting at token `token_no` of the lexer's current
  // command again and runs it; the lexer's position is restored afterwards.
  // `outer` and `outer_ao` may be null: no outer row of that kind.
  virtual void Run(TZORLexer& lexer, int32_t token_no, TZORRecordSource* outer, TZORAO* outer_ao,
                   TZORSubqueryResult& result) = 0;
  // Whether the query starting at token `token_no` finds every column it
  // names among its own tables and `outer_ao`'s (or `outer`'s) columns,
  // qualifiers matched as there: its operator tree is built, not run. A
  // query that fails to build answers no (running it reports why). The
  // lexer's position is restored afterwards.
  virtual bool CanBind(TZORLexer& lexer, int32_t token_no, TZORAO* outer_ao, TZORRecordSource* outer) = 0;
  // LASTAUTOINC: the last automatic-increment value of `column` of
  // `table` (in the query's database, or MEMORY), and the column's
  // declared type. 30337 for a column the table does not have.
  virtual int64_t LastAutoincValue(const std::string& table, const std::string& column, bool in_memory,
                                   TZORAdvancedFieldType& type) = 0;
};

}  // namespace zor
