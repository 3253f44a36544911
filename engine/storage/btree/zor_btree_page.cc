// Index pages: the view, its checks, the in-page search and the read-only
// descents (exact entry, conditions, first and last, stepping).
#include "engine/storage/btree/zor_btree_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

namespace {

// Byte offsets of the header fields. The two page links take four bytes each and the last three
// fields two bytes each, so the fields end at byte 18.
constexpr int32_t kIsRoot = 0, kIsLeaf = 1, kLeft = 2, kRight = 6, kHasKeys = 10, kHasSuffixes = 11,
                  kKeyPrefixSize = 12, kEntryCount = 14, kPagePrefixSize = 16;

[[noreturn]] void RaiseCircular(int32_t page_no, int32_t entry_no) {
  throw EZORException(err::kBTreePageCircularLinks, {page_no, entry_no});
}

}  // namespace

// Takes over a page the caller has already got or added, and the destructor puts it back, so each
// get must be matched by exactly one view.
TZORBTreePage::TZORBTreePage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, TZORPage* page)
    : TZORPageController(page), page_manager_(page_manager), key_ref_(key_ref), capacity_(page->PageDataSize()) {}

TZORBTreePage::~TZORBTreePage() {
  try {
    page_manager_->PutPage(page_);
  } catch (...) {
    // Putting back a page that was got only fails for a trampled page
    // buffer, which the memory manager has reported; a destructor must not
    // raise.
  }
}

// The new page is neither root nor leaf and has no neighbours. The key size is set straight after
// Init, which leaves it 0, because CheckHeader compares it with the key description when the page
// is next got. The caller sets the leaf flag and the links.
TZORBTreePagePtr TZORBTreePage::AddIndexPage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref,
                                             int32_t session_id) {
  TZORPage* page = page_manager->AddPage(session_id, kIndexPageType);
  TZORBTreePagePtr view(new TZORBTreePage(page_manager, key_ref, page));
  view->Init();
  view->SetKeyPrefixSize(static_cast<uint16_t>(key_ref->ShortKeySize()));
  return view;
}

TZORBTreePagePtr TZORBTreePage::GetIndexPage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref,
                                             int32_t session_id, int32_t page_no) {
  // A link of -1 means no neighbour, and a damaged link can hold another negative number. Both are
  // refused here, before the page manager is asked.
  if (page_no < 0) throw EZORException(err::kBTreePageLeafOrder, {page_no, -1});
  TZORPage* page = page_manager->GetPage(session_id, page_no, kIndexPageType, true);
  // The view owns the page before the checks run, so a check that throws still puts the page back.
  TZORBTreePagePtr view(new TZORBTreePage(page_manager, key_ref, page));
  view->CheckHeader();
  // Entries are checked once, when the page comes from the file; pages this
  // engine changed in memory keep them sound.
  if (page->Reloaded()) view->CheckEntries();
  return view;
}

void TZORBTreePage::RemoveIndexPage(int32_t session_id, int32_t page_no) const {
  page_manager_->RemovePage(session_id, page_no);
}

// An entry number of -1 blames the page as a whole rather than one entry.
void TZORBTreePage::RaiseDamaged(int32_t entry_no) const {
  throw EZORException(err::kBTreePageLeafOrder, {PageNo(), entry_no});
}

void TZORBTreePage::CheckHeader() const {
  // The size comes first because the checks below read header fields out of this data.
  if (DataCapacity() < kHeaderSize) RaiseDamaged(-1);
  const uint8_t* d = Data();
  if (d[kIsRoot] > 1 || d[kIsLeaf] > 1 || d[kHasSuffixes] != 0 || PagePrefixSize() != 0 ||
      KeyPrefixSize() != key_ref_->ShortKeySize())
    RaiseDamaged(-1);
  // Worked out in 64 bits: a damaged count of up to 65535 times the entry size could overflow 32
  // bits and slip under the limit.
  if (int64_t{EntriesOffset()} + int64_t{EntryCount()} * EntrySize() > PageDataSize()) RaiseDamaged(-1);
  // No page of a level is its own neighbour. A page copied over its
  // neighbour links to its own place, and a walk that trusts that link reads
  // the copy where the overwritten page's entries were, without an error.
  if (LeftPageNo() == PageNo() || RightPageNo() == PageNo()) RaiseDamaged(-1);
}

// The root is alone on its level, so any neighbour link is damage. GetIndexPage does not run this
// check, since it also serves pages below the root.
void TZORBTreePage::CheckIsRoot() const {
  if (!IsRoot() || LeftPageNo() != -1 || RightPageNo() != -1) RaiseDamaged(-1);
}

