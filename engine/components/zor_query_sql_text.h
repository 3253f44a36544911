// What the query's provider side reads from its SQL text without running
// it: the one table a plain statement names, and the order its ORDER BY
// gives. Both look only at the first statement of the text, through the SQL
// lexer; text the lexer refuses, or a shape they do not know, answers "none"
// rather than a guess.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dataset/index_defs.h"
#include "platform/text/basic_types.h"

namespace zor {

// The table of "SELECT ... FROM t [alias] [WHERE ...]", "UPDATE t",
// "INSERT INTO t" and "DELETE FROM t"; empty when the statement names
// several tables (a comma or a join after the first) or is something else.
zet::AnsiString TableNameOfSQL(std::string_view sql);

// The columns of the statement's outermost ORDER BY as an index definition
// (Fields, and DescFields for those marked DESC); null without an ORDER BY
// or when an item is anything but a column name (an expression, a number).
std::unique_ptr<zetdb::TIndexDef> OrderOfSQL(std::string_view sql);

}  // namespace zor
