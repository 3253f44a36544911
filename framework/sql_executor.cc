/*
 * Keeps one process-wide SQL executor behind a mutex; callers receive a shared_ptr of their own,
 * so a replaced executor lives until its last user lets go.
 */
#include "framework/sql_executor.h"

#include <mutex>

namespace zetfw {

namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<SqlExecutor>& Slot() {
  static std::shared_ptr<SqlExecutor> slot;
  return slot;
}

}  // namespace

std::shared_ptr<SqlExecutor> InstalledSqlExecutor() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Slot();
}

void InstallSqlExecutor(std::shared_ptr<SqlExecutor> executor) {
  std::lock_guard<std::mutex> lock(Mutex());
  Slot() = std::move(executor);
}

}  // namespace zetfw
