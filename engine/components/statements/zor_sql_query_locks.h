// TZORSQLQueryLocks: the shared locks of every table a statement reads,
// taken together in rounds. Each round tries each table briefly and, when
// one is locked, gives back the ones it got before pausing, so that a
// statement never holds some of its tables while it waits for others (two
// statements cannot block each other). The rounds go on for the time
// retry::kQueryTableLocks gives (TZORRetryWait, on the sleeper's clock),
// the rounds' own tries included; then 20225 "Table is locked".
//
// The pause between rounds is the first cursor's session's lock-wait
// sleeper. The cursors are borrowed and must outlive the locks; whatever
// is still held is given back when the object goes.
#pragma once

#include <utility>
#include <vector>

namespace zor {

class TZORCursor;

class TZORSQLQueryLocks {
 public:
  explicit TZORSQLQueryLocks(std::vector<TZORCursor*> cursors) : cursors_(std::move(cursors)) {}
  ~TZORSQLQueryLocks() { ReleaseAll(); }
  TZORSQLQueryLocks(const TZORSQLQueryLocks&) = delete;
  TZORSQLQueryLocks& operator=(const TZORSQLQueryLocks&) = delete;

  // 20225 when the tables stay locked through every round; 20226 when a
  // lock taken in a failed round cannot be given back.
  void Take();
  // 20227 when a lock cannot be given back.
  void Release();

 private:
  bool ReleaseAll() noexcept;

  std::vector<TZORCursor*> cursors_;
  std::vector<TZORCursor*> held_;
};

}  // namespace zor
