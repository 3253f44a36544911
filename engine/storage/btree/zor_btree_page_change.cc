// Changing a B-tree: inserting a leaf entry with the splits it causes,
// deleting one with the merges it allows, and the read-only integrity check.
//
// Both changes start at the root with an empty key path. Going down, every
// node adds (its page, the child taken, its entry count) to the path; a
// split or merge walks back up with DecLevel, so Items[ItemNo] is always the
// parent being changed and its EntryNo the entry the descent went through.
// A page that overflows is first enlarged by one entry in its own buffer and
// split before anyone else sees it.
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

namespace {
// The two numbers passed on are the page whose link leads back and the entry that was followed;
// MergeWithSibling passes entry 0, since a sibling link belongs to no entry.
[[noreturn]] void RaiseCircular(int32_t page_no, int32_t entry_no) {
  throw EZORException(err::kBTreePageCircularLinks, {page_no, entry_no});
}
}  // namespace

// Position may equal the entry count, which appends. A null key leaves the key bytes zero, the
// form that entry 0 of a node takes. The reference is copied with the size for this page's kind,
// so IsLeaf must be right before the call.
void TZORBTreePage::InsertEntryAt(const uint8_t* key, const uint8_t* reference, int32_t position) {
  const int32_t size = EntrySize();
  const int32_t count = EntryCount();
  if (position < 0 || position > count) RaiseDamaged(position);
  SetIsDirty(true);
  // The test is made in 64 bits against the bytes the buffer holds now, not against the normal
  // page size. The buffer grows by one entry only, so callers must split an overflowed page before
  // inserting into it again.
  if (int64_t{EntriesOffset()} + int64_t{count + 1} * size > DataCapacity()) {
    EnlargePageBuffer(PageSize() + size);
    capacity_ = PageDataSize() + size;
  }
  // The address is worked out only after the buffer may have been enlarged, because a pointer
  // taken earlier could refer to the old buffer.
  uint8_t* at = Data() + EntriesOffset() + position * size;
  std::memmove(at + size, at, static_cast<size_t>(count - position) * size);
  std::memset(at, 0, KeyPrefixSize());
  if (key != nullptr) std::memcpy(at, key, KeyPrefixSize());
  std::memcpy(at + KeyPrefixSize(), reference, static_cast<size_t>(ReferenceSize()));
  SetEntryCount(count + 1);
}

// Closes the gap by moving the later entries down one place; deleting the last entry moves zero
// bytes. Ancestor separators are not touched here, so DeleteNodeEntry corrects them before it
// calls this.
void TZORBTreePage::DeleteEntryAt(int32_t position) {
  const int32_t count = EntryCount();
  if (count <= 0) throw EZORException(err::kBTreePageDeleteFromEmptyPage);
  if (position < 0 || position >= count) RaiseDamaged(position);
  SetIsDirty(true);
  const int32_t size = EntrySize();
  uint8_t* at = Data() + EntriesOffset() + position * size;
  std::memmove(at, at + size, static_cast<size_t>(count - position - 1) * size);
  SetEntryCount(count - 1);
}

// Recurses to the leaf and inserts there. Without a split the path ends with the leaf and the new
// entry's position; after a split no leaf item is added, so the path does not name the new entry.
void TZORBTreePage::InsertLeafEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference,
                                    TZORKeyPath& key_path) {
  if (!IsLeaf()) {
    const int32_t child = ChooseChild(session_id, key, reference);
    key_path.AddItem(PageNo(), child, EntryCount());
    TZORBTreePagePtr page = GetChild(session_id, child, &key_path);
    // Nothing on this page may be relied on after the call: a split below opens this page through
    // a second view, found by its number in the path, and may insert into it or split it.
    page->InsertLeafEntry(session_id, key, reference, key_path);
    return;
  }
  TZORKeyPathPosition outcome;
  const int32_t pos = FindKeyPosition(true, session_id, key, reference, 0, outcome, 2);
  InsertEntryAt(key, reference, pos);
  if (Overflowed()) {
    Split(session_id, key_path);
  } else {
    SetIsDirty(true);
    // The count is read after the insertion and includes the new entry, whereas the node items
    // above hold the counts seen on the way down.
    key_path.AddItem(PageNo(), pos, EntryCount());
  }
}

