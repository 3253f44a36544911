// The BLOB cache entries and their handle table.
#include "engine/storage/blobs/zor_disk_blob_cache.h"

#include <cstring>

namespace zor {

void TZORDiskBLOBCache::SetData(const void* data, int64_t size) {
  BlobData.reset();
  StoredSize = 0;
  if (size <= 0) return;
  BlobData = AllocBuffer(size);
  if (data != nullptr) std::memcpy(BlobData.get(), data, static_cast<size_t>(size));
  StoredSize = size;
}

uint32_t TZORBlobCacheTable::Add(std::unique_ptr<TZORDiskBLOBCache> cache) {
  // Handles are not reused while the table lives, except after 2^32 - 1
  // entries, and then only numbers that are free.
  while (next_handle_ == 0 || entries_.count(next_handle_) != 0) ++next_handle_;
  const uint32_t handle = next_handle_++;
  entries_.emplace(handle, std::move(cache));
  return handle;
}

TZORDiskBLOBCache* TZORBlobCacheTable::Find(uint32_t handle) const {
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : it->second.get();
}

void TZORBlobCacheTable::Remove(uint32_t handle) { entries_.erase(handle); }

}  // namespace zor
