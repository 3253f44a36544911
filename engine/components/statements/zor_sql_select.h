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
// Running (zor_sql_select_run.cc): a SELECT over one table, without
// grouping or aggregates, is evaluated row by row over the table's
// cursor; its rows, made distinct, sorted by ORDER BY and cut by TOP, fill a table in the
// process's TEMP database that the result cursor owns and deletes when it
// is freed. The result is read-only. Every other query still raises 42200.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/sql/expressions/zor_select_list.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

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

  zet::AnsiString IntoDatabase;
  zet::AnsiString IntoTable;
  bool IntoImmediate = false;
  std::vector<TZORSortSpecification> OrderBySpecs;
  // The outer statement's row when the query is nested in an expression
  // (zor_subquery.h): its columns may be named where the query's own
  // tables lack them. Not owned; null for a statement of its own.
  TZORRecordSource* OuterRow = nullptr;

 protected:
  // ORDER BY sortspec {, sortspec} from the current token (ORDER); leaves
  // the lexer after the list.
  void ParseOrderBy();
  // Re-reads the current token; past the end Token's type is tktNone and
  // its text empty (its position stays that of the last token read).
  bool Sync();

  std::unique_ptr<TZORCursor> result_cursor_;
};

class TZORSQLSelect : public TZORSQLCursorCommand {
 public:
  using TZORSQLCursorCommand::TZORSQLCursorCommand;
  ~TZORSQLSelect() override;
  void Parse() override;
  void ExecSQL() override;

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

  std::unique_ptr<TZORQueryExprNode> FRootNode;

 private:
  std::unique_ptr<TZORQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TZORQueryExprNode> ParseTerm();
  std::unique_ptr<TZORQueryExprNode> ParsePrimary();
  // ALL, CORRESPONDING [BY (names)] after an operation word.
  void ParseOperationOptions(bool& all, bool& corresponding, std::vector<zet::AnsiString>& names);
};

}  // namespace zor