void TZORBTreePage::Split(int32_t session_id, TZORKeyPath& key_path) {
  if (IsRoot())
    SplitRoot(session_id);
  else
    SplitPage(session_id, key_path);
}

// Moves all entries into two new pages and turns this page into a node over them, so the root's
// page number stays the same. With 5 entries half is 2: the left page takes entries 0 and 1, the
// right page entries 2 to 4.
void TZORBTreePage::SplitRoot(int32_t session_id) {
  TZORBTreePagePtr left = AddIndexPage(session_id);
  TZORBTreePagePtr right = AddIndexPage(session_id);
  const int32_t count = EntryCount();
  const int32_t half = count / 2;
  left->CopyFrom(*this, 0, half);
  right->CopyFrom(*this, half, count - half);
  left->SetIsRoot(false);
  right->SetIsRoot(false);
  left->SetRightPageNo(right->PageNo());
  right->SetLeftPageNo(left->PageNo());
  left->SetIsDirty(true);
  right->SetIsDirty(true);
  TZORKeyBuffer right_key(right->GetPKey(0), right->GetPKey(0) + KeyPrefixSize());
  // The kind may change only after both halves are copied and the separator is saved, because it
  // sets the reference size and with it the address of every entry.
  SetIsLeaf(false);
  SetEntryCount(0);
  uint8_t ref[4];
  TZORKeyPath unused;
  WriteInt32(ref, left->PageNo());
  // The path can be empty here because InsertNodeEntry does not read it while the node has fewer
  // than two entries: the left child goes to position 0 with a zero key, the right child to
  // position 1.
  InsertNodeEntry(session_id, nullptr, ref, unused);
  WriteInt32(ref, right->PageNo());
  InsertNodeEntry(session_id, right_key.data(), ref, unused);
  SetIsDirty(true);
}

// Keeps the lower half here and moves the rest to a new right neighbour; 5 entries become 2 and 3.
// The new page takes over this page's right link before that link is overwritten, and the old
// right neighbour must point back to the new page, or the level's chain breaks.
void TZORBTreePage::SplitPage(int32_t session_id, TZORKeyPath& key_path) {
  TZORBTreePagePtr added = AddIndexPage(session_id);
  const int32_t count = EntryCount();
  const int32_t half = count / 2;
  added->CopyFrom(*this, half, count - half);
  added->SetRightPageNo(RightPageNo());
  added->SetLeftPageNo(PageNo());
  added->SetIsDirty(true);
  if (RightPageNo() != -1) {
    TZORBTreePagePtr neighbour = GetIndexPage(session_id, RightPageNo());
    neighbour->SetLeftPageNo(added->PageNo());
    neighbour->SetIsDirty(true);
  }
  SetRightPageNo(added->PageNo());
  SetEntryCount(half);
  SetIsDirty(true);
  // Moves the path to the parent's item, which InsertNodeEntry reads to place the new child just
  // after this one. If the parent overflows too, its own split climbs a further level in the same
  // way; IncLevel afterwards undoes this step.
  key_path.DecLevel();
  {
    TZORBTreePagePtr parent = GetIndexPage(session_id, key_path.CurrentPageNo());
    uint8_t ref[4];
    WriteInt32(ref, added->PageNo());
    TZORKeyBuffer key(added->GetPKey(0), added->GetPKey(0) + KeyPrefixSize());
    parent->InsertNodeEntry(session_id, key.data(), ref, key_path);
    parent->SetIsDirty(true);
  }
  key_path.IncLevel();
}

// The new child goes right after the entry the descent took: if the path says entry 2, it becomes
// entry 3. With no entry or one, the end of the page is the same place and the path is not needed.
void TZORBTreePage::InsertNodeEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference,
                                    TZORKeyPath& key_path) {
  if (IsLeaf()) throw EZORException(err::kBTreePageInsertNodeEntry);
  const int32_t pos = EntryCount() > 1 ? key_path.Item(key_path.ItemNo).EntryNo + 1 : EntryCount();
  InsertEntryAt(key, reference, pos);
  if (Overflowed())
    Split(session_id, key_path);
  else
    SetIsDirty(true);
}