// Needs a header that has passed CheckHeader, which proves that all the counted entries lie inside
// the page. Only the checks that need no collation are made here, so a wrong order of text keys is
// not noticed.
void TZORBTreePage::CheckEntries() const {
  const int32_t count = EntryCount();
  const int32_t size = EntrySize();
  const bool leaf = IsLeaf();
  const uint8_t* entries = Data() + EntriesOffset();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + int64_t{i} * size;
    // What follows the key depends on the page: in a leaf it is a reference the key description
    // judges, in a node it starts with the child's page number, which can't be negative.
    if (leaf ? !key_ref_->LeafReferenceSound(entry + KeyPrefixSize()) : ReadInt32(entry + KeyPrefixSize()) < 0)
      RaiseDamaged(i);
    // A node's entry 0 holds no separator.
    if (i >= (leaf ? 1 : 2) && !key_ref_->NeighboursSound(entry - size, entry, size, leaf)) RaiseDamaged(i);
    // Two neighbouring entries of a node may not name one child, or a walk would read its entries
    // twice. This starts at entry 1, because the check above leaves out the pair of entries 0 and
    // 1 in a node.
    if (!leaf && i >= 1 && ReadInt32(entry + KeyPrefixSize()) == ReadInt32(entry - size + KeyPrefixSize()))
      RaiseDamaged(i);
  }
}

bool TZORBTreePage::IsRoot() const { return Data()[kIsRoot] == 1; }
// Like the setters below, marks the page dirty before it writes.
void TZORBTreePage::SetIsRoot(bool v) {
  SetIsDirty(true);
  Data()[kIsRoot] = v ? 1 : 0;
}
bool TZORBTreePage::IsLeaf() const { return Data()[kIsLeaf] == 1; }
void TZORBTreePage::SetIsLeaf(bool v) {
  SetIsDirty(true);
  Data()[kIsLeaf] = v ? 1 : 0;
}
int32_t TZORBTreePage::LeftPageNo() const { return ReadInt32(Data() + kLeft); }
void TZORBTreePage::SetLeftPageNo(int32_t v) {
  SetIsDirty(true);
  WriteInt32(Data() + kLeft, v);
}
int32_t TZORBTreePage::RightPageNo() const { return ReadInt32(Data() + kRight); }
void TZORBTreePage::SetRightPageNo(int32_t v) {
  SetIsDirty(true);
  WriteInt32(Data() + kRight, v);
}
bool TZORBTreePage::HasKeys() const { return Data()[kHasKeys] == 1; }
void TZORBTreePage::SetHasKeys(bool v) {
  SetIsDirty(true);
  Data()[kHasKeys] = v ? 1 : 0;
}
uint16_t TZORBTreePage::KeyPrefixSize() const { return ReadUInt16(Data() + kKeyPrefixSize); }
void TZORBTreePage::SetKeyPrefixSize(uint16_t v) {
  SetIsDirty(true);
  WriteUInt16(Data() + kKeyPrefixSize, v);
}
int32_t TZORBTreePage::EntryCount() const { return ReadUInt16(Data() + kEntryCount); }
// The count is stored in 16 bits, so v must lie in 0 .. 65535. The entries themselves are not
// touched: lowering the count drops entries from the end.
void TZORBTreePage::SetEntryCount(int32_t v) {
  SetIsDirty(true);
  WriteUInt16(Data() + kEntryCount, static_cast<uint16_t>(v));
}
uint16_t TZORBTreePage::PagePrefixSize() const { return ReadUInt16(Data() + kPagePrefixSize); }

// Leaves a key size of 0, which does not match a real key description, so both AddIndexPage and
// InitAsRoot set the size right after this.
void TZORBTreePage::Init() {
  SetIsDirty(true);
  uint8_t* d = Data();
  d[kIsRoot] = 0;
  d[kIsLeaf] = 0;
  SetLeftPageNo(-1);
  SetRightPageNo(-1);
  d[kHasKeys] = 0;
  d[kHasSuffixes] = 0;
  SetKeyPrefixSize(0);
  SetEntryCount(0);
  WriteUInt16(d + kPagePrefixSize, 0);
}

// An empty tree is a single page that is root and leaf at once. It is also the one page that may
// have no entries, as GetChild refuses an empty child.
void TZORBTreePage::InitAsRoot() {
  Init();
  SetIsRoot(true);
  SetIsLeaf(true);
  SetHasKeys(true);
  SetKeyPrefixSize(static_cast<uint16_t>(key_ref_->ShortKeySize()));
}

