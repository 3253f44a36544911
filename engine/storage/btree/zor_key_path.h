// TZORKeyPath: a position in a B-tree, written down as the page and entry
// taken at every level from the root down to a leaf.
//
// A path is a snapshot: its page numbers and entry counts are as the pages
// were when it was written and it means something only while the tree is
// unchanged. It has room for kMaxLevels levels; adding one more raises
// 20051 "Invalid index key path" (a damaged tree whose child links run in a
// circle ends there at the latest).
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/containers/zor_index_position.h"

namespace zor {

enum TZORKeyPathPosition : uint8_t { kppUnknown, kppOnKey, kppBeforeKey, kppAfterKey, kppBOF, kppEOF };

struct TZORKeyPathItem {
  int32_t PageNo = 0;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;
};

class TZORKeyPath : public TZORIndexPosition {
 public:
  static constexpr int32_t kMaxLevels = 32;

  TZORKeyPath() = default;

  void Clear() override { Count = 0; ItemNo = 0; }
  void Assign(const TZORIndexPosition& source) override;
  void Assign(const TZORKeyPath& source);
  int64_t GetBitmapRecNoByIndexPosition(int32_t max_entries_per_page) const override;
  void FillItemsByBitmapRecNo(int64_t rec_no, int32_t max_entries_per_page) override;

  void AddItem(int32_t page_no, int32_t entry_no, int32_t entry_count);
  void DeleteLastItem();
  void IncLevel() { ++ItemNo; }
  void DecLevel() { --ItemNo; }
  // Items[ItemNo].PageNo; 20051 when ItemNo is outside the path's room.
  int32_t CurrentPageNo() const;
  void SetCurrentPageNo(int32_t page_no);
  bool PageExists(int32_t page_no) const;
  // Order of two positions of one tree: 20051 for different depths, 20052
  // for different pages at one level.
  int32_t Compare(const TZORKeyPath& other) const;
  // Relative position in the tree, 0 <= result < 1.
  double GetApproxRecNoInPercents() const;

  TZORKeyPathItem& Item(int32_t level);
  const TZORKeyPathItem& Item(int32_t level) const;
  TZORKeyPathItem& Last() { return Item(Count - 1); }

  std::array<TZORKeyPathItem, kMaxLevels> Items{};
  int32_t Count = 0;
  int32_t ItemNo = 0;
};

}  // namespace zor