// Returns false and changes nothing when no entry matches both key and reference. The result of
// the merge attempt is ignored, since an underfull page that fits into neither neighbour simply
// stays. Merges move the path up without restoring it, so it is no position afterwards.
bool TZORBTreePage::DeleteLeafEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference,
                                    TZORKeyPath& key_path) {
  if (!IsLeaf()) {
    const int32_t child = ChooseChild(session_id, key, reference);
    key_path.AddItem(PageNo(), child, EntryCount());
    TZORBTreePagePtr page = GetChild(session_id, child, &key_path);
    return page->DeleteLeafEntry(session_id, key, reference, key_path);
  }
  int32_t entry;
  if (!FindExactEntry(session_id, key, reference, entry)) return false;
  DeleteEntryAt(entry);
  SetIsDirty(true);
  if (Underflowed()) TryMerge(session_id, key_path);
  return true;
}

// Tries the left neighbour first and the right one only if that fails. After true this page has
// been removed, so the caller must not use its contents again.
bool TZORBTreePage::TryMerge(int32_t session_id, TZORKeyPath& key_path) {
  if (IsRoot()) return false;
  bool merged = false;
  if (LeftPageNo() != -1) merged = MergeWithSibling(session_id, LeftPageNo(), key_path);
  if (!merged && RightPageNo() != -1) merged = MergeWithSibling(session_id, RightPageNo(), key_path);
  return merged;
}

// The sibling absorbs this page's entries, never the reverse, and may hang under another parent,
// because levels are chained across parents. Both must be of one kind, as leaf and node references
// can differ in size.
bool TZORBTreePage::MergeWithSibling(int32_t session_id, int32_t sibling_page_no, TZORKeyPath& key_path) {
  if (sibling_page_no == PageNo()) RaiseCircular(PageNo(), 0);
  TZORBTreePagePtr sibling = GetIndexPage(session_id, sibling_page_no);
  if (sibling->IsLeaf() != IsLeaf()) RaiseDamaged(-1);
  if (!CanMergeWith(*sibling)) return false;
  if (sibling_page_no == LeftPageNo())
    MergeIntoLeftSibling(session_id, *sibling, key_path);
  else
    MergeIntoRightSibling(session_id, *sibling, key_path);
  RemoveIndexPage(session_id, PageNo());
  return true;
}

void TZORBTreePage::MergeIntoLeftSibling(int32_t session_id, TZORBTreePage& left, TZORKeyPath& key_path) {
  if (RightPageNo() != -1) {
    TZORBTreePagePtr neighbour = GetIndexPage(session_id, RightPageNo());
    neighbour->SetLeftPageNo(LeftPageNo());
    neighbour->SetIsDirty(true);
  }
  key_path.DecLevel();
  TZORBTreePagePtr parent = GetIndexPage(session_id, key_path.CurrentPageNo());
  // Entry 0 of a node has a zero key that is never compared. Appended behind the left page's
  // entries it becomes an ordinary separator, so it first gets the real first key found in the
  // leaves below.
  if (!IsLeaf() && EntryCount() > 0) {
    TZORKeyBuffer first = key_ref_->AllocShortKeyBuffer();
    if (GetFirstKey(session_id, first.data())) UpdateKey(0, first.data());
  }
  left.AppendFrom(*this, 0, EntryCount());
  left.SetRightPageNo(RightPageNo());
  left.SetIsDirty(true);
  parent->DeleteNodeEntry(session_id, key_path, true);
}

