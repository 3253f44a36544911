// The B-tree pages: the shape of a root split, a random model run of
// inserts and deletes (duplicates, descending and NULL key parts) checked
// after every step against a sorted model, and damaged pages, which must
// end in an engine error and never in a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/btree/zor_key_path.h"
#include "engine/storage/pages/zor_page_manager.h"
#include "tests/engine/storage/btree/btree_test_store.h"

namespace {

using namespace zor;
using zortest::MapStore;

constexpr int32_t kSession = 0;
// Codes of the stepping failures, which these tests never expect.
constexpr ZORError kInvalidPosition{1, "invalid position"};
constexpr ZORError kInvalidPage{2, "invalid page"};

// One tree over a store, with helpers that walk it.
struct Tree {
  Tree(uint16_t page_size, TZORBTreeKeyRef* key_ref) : store(page_size), kr(key_ref) {
    auto root = TZORBTreePage::AddIndexPage(&store, kr, kSession);
    root->InitAsRoot();
    root->SetIsDirty(true);
    root_no = root->PageNo();
  }
  TZORBTreePagePtr Root() { return TZORBTreePage::GetIndexPage(&store, kr, kSession, root_no); }
  void Insert(const uint8_t* key, const uint8_t* ref) {
    TZORKeyPath path;
    Root()->InsertLeafEntry(kSession, key, ref, path);
  }
  bool Delete(const uint8_t* key, const uint8_t* ref) {
    TZORKeyPath path;
    return Root()->DeleteLeafEntry(kSession, key, ref, path);
  }
  void Check() {
    TZORKeyPath path;
    Root()->CheckIntegrity(kSession, path);
  }
  // (key bytes, reference bytes) of the entry a path names.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> At(const TZORKeyPath& path) {
    const TZORKeyPathItem& item = path.Items[static_cast<size_t>(path.Count - 1)];
    auto page = TZORBTreePage::GetIndexPage(&store, kr, kSession, item.PageNo);
    const uint8_t* k = page->GetPKey(item.EntryNo);
    const uint8_t* r = page->GetPReference(item.EntryNo);
    return {{k, k + page->KeyPrefixSize()}, {r, r + kr->ReferenceSize()}};
  }
  std::vector<std::vector<uint8_t>> Walk(bool forward) {
    std::vector<std::vector<uint8_t>> refs;
    TZORKeyPath path;
    bool ok = forward ? Root()->GetFirstPosition(kSession, path) : Root()->GetLastPosition(kSession, path);
    while (ok) {
      refs.push_back(At(path).second);
      ok = forward ? TZORBTreePage::MoveToNextPosition(&store, kr, kSession, path, kInvalidPosition, kInvalidPage)
                   : TZORBTreePage::MoveToPriorPosition(&store, kr, kSession, path, kInvalidPosition, kInvalidPage);
    }
    return refs;
  }
  int Depth() {
    TZORKeyPath path;
    Root()->GetFirstPosition(kSession, path);
    return path.Count;
  }

  MapStore store;
  TZORBTreeKeyRef* kr;
  int32_t root_no;
};

std::vector<uint8_t> PageKey(int32_t v) {
  std::vector<uint8_t> k(4);
  WriteInt32(k.data(), v);
  return k;
}
std::vector<uint8_t> Ref16(uint16_t v) {
  std::vector<uint8_t> r(2);
  WriteUInt16(r.data(), v);
  return r;
}

