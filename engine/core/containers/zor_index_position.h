// TZORIndexPosition: a position in an index, as the engine's shared code
// sees it, and TZORIndexPositionCache: where a cursor last found its
// record.
//
// The storage's B-tree key path implements the position (the page and
// entry at every level from the root down). Record bitmaps number index
// positions: the entry numbers of the levels, each plus one, read as one
// mixed-radix number with base MaxEntriesPerPage + 1, root first, so
// positions in index order have increasing numbers and none is 0.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

class TZORIndexPosition {
 public:
  virtual ~TZORIndexPosition() = default;

  virtual void Clear() = 0;
  // Takes over the levels of another position of the same kind.
  virtual void Assign(const TZORIndexPosition& source) = 0;
  // The position's number (at least 1; see above).
  virtual int64_t GetBitmapRecNoByIndexPosition(int32_t max_entries_per_page) const = 0;
  // The position that has number `rec_no` (at least 1), as entry numbers
  // only; the index resolves the pages from the root.
  virtual void FillItemsByBitmapRecNo(int64_t rec_no, int32_t max_entries_per_page) = 0;
};

// The index, record and table state for which Position was last found. An
// index may start a search from it when all three still match.
class TZORIndexPositionCache {
 public:
  // Takes over `position` (an empty position of the index's kind); a
  // missing one raises 40020 "Nil pointer occured".
  explicit TZORIndexPositionCache(std::unique_ptr<TZORIndexPosition> position);

  TZORIndexPosition& Position() const { return *position_; }

  int32_t IndexID = -1;
  TZORPageItemID RecordID;
  int32_t TableState = -1;

 private:
  std::unique_ptr<TZORIndexPosition> position_;
};

}  // namespace zor
