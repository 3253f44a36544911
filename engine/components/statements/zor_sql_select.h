// TZORSQLSelect: one SELECT (a query specification) in parsed form, and
// TZORSQLUnion: a query expression of SELECTs combined by UNION, EXCEPT
// (MINUS) and INTERSECT, the statement of every query command.
//
//   SELECT [ALL | DISTINCT] [TOP n [, m]] selectlist [INTO target]
//   FROM tableref {, tableref} [WHERE c] [GROUP BY refs] [HAVING c]
//   [ORDER BY sortspecs]
//
//   queryexpression: term {(UNION | EXCEPT | MINUS) [ALL]
//                    [CORRESPONDING [BY (names)]] term}
//   term:            primary {INTERSECT [ALL] [CORRESPONDING ...] primary}
//   primary:         (queryexpression) | SELECT ...
//   command:         queryexpression [ORDER BY sortspecs]
//
// INTERSECT binds tighter than UNION and EXCEPT; operations of one rank
// group from the left. A trailing ORDER BY is read by the last SELECT;
// when the command has none of its own, the ORDER BY of the SELECT that
// ends the expression (the rightmost leaf, however deep) moves to the
// command, so that it orders the whole result.
//
// Joins in FROM build a left-deep tree rooted in the reference that began
// the chain (MakeJoin). A SELECT in FROM, with or without parentheses, is
// a nested TZORSQLUnion.
//
// Nesting: each statement (a query in FROM or in an expression too), each
// query or table reference in parentheses, and each link of a chain of
// set operations, joins or FROM items, which build trees as deep as they
// are long, is a level of the nesting of the whole statement, counted in
// the lexer with the levels of the expressions (zor_sql_command.h); past
// kMaxStatementNesting levels parsing raises 43200 (40204 where an
// expression meets the bound), so that nothing run over the statement
// later can reach the end of the stack.
//
// Unless the select list is "*", a column named in WHERE, HAVING or ON by
// the alias of a column item of the select list (and not qualified by
// another table) is that item's column: SELECT a AS x FROM t WHERE x = 1
// reads a. A computed item's alias is not replaced there.
//
// Running (zor_sql_select_run.cc): BuildAOTree turns a parsed query into
// a tree of relational operators (engine/sql/relational): a leaf per table,
// joins, grouping or a projection with the select list, set operations;
// WHERE is split over the tree. Execute runs it; the root's rows fill a
// table in the process's TEMP database that the result cursor owns and
// deletes when it is freed. The result is read-only, unless it was asked
// for live and the query reads one table as it is: then the result is a
// cursor on that table (zor_sql_live_result.h).
//
// A parsed statement runs once: running takes WHERE and HAVING apart
// into the operators' filters. Parse it again to run it again. SELECT INTO
// leaves RowsAffected 0, as every query does; a failure while it fills its
// table raises 10403 with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/sql/expressions/zor_select_list.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/relational/zor_ao_operator.h"
#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

class TZORSQLTableAccess;
class TZORSQLUnion;

struct TZORSortSpecification {
  std::string TableName;
  std::string ColumnName;  // a name, or a column number from 1
  bool Descending = false;
};

enum TZORTableType : uint8_t { attTable, attJoinedTable, attSubQuery };

struct TZORTableReference {
  TZORTableReference();
  ~TZORTableReference();

  // This reference becomes a join of (a new reference holding what it was)
  // and `right`.
  void MakeJoin(std::unique_ptr<TZORTableReference> right, TZORJoinType join_type,
                std::unique_ptr<TZORSQLExpression> condition, std::vector<zet::AnsiString> using_fields,
                bool natural);

  TZORTableType TableType = attTable;
  zet::AnsiString DatabaseName;
  zet::AnsiString TableName;
  zet::AnsiString Pseudonym;
  zet::AnsiString Password;
  bool InMemory = false;
  bool NaturalJoin = false;
  TZORJoinType JoinType = ajtInner;
  std::unique_ptr<TZORTableReference> LeftTable, RightTable;
  std::vector<zet::AnsiString> UsingFields;
  std::unique_ptr<TZORSQLExpression> SearchCondition;  // ON
  std::unique_ptr<TZORSQLUnion> SubQuery;
};

