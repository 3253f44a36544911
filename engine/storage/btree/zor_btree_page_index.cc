// The page-number B-trees of the record and BLOB managers.
//
// Values are 16-bit. A change that would carry a value past 65535 or below
// 0 is refused (20106, 20112) instead of wrapping round, since a wrapped
// count would silently misplace records or BLOBs.
#include "engine/storage/btree/zor_btree_page_index.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

namespace {
// Each index here is a B-tree whose root is known by page number alone, with -1 meaning that none
// exists; most calls fetch the root again, descend to a leaf entry and describe it by a key path.
// Reads and writes of a value then go through that path to the leaf. Values change by lookup
// first: a missing page gets a new entry on adding, and an entry whose value falls to zero is
// deleted. The record index builds its numbering by adding up values in page order, and the BLOB
// index supplies its own test for room. An index must be created or opened before it is searched.
[[noreturn]] void InvalidPosition(const ZORError& code) { throw EZORException(code); }
}  // namespace

TZORBTreePagePtr TZORBTreePageIndex::AddIndexPage(int32_t session_id) {
  return TZORBTreePage::AddIndexPage(page_manager_, &key_ref_, session_id);
}

TZORBTreePagePtr TZORBTreePageIndex::GetIndexPage(int32_t session_id, int32_t page_no) {
  return TZORBTreePage::GetIndexPage(page_manager_, &key_ref_, session_id, page_no);
}

// The common entrance for calls that need an existing tree. The caller passes its own error code,
// so a missing root is reported as a failure of that particular operation.
TZORBTreePagePtr TZORBTreePageIndex::Root(int32_t session_id, const ZORError& missing_root_code) {
  if (root_page_no_ == -1) throw EZORException(missing_root_code);
  TZORBTreePagePtr root = GetIndexPage(session_id, root_page_no_);
  root->CheckIsRoot();
  return root;
}

// The new root number is kept only in this object here, so whoever owns the table must read
// RootPageNo() afterwards and hand it to OpenIndex when the index is next opened.
void TZORBTreePageIndex::CreateIndex(int32_t session_id) {
  TZORBTreePagePtr root = AddIndexPage(session_id);
  root->InitAsRoot();
  root->SetIsDirty(true);
  root_page_no_ = root->PageNo();
}

void TZORBTreePageIndex::DropIndex(int32_t session_id) {
  // An index without a root is left alone, so dropping twice does no harm, whereas EmptyIndex
  // raises an error in that case.
  if (root_page_no_ != -1) GetIndexPage(session_id, root_page_no_)->FreeAllPages(session_id, false);
  root_page_no_ = -1;
}

void TZORBTreePageIndex::EmptyIndex(int32_t session_id) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexNoRoot);
  // With true the root page itself is kept and initialised again below, so the root number stays
  // valid for anyone who has stored it.
  root->FreeAllPages(session_id, true);
  root->InitAsRoot();
  root->SetIsDirty(true);
}

bool TZORBTreePageIndex::GetFirstPosition(int32_t session_id, TZORKeyPath& position) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexFirstNoRoot);
  position.Clear();
  return root->GetFirstPosition(session_id, position);
}

bool TZORBTreePageIndex::GetLastPosition(int32_t session_id, TZORKeyPath& position) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexLastNoRoot);
  position.Clear();
  return root->GetLastPosition(session_id, position);
}

bool TZORBTreePageIndex::MoveToNextPosition(int32_t session_id, TZORKeyPath& position) {
  return TZORBTreePage::MoveToNextPosition(page_manager_, &key_ref_, session_id, position,
                                           err::kPageIndexNextInvalidPosition, err::kPageIndexNextInvalidPage);
}

bool TZORBTreePageIndex::MoveToPriorPosition(int32_t session_id, TZORKeyPath& position) {
  return TZORBTreePage::MoveToPriorPosition(page_manager_, &key_ref_, session_id, position,
                                            err::kPageIndexPriorInvalidPosition, err::kPageIndexPriorInvalidPage);
}

// The position is cleared before the search, so an earlier path does not survive a failed lookup.
// The page number is written in the same 4-byte form that GetPageNoAtPosition reads back.
bool TZORBTreePageIndex::FindPage(int32_t session_id, int32_t page_no, TZORKeyPath& position) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexFindNoRoot);
  uint8_t key[4];
  WriteInt32(key, page_no);
  position.Clear();
  return root->FindByCondition(session_id, true, key, scEqual, position);
}