TEST(BTreePage, FillingARootLeafSplitsItIntoTwoLeavesUnderTheSameRootPage) {
  TZORPageKeyRef kr;
  Tree tree(128, &kr);  // data area 88: a leaf holds 11 entries of 6 bytes
  for (int32_t i = 0; i < 11; ++i) tree.Insert(PageKey(i * 10).data(), Ref16(static_cast<uint16_t>(i)).data());
  EXPECT_TRUE(tree.Root()->IsLeaf());
  tree.Insert(PageKey(5).data(), Ref16(99).data());  // the 12th entry overflows
  auto root = tree.Root();
  EXPECT_EQ(root->PageNo(), tree.root_no);
  ASSERT_FALSE(root->IsLeaf());
  EXPECT_TRUE(root->IsRoot());
  ASSERT_EQ(root->EntryCount(), 2);
  EXPECT_EQ(root->KeyPrefixSize(), 4);
  EXPECT_EQ(ReadInt32(root->GetPKey(0)), 0) << "entry 0 carries the zero key";
  auto left = tree.Root()->GetIndexPage(kSession, root->ChildPageNo(0));
  auto right = tree.Root()->GetIndexPage(kSession, root->ChildPageNo(1));
  EXPECT_EQ(left->EntryCount(), 6);
  EXPECT_EQ(right->EntryCount(), 6);
  EXPECT_EQ(ReadInt32(root->GetPKey(1)), ReadInt32(right->GetPKey(0)));
  EXPECT_EQ(left->RightPageNo(), right->PageNo());
  EXPECT_EQ(right->LeftPageNo(), left->PageNo());
  EXPECT_EQ(left->LeftPageNo(), -1);
  EXPECT_EQ(right->RightPageNo(), -1);
  EXPECT_FALSE(left->IsRoot());
  left.reset();
  right.reset();
  root.reset();
  tree.Check();
  // Deleting back below half a page merges the leaves and collapses the root.
  for (int32_t i = 0; i < 11; ++i) ASSERT_TRUE(tree.Delete(PageKey(i * 10).data(), Ref16(uint16_t(i)).data()));
  EXPECT_TRUE(tree.Root()->IsLeaf());
  EXPECT_EQ(tree.Root()->EntryCount(), 1);
  EXPECT_FALSE(tree.Delete(PageKey(5).data(), Ref16(98).data())) << "a reference that is not there";
  ASSERT_TRUE(tree.Delete(PageKey(5).data(), Ref16(99).data()));
  EXPECT_EQ(tree.Root()->EntryCount(), 0);
  tree.store.ApplyChanges(kSession);
  EXPECT_EQ(tree.store.Live(), 1u) << "only the root page is left";
  tree.Insert(PageKey(7).data(), Ref16(1).data());  // an empty root leaf still takes entries
  EXPECT_EQ(tree.Walk(true).size(), 1u);
}

TEST(BTreePage, EmptyTreeFindsNothing) {
  TZORPageKeyRef kr;
  Tree tree(128, &kr);
  TZORKeyPath path;
  EXPECT_FALSE(tree.Root()->GetFirstPosition(kSession, path));
  EXPECT_FALSE(tree.Root()->GetLastPosition(kSession, path));
  EXPECT_FALSE(tree.Root()->FindByCondition(kSession, true, PageKey(1).data(), scGreaterEqual, path));
  EXPECT_FALSE(tree.Root()->FindEntry(kSession, PageKey(1).data(), Ref16(1).data(), path));
  tree.Check();
}

