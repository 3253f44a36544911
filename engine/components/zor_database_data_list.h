// TZORDatabaseDataList: every database data object alive in the process.
//
// The list holds the MEMORY and TEMP database data (made at the component
// layer's start-up, freed at its end) and one disk database data per open
// database file and session name. Local sessions look their database up
// here, under the list's lock, so that all connections of the process that
// should share a database's page cache, file handle and connection slot do
// (zor_local_session.h decides which those are).
//
// Ownership: the list owns the disk database data; a local session takes
// one off the list and frees it when its last session leaves. The MEMORY
// and TEMP databases belong to the storage (CreateSharedMemoryDatabase ...)
// and are only listed here.
//
// Locking: one re-entrant lock serialises every look-up, creation,
// connection, disconnection and freeing of database data in the process. In
// the process-wide order it comes after the session lock (zor_session_list.h)
// and before each database data's own lock.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/tables/zor_database_data.h"

namespace zor {

class TZORDatabaseDataList {
 public:
  TZORDatabaseDataList() = default;
  // Frees every object still listed, last first.
  ~TZORDatabaseDataList();
  TZORDatabaseDataList(const TZORDatabaseDataList&) = delete;
  TZORDatabaseDataList& operator=(const TZORDatabaseDataList&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  // Appends `data` (owned from now on) and returns it.
  TZORDatabaseData* Add(std::unique_ptr<TZORDatabaseData> data);
  // Appends `data` without owning it.
  void AddShared(TZORDatabaseData* data);
  // Takes `data` off the list and hands it back; null when not listed.
  std::unique_ptr<TZORDatabaseData> Remove(TZORDatabaseData* data);
  // Empties the list, first to last, freeing the objects it owns.
  void FreeAll() noexcept;

  size_t Count() const { return items_.size(); }
  TZORDatabaseData* Item(size_t index) const { return items_.at(index).data; }

 private:
  struct TItem {
    TZORDatabaseData* data;
    std::unique_ptr<TZORDatabaseData> owned;  // null for a shared one
  };
  std::recursive_mutex lock_;
  std::vector<TItem> items_;
};

}  // namespace zor