// Only the last item of the path is used, since that is the leaf level. The caller gets the page
// view together with the entry number and can read or change the entry without fetching the leaf
// again.
TZORBTreePagePtr TZORBTreePageIndex::LeafAt(int32_t session_id, const TZORKeyPath& position, const ZORError& code,
                                            int32_t& entry) {
  if (position.Count <= 0) InvalidPosition(code);
  const TZORKeyPathItem& item = position.Item(position.Count - 1);
  TZORBTreePagePtr page = GetIndexPage(session_id, item.PageNo);
  // On an inner page the reference would not be a page's value, so a path that ends there is
  // reported as damage instead of being read.
  if (!page->IsLeaf()) page->RaiseDamaged(item.EntryNo);
  entry = item.EntryNo;
  page->GetPKey(entry);  // checks the entry number
  return page;
}

uint16_t TZORBTreePageIndex::GetValueAtPosition(int32_t session_id, const TZORKeyPath& position) {
  int32_t entry;
  TZORBTreePagePtr page = LeafAt(session_id, position, err::kPageIndexGetValueInvalidPosition, entry);
  return ReadUInt16(page->GetPReference(entry));
}

void TZORBTreePageIndex::SetValueAtPosition(int32_t session_id, const TZORKeyPath& position, uint16_t value) {
  int32_t entry;
  TZORBTreePagePtr page = LeafAt(session_id, position, err::kPageIndexSetValueInvalidPosition, entry);
  WriteUInt16(page->GetPReference(entry), value);
  // Without the dirty mark the changed value would not count among the session's pending changes.
  page->SetIsDirty(true);
}

int32_t TZORBTreePageIndex::GetPageNoAtPosition(int32_t session_id, const TZORKeyPath& position) {
  int32_t entry;
  TZORBTreePagePtr page = LeafAt(session_id, position, err::kPageIndexPageNoInvalidPosition, entry);
  return ReadInt32(page->GetPKey(entry));
}

bool TZORBTreePageIndex::WalkLeaf(int32_t session_id, TZORKeyPath& position, int32_t needed, bool backwards,
                                  int32_t& page_no) {
  // The walk stays on the position's leaf (n - 1 entries of its n, one when
  // n is 1), so the leaf is read once and its entries in place.
  int32_t entry;
  TZORBTreePagePtr leaf = LeafAt(session_id, position, err::kPageIndexGetValueInvalidPosition, entry);
  const int32_t n = position.Item(position.Count - 1).EntryCount;
  // With 5 entries a backward walk from entry 4 looks at 4, 3, 2 and 1, and a forward walk from
  // entry 0 looks at 0, 1, 2 and 3.
  const int32_t looks = n > 1 ? n - 1 : 1;
  for (int32_t c = 0; c < looks; ++c, entry += backwards ? -1 : 1) {
    // The count in the path and the leaf's own count are separate figures, so the entry is tested
    // against the leaf before it is read.
    if (entry < 0 || entry >= leaf->EntryCount()) return false;
    if (HasSpace(ReadUInt16(leaf->GetPReference(entry)), needed)) {
      page_no = ReadInt32(leaf->GetPKey(entry));
      return true;
    }
  }
  return false;
}

// If the tree is a single leaf of two or more entries, the two walks together see every entry,
// because each leaves out only the one at its far end. In a larger tree false does not prove that
// all pages are full. page_no is written only when the answer is true.
bool TZORBTreePageIndex::FindPageWithSpace(int32_t session_id, int32_t needed, int32_t& page_no) {
  TZORKeyPath position;
  if (!GetLastPosition(session_id, position)) return false;
  if (WalkLeaf(session_id, position, needed, true, page_no)) return true;
  if (!GetFirstPosition(session_id, position)) return false;
  return WalkLeaf(session_id, position, needed, false, page_no);
}