// A leaf between two exactly full neighbours cannot be merged while it
// holds entries; once its last entry goes it must leave the level's chain,
// or stepping would land on an entry that does not exist.
TEST(BTreePage, ALeafEmptiedBetweenTwoFullNeighboursLeavesTheTree) {
  TZORPageKeyRef kr;
  Tree tree(124, &kr);  // data area 84 = 18 + 11 leaf entries exactly
  std::vector<int32_t> children;
  auto leaf = [&](std::vector<int32_t> keys) {
    auto page = TZORBTreePage::AddIndexPage(&tree.store, &kr, kSession);
    page->SetIsLeaf(true);
    for (int32_t k : keys) page->InsertEntryAt(PageKey(k).data(), Ref16(uint16_t(k)).data(), page->EntryCount());
    page->SetIsDirty(true);
    children.push_back(page->PageNo());
    return page;
  };
  std::vector<int32_t> low, high;
  for (int32_t i = 0; i < 11; ++i) {
    low.push_back(i);
    high.push_back(30 + i);
  }
  auto l = leaf(low);
  auto x = leaf({20, 21});
  auto r = leaf(high);
  l->SetRightPageNo(x->PageNo());
  x->SetLeftPageNo(l->PageNo());
  x->SetRightPageNo(r->PageNo());
  r->SetLeftPageNo(x->PageNo());
  {
    auto root = tree.Root();
    root->SetIsLeaf(false);
    uint8_t ref[4];
    for (int i = 0; i < 3; ++i) {
      WriteInt32(ref, children[size_t(i)]);
      root->InsertEntryAt(i == 0 ? nullptr : PageKey(i == 1 ? 20 : 30).data(), ref, i);
    }
    root->SetIsDirty(true);
  }
  l.reset();
  x.reset();
  r.reset();
  tree.Check();
  ASSERT_TRUE(tree.Delete(PageKey(20).data(), Ref16(20).data()));
  EXPECT_EQ(tree.Root()->EntryCount(), 3) << "one entry left: no neighbour can take it";
  ASSERT_TRUE(tree.Delete(PageKey(21).data(), Ref16(21).data()));
  EXPECT_EQ(tree.Root()->EntryCount(), 2) << "the empty leaf is gone";
  tree.Check();
  std::vector<std::vector<uint8_t>> expected;
  for (int32_t k : low) expected.push_back(Ref16(uint16_t(k)));
  for (int32_t k : high) expected.push_back(Ref16(uint16_t(k)));
  EXPECT_EQ(tree.Walk(true), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(tree.Walk(false), expected);
}

// ---------------------------------------------------------------------------
// The model run: a record key of two int32 columns, the first ascending and
// the second descending, NULLs allowed in both, many duplicates; 6-byte
// record ids as references.

struct ModelKey {
  std::optional<int32_t> a, b;
};

// NULL first ascending, last descending; then the record id.
struct ModelEntry {
  ModelKey key;
  int32_t page;
  uint16_t item;
};
bool KeyLess(const ModelKey& x, const ModelKey& y) {
  auto asc = [](const std::optional<int32_t>& p, const std::optional<int32_t>& q) {
    if (!p && !q) return 0;
    if (!p) return -1;
    if (!q) return 1;
    return *p < *q ? -1 : (*p > *q ? 1 : 0);
  };
  int c = asc(x.a, y.a);
  if (c == 0) c = -asc(x.b, y.b);
  return c < 0;
}
bool KeyEqual(const ModelKey& x, const ModelKey& y) { return !KeyLess(x, y) && !KeyLess(y, x); }
bool EntryLess(const ModelEntry& x, const ModelEntry& y) {
  if (KeyLess(x.key, y.key)) return true;
  if (KeyLess(y.key, x.key)) return false;
  return std::tie(x.page, x.item) < std::tie(y.page, y.item);
}

struct RecordKeyFixture {
  RecordKeyFixture() {
    kr.SetPartCount(2);
    for (int i = 0; i < 2; ++i) {
      TZORKeyPart& part = kr.Parts[size_t(i)];
      part.FieldNo = i;
      part.OffsetInRecordBuffer = 1 + 4 * i;
      part.ShortSize = part.FullSize = 5;
      part.DataType = bftSignedInt32;
      part.Descending = i == 1;
    }
    kr.LayOutParts();
    kr.SetReferenceSize(6);
  }
  std::vector<uint8_t> Key(const ModelKey& k) {
    uint8_t record[9] = {};
    if (!k.a) record[0] |= 1; else WriteInt32(record + 1, *k.a);
    if (!k.b) record[0] |= 2; else WriteInt32(record + 5, *k.b);
    std::vector<uint8_t> key = kr.AllocShortKeyBuffer();
    kr.MakeShortKeyFromRecordBuffer(record, key.data());
    return key;
  }
  static std::vector<uint8_t> Ref(int32_t page, uint16_t item) {
    std::vector<uint8_t> r(6);
    WriteInt32(r.data(), page);
    WriteUInt16(r.data() + 4, item);
    return r;
  }
  TZORRecordKeyRef kr;
};

TEST(BTreePage, RandomInsertsAndDeletesMatchASortedModel) {
  RecordKeyFixture fx;
  ASSERT_EQ(fx.kr.ShortKeySize(), 10);
  Tree tree(160, &fx.kr);  // data area 120: 6 leaf entries, 8 node entries
  std::mt19937 rng(20261212);
  std::vector<ModelEntry> model;
  auto value = [&]() -> std::optional<int32_t> {
    const int v = int(rng() % 9);
    if (v == 0) return std::nullopt;
    return v * (rng() % 2 ? 1 : -1);
  };
  int max_depth = 0;
  for (int step = 0; step < 1500; ++step) {
    const bool insert = model.empty() || rng() % 100 < 60;
    if (insert) {
      ModelEntry e{{value(), value()}, int32_t(rng() % 40) - 5, uint16_t(rng() % 70000 % 65536)};
      tree.Insert(fx.Key(e.key).data(), RecordKeyFixture::Ref(e.page, e.item).data());
      model.insert(std::upper_bound(model.begin(), model.end(), e, EntryLess), e);
      // an identical (key, reference) pair goes before its twin: same order
    } else if (rng() % 10 == 0) {
      // A reference that is not in the tree: nothing changes.
      ModelEntry e = model[rng() % model.size()];
      e.item = uint16_t(e.item ^ 0x8000);
      const bool present = std::any_of(model.begin(), model.end(), [&](const ModelEntry& m) {
        return KeyEqual(m.key, e.key) && m.page == e.page && m.item == e.item;
      });
      if (!present) {
        EXPECT_FALSE(tree.Delete(fx.Key(e.key).data(), RecordKeyFixture::Ref(e.page, e.item).data()));
      }
    } else {
      const size_t at = rng() % model.size();
      const ModelEntry e = model[at];
      ASSERT_TRUE(tree.Delete(fx.Key(e.key).data(), RecordKeyFixture::Ref(e.page, e.item).data())) << step;
      model.erase(model.begin() + long(at));
    }
    tree.Check();
    std::vector<std::vector<uint8_t>> expected;
    for (const ModelEntry& e : model) expected.push_back(RecordKeyFixture::Ref(e.page, e.item));
    ASSERT_EQ(tree.Walk(true), expected) << "forward walk after step " << step;
    std::reverse(expected.begin(), expected.end());
    ASSERT_EQ(tree.Walk(false), expected) << "backward walk after step " << step;
    max_depth = std::max(max_depth, tree.Depth());
    if (model.empty()) continue;
    // Searches for one model entry's key.
    const ModelEntry probe = model[rng() % model.size()];
    const std::vector<uint8_t> key = fx.Key(probe.key);
    TZORKeyPath path;
    ASSERT_TRUE(tree.Root()->FindEntry(kSession, key.data(), RecordKeyFixture::Ref(probe.page, probe.item).data(),
                                       path));
    EXPECT_EQ(tree.At(path).second, RecordKeyFixture::Ref(probe.page, probe.item));
    auto first_eq = std::find_if(model.begin(), model.end(), [&](const ModelEntry& m) { return KeyEqual(m.key, probe.key); });
    auto last_eq = std::find_if(model.rbegin(), model.rend(), [&](const ModelEntry& m) { return KeyEqual(m.key, probe.key); });
    path.Clear();
    ASSERT_TRUE(tree.Root()->FindByCondition(kSession, true, key.data(), scEqual, path));
    EXPECT_EQ(tree.At(path).second, RecordKeyFixture::Ref(first_eq->page, first_eq->item)) << step;
    path.Clear();
    ASSERT_TRUE(tree.Root()->FindByCondition(kSession, false, key.data(), scEqual, path));
    EXPECT_EQ(tree.At(path).second, RecordKeyFixture::Ref(last_eq->page, last_eq->item)) << step;
    // First entry after the key, last entry before it.
    auto after = std::find_if(model.begin(), model.end(), [&](const ModelEntry& m) { return KeyLess(probe.key, m.key); });
    path.Clear();
    const bool found_after = tree.Root()->FindByCondition(kSession, true, key.data(), scGreater, path);
    ASSERT_EQ(found_after, after != model.end()) << step;
    if (found_after) {
      EXPECT_EQ(tree.At(path).second, RecordKeyFixture::Ref(after->page, after->item)) << step;
    }
    auto before = std::find_if(model.rbegin(), model.rend(), [&](const ModelEntry& m) { return KeyLess(m.key, probe.key); });
    path.Clear();
    const bool found_before = tree.Root()->FindByCondition(kSession, false, key.data(), scLower, path);
    ASSERT_EQ(found_before, before != model.rend()) << step;
    if (found_before) {
      EXPECT_EQ(tree.At(path).second, RecordKeyFixture::Ref(before->page, before->item)) << step;
    }
  }
  EXPECT_GE(max_depth, 3) << "the run should grow the tree to several levels";
  // Emptying the tree gives back every page but the root.
  while (!model.empty()) {
    const ModelEntry e = model.back();
    model.pop_back();
    ASSERT_TRUE(tree.Delete(fx.Key(e.key).data(), RecordKeyFixture::Ref(e.page, e.item).data()));
  }
  tree.Check();
  tree.store.ApplyChanges(kSession);
  EXPECT_EQ(tree.store.Live(), 1u);
}

// ---------------------------------------------------------------------------
// Damaged pages.

TEST(BTreePage, AChildLinkBackToTheRootIsReportedNotFollowed) {
  TZORPageKeyRef kr;
  Tree tree(128, &kr);
  for (int32_t i = 0; i < 200; ++i) tree.Insert(PageKey(i).data(), Ref16(uint16_t(i)).data());
  {
    auto root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    WriteInt32(root->GetPReference(0), tree.root_no);
    root->SetIsDirty(true);
  }
  TZORKeyPath path;
  try {
    tree.Root()->GetFirstPosition(kSession, path);
    FAIL() << "no error";
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 20032);
  }
  try {
    tree.Check();
    FAIL() << "no error";
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 20032);
  }
}

