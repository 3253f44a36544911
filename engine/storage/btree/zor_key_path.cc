// TZORKeyPath: positions in a B-tree, their order and their numbering.
//
// Bitmap numbers read the entry numbers (each plus one) as digits of base
// MaxEntriesPerPage + 1, root first; the arithmetic is checked so that a
// path whose number would not fit 63 bits raises rather than wraps.
#include "engine/storage/btree/zor_key_path.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {
// Records the page and entry chosen at each level of a B-tree descent and turns such a path into
// an order, a fraction or one integer. Count says how many levels hold data, while ItemNo is the
// slot that AddItem writes and CurrentPageNo reads. AddItem and DeleteLastItem move both, but
// IncLevel and DecLevel shift ItemNo alone. A path rebuilt from a bitmap number carries entry
// numbers only, with every page set to -1.
[[noreturn]] void InvalidPath() { throw EZORException(err::kKeyPathInvalid); }
}  // namespace

void TZORKeyPath::Assign(const TZORIndexPosition& source) {
  const auto* path = dynamic_cast<const TZORKeyPath*>(&source);
  if (path == nullptr) InvalidPath();
  Assign(*path);
}

// Slots from Count upward are not copied and keep the target's old values.
void TZORKeyPath::Assign(const TZORKeyPath& source) {
  Count = source.Count;
  ItemNo = source.ItemNo;
  for (int32_t i = 0; i < Count; ++i) Items[static_cast<size_t>(i)] = source.Items[static_cast<size_t>(i)];
}

TZORKeyPathItem& TZORKeyPath::Item(int32_t level) {
  if (level < 0 || level >= kMaxLevels) InvalidPath();
  return Items[static_cast<size_t>(level)];
}

const TZORKeyPathItem& TZORKeyPath::Item(int32_t level) const {
  if (level < 0 || level >= kMaxLevels) InvalidPath();
  return Items[static_cast<size_t>(level)];
}

void TZORKeyPath::AddItem(int32_t page_no, int32_t entry_no, int32_t entry_count) {
  // Item checks the range before either counter moves, so a full path raises and stays as it was.
  Item(ItemNo) = {page_no, entry_no, entry_count};
  ++ItemNo;
  ++Count;
}

void TZORKeyPath::DeleteLastItem() {
  if (Count <= 0) InvalidPath();
  --ItemNo;
  --Count;
}

int32_t TZORKeyPath::CurrentPageNo() const { return Item(ItemNo).PageNo; }
void TZORKeyPath::SetCurrentPageNo(int32_t page_no) { Item(ItemNo).PageNo = page_no; }

bool TZORKeyPath::PageExists(int32_t page_no) const {
  for (int32_t i = 0; i < Count && i < kMaxLevels; ++i)
    if (Items[static_cast<size_t>(i)].PageNo == page_no) return true;
  return false;
}

int32_t TZORKeyPath::Compare(const TZORKeyPath& other) const {
  if (Count != other.Count) throw EZORException(err::kKeyPathInvalid);
  for (int32_t i = 0; i < Count; ++i) {
    const TZORKeyPathItem& a = Item(i);
    const TZORKeyPathItem& b = other.Item(i);
    // Pages must agree only down to the first differing entry, since below it the two paths lead
    // to different children. Root entries 2 and 5 give -1 without a look at the next level.
    if (a.PageNo != b.PageNo) throw EZORException(err::kKeyPathCompareInvalidSecond);
    if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
  }
  return 0;
}

double TZORKeyPath::GetApproxRecNoInPercents() const {
  // Summed as fractions so that deep trees cannot overflow a 64-bit product.
  double result = 0, scale = 1;
  for (int32_t i = 0; i < Count; ++i) {
    const TZORKeyPathItem& item = Item(i);
    // Ends the sum before a division by zero; a path from FillItemsByBitmapRecNo has counts of 0
    // and so yields 0.
    if (item.EntryCount <= 0) break;
    scale /= item.EntryCount;
    // Entry 1 of 4, then entry 2 of 5, gives 1/4 + 2/20 = 0.35.
    result += item.EntryNo * scale;
  }
  return result;
}

int64_t TZORKeyPath::GetBitmapRecNoByIndexPosition(int32_t max_entries_per_page) const {
  const int64_t base = int64_t{max_entries_per_page} + 1;
  int64_t result = 0;
  for (int32_t i = 0; i < Count; ++i) {
    int64_t next;
    // With 9 entries per page the base is 10, and entries 2, 0, 4 become digits 3, 1, 5, so 315.
    // Adding one keeps entry 0 visible: paths 0 and 0,0 give 1 and 11.
    if (__builtin_mul_overflow(result, base, &next) ||
        __builtin_add_overflow(next, int64_t{Item(i).EntryNo} + 1, &next))
      InvalidPath();
    result = next;
  }
  return result;
}

void TZORKeyPath::FillItemsByBitmapRecNo(int64_t rec_no, int32_t max_entries_per_page) {
  Clear();
  const int64_t base = int64_t{max_entries_per_page} + 1;
  // A base of 1 would keep the digit loop below from ending, and a base of 0 would divide by zero.
  if (rec_no < 1 || base < 2) InvalidPath();
  int32_t digits = 0;
  for (int64_t n = rec_no; n > 0; n /= base) ++digits;
  if (digits > kMaxLevels) InvalidPath();
  Count = digits;
  int64_t n = rec_no;
  for (int32_t level = digits - 1; level >= 0; --level) {
    // Digits come off lowest first, hence leaf to root: 315 in base 10 gives entry 4, then 0, then
    // 2.
    Items[static_cast<size_t>(level)] = {-1, static_cast<int32_t>(n % base) - 1, 0};
    n /= base;
  }
}

}  // namespace zor