// What every query statement has: its INTO target and its ORDER BY.
class TZORSQLCursorCommand : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  // Running queries other than those above raises 42200.
  void ExecSQL() override;
  // The result of the last run (null before one); the caller takes it.
  std::unique_ptr<TZORCursor> TakeResultCursor() { return std::move(result_cursor_); }
  // The lengths the last run's result columns declare, in column order
  // (kSizeOfValues for text whose values decide its length); empty when the
  // run gave no copied result. A query nested in an expression is as long
  // as this says, not as the result's columns, which that one run's values
  // may have sized.
  const std::vector<int32_t>& DeclaredSizes() const { return declared_sizes_; }

  zet::AnsiString IntoDatabase;
  zet::AnsiString IntoTable;
  bool IntoImmediate = false;
  std::vector<TZORSortSpecification> OrderBySpecs;
  // The query component asks for a result it can edit (its RequestLive);
  // only the processor sets it, for the statements it runs itself, so
  // nested and internal queries always give a copy. See
  // zor_sql_live_result.h for the queries that can be live.
  bool RequestLive = false;
  // The outer statement's row when the query is nested in an expression
  // (zor_subquery.h): its columns may be named where the query's own
  // tables lack them. Not owned; null for a statement of its own.
  TZORRecordSource* OuterRow = nullptr;
  // The same for an outer row that is an operator's current row (a
  // subquery in a select list). Not owned; null when there is none.
  TZORAO* OuterAO = nullptr;

 protected:
  // ORDER BY sortspec {, sortspec} from the current token (ORDER); leaves
  // the lexer after the list.
  void ParseOrderBy();
  // Re-reads the current token; past the end Token's type is tktNone and
  // its text empty (its position stays that of the last token read).
  bool Sync();

  std::unique_ptr<TZORCursor> result_cursor_;
  std::vector<int32_t> declared_sizes_;
};

class TZORSQLSelect : public TZORSQLCursorCommand {
 public:
  using TZORSQLCursorCommand::TZORSQLCursorCommand;
  ~TZORSQLSelect() override;
  void Parse() override;
  void ExecSQL() override;
  // The operator tree of this SELECT, not yet executed; `parent_query_ao`
  // and `parent_cursor` are the outer query's row for a correlated
  // subquery (null otherwise). The tables it reads stay open until the
  // statement is freed or runs again.
  std::unique_ptr<TZORAOOperator> BuildAOTree(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);

  bool Distinct = false;
  int32_t TopRowCount = -1;
  int32_t FirstRowNo = -1;
  bool AllFields = false;
  std::vector<TZORSelectListItem> SelectList;
  std::vector<std::unique_ptr<TZORTableReference>> FromTables;
  std::unique_ptr<TZORSQLExpression> SearchCondition;  // WHERE
  TZORFields GroupByFields;
  std::unique_ptr<TZORSQLExpression> HavingCondition;

 private:
  void ParseSelectList();
  void ParseSelectItem();
  void ParseInto();
  // A FROM item with its joins; `first` chooses the error codes.
  std::unique_ptr<TZORTableReference> ParseTableReference(const ZORError& unreadable);
  std::unique_ptr<TZORTableReference> ParsePrimaryReference(const ZORError& unreadable);
  void ParseGroupBy();
  std::unique_ptr<TZORSQLExpression> ParseCondition();
  int32_t ReadTopNumber(const ZORError& error);
  std::unique_ptr<TZORAOOperator> BuildReference(TZORTableReference& ref, TZORAO* parent_query_ao,
                                                 TZORRecordSource* parent_cursor);

  std::vector<std::unique_ptr<TZORSQLTableAccess>> table_accesses_;
  // The first token of the first select item that is a query without
  // parentheses (it reads on to the end of the command, FROM included).
  std::optional<TToken> bare_query_;
  // While Parse runs: the levels its joins and FROM items hold.
  TZORQueryNestingLevels* join_levels_ = nullptr;
};

enum TZORQueryExprType : uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };

struct TZORQueryExprNode {
  TZORQueryExprNode();
  ~TZORQueryExprNode();
  // The node's contents move into a new left operand; `right` becomes the
  // right one and the node the operation.
  void AddNode(TZORQueryExprType type, std::unique_ptr<TZORQueryExprNode> right,
               std::vector<zet::AnsiString> names, bool corresponding, bool all);
  bool HasInto() const;
  // The SELECT that ends the expression.
  TZORSQLSelect* LastSelect();

  TZORQueryExprType NodeType = qetSelect;
  std::unique_ptr<TZORQueryExprNode> Left, Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<zet::AnsiString> CorrespondingFields;
  std::unique_ptr<TZORSQLSelect> SelectCommand;
};

class TZORSQLUnion : public TZORSQLCursorCommand {
 public:
  using TZORSQLCursorCommand::TZORSQLCursorCommand;
  ~TZORSQLUnion() override;
  void Parse() override;
  void ExecSQL() override;
  // The operator tree of the whole query expression with the command's
  // ORDER BY (see TZORSQLSelect::BuildAOTree).
  std::unique_ptr<TZORAOOperator> BuildAOTree(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor);

  std::unique_ptr<TZORQueryExprNode> FRootNode;

 private:
  std::unique_ptr<TZORQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TZORQueryExprNode> ParseTerm();
  std::unique_ptr<TZORQueryExprNode> ParsePrimary();
  // ALL, CORRESPONDING [BY (names)] after an operation word.
  void ParseOperationOptions(bool& all, bool& corresponding, std::vector<zet::AnsiString>& names);

  // While Parse runs: the levels its set operations hold.
  TZORQueryNestingLevels* operation_levels_ = nullptr;
};

}  // namespace zor