TEST(BTreePage, MutatedPageBytesEndInAnEngineError) {
  TZORPageKeyRef kr;
  std::mt19937 rng(7);
  int errors = 0;
  for (int round = 0; round < 60; ++round) {
    Tree tree(128, &kr);
    for (int32_t i = 0; i < 300; ++i) tree.Insert(PageKey(int32_t(rng() % 500)).data(), Ref16(uint16_t(i)).data());
    // Flip bytes of a few pages' data areas (header fields and entries).
    const int32_t pages = tree.store.GetPageCount();
    for (int m = 0; m < 3; ++m) {
      const int32_t no = int32_t(rng() % uint32_t(pages));
      TZORPage* page = nullptr;
      try {
        page = tree.store.GetPage(kSession, no, kIndexPageType, true);
      } catch (const EZORException&) {
        continue;  // a freed page
      }
      const int offset = int(rng() % 40);  // the header and the first entries
      page->PageData()[offset] = uint8_t(rng());
      page->SetIsDirty(true);
      tree.store.PutPage(page);
    }
    try {
      tree.Check();
      tree.Walk(true);
      tree.Walk(false);
      for (int32_t i = 0; i < 50; ++i) {
        TZORKeyPath path;
        tree.Root()->FindByCondition(kSession, rng() % 2, PageKey(int32_t(rng() % 500)).data(), scGreaterEqual, path);
        tree.Insert(PageKey(int32_t(rng() % 500)).data(), Ref16(uint16_t(1000 + i)).data());
        tree.Delete(PageKey(int32_t(rng() % 500)).data(), Ref16(uint16_t(rng() % 300)).data());
      }
    } catch (const EZORException&) {
      ++errors;
    }
  }
  EXPECT_GT(errors, 0);
}

}  // namespace