// Entries lie back to back, each a short key followed by its reference. The pointer goes straight
// into the page, so it holds another entry's bytes once entries are shifted, and it must not
// outlive the view.
uint8_t* TZORBTreePage::GetPKey(int32_t position) const {
  if (position < 0 || position >= EntryCount()) RaiseDamaged(position);
  return Data() + EntriesOffset() + position * EntrySize();
}

uint8_t* TZORBTreePage::GetPReference(int32_t position) const { return GetPKey(position) + KeyPrefixSize(); }

// Replaces the key and keeps the reference. The order is not checked: the new key must still sort
// between its neighbours, or the binary search will miss entries.
void TZORBTreePage::UpdateKey(int32_t position, const uint8_t* key) {
  SetIsDirty(true);
  std::memcpy(GetPKey(position), key, KeyPrefixSize());
}

void TZORBTreePage::UpdateReference(int32_t position, const uint8_t* reference) {
  SetIsDirty(true);
  std::memcpy(GetPReference(position), reference, static_cast<size_t>(ReferenceSize()));
}

// Has a meaning in a node only, where the reference starts with a page number.
int32_t TZORBTreePage::ChildPageNo(int32_t position) const { return ReadInt32(GetPReference(position)); }

// Brings over the source's whole header too: root and leaf flags, both links and the key size. A
// caller that splits a page must therefore set the flags and links again afterwards. Only start_no
// is checked against the source, so the caller must see that all count entries exist there.
void TZORBTreePage::CopyFrom(const TZORBTreePage& source, int32_t start_no, int32_t count) {
  SetIsDirty(true);
  const int32_t offset = source.EntriesOffset();
  std::memmove(Data(), source.Data(), static_cast<size_t>(offset));
  const int32_t size = source.EntrySize();
  if (count > 0)
    std::memmove(Data() + offset, source.GetPKey(start_no), static_cast<size_t>(count) * size);
  SetEntryCount(count);
}

// The end of the enlarged run is checked before anything is written, so a refused append leaves
// the page unchanged. Between nodes, the source's entry 0 has no separator key, yet it lands at a
// position where searches read one, so the caller must supply it.
void TZORBTreePage::AppendFrom(const TZORBTreePage& source, int32_t start_no, int32_t count) {
  if (count <= 0) return;
  const int32_t size = EntrySize();
  if (int64_t{EntriesOffset()} + int64_t{EntryCount() + count} * size > DataCapacity()) RaiseDamaged(EntryCount());
  SetIsDirty(true);
  std::memmove(Data() + EntriesOffset() + EntryCount() * size, source.GetPKey(start_no),
               static_cast<size_t>(count) * size);
  SetEntryCount(EntryCount() + count);
}

void TZORBTreePage::InsertFrom(const TZORBTreePage& source, int32_t start_no, int32_t count) {
  if (count <= 0) return;
  const int32_t size = EntrySize();
  if (int64_t{EntriesOffset()} + int64_t{EntryCount() + count} * size > DataCapacity()) RaiseDamaged(EntryCount());
  SetIsDirty(true);
  uint8_t* entries = Data() + EntriesOffset();
  // The present entries move up before the new ones are written over their places. With 3 entries
  // and a count of 2, entries 0 .. 2 go to 2 .. 4; the ranges overlap, hence memmove. In a node
  // the old entry 0 then stands where a separator is read and needs a real key.
  std::memmove(entries + count * size, entries, static_cast<size_t>(EntryCount()) * size);
  std::memmove(entries, source.GetPKey(start_no), static_cast<size_t>(count) * size);
  SetEntryCount(EntryCount() + count);
}

// Asks about one more entry, and a page filled to its last byte still counts as fitting.
bool TZORBTreePage::EntryFits() const {
  return (EntryCount() + 1) * EntrySize() + PagePrefixSize() + kHeaderSize <= PageDataSize();
}
bool TZORBTreePage::Overflowed() const {
  return EntryCount() * EntrySize() + PagePrefixSize() + kHeaderSize > PageDataSize();
}
// Below half of the room for entries. With 1000 bytes of room and 16-byte entries, 31 entries (496
// bytes) underflow and 32 (512 bytes) do not.
bool TZORBTreePage::Underflowed() const {
  return EntryCount() * EntrySize() < (PageDataSize() - kHeaderSize - PagePrefixSize()) / 2;
}
bool TZORBTreePage::CanMergeWith(const TZORBTreePage& other) const {
  // An empty page always goes: nothing moves. Keeping it would leave a page
  // without entries in its level's chain, where stepping would land on an
  // entry that does not exist.
  if (EntryCount() == 0) return true;
  // The joined entries must leave at least one byte unused: unlike EntryFits, this refuses an
  // exact fit.
  return (EntryCount() + other.EntryCount()) * EntrySize() + EntriesOffset() < other.PageDataSize();
}

