// The process-wide list of database data objects.
#include "engine/components/zor_database_data_list.h"

#include <algorithm>

namespace zor {

TZORDatabaseDataList::~TZORDatabaseDataList() { FreeAll(); }

TZORDatabaseData* TZORDatabaseDataList::Add(std::unique_ptr<TZORDatabaseData> data) {
  TZORLockGuard guard(*this);
  TZORDatabaseData* added = data.get();
  items_.push_back({added, std::move(data)});
  return added;
}

void TZORDatabaseDataList::AddShared(TZORDatabaseData* data) {
  TZORLockGuard guard(*this);
  items_.push_back({data, nullptr});
}

std::unique_ptr<TZORDatabaseData> TZORDatabaseDataList::Remove(TZORDatabaseData* data) {
  TZORLockGuard guard(*this);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const TItem& item) { return item.data == data; });
  if (it == items_.end()) return nullptr;
  std::unique_ptr<TZORDatabaseData> removed = std::move(it->owned);
  items_.erase(it);
  return removed;
}

void TZORDatabaseDataList::FreeAll() noexcept {
  TZORLockGuard guard(*this);
  while (!items_.empty()) {
    // Taken off the list before it is freed: a destructor that looks the
    // list up again finds it no more.
    std::unique_ptr<TZORDatabaseData> first = std::move(items_.front().owned);
    items_.erase(items_.begin());
    first.reset();
  }
}

}  // namespace zor