void TZORBTreePage::MergeIntoRightSibling(int32_t session_id, TZORBTreePage& right, TZORKeyPath& key_path) {
  if (LeftPageNo() != -1) {
    TZORBTreePagePtr neighbour = GetIndexPage(session_id, LeftPageNo());
    neighbour->SetRightPageNo(RightPageNo());
    neighbour->SetIsDirty(true);
  }
  key_path.DecLevel();
  TZORBTreePagePtr parent = GetIndexPage(session_id, key_path.CurrentPageNo());
  // The right page's entry 0 is about to move behind the inserted entries, where its key will be
  // compared, so its zero key must be replaced first.
  if (!right.IsLeaf() && right.EntryCount() > 0) {
    TZORKeyBuffer first = key_ref_->AllocShortKeyBuffer();
    if (right.GetFirstKey(session_id, first.data())) right.UpdateKey(0, first.data());
  }
  // The separator that now bounds the merged keys is their real first key;
  // the parent's own entry key may be the zero key of a leftmost entry,
  // which is no lower bound for an ancestor's separator.
  TZORKeyBuffer moved_first = key_ref_->AllocShortKeyBuffer();
  const bool have_first = GetFirstKey(session_id, moved_first.data());
  right.InsertFrom(*this, 0, EntryCount());
  right.SetLeftPageNo(LeftPageNo());
  right.SetIsDirty(true);
  parent->DeleteNodeEntry(session_id, key_path, false, have_first ? moved_first.data() : nullptr);
}

// A key on the page being changed goes through this view; any other ancestor is opened by number.
void TZORBTreePage::SetAncestorKey(int32_t session_id, int32_t page_no, int32_t entry_no, const uint8_t* key) {
  if (page_no == PageNo()) {
    UpdateKey(entry_no, key);
    return;
  }
  TZORBTreePagePtr ancestor = GetIndexPage(session_id, page_no);
  ancestor->UpdateKey(entry_no, key);
  ancestor->SetIsDirty(true);
}

// Removes the merged child's entry, but first corrects the separator that the merge made wrong,
// which may lie in a higher ancestor. The path item at ItemNo must be this page, with the entry of
// the removed child.
void TZORBTreePage::DeleteNodeEntry(int32_t session_id, TZORKeyPath& key_path, bool merge_with_left,
                                    const uint8_t* merged_first_key) {
  if (IsLeaf()) throw EZORException(err::kBTreePageDeleteNodeEntry);
  const int32_t e = key_path.Item(key_path.ItemNo).EntryNo;
  if (merge_with_left) {
    // The child was this node's first, so its entries went to a page under another parent and
    // entry 1 becomes the first. The nearest ancestor entered at an entry above 0 holds the
    // separator for this subtree, and it must rise to entry 1's key.
    if (e == 0 && EntryCount() > 1) {
      for (int32_t level = key_path.ItemNo; level >= 0; --level) {
        const TZORKeyPathItem& item = key_path.Item(level);
        if (item.EntryNo > 0) {
          TZORKeyBuffer key(GetPKey(1), GetPKey(1) + KeyPrefixSize());
          SetAncestorKey(session_id, item.PageNo, item.EntryNo, key.data());
          break;
        }
      }
    }
  } else if (merged_first_key != nullptr) {
    // The right sibling now starts with smaller keys, so its separator must drop to the first
    // moved key. Merging child 1 of 4 changes entry 2 here, which becomes entry 1 after the
    // deletion. Merging child 3 of 4 climbs to the nearest ancestor not left through its last
    // entry.
    for (int32_t level = key_path.ItemNo; level >= 0; --level) {
      const TZORKeyPathItem& item = key_path.Item(level);
      if (item.EntryNo < item.EntryCount - 1) {
        SetAncestorKey(session_id, item.PageNo, item.EntryNo + 1, merged_first_key);
        break;
      }
    }
  }
  DeleteEntryAt(e);
  SetIsDirty(true);
  if (Underflowed()) {
    // The order of the tests matters: after a successful merge this page is gone and must not be
    // read. A root never merges, so it gets to the last test and is collapsed when a single child
    // remains.
    if (!TryMerge(session_id, key_path) && IsRoot() && EntryCount() == 1) CollapseRoot(session_id);
  }
}

void TZORBTreePage::CollapseRoot(int32_t session_id) {
  // The child's number is read first because the copy overwrites the entry holding it. The inner
  // block puts the child's view back before the page is removed.
  const int32_t child_no = ChildPageNo(0);
  {
    TZORBTreePagePtr child = GetChild(session_id, 0, nullptr);
    CopyFrom(*child, 0, child->EntryCount());
  }
  SetIsRoot(true);
  SetIsDirty(true);
  RemoveIndexPage(session_id, child_no);
}

// ---------------------------------------------------------------------------