// Both paths check the amount before anything is written, so a refused change leaves the index as
// it was.
void TZORBTreePageIndex::AddValue(int32_t session_id, int32_t delta, int32_t page_no) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexNoRoot);
  TZORKeyPath position;
  uint8_t key[4];
  WriteInt32(key, page_no);
  if (!root->FindByCondition(session_id, true, key, scEqual, position)) {
    // A new entry starts from nothing, so delta itself becomes the value and must fit 16 bits.
    if (delta < 0 || delta > 0xFFFF) throw EZORException(err::kPageIndexAddValueFull);
    uint8_t value[2];
    WriteUInt16(value, static_cast<uint16_t>(delta));
    TZORKeyPath path;
    root->InsertLeafEntry(session_id, key, value, path);
    return;
  }
  root.reset();
  // The leaf is read and changed through one view.
  int32_t entry;
  TZORBTreePagePtr leaf = LeafAt(session_id, position, err::kPageIndexGetValueInvalidPosition, entry);
  const int32_t current = ReadUInt16(leaf->GetPReference(entry));
  // The sum is formed in 32 bits and tested before the narrowing cast: 65530 plus 10 gives 65540
  // and is refused, where a 16-bit sum would have become 4.
  if (!HasSpace(current, delta) || delta < 0 || current + delta > 0xFFFF)
    throw EZORException(err::kPageIndexAddValueFull);
  WriteUInt16(leaf->GetPReference(entry), static_cast<uint16_t>(current + delta));
  leaf->SetIsDirty(true);
}

// There are two ways to state the change. A new_value of 0 or more is the value to store and delta
// is ignored; a negative one asks for delta to be taken off. DeleteRecord passes the page's new
// count, while DeleteBlob passes -1 and the BLOB's size.
void TZORBTreePageIndex::SubtractValue(int32_t session_id, int32_t delta, int32_t new_value, int32_t page_no) {
  TZORBTreePagePtr root = Root(session_id, err::kPageIndexSubtractNoRoot);
  TZORKeyPath position;
  uint8_t key[4];
  WriteInt32(key, page_no);
  if (!root->FindByCondition(session_id, true, key, scEqual, position))
    throw EZORException(err::kPageIndexSubtractPageNotFound);
  const uint16_t current = GetValueAtPosition(session_id, position);
  int32_t value;
  if (new_value >= 0) {
    value = new_value > 0xFFFF ? 0xFFFF : new_value;
  } else {
    // Taking away more than the page holds would wrap the count round.
    if (current == 0 || delta > current) throw EZORException(err::kPageIndexSubtractEmpty);
    value = current - delta;
  }
  // A page that still holds something keeps its entry: 500 bytes less 200 stores 300. A result of
  // 0 goes on to the deletion below.
  if (value != 0) {
    SetValueAtPosition(session_id, position, static_cast<uint16_t>(value));
    return;
  }
  uint8_t reference[2];
  // The deletion is given the entry's key and its reference. The reference must be the old value,
  // which is still what the leaf holds because a zero is never written to it.
  WriteUInt16(reference, current);
  TZORKeyPath path;
  root->DeleteLeafEntry(session_id, key, reference, path);
}

// ---------------------------------------------------------------------------

bool TZORBTreeRecordPageIndex::GetFirstRecordPage(int32_t session_id, int32_t& page_no) {
  TZORKeyPath position;
  if (!GetFirstPosition(session_id, position)) return false;
  page_no = GetPageNoAtPosition(session_id, position);
  return true;
}

bool TZORBTreeRecordPageIndex::GetLastRecordPage(int32_t session_id, int32_t& page_no) {
  TZORKeyPath position;
  if (!GetLastPosition(session_id, position)) return false;
  page_no = GetPageNoAtPosition(session_id, position);
  return true;
}

bool TZORBTreeRecordPageIndex::GetNextRecordPage(int32_t session_id, int32_t current_page_no,
                                                 int32_t& next_page_no) {
  TZORKeyPath position;
  // An unlisted starting page is an error and not the end of the walk, so a caller that removes a
  // page's last record must ask for its neighbour before the entry goes.
  if (!FindPage(session_id, current_page_no, position)) throw EZORException(err::kRecordPageIndexNextPageNotFound);
  if (!MoveToNextPosition(session_id, position)) return false;
  next_page_no = GetPageNoAtPosition(session_id, position);
  return true;
}