// ---------------------------------------------------------------------------
// In-page search.

int32_t TZORBTreePage::CompareKeyAt(bool may_use_full_keys, int32_t session_id, const uint8_t* key,
                                    int32_t position) {
  // The result tells where the searched key lies: negative before the entry, positive after it.
  // Only a leaf's reference is a record id, by which a tie between cut texts can be settled from
  // the whole values. A node's reference is a child page, so null is passed and such a tie stays
  // 0.
  const uint8_t* entry = GetPKey(position);
  return key_ref_->CompareShortKeys(key, entry, may_use_full_keys, session_id, nullptr,
                                    IsLeaf() ? entry + KeyPrefixSize() : nullptr);
}

int32_t TZORBTreePage::CompareReferenceAt(const uint8_t* reference, int32_t position) const {
  return TZORBTreeKeyRef::CompareReferences(reference, GetPReference(position), ReferenceSize());
}

// Breaks a tie that CompareKeyAt left at 0. In a leaf the references decide. A node's entry
// carries no record id, so the first leaf entry below it stands in for it, which costs a descent
// to the leaf level.
int32_t TZORBTreePage::CompareEntry(bool may_use_full_keys, int32_t session_id, const uint8_t* key,
                                    const uint8_t* reference, int32_t position) {
  if (IsLeaf()) return CompareReferenceAt(reference, position);
  TZORKeyBuffer first_key = key_ref_->AllocShortKeyBuffer();
  TZORKeyBuffer first_ref(key_ref_->ReferenceSize(), 0);
  {
    // The block puts the child page back before the comparison, which may itself have to read
    // records.
    TZORBTreePagePtr child = GetChild(session_id, position, nullptr);
    if (!child->GetFirstEntry(session_id, first_key.data(), first_ref.data())) return 1;
  }
  // Whole values are used whatever the caller passed, because ChooseChild searches with false and
  // equal prefixes alone would not tell on which side of this child the entry belongs.
  int32_t c = key_ref_->CompareShortKeys(key, first_key.data(), true, session_id, reference, first_ref.data());
  if (c == 0) c = TZORBTreeKeyRef::CompareReferences(reference, first_ref.data(), key_ref_->ReferenceSize());
  (void)may_use_full_keys;
  return c;
}

// Binary search over entries low .. count - 1. On a hit, mode 0 gives the first entry with an
// equal key, mode 1 the last, and any other mode the one the search met. On a miss the outcome is
// kppBeforeKey and the result is the first entry greater than the key, which is count when there
// is none. An empty page gives kppEOF and 0.
int32_t TZORBTreePage::FindKeyPosition(bool may_use_full_keys, int32_t session_id, const uint8_t* key,
                                       const uint8_t* reference, int32_t low, TZORKeyPathPosition& outcome,
                                       int mode) {
  const int32_t count = EntryCount();
  if (count == 0) {
    outcome = kppEOF;
    return 0;
  }
  int32_t lo = low, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    int32_t c = CompareKeyAt(may_use_full_keys, session_id, key, mid);
    // Given a reference, equal keys are searched on in reference order, so a hit means that both
    // key and reference match.
    if (c == 0 && reference != nullptr) c = CompareEntry(may_use_full_keys, session_id, key, reference, mid);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      outcome = kppOnKey;
      int32_t result = mid;
      if (mode == 0 || mode == 1) {
        const int32_t step = mode == 0 ? -1 : 1;
        for (int32_t next = result + step; next >= low && next < count; next += step) {
          // The run of equals is widened by key alone, even when a reference was given, so mode 0
          // may move away from the exact entry it hit. The walk is one entry at a time and grows
          // with the number of duplicates.
          if (CompareKeyAt(may_use_full_keys, session_id, key, next) != 0) break;
          result = next;
        }
      }
      return result;
    }
  }
  outcome = kppBeforeKey;
  return lo;
}

