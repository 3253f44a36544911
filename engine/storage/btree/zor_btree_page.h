// TZORBTreePage: a view over one index page of a B+-tree, with the search,
// navigation, insertion, deletion and integrity check that work from it.
//
// Every B-tree of the engine (table indexes and the page-number indexes of
// the record and BLOB managers) is made of these pages. All entries live in
// leaves; a node holds one entry per child whose key is the first key of
// that child when the separator was set (entry 0's key is zeros and never
// compared). Pages of one level are chained left to right across parents.
// The root keeps its page number for the life of the tree: the tree grows
// by copying the root into two new pages and shrinks by copying the root's
// only child into the root.
//
// Data area layout (little-endian, packed): IsRoot u8 @0, IsLeaf u8 @1,
// LeftPageNo i32 @2, RightPageNo i32 @6, HasKeys u8 @10, HasSuffixes u8 @11,
// KeyPrefixSize u16 @12, EntryCount u16 @14, PagePrefixSize u16 @16, then
// the entries at 18: KeyPrefixSize key bytes and the reference (the key
// description's ReferenceSize in a leaf, the child's int32 page number in a
// node).
//
// Leaf and node behaviour (the "controllers" of the design) are the two
// branches of each operation here, chosen by IsLeaf.
//
// Page bytes are untrusted. A view is only made on a page whose header
// fits: flags 0 or 1, no suffixes or page prefix, the key size of this tree
// and entries within the data area; anything else raises 20028 "Index
// integrity error. PageNo=%d EntryNo=%d" (entry -1). A page read from the
// file also has its entries checked as far as no collation is needed (see
// CheckEntries); no page links to itself as its neighbour (a page copied
// over its neighbour does), a child must be a non-empty non-root page whose
// neighbours are the children beside it in its parent (none on the side
// where its parent has none: the first child of a level's first page is
// that level's first page), and a sibling reached along a level must link
// back to the page it was reached from and be the child its parent names
// there. A page copied over another brings the neighbours of its own place
// and so is met as damage wherever a walk reaches it. Every entry
// access is checked against EntryCount, descents are bounded by the key path's room
// and refuse a page already on the path (20032), and walks along sibling
// links stop after as many steps as the store has pages (20032), so a
// damaged tree ends in an engine error, never a crash or an endless loop.
//
// A view owns one use of its page: the destructor puts the page back, so
// every page got is put back on every path, errors included. Every change
// of the page's bytes first marks the page changed, so that a change cut
// short by an error (a split whose new page cannot be had) still leaves the
// page among the session's changes, which the caller then cancels, instead
// of changed in the shared cache. Views are
// short-lived, made and dropped within one operation, one thread at a time
// under the database lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_key_path.h"
#include "engine/storage/pages/zor_page.h"

namespace zor {

class TZORPageManager;
class TZORBTreePage;

using TZORBTreePagePtr = std::unique_ptr<TZORBTreePage>;

inline constexpr uint16_t kIndexPageType = 12;

class TZORBTreePage : public TZORPageController {
 public:
  static constexpr int32_t kHeaderSize = 18;
  static constexpr int32_t kNodeReferenceSize = 4;

  // Puts the page back (errors of the page manager are swallowed: a
  // destructor never throws).
  ~TZORBTreePage() override;

