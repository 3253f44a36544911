// What the benchmarks that measure against SQLite share: a call's result
// code checked, its message thrown when it failed.
#pragma once

#include <sqlite3.h>

#include <stdexcept>

namespace zor {

// rc from a call on `db`: OK, DONE and ROW pass; anything else throws
// SQLite's own message.
inline void CheckSqlite(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace zor
