// TZORDiskBLOBCache: one BLOB value held for a record buffer while the
// record is read or edited, and the table of such values that the BLOB
// manager keeps for a table.
//
// A memory record buffer names its cache by a 32-bit handle stored after
// the column's BLOB id; a handle is a key into the table below, never an
// address, so a stale or foreign handle found in a buffer is simply not
// found (and counts as no cache).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/tables/zor_record_buffer.h"

namespace zor {

struct TZORDiskBLOBCache {
  int32_t NumBlocks = 0;         // blocks of the compressed image
  int64_t UncompressedSize = 0;  // bytes of the value
  bool Modified = false;         // a new value not yet stored
  TZORBuffer BlobData;           // the compressed image, StoredSize bytes
  int64_t StoredSize = 0;        // 0: no data

  // A copy of `size` bytes (none for 0) replaces the data.
  void SetData(const void* data, int64_t size);
};

class TZORBlobCacheTable {
 public:
  // A new empty entry and its handle (never 0).
  uint32_t Add(std::unique_ptr<TZORDiskBLOBCache> cache);
  TZORDiskBLOBCache* Find(uint32_t handle) const;
  void Remove(uint32_t handle);
  // Removes every entry for which `doomed(entry)` answers true.
  template <class Pred>
  void RemoveIf(Pred doomed) {
    std::erase_if(entries_, [&](const auto& entry) { return doomed(*entry.second); });
  }
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::map<uint32_t, std::unique_ptr<TZORDiskBLOBCache>> entries_;
  uint32_t next_handle_ = 1;
};

}  // namespace zor