bool TZORBTreePage::FindExactEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference,
                                   int32_t& entry_no) {
  entry_no = -1;
  if (key != nullptr) {
    TZORKeyPathPosition outcome;
    // A hit proves the pair is on this page, but mode 0 returns the first entry with the same key,
    // so the loop below walks on to the one with the right reference.
    int32_t i = FindKeyPosition(true, session_id, key, reference, 0, outcome, 0);
    if (outcome != kppOnKey) return false;
    while (CompareReferenceAt(reference, i) != 0) {
      ++i;
      // Compared without whole values, so no record is read and the session can be -1. Entries
      // with equal prefixes count as equal here and the reference tells them apart.
      if (i >= EntryCount() || CompareKeyAt(false, -1, key, i) != 0) return false;
    }
    entry_no = i;
    return true;
  }
  // Without a key there is no order to search by, so each reference is looked at in turn.
  for (int32_t i = 0; i < EntryCount(); ++i)
    if (CompareReferenceAt(reference, i) == 0) {
      entry_no = i;
      return true;
    }
  return false;
}

// Picks the one child where an entry belongs. Entry 0 has no separator, so the search starts at 1.
// With separators 10, 20, 30 at entries 1 .. 3, key 25 stops before entry 3 and gives child 2, and
// key 5 stops before entry 1 and gives child 0. A node with a single entry gives 0 without
// comparing.
int32_t TZORBTreePage::ChooseChild(int32_t session_id, const uint8_t* key, const uint8_t* reference) {
  if (EntryCount() == 0) RaiseDamaged(0);
  TZORKeyPathPosition outcome;
  const int32_t pos = FindKeyPosition(false, session_id, key, reference, 1, outcome, 2);
  return outcome == kppBeforeKey ? pos - 1 : pos;
}

// Narrows a search to the children that may hold matches, both ends included. No reference is
// known here, so a run of equal keys may spread over several children; the leaves decide what
// really matches.
void TZORBTreePage::GetChildRange(int32_t session_id, const uint8_t* key, TZORSearchCondition op,
                                  int32_t& first_child, int32_t& last_child) {
  const int32_t count = EntryCount();
  first_child = 0;
  last_child = count - 1;
  if (key == nullptr || op == scNone) return;
  TZORKeyPathPosition o0, o1;
  auto pos = [&](int mode, TZORKeyPathPosition& outcome) {
    return FindKeyPosition(false, session_id, key, nullptr, 1, outcome, mode);
  };
  switch (op) {
    case scEqual: {
      const int32_t p0 = pos(0, o0);
      // Equal keys may begin at the end of the child before the first equal separator. With
      // separators 10, 20, 20, 30 at entries 1 .. 4, key 20 gives children 1 .. 3, and key 25
      // gives child 3 alone.
      first_child = std::max(0, p0 - 1);
      if (o0 == kppOnKey) {
        last_child = pos(1, o1);
      } else {
        last_child = first_child;
      }
      break;
    }
    case scLower: {
      const int32_t p0 = pos(0, o0);
      last_child = (o0 == kppOnKey || o0 == kppBeforeKey) ? p0 - 1 : p0;
      break;
    }
    case scGreater: {
      const int32_t p1 = pos(1, o1);
      first_child = o1 == kppBeforeKey ? p1 - 1 : p1;
      break;
    }
    case scLowerEqual: {
      const int32_t p1 = pos(1, o1);
      last_child = o1 == kppBeforeKey ? p1 - 1 : p1;
      break;
    }
    case scGreaterEqual: {
      const int32_t p0 = pos(0, o0);
      // One child further left than the first equal separator, since that child may end with
      // entries equal to the key.
      first_child = (o0 == kppOnKey || o0 == kppBeforeKey) ? p0 - 1 : p0;
      break;
    }
    case scNone:
      break;
  }
  // The inner max keeps the upper bound from falling below 0 on an empty node, which std::clamp
  // does not allow.
  first_child = std::clamp(first_child, 0, std::max(count - 1, 0));
  last_child = std::clamp(last_child, 0, std::max(count - 1, 0));
}

// ---------------------------------------------------------------------------
// Descents.

TZORBTreePagePtr TZORBTreePage::GetChild(int32_t session_id, int32_t position, const TZORKeyPath* path) {
  const int32_t child_no = ChildPageNo(position);
  if (child_no == PageNo() || (path != nullptr && path->PageExists(child_no))) RaiseCircular(PageNo(), position);
  TZORBTreePagePtr child = GetIndexPage(session_id, child_no);
  // Only the root may be empty or say it is the root.
  if (child->IsRoot() || child->EntryCount() == 0) child->RaiseDamaged(-1);
  CheckPlaceOf(*child, position);
  return child;
}