void TZORBTreePage::CheckIntegrity(int32_t session_id, TZORKeyPath& key_path) {
  const int32_t count = EntryCount();
  auto raise = [&](const ZORError& code, int32_t entry) { throw EZORException(code, {PageNo(), entry}); };
  if (IsLeaf()) {
    // When stored keys are whole, equal neighbours must have rising references, and equal
    // references count as a fault. When they are cut, two different full keys can share a stored
    // key, so a tie says nothing about reference order.
    const bool no_cut = key_ref_->ShortKeySize() == key_ref_->FullKeySize();
    for (int32_t i = 0; i + 1 < count; ++i) {
      const int32_t c = CompareKeyAt(false, -1, GetPKey(i), i + 1);
      const int32_t r = CompareReferenceAt(GetPReference(i), i + 1);
      if (c > 0 || (no_cut && c == 0 && r >= 0)) raise(err::kBTreePageLeafOrder, i);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // This page's item is dropped after each child, so this looks for it among its ancestors. The
    // child is tested after the item is added, which also catches a child link to this very page
    // before the recursion follows it.
    if (key_path.PageExists(PageNo())) RaiseCircular(PageNo(), i);
    key_path.AddItem(PageNo(), i, count);
    {
      const int32_t child_no = ChildPageNo(i);
      if (key_path.PageExists(child_no)) RaiseCircular(PageNo(), i);
      TZORBTreePagePtr child = GetIndexPage(session_id, child_no);
      if (i > 0 && child->LeftPageNo() != ChildPageNo(i - 1))
        throw EZORException(err::kBTreePageInvalidNextLeafLink, {PageNo(), i});
      if (i < count - 1 && child->RightPageNo() != ChildPageNo(i + 1))
        throw EZORException(err::kBTreePageInvalidPriorLeafLink, {PageNo(), i});
      child->CheckIntegrity(session_id, key_path);
    }
    key_path.DeleteLastItem();
  }
  const int32_t ref_size = key_ref_->ReferenceSize();
  TZORKeyBuffer last_key = key_ref_->AllocShortKeyBuffer(), first_key = key_ref_->AllocShortKeyBuffer();
  TZORKeyBuffer last_ref(ref_size, 0), first_ref(ref_size, 0);
  const bool no_cut = key_ref_->ShortKeySize() == key_ref_->FullKeySize();
  // Entry 0 has no usable key and each pass reads entry i + 1, so with 4 entries i takes the
  // values 1 and 2. Equal separators are accepted, since equal keys may span several pages.
  for (int32_t i = 1; i <= count - 2; ++i) {
    if (key_ref_->CompareShortKeys(GetPKey(i), GetPKey(i + 1), false, -1, nullptr, nullptr) > 0)
      raise(err::kBTreePageSeparatorOrder, i);
    // These stay false when the leaf reached is empty; the buffers then hold nothing from this
    // pass and the comparisons that need them are skipped.
    bool have_last, have_first;
    {
      TZORBTreePagePtr before = GetChild(session_id, i - 1, &key_path);
      have_last = before->GetLastEntry(session_id, last_key.data(), last_ref.data());
    }
    {
      TZORBTreePagePtr after = GetChild(session_id, i + 1, &key_path);
      have_first = after->GetFirstEntry(session_id, first_key.data(), first_ref.data());
    }
    if (have_last && key_ref_->CompareShortKeys(last_key.data(), GetPKey(i), false, -1, nullptr, nullptr) > 0)
      raise(err::kBTreePageLeftChildOrder, i);
    if (have_first && key_ref_->CompareShortKeys(first_key.data(), GetPKey(i + 1), false, -1, nullptr, nullptr) < 0)
      raise(err::kBTreePageRightChildOrder, i);
    // Applies the leaf's tie rule across pages: if the last key under child i - 1 equals the first
    // key under child i + 1, the references must still rise.
    if (no_cut && have_last && have_first &&
        key_ref_->CompareShortKeys(last_key.data(), first_key.data(), false, -1, nullptr, nullptr) == 0 &&
        TZORBTreeKeyRef::CompareReferences(last_ref.data(), first_ref.data(), ref_size) >= 0)
      raise(err::kBTreePageNodeReferenceOrder, i);
  }
}

}  // namespace zor
