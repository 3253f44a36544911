// Live SELECT results: a query of one table that the query component may
// edit, shown on the table itself instead of on a copy.
//
// A SELECT asked for live whose tree is nothing but a projection over one
// table leaf (no join, derived table, set operation, grouping, TOP, select
// item computed by an expression, or column shown twice) becomes a cursor
// on that table: the leaf's filter (the WHERE) becomes the cursor's SQL
// filter, so its index scans and its checks of edited rows are those of a
// filtered table component; the select list becomes the cursor's
// projection (names and aliases); ORDER BY becomes an index on the ordering
// columns (a temporary one of the session when the table has none), and
// DISTINCT the cursor's distinct view over the select list. Every other
// query keeps the read-only copy in the TEMP database, and so does one
// whose index cannot be made (a read-only database).
//
// A distinct view is shown live but read-only: one of its rows stands for
// every row with the same values, and an edit or delete through it would
// change only one of them, so the view would not show what was done.
//
// Ownership: the result cursor owns the statement's access to the table
// (the connection or private database it reads through) and the filter
// expression, so it outlives the statement's run like the TEMP result does
// and lets them go when the query frees it. It holds no table lock beyond
// an open cursor's: records are locked by edits, as for a table component.
#pragma once

#include <memory>

#include "engine/core/cursor/zor_cursor.h"

namespace zor {

class TZORAOOperator;
class TZORSQLTableAccess;

// The live result of a built, not yet executed tree, or null when the tree
// is not a projection over one table, or orders or distincts by a BLOB
// column, or orders a DISTINCT by a column it does not show, or needs an
// index that cannot be made; then the tree and `access` stay as they
// were. Otherwise the cursor has taken `access` and the leaf's filter, and
// the tree is only to be freed.
std::unique_ptr<TZORCursor> OpenLiveResult(TZORAOOperator& root, std::unique_ptr<TZORSQLTableAccess>& access);

}  // namespace zor