  // A new page of type 12, cleared by Init.
  static TZORBTreePagePtr AddIndexPage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id);
  // The page, checked as described above.
  static TZORBTreePagePtr GetIndexPage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id,
                                       int32_t page_no);
  TZORBTreePagePtr AddIndexPage(int32_t session_id) const { return AddIndexPage(page_manager_, key_ref_, session_id); }
  TZORBTreePagePtr GetIndexPage(int32_t session_id, int32_t page_no) const {
    return GetIndexPage(page_manager_, key_ref_, session_id, page_no);
  }
  void RemoveIndexPage(int32_t session_id, int32_t page_no) const;

  TZORBTreeKeyRef* KeyRef() const { return key_ref_; }

  // Header fields.
  bool IsRoot() const;
  void SetIsRoot(bool v);
  bool IsLeaf() const;
  void SetIsLeaf(bool v);
  int32_t LeftPageNo() const;
  void SetLeftPageNo(int32_t v);
  int32_t RightPageNo() const;
  void SetRightPageNo(int32_t v);
  bool HasKeys() const;
  void SetHasKeys(bool v);
  uint16_t KeyPrefixSize() const;
  void SetKeyPrefixSize(uint16_t v);
  int32_t EntryCount() const;
  void SetEntryCount(int32_t v);
  uint16_t PagePrefixSize() const;
  int32_t ReferenceSize() const { return IsLeaf() ? key_ref_->ReferenceSize() : kNodeReferenceSize; }
  int32_t EntrySize() const { return KeyPrefixSize() + ReferenceSize(); }
  int32_t EntriesOffset() const { return kHeaderSize + PagePrefixSize(); }

  void Init();
  void InitAsRoot();

  // Entry addresses; positions outside 0 .. EntryCount - 1 raise 20028.
  uint8_t* GetPKey(int32_t position) const;
  uint8_t* GetPReference(int32_t position) const;
  void UpdateKey(int32_t position, const uint8_t* key);
  void UpdateReference(int32_t position, const uint8_t* reference);
  // The child page number of node entry `position`.
  int32_t ChildPageNo(int32_t position) const;

  void CopyFrom(const TZORBTreePage& source, int32_t start_no, int32_t count);
  void AppendFrom(const TZORBTreePage& source, int32_t start_no, int32_t count);
  void InsertFrom(const TZORBTreePage& source, int32_t start_no, int32_t count);

  // Capacity rules.
  bool EntryFits() const;
  bool Overflowed() const;
  bool Underflowed() const;
  bool CanMergeWith(const TZORBTreePage& other) const;

  // In-page search.
  int32_t CompareKeyAt(bool may_use_full_keys, int32_t session_id, const uint8_t* key, int32_t position);
  int32_t CompareReferenceAt(const uint8_t* reference, int32_t position) const;
  int32_t CompareEntry(bool may_use_full_keys, int32_t session_id, const uint8_t* key, const uint8_t* reference,
                       int32_t position);
  // mode 0 walks left over equal keys, 1 right, 2 not at all.
  int32_t FindKeyPosition(bool may_use_full_keys, int32_t session_id, const uint8_t* key, const uint8_t* reference,
                          int32_t low, TZORKeyPathPosition& outcome, int mode);
  bool FindExactEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference, int32_t& entry_no);
  // The child to descend into for inserting or deleting (key, reference).
  int32_t ChooseChild(int32_t session_id, const uint8_t* key, const uint8_t* reference);
  void GetChildRange(int32_t session_id, const uint8_t* key, TZORSearchCondition op, int32_t& first_child,
                     int32_t& last_child);

  // Tree operations from this page down.
  bool FindEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference, TZORKeyPath& position);
  bool GetFirstPosition(int32_t session_id, TZORKeyPath& position);
  bool GetLastPosition(int32_t session_id, TZORKeyPath& position);
  bool FindByCondition(int32_t session_id, bool first, const uint8_t* key, TZORSearchCondition op,
                       TZORKeyPath& position);
  // Copy KeyPrefixSize key bytes (and the leaf reference) of the first or
  // last leaf entry below this page; an empty leaf copies nothing and
  // answers False.
  bool GetFirstKey(int32_t session_id, uint8_t* key);
  bool GetLastKey(int32_t session_id, uint8_t* key);
  bool GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* reference);
  bool GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* reference);
  void FreeAllPages(int32_t session_id, bool keep_root_page);

  // Changes (called on the root with an empty path).
  void InsertLeafEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference, TZORKeyPath& key_path);
  bool DeleteLeafEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference, TZORKeyPath& key_path);
  void InsertNodeEntry(int32_t session_id, const uint8_t* key, const uint8_t* reference, TZORKeyPath& key_path);
  // merged_first_key: the first key of the entries a right merge moved
  // (none when they were none).
  void DeleteNodeEntry(int32_t session_id, TZORKeyPath& key_path, bool merge_with_left,
                       const uint8_t* merged_first_key = nullptr);
  void InsertEntryAt(const uint8_t* key, const uint8_t* reference, int32_t position);
  void DeleteEntryAt(int32_t position);
  // Read-only check of the tree below this page; raises at the first fault.
  void CheckIntegrity(int32_t session_id, TZORKeyPath& key_path);

  // Stepping a whole path to its neighbour (the index classes pass their
  // own codes for an empty path and a missing sibling).
  static bool MoveToNextPosition(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id,
                                 TZORKeyPath& path, const ZORError& invalid_position_code,
                                 const ZORError& invalid_page_code);
  static bool MoveToPriorPosition(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, int32_t session_id,
                                  TZORKeyPath& path, const ZORError& invalid_position_code,
                                  const ZORError& invalid_page_code);

  // 20028 unless the page says it is a root and has no siblings.
  void CheckIsRoot() const;
  // 20028 for this page and an entry.
  [[noreturn]] void RaiseDamaged(int32_t entry_no) const;

 private:
  TZORBTreePage(TZORPageManager* page_manager, TZORBTreeKeyRef* key_ref, TZORPage* page);
  void CheckHeader() const;
  // The entries of a page read from the file: leaf references the key
  // description accepts, child page numbers not negative and no child twice
  // in a row, and neighbours the key description accepts (20028).
  void CheckEntries() const;
  uint8_t* Data() const { return PageData(); }
  // Bytes of the data area that the buffer holds now (more than
  // PageDataSize after EnlargePageBuffer).
  int32_t DataCapacity() const { return capacity_; }
  TZORBTreePagePtr GetChild(int32_t session_id, int32_t position, const TZORKeyPath* path);
  // 20033 / 20034 unless the child of entry `position` has the neighbours
  // its place in this node gives it.
  void CheckPlaceOf(const TZORBTreePage& child, int32_t position) const;
  bool FindInChildren(int32_t session_id, int32_t first_child, int32_t last_child, TZORKeyPath& position,
                      const std::function<bool(TZORBTreePage&)>& find);
  bool FindFirstInLeaf(int32_t session_id, const uint8_t* key, TZORSearchCondition op, TZORKeyPath& position);
  bool FindLastInLeaf(int32_t session_id, const uint8_t* key, TZORSearchCondition op, TZORKeyPath& position);
  bool EdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* reference);
  void FreeAllPagesAt(int32_t session_id, bool keep_root_page, int32_t depth);
  void Split(int32_t session_id, TZORKeyPath& key_path);
  void SplitRoot(int32_t session_id);
  void SplitPage(int32_t session_id, TZORKeyPath& key_path);
  bool TryMerge(int32_t session_id, TZORKeyPath& key_path);
  bool MergeWithSibling(int32_t session_id, int32_t sibling_page_no, TZORKeyPath& key_path);
  void MergeIntoLeftSibling(int32_t session_id, TZORBTreePage& left, TZORKeyPath& key_path);
  void MergeIntoRightSibling(int32_t session_id, TZORBTreePage& right, TZORKeyPath& key_path);
  void CollapseRoot(int32_t session_id);
  void SetAncestorKey(int32_t session_id, int32_t page_no, int32_t entry_no, const uint8_t* key);

  TZORPageManager* page_manager_;  // not owned
  TZORBTreeKeyRef* key_ref_;       // not owned
  int32_t capacity_;
};

}  // namespace zor
