// The SQL seam of the tool window's SQL page: whatever runs an SQL text
// for the program (the engine's query component, once a program installs
// one). Without an installed executor the page only edits SQL text.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dataset/dataset.h"

namespace zetfw {

class SqlExecutor {
 public:
  struct Result {
    // The rows of a statement that returns some (open), else null.
    std::unique_ptr<zetdb::TDataSet> rows;
    // The rows a changing statement affected; -1 when not known.
    int rows_affected = -1;
  };
  virtual ~SqlExecutor() = default;
  // Runs the text in the dialect named (empty: the engine's own). Errors
  // raise.
  virtual Result Execute(std::u16string_view sql, std::u16string_view dialect) = 0;
};

// The installed executor (null: none) and its installation.
std::shared_ptr<SqlExecutor> InstalledSqlExecutor();
void InstallSqlExecutor(std::shared_ptr<SqlExecutor> executor);

}  // namespace zetfw
