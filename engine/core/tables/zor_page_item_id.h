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

}  // namespace zor