// Compares the child's own links with what this node says about its place, without reading the
// neighbours. A child at position 1 of 3 must link left to child 0 and right to child 2.
void TZORBTreePage::CheckPlaceOf(const TZORBTreePage& child, int32_t position) const {
  // Beside the node's own children the neighbours are known; at the node's
  // edge only whether there is one: a node without a neighbour on a side
  // has the level's edge below it on that side.
  const bool left_sound = position > 0 ? child.LeftPageNo() == ChildPageNo(position - 1)
                                       : (child.LeftPageNo() == -1) == (LeftPageNo() == -1);
  if (!left_sound) throw EZORException(err::kBTreePageInvalidNextLeafLink, {PageNo(), position});
  const bool right_sound = position < EntryCount() - 1 ? child.RightPageNo() == ChildPageNo(position + 1)
                                                       : (child.RightPageNo() == -1) == (RightPageNo() == -1);
  if (!right_sound) throw EZORException(err::kBTreePageInvalidPriorLeafLink, {PageNo(), position});
}

bool TZORBTreePage::FindInChildren(int32_t session_id, int32_t first_child, int32_t last_child,
                                   TZORKeyPath& position, const std::function<bool(TZORBTreePage&)>& find) {
  // Runs backwards when last_child lies before first_child, which is how a search for the last
  // match starts from the right.
  const int32_t step = last_child < first_child ? -1 : 1;
  for (int32_t c = first_child;; c += step) {
    // Added before the child is got, so that GetChild can see this page in the path and the
    // child's own items follow it. A find that fails must leave the path as it got it, because
    // only this one item is taken off again.
    position.AddItem(PageNo(), c, EntryCount());
    bool found;
    {
      TZORBTreePagePtr child = GetChild(session_id, c, &position);
      found = find(*child);
    }
    if (found) return true;
    position.DeleteLastItem();
    if (c == last_child) return false;
  }
}

bool TZORBTreePage::FindEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference,
                              TZORKeyPath& position) {
  if (IsLeaf()) {
    int32_t i;
    if (!FindExactEntry(session_id, key, reference, i)) return false;
    position.AddItem(PageNo(), i, EntryCount());
    return true;
  }
  if (EntryCount() == 0) return false;
  int32_t first, last;
  // Without a key every child has to be visited, as the separators can't rule any out.
  GetChildRange(session_id, key, key != nullptr ? scEqual : scNone, first, last);
  return FindInChildren(session_id, first, last, position,
                        [&](TZORBTreePage& child) { return child.FindEntry(session_id, key, reference, position); });
}

// Adds one item per level, from this page down to the leaf. On a leaf the item's entry is the
// result.
bool TZORBTreePage::GetFirstPosition(int32_t session_id, TZORKeyPath& position) {
  if (EntryCount() == 0) return false;
  position.AddItem(PageNo(), 0, EntryCount());
  if (IsLeaf()) return true;
  TZORBTreePagePtr child = GetChild(session_id, 0, &position);
  return child->GetFirstPosition(session_id, position);
}

bool TZORBTreePage::GetLastPosition(int32_t session_id, TZORKeyPath& position) {
  if (EntryCount() == 0) return false;
  position.AddItem(PageNo(), EntryCount() - 1, EntryCount());
  if (IsLeaf()) return true;
  TZORBTreePagePtr child = GetChild(session_id, EntryCount() - 1, &position);
  return child->GetLastPosition(session_id, position);
}

bool TZORBTreePage::FindByCondition(int32_t session_id, bool first, const uint8_t* key, TZORSearchCondition op,
                                    TZORKeyPath& position) {
  if (EntryCount() == 0) return false;
  if (IsLeaf())
    return first ? FindFirstInLeaf(session_id, key, op, position) : FindLastInLeaf(session_id, key, op, position);
  int32_t lo, hi;
  GetChildRange(session_id, key, op, lo, hi);
  auto find = [&](TZORBTreePage& child) { return child.FindByCondition(session_id, first, key, op, position); };
  // Children are tried from the wanted end, so the first child with a match holds the outermost
  // one and the search can stop there.
  return first ? FindInChildren(session_id, lo, hi, position, find)
               : FindInChildren(session_id, hi, lo, position, find);
}

