// TZORPageItemID: where a record or a BLOB lives in a table's pages.
//
// For a record: the data page and its slot. For a BLOB: the page and the
// item in a shared BLOB page, or item 0xFFFF for a BLOB on pages of its own.
// Stored as 6 bytes (the page number, int32, then the item number, uint16,
// both little-endian) in record buffers, B-tree leaves and bookmarks.
#pragma once

#include <cstdint>

namespace zor {

struct TZORPageItemID {
  int32_t PageNo = 0;
  uint16_t PageItemNo = 0;

  friend bool operator==(const TZORPageItemID&, const TZORPageItemID&) = default;
};

inline constexpr int32_t kPageItemIDSize = 6;

// The 6-byte stored form at p.
inline void StorePageItemID(uint8_t* p, const TZORPageItemID& id) {
  const uint32_t page = static_cast<uint32_t>(id.PageNo);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(page >> (8 * i));
  p[4] = static_cast<uint8_t>(id.PageItemNo);
  p[5] = static_cast<uint8_t>(id.PageItemNo >> 8);
}

inline TZORPageItemID LoadPageItemID(const uint8_t* p) {
  uint32_t page = 0;
  for (int i = 0; i < 4; ++i) page |= static_cast<uint32_t>(p[i]) << (8 * i);
  TZORPageItemID id;
  id.PageNo = static_cast<int32_t>(page);
  id.PageItemNo = static_cast<uint16_t>(p[4] | (p[5] << 8));
  return id;
}

}  // namespace zor
