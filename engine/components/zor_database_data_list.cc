// The process-wide list of database data objects.
#include "engine/components/zor_database_data_list.h"

#include <algorithm>

namespace zor {

TZORDatabaseDataList::~TZORDatabaseDataList() { FreeAll(); }

TZORDatabaseData* TZORDatabaseDataList::Add(std::unique_ptr<TZORDatabaseData> data) {
  TZORLockGuard guard(*this);
  items_.push_back(std::move(data));
  return items_.back().get();
}

std::unique_ptr<TZORDatabaseData> TZORDatabaseDataList::Remove(TZORDatabaseData* data) {
  TZORLockGuard guard(*this);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == data; });
  if (it == items_.end()) return nullptr;
  std::unique_ptr<TZORDatabaseData> removed = std::move(*it);
  items_.erase(it);
  return removed;
}

void TZORDatabaseDataList::FreeAll() noexcept {
  TZORLockGuard guard(*this);
  while (!items_.empty()) {
    // Taken off the list before it is freed: a destructor that looks the
    // list up again finds it no more.
    std::unique_ptr<TZORDatabaseData> first = std::move(items_.front());
    items_.erase(items_.begin());
    first.reset();
  }
}

}  // namespace zor