bool TZORBTreeRecordPageIndex::GetPriorRecordPage(int32_t session_id, int32_t current_page_no,
                                                  int32_t& prior_page_no) {
  TZORKeyPath position;
  if (!FindPage(session_id, current_page_no, position)) throw EZORException(err::kRecordPageIndexPriorPageNotFound);
  if (!MoveToPriorPosition(session_id, position)) return false;
  prior_page_no = GetPageNoAtPosition(session_id, position);
  return true;
}

int32_t TZORBTreeRecordPageIndex::GetPageRecordCount(int32_t session_id, int32_t page_no) {
  TZORKeyPath position;
  // The -1 keeps a page without an entry apart from any stored value, which cannot be negative.
  if (!FindPage(session_id, page_no, position)) return -1;
  return GetValueAtPosition(session_id, position);
}

// The cost grows with the number of entries, since the walk starts at the first page each time.
// Negative numbers, an empty index and numbers past the end all finish in the same error, with the
// outputs unset.
void TZORBTreeRecordPageIndex::GetRecordByRecNo(int32_t session_id, int64_t rec_no, int32_t& page_no,
                                                int32_t& rec_no_on_page) {
  TZORKeyPath position;
  bool ok = rec_no >= 0 && GetFirstPosition(session_id, position);
  int64_t total = 0;
  while (ok) {
    const int64_t count = GetValueAtPosition(session_id, position);
    // With pages of 3, 2 and 4 records, record 4 passes the first page (3 is not above 4) and
    // stops on the second (5 is), at rank 4 - 3 = 1.
    if (total + count > rec_no) {
      page_no = GetPageNoAtPosition(session_id, position);
      rec_no_on_page = static_cast<int32_t>(rec_no - total);
      return;
    }
    total += count;
    ok = MoveToNextPosition(session_id, position);
  }
  throw EZORException(err::kRecordPageIndexRecNoTooLarge);
}

// The inverse of GetRecordByRecNo: the counts of all earlier pages are added to the rank. With 3
// and 2 records before it, rank 1 on the third page gives 2 + 3 + 1 = 6. The rank is added as
// given, without a check against the page's count.
void TZORBTreeRecordPageIndex::GetRecNoByRecord(int32_t session_id, int32_t page_no, int32_t rec_no_on_page,
                                                int64_t& rec_no) {
  rec_no = 0;
  TZORKeyPath position;
  if (!FindPage(session_id, page_no, position)) throw EZORException(err::kRecordPageIndexPageNotFound);
  while (MoveToPriorPosition(session_id, position)) rec_no += GetValueAtPosition(session_id, position);
  rec_no += rec_no_on_page;
}

void TZORBTreeRecordPageIndex::Validate(int32_t session_id, int32_t stored_record_count) {
  // The sum is kept in 64 bits so that adding many pages cannot overflow before the comparison.
  int64_t sum = 0;
  TZORKeyPath position;
  bool ok = GetFirstPosition(session_id, position);
  while (ok) {
    sum += GetValueAtPosition(session_id, position);
    ok = MoveToNextPosition(session_id, position);
  }
  if (sum != stored_record_count)
    throw EZORException(err::kRecordPageIndexCountMismatch, {static_cast<int32_t>(sum), stored_record_count});
}

// ---------------------------------------------------------------------------

TZORBTreeBlobPageIndex::TZORBTreeBlobPageIndex(TZORPageManager* page_manager) : TZORBTreePageIndex(page_manager) {
  // This limit is fixed at construction from the page size, so the page manager must exist by
  // then; the record index gets its limit later through SetMaxRecordsOnPage.
  key_ref_.SetMaxValue(page_manager->PageDataSize());
}

bool TZORBTreeBlobPageIndex::HasSpace(int32_t value, int32_t needed) const {
  // The comparison is strict and done in 64 bits, so a huge request cannot overflow. With a data
  // size of 1000, a page at 900 takes 97 more (997 is below 998) but not 98.
  return int64_t{value} + needed < int64_t{page_manager_->PageDataSize()} - 2;
}

int32_t TZORBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t session_id, int32_t page_no) {
  TZORKeyPath position;
  if (!FindPage(session_id, page_no, position)) return -1;
  return GetValueAtPosition(session_id, position);
}

}  // namespace zor