// Examples are for a leaf with keys 10, 20, 20, 30. Equal to 20 gives entry 1, greater than 20
// gives 3, and at least 25 gives 3. False means no match in this leaf, and FindInChildren then
// tries the next child.
bool TZORBTreePage::FindFirstInLeaf(int32_t session_id, const uint8_t* key, TZORSearchCondition op,
                                    TZORKeyPath& position) {
  const int32_t count = EntryCount();
  TZORKeyPathPosition o;
  int32_t entry = -1;
  switch (op) {
    case scNone:
      entry = 0;
      break;
    case scEqual: {
      const int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 0);
      if (o == kppOnKey) entry = p;
      break;
    }
    case scLower: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 0);
      if (o == kppOnKey || o == kppBeforeKey) --p;
      // If any entry lies below the key, entry 0 does, so p serves only to tell whether there is
      // one.
      if (p >= 0) entry = 0;
      break;
    }
    case scGreater: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 1);
      if (o == kppOnKey) ++p;
      if (p < count) entry = p;
      break;
    }
    case scLowerEqual: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 0);
      if (o == kppBeforeKey) --p;
      if (p >= 0) entry = 0;
      break;
    }
    case scGreaterEqual: {
      const int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 0);
      if (p < count) entry = p;
      break;
    }
  }
  if (entry < 0) return false;
  position.AddItem(PageNo(), entry, count);
  return true;
}

// The mirror of FindFirstInLeaf. With keys 10, 20, 20, 30, equal to 20 gives entry 2, lower than
// 20 gives 0, and greater than 20 gives 3.
bool TZORBTreePage::FindLastInLeaf(int32_t session_id, const uint8_t* key, TZORSearchCondition op,
                                   TZORKeyPath& position) {
  const int32_t count = EntryCount();
  TZORKeyPathPosition o;
  int32_t entry = -1;
  switch (op) {
    case scNone:
      entry = count - 1;
      break;
    case scEqual: {
      const int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 1);
      if (o == kppOnKey) entry = p;
      break;
    }
    case scLower: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 0);
      if (o == kppOnKey || o == kppBeforeKey) --p;
      if (p >= 0) entry = p;
      break;
    }
    case scGreater: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 1);
      if (o == kppOnKey) ++p;
      if (p < count) entry = count - 1;
      break;
    }
    case scLowerEqual: {
      int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 1);
      if (o == kppBeforeKey) --p;
      if (p >= 0) entry = p;
      break;
    }
    case scGreaterEqual: {
      // Any equal entry will do here: it is only asked whether something reaches the key, and then
      // the last entry does too.
      const int32_t p = FindKeyPosition(true, session_id, key, nullptr, 0, o, 2);
      if (p < count) entry = count - 1;
      break;
    }
  }
  if (entry < 0) return false;
  position.AddItem(PageNo(), entry, count);
  return true;
}

// Follows the first or last entry of each level down to a leaf and copies it out, so the result
// outlives the pages. The key buffer needs the short key size; reference may be null. An empty
// page gives false and leaves both buffers alone.
bool TZORBTreePage::EdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* reference) {
  TZORBTreePagePtr current;
  TZORBTreePage* page = this;
  for (int32_t depth = 0;; ++depth) {
    if (page->EntryCount() == 0) return false;
    const int32_t entry = first ? 0 : page->EntryCount() - 1;
    if (page->IsLeaf()) {
      std::memcpy(key, page->GetPKey(entry), page->KeyPrefixSize());
      if (reference != nullptr)
        std::memcpy(reference, page->GetPReference(entry), key_ref_->ReferenceSize());
      return true;
    }
    // GetChild is called without a path here, so the depth limit is what ends a loop of several
    // pages.
    if (depth >= TZORKeyPath::kMaxLevels) RaiseCircular(page->PageNo(), entry);
    TZORBTreePagePtr child = page->GetChild(session_id, entry, nullptr);
    // Assigning puts the parent page back, so it must wait until the child has been got through
    // it.
    current = std::move(child);
    page = current.get();
  }
}

bool TZORBTreePage::GetFirstKey(int32_t session_id, uint8_t* key) { return EdgeEntry(session_id, true, key, nullptr); }
bool TZORBTreePage::GetLastKey(int32_t session_id, uint8_t* key) { return EdgeEntry(session_id, false, key, nullptr); }
bool TZORBTreePage::GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* reference) {
  return EdgeEntry(session_id, true, key, reference);
}
bool TZORBTreePage::GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* reference) {
  return EdgeEntry(session_id, false, key, reference);
}

void TZORBTreePage::FreeAllPages(int32_t session_id, bool keep_root_page) {
  FreeAllPagesAt(session_id, keep_root_page, 0);
}