namespace {

// A page split of an odd number of entries gives the new right page the
// larger half, at the root and below it.
TEST(BTreePage, AnOddSplitGivesTheRightPageTheLargerHalf) {
  TZORPageKeyRef kr;
  Tree tree(134, &kr);  // data area 94: a leaf holds 12 entries of 6 bytes
  for (int32_t i = 0; i < 13; ++i) tree.Insert(PageKey(i * 10).data(), Ref16(uint16_t(i)).data());
  std::vector<int32_t> counts;
  const auto leaf_counts = [&] {
    std::vector<int32_t> out;
    auto root = tree.Root();
    for (int32_t i = 0; i < root->EntryCount(); ++i)
      out.push_back(root->GetIndexPage(kSession, root->ChildPageNo(i))->EntryCount());
    return out;
  };
  EXPECT_EQ(leaf_counts(), (std::vector<int32_t>{6, 7})) << "the root's own split";
  for (int32_t i = 13; i < 19; ++i) tree.Insert(PageKey(i * 10).data(), Ref16(uint16_t(i)).data());
  EXPECT_EQ(leaf_counts(), (std::vector<int32_t>{6, 6, 7})) << "a leaf's split below the root";
  tree.Check();
  EXPECT_EQ(tree.Walk(true).size(), 19u);
}

// The node checks of the integrity check, each broken once in a tree of
// one node over leaves: a left child's last entry after its separator
// (20030), a right child's first entry before its separator (20031), and
// equal keys on both sides whose references are out of order (20194).
TEST(BTreePage, IntegrityCheckFindsEntriesOnTheWrongSideOfANode) {
  TZORPageKeyRef kr;
  struct Case {
    const char* what;
    bool equal_keys;
    int32_t child;       // the leaf to change
    bool last;           // its last entry, else its first
    int32_t key;         // the new key, or -1 to keep it
    uint16_t reference;  // the new reference, or 0 to keep it
    int32_t code;
  };
  const Case cases[] = {
      {"left child too large", false, 0, true, 100000, 0, 20030},
      {"right child too small", false, 2, false, 1, 0, 20031},
      {"equal keys, references crossed", true, 0, true, -1, 60000, 20194},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Tree tree(128, &kr);
    for (int32_t i = 0; i < 40; ++i)
      tree.Insert(PageKey(k.equal_keys ? 5 : 100 + i * 10).data(), Ref16(uint16_t(i + 1)).data());
    tree.Check();
    ASSERT_GE(tree.Root()->EntryCount(), 3);
    {
      auto root = tree.Root();
      auto leaf = root->GetIndexPage(kSession, root->ChildPageNo(k.child));
      const int32_t entry = k.last ? leaf->EntryCount() - 1 : 0;
      if (k.key >= 0) WriteInt32(leaf->GetPKey(entry), k.key);
      if (k.reference != 0) WriteUInt16(leaf->GetPReference(entry), k.reference);
      leaf->SetIsDirty(true);
    }
    try {
      tree.Check();
      ADD_FAILURE() << "no error";
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), k.code) << e.what();
    }
  }
}

}  // namespace
