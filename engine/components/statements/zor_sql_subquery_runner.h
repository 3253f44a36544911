// TZORSQLSubqueryRunner: the statement layer's side of the queries nested
// in expressions (zor_subquery.h), for the statements of one query
// context. The SQL processor makes one and hands it to its lexer; the
// internal lexers of UPDATE and DELETE pass it on.
//
// A nested query is parsed and run as a query statement (TZORSQLUnion) of
// the same query context; its result cursor is read whole into values and
// freed at once, so a nested query holds no table open between runs.
//
// What a query's first parse and first binding teach is noted in the
// lexer (TZORLexer::NestedQueryNote): where the query ends, and whether it
// binds without an outer row. Parsing a statement again steps over its
// nested queries, and a query that binds on its own is not built again to
// place its condition, so running a statement of n nested queries parses
// and builds each of them about once: the work grows with the text, not
// with a power of its depth.
#pragma once

#include "engine/components/statements/zor_sql_command.h"
#include "engine/sql/expressions/zor_subquery.h"

namespace zor {

class TZORSQLSubqueryRunner : public TZORSubqueryRunner {
 public:
  // `query` (not owned) outlives the runner.
  explicit TZORSQLSubqueryRunner(TZORSQLQueryContext& query) : query_(query) {}

  void Skip(TZORLexer& lexer) override;
  void Run(TZORLexer& lexer, int32_t token_no, TZORRecordSource* outer, TZORAO* outer_ao,
           TZORSubqueryResult& result) override;
  bool CanBind(TZORLexer& lexer, int32_t token_no, TZORAO* outer_ao, TZORRecordSource* outer) override;
  int64_t LastAutoincValue(const std::string& table, const std::string& column, bool in_memory,
                           TZORAdvancedFieldType& type) override;

 private:
  // Whether the query's operator tree builds with that outer row.
  bool Builds(TZORLexer& lexer, int32_t token_no, TZORAO* outer_ao, TZORRecordSource* outer);

  TZORSQLQueryContext& query_;
};

}  // namespace zor