// Children go before their parent, whose entries are needed to find them. A kept root is not
// rewritten: if it was a node, it still names the removed pages, and the caller has to initialise
// it again.
void TZORBTreePage::FreeAllPagesAt(int32_t session_id, bool keep_root_page, int32_t depth) {
  if (PageNo() == -1) return;
  if (!IsLeaf()) {
    if (depth >= TZORKeyPath::kMaxLevels) RaiseCircular(PageNo(), 0);
    for (int32_t i = 0; i < EntryCount(); ++i) {
      TZORBTreePagePtr child = GetChild(session_id, i, nullptr);
      child->FreeAllPagesAt(session_id, keep_root_page, depth + 1);
    }
  }
  if (!(keep_root_page && IsRoot())) RemoveIndexPage(session_id, PageNo());
}

// ---------------------------------------------------------------------------
// Stepping.

namespace {

// Moves a path by one entry without searching. The deepest level that can still move does so, and
// each level below passes to its sibling page. With the root at entry 0 of 3 and the leaf at 9 of
// 10, a step forward gives root entry 1 and entry 0 of the right-hand leaf.
bool Step(TZORPageManager* pm, TZORBTreeKeyRef* key_ref, int32_t session_id, TZORKeyPath& path, bool forward,
          const ZORError& invalid_position_code, const ZORError& invalid_page_code) {
  if (path.Count == 0) throw EZORException(invalid_position_code);
  int32_t level = path.Count - 1;
  for (; level >= 0; --level) {
    const TZORKeyPathItem& item = path.Item(level);
    // Trusts the entry counts noted in the path, so a path must not be used for stepping after its
    // pages have changed.
    if (forward ? item.EntryNo < item.EntryCount - 1 : item.EntryNo >= 1) break;
  }
  // The path stands at the tree's first or last entry; it is left as it is.
  if (level < 0) return false;
  // Work on a copy so a failure leaves the caller's path as it was.
  TZORKeyPath next;
  next.Assign(path);
  next.Item(level).EntryNo += forward ? 1 : -1;
  // The page each lower level steps to is the child the level above names
  // at its new entry: a page copied over the sibling (or over the page
  // stepped from, which brings the links of its own place) is not.
  int32_t named = -1;
  // A step inside the leaf skips all of this and reads no page.
  if (level + 1 < next.Count) {
    TZORBTreePagePtr parent = TZORBTreePage::GetIndexPage(pm, key_ref, session_id, next.Item(level).PageNo);
    // A leaf above the path's last level means the path does not fit the tree.
    if (parent->IsLeaf()) parent->RaiseDamaged(next.Item(level).EntryNo);
    named = parent->ChildPageNo(next.Item(level).EntryNo);
  }
  for (int32_t j = level + 1; j < next.Count; ++j) {
    int32_t sibling;
    {
      TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref, session_id, next.Item(j).PageNo);
      sibling = forward ? page->RightPageNo() : page->LeftPageNo();
    }
    // The level above still had an entry in this direction, so a missing sibling contradicts it.
    if (sibling == -1) throw EZORException(invalid_page_code);
    if (sibling != named) {
      throw EZORException(forward ? err::kBTreePageInvalidPriorLeafLink : err::kBTreePageInvalidNextLeafLink,
                          {next.Item(j - 1).PageNo, next.Item(j - 1).EntryNo});
    }
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref, session_id, sibling);
    const int32_t count = page->EntryCount();
    if (count == 0) page->RaiseDamaged(0);
    // The sibling links back, on the same level.
    if ((forward ? page->LeftPageNo() : page->RightPageNo()) != next.Item(j).PageNo || page->IsRoot() ||
        page->IsLeaf() != (j == next.Count - 1)) {
      page->RaiseDamaged(-1);
    }
    next.Item(j) = {sibling, forward ? 0 : count - 1, count};
    // The level just entered now names the page expected on the next one: its first child going
    // forward, its last going back.
    if (j + 1 < next.Count) named = page->ChildPageNo(forward ? 0 : count - 1);
  }
  path.Assign(next);
  return true;
}

}  // namespace

bool TZORBTreePage::MoveToNextPosition(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id,
                                       TZORKeyPath& path, const ZORError& invalid_position_code,
                                       const ZORError& invalid_page_code) {
  return Step(page_manager, key_ref, session_id, path, true, invalid_position_code, invalid_page_code);
}

bool TZORBTreePage::MoveToPriorPosition(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id,
                                        TZORKeyPath& path, const ZORError& invalid_position_code,
                                        const ZORError& invalid_page_code) {
  return Step(page_manager, key_ref, session_id, path, false, invalid_position_code, invalid_page_code);
}

}  // namespace zor
