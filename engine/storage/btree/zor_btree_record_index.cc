// The B-tree record index: the engine's index interface carried out on a
// tree of index pages.
//
// Walks along a level's sibling links (record numbers) stop after as many
// steps as the store has pages, so a damaged chain that runs in a circle
// ends in 20032 instead of a hang.
#include "engine/storage/btree/zor_btree_record_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/managers/zor_scan_condition.h"
#include "engine/core/managers/zor_scan_planner.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

namespace {

// Entries pair a short key, made from a record's indexed columns, with the record's ID, and the
// tree is searched by key or by both. Navigation finds or reuses a key path, steps it, and lets
// the record manager fetch the record it names. Range scans fix a start and an end path and walk
// between them, reading the record itself where a cut text key cannot decide. One key description
// is shared by all of this, so code that narrows its comparison must put it back. CreateIndex or
// OpenIndex has to run first, because they set up that description.
int32_t SessionOf(const TZORCursor& cursor) { return cursor.Session != nullptr ? cursor.Session->SessionID : -1; }

// A reference is the page number in four bytes followed by the item number in two. ReadID relies
// on the same layout, so the two must change together.
void WriteID(uint8_t* reference, const TZORPageItemID& id) {
  WriteInt32(reference, id.PageNo);
  WriteUInt16(reference + 4, id.PageItemNo);
}

TZORPageItemID ReadID(const uint8_t* reference) { return {ReadInt32(reference), ReadUInt16(reference + 4)}; }

// Restores the key description's compared columns and prefix lengths.
class CompareStateGuard {
 public:
  explicit CompareStateGuard(TZORRecordKeyRef& key_ref) : key_ref_(key_ref), count_(key_ref.CompareFieldCount()) {}
  // Only the column count returns to its saved value; prefix comparison and base-letter bounds are
  // switched off, whatever they were before. An inner guard would therefore disturb an outer
  // search that still needs them.
  ~CompareStateGuard() {
    key_ref_.SetCompareFieldCount(count_);
    key_ref_.SetPartialCompare(nullptr, false);
    key_ref_.SetBaseLetterBounds(false);
  }

 private:
  TZORRecordKeyRef& key_ref_;
  int32_t count_;
};

[[noreturn]] void RaiseCircular(int32_t page_no) { throw EZORException(err::kBTreePageCircularLinks, {page_no, -1}); }

}  // namespace

// The manager is looked up on each call instead of being stored. A missing index manager, or a
// page manager of another kind, raises an error, so callers may use the result without a test.
TZORPageManager* TZORBTreeRecordIndex::PageManager() const {
  auto* pm = IndexManager != nullptr ? dynamic_cast<TZORPageManager*>(IndexManager->GetPageManager(*this)) : nullptr;
  if (pm == nullptr) throw EZORException(err::kRecordKeyNilIndex);
  return pm;
}

// IndexDef must already be set, since it is dereferenced here. Replacing the description frees the
// old one, whose raw pointer was handed to pages, so no page view may be held across this call.
void TZORBTreeRecordIndex::MakeKeyRef() {
  key_ref_ = std::make_unique<TZORRecordKeyRef>();
  key_ref_->Assign(*IndexDef, IndexManager != nullptr ? IndexManager->TableData : nullptr);
  key_ref_->SetReferenceSize(kPageItemIDSize);
}

TZORBTreePagePtr TZORBTreeRecordIndex::Root(int32_t session_id, const ZORError& missing_root_code) {
  if (RootPageNo() == -1 || !key_ref_) throw EZORException(missing_root_code);
  TZORBTreePagePtr root = TZORBTreePage::GetIndexPage(PageManager(), key_ref_.get(), session_id, RootPageNo());
  root->CheckIsRoot();
  return root;
}

// The order matters: opening sets the definition, the key description is built from it, and the
// root page needs that description. The root number goes into IndexDef last, once the page exists.
void TZORBTreeRecordIndex::CreateEmptyIndex(const TZORIndexDef& index_def, int32_t session_id) {
  TZORIndex::OpenIndex(index_def);
  MakeKeyRef();
  TZORBTreePagePtr root = TZORBTreePage::AddIndexPage(PageManager(), key_ref_.get(), session_id);
  root->InitAsRoot();
  root->SetIsDirty(true);
  IndexDef->RootPageNo = root->PageNo();
}

void TZORBTreeRecordIndex::CreateIndex(TZORCursor& cursor, const TZORIndexDef& index_def) {
  const int32_t session_id = SessionOf(cursor);
  CreateEmptyIndex(index_def, session_id);
  TZORTableData* table = IndexManager->TableData;
  // Without a table and its managers there is nothing to scan, and the index stays valid but
  // empty.
  if (table == nullptr || !table->RecordManager() || !table->FieldManager()) return;
  const int32_t size = table->FieldManager()->FieldDefs.GetMemoryRecordBufferSize();
  // At least one byte is allocated so that the scan always has a real buffer, even for a record
  // size of 0.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(size, 1)), 0);
  TZORNavigationInfo info;
  info.GetRecordMode = grmNext;
  info.RecordBuffer = record.data();
  info.FirstPosition = true;
  for (;;) {
    table->RecordManager()->GetRecordBuffer(session_id, info);
    if (info.GetRecordResult != grrOK) break;
    InsertEntry(session_id, record.data(), info.RecordID);
    // The flags place only the first read before the first record. Later reads go on from
    // info.RecordID, so a flag left set would begin the scan afresh.
    info.FirstPosition = false;
    info.LastPosition = false;
    info.GetRecordMode = grmNext;
  }
}

void TZORBTreeRecordIndex::OpenIndex(const TZORIndexDef& index_def) {
  TZORIndex::OpenIndex(index_def);
  MakeKeyRef();
}

void TZORBTreeRecordIndex::DropIndex(int32_t session_id) {
  // The definition keeps its old root number, so the index must be created again before any
  // further use.
  Root(session_id, err::kRecordIndexDropNoRoot)->FreeAllPages(session_id, false);
}

void TZORBTreeRecordIndex::EmptyIndex(int32_t session_id) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexEmptyNoRoot);
  // As the root page is kept, IndexDef's root number remains right and needs no update.
  root->FreeAllPages(session_id, true);
  root->InitAsRoot();
  root->SetIsDirty(true);
}

void TZORBTreeRecordIndex::RebuildTemporaryIndex(TZORCursor& cursor) {
  // Dropping has to come first: creation overwrites the root number, the only way to find the old
  // pages.
  DropIndex(SessionOf(cursor));
  CreateIndex(cursor, *IndexDef);
}

// ---------------------------------------------------------------------------
// Positions.

bool TZORBTreeRecordIndex::GetFirstPosition(int32_t session_id, TZORKeyPath& position) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexFirstNoRoot);
  position.Clear();
  return root->GetFirstPosition(session_id, position);
}

bool TZORBTreeRecordIndex::GetLastPosition(int32_t session_id, TZORKeyPath& position) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexLastNoRoot);
  position.Clear();
  return root->GetLastPosition(session_id, position);
}

bool TZORBTreeRecordIndex::MoveToNextPosition(int32_t session_id, TZORKeyPath& position) {
  return TZORBTreePage::MoveToNextPosition(PageManager(), key_ref_.get(), session_id, position,
                                           err::kRecordIndexStepInvalidPosition, err::kRecordIndexNextInvalidPage);
}

bool TZORBTreeRecordIndex::MoveToPriorPosition(int32_t session_id, TZORKeyPath& position) {
  return TZORBTreePage::MoveToPriorPosition(PageManager(), key_ref_.get(), session_id, position,
                                            err::kRecordIndexStepInvalidPosition, err::kRecordIndexPriorInvalidPage);
}

TZORPageItemID TZORBTreeRecordIndex::GetReferenceAtPosition(int32_t session_id, const TZORKeyPath& position) {
  if (position.Count <= 0) throw EZORException(err::kRecordIndexInvalidPosition);
  const TZORKeyPathItem& item = position.Item(position.Count - 1);
  TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(PageManager(), key_ref_.get(), session_id, item.PageNo);
  // Only a leaf's reference is a record ID; on an inner page the same bytes would have to be read
  // as something else.
  if (!page->IsLeaf()) page->RaiseDamaged(item.EntryNo);
  return ReadID(page->GetPReference(item.EntryNo));
}

bool TZORBTreeRecordIndex::GetIndexPosition(int32_t session_id, const TZORPageItemID& record_id,
                                            const uint8_t* record_buffer, TZORIndexPosition& index_position) {
  auto* path = dynamic_cast<TZORKeyPath*>(&index_position);
  if (path == nullptr) throw EZORException(err::kKeyPathInvalid);
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexPositionNoRoot);
  path->Clear();
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  // The buffer must hold the column values the entry was made from. The record ID is searched for
  // as well, so records with equal keys are told apart.
  key_ref_->MakeShortKeyFromRecordBuffer(record_buffer, key.data());
  uint8_t reference[kPageItemIDSize];
  WriteID(reference, record_id);
  return root->FindEntry(session_id, key.data(), reference, *path);
}

int32_t TZORBTreeRecordIndex::CompareRecordPositionsInIndex(const TZORIndexPosition& position1,
                                                            const TZORIndexPosition& position2) {
  const auto* p1 = dynamic_cast<const TZORKeyPath*>(&position1);
  const auto* p2 = dynamic_cast<const TZORKeyPath*>(&position2);
  if (p1 == nullptr) throw EZORException(err::kRecordIndexComparePositionsNilFirst);
  if (p2 == nullptr) throw EZORException(err::kRecordIndexComparePositionsNilSecond);
  return p1->Compare(*p2);
}

void TZORBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t session_id, const TZORIndexPosition& index_position,
                                                      TZORPageItemID& record_id) {
  const auto* path = dynamic_cast<const TZORKeyPath*>(&index_position);
  if (path == nullptr || path->Count <= 0) throw EZORException(err::kRecordIndexInvalidPosition);
  // The path is followed from the root by its entry numbers alone, and each child page number is
  // read from the tree. GetReferenceAtPosition instead goes straight to the leaf page number in
  // the path.
  TZORBTreePagePtr page = Root(session_id, err::kRecordIndexPositionNoRoot);
  for (int32_t level = 0; level < path->Count - 1; ++level) {
    if (page->IsLeaf()) page->RaiseDamaged(path->Item(level).EntryNo);
    const int32_t child = page->ChildPageNo(path->Item(level).EntryNo);
    page = page->GetIndexPage(session_id, child);
  }
  if (!page->IsLeaf()) page->RaiseDamaged(path->Item(path->Count - 1).EntryNo);
  record_id = ReadID(page->GetPReference(path->Item(path->Count - 1).EntryNo));
}

// ---------------------------------------------------------------------------
// Navigation.

void TZORBTreeRecordIndex::ReadRecord(int32_t session_id, TZORNavigationInfo& navigation_info,
                                      const TZORKeyPath& path, TZORIndexPositionCache* cache, int32_t table_state) {
  // The cursor now stands on a record, so neither end flag may remain set; the next move would
  // otherwise start from an end again.
  navigation_info.GetRecordResult = grrOK;
  navigation_info.FirstPosition = false;
  navigation_info.LastPosition = false;
  navigation_info.RecordID = GetReferenceAtPosition(session_id, path);
  TZORTableData* table = IndexManager != nullptr ? IndexManager->TableData : nullptr;
  if (table != nullptr && table->RecordManager()) {
    const TZORGetRecordMode mode = navigation_info.GetRecordMode;
    // The path has already chosen the record, so the record manager must fetch that very one.
    // Under the caller's mode it would take a step of its own in physical order. The mode is put
    // back on success and on failure alike.
    navigation_info.GetRecordMode = grmCurrent;
    try {
      table->RecordManager()->GetRecordBuffer(session_id, navigation_info);
    } catch (...) {
      navigation_info.GetRecordMode = mode;
      throw;
    }
    navigation_info.GetRecordMode = mode;
  }
  // The cache is filled only after the fetch has succeeded. Index, table state and record ID are
  // stored beside the path because GetRecordBuffer reuses it only if all three still match.
  if (cache != nullptr) {
    cache->IndexID = IndexDef->ObjectID;
    cache->TableState = table_state;
    cache->RecordID = navigation_info.RecordID;
    cache->Position().Assign(path);
  }
}

void TZORBTreeRecordIndex::GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                                           TZORIndexPositionCache* cache, int32_t table_state) {
  // This call always moves in index order, so asking for the current record is refused.
  if (navigation_info.GetRecordMode == grmCurrent) throw EZORException(err::kRecordIndexInvalidGetRecordMode);
  if (RootPageNo() == -1) throw EZORException(err::kRecordIndexGetRecordNoRoot);
  TZORKeyPath path;
  bool found, moved = true;
  // Before the first entry nothing lies further back, after the last
  // nothing further on: those moves answer BOF / EOF as every record
  // manager does, instead of handing out the first or last record.
  if ((navigation_info.FirstPosition && navigation_info.GetRecordMode == grmPrior) ||
      (navigation_info.LastPosition && navigation_info.GetRecordMode == grmNext)) {
    // Here found stays true although nothing was searched, which leads to the BOF or EOF answer
    // below and not to an error.
    found = true;
    moved = false;
  } else if (navigation_info.FirstPosition) {
    found = GetFirstPosition(session_id, path);
  } else if (navigation_info.LastPosition) {
    found = GetLastPosition(session_id, path);
  } else {
    // A match on all three spares the descent from the root. If the table state has changed, the
    // stored path may name another entry, so the record is looked up again.
    if (cache != nullptr && cache->IndexID == IndexDef->ObjectID && cache->RecordID == navigation_info.RecordID &&
        cache->TableState == table_state) {
      path.Assign(cache->Position());
      found = true;
    } else {
      // This lookup needs the current record's values in RecordBuffer as well as its ID; a record
      // whose entry is not found ends in grrError.
      found = GetIndexPosition(session_id, navigation_info.RecordID, navigation_info.RecordBuffer, path);
    }
    if (found)
      moved = navigation_info.GetRecordMode == grmNext ? MoveToNextPosition(session_id, path)
                                                       : MoveToPriorPosition(session_id, path);
  }
  if (!found) {
    navigation_info.GetRecordResult = grrError;
  } else if (moved) {
    ReadRecord(session_id, navigation_info, path, cache, table_state);
  } else {
    // A failed move leaves the cursor where it was (its position flags
    // untouched), as the record managers and restricted views do.
    navigation_info.GetRecordResult = navigation_info.GetRecordMode == grmNext ? grrEOF : grrBOF;
  }
}

void TZORBTreeRecordIndex::GetClosestRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                                                  TZORIndexPositionCache* cache, int32_t table_state) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexClosestNoRoot);
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  key_ref_->MakeShortKeyFromRecordBuffer(navigation_info.RecordBuffer, key.data());
  TZORKeyPath path;
  const bool next = navigation_info.GetRecordMode == grmNext;
  // The comparison is strict, so entries that compare equal to the buffer's key are passed over.
  // Going forward takes the first greater entry, going back the last lower one.
  const bool found = root->FindByCondition(session_id, next, key.data(), next ? scGreater : scLower, path);
  root.reset();
  if (found) {
    ReadRecord(session_id, navigation_info, path, cache, table_state);
  } else {
    navigation_info.GetRecordResult = next ? grrEOF : grrBOF;  // the cursor stays where it was
  }
}

// ---------------------------------------------------------------------------
// Record numbers in index order (1-based).

int64_t TZORBTreeRecordIndex::GetRecNoByRecordID(int32_t session_id, const TZORPageItemID& record_id,
                                                 const uint8_t* record_buffer) {
  TZORKeyPath path;
  if (!GetIndexPosition(session_id, record_id, record_buffer, path)) return -1;
  TZORPageManager* pm = PageManager();
  const TZORKeyPathItem& leaf = path.Item(path.Count - 1);
  // Entry numbers start at 0 and record numbers at 1. For entry 2 on the third leaf, with 10 and 8
  // entries on the leaves before it, the result is 3 + 8 + 10 = 21.
  int64_t result = int64_t{leaf.EntryNo} + 1;
  int32_t page_no, from = leaf.PageNo;
  {
    // The block lets go of this leaf's view before the walk starts; only its left link is needed.
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref_.get(), session_id, leaf.PageNo);
    page_no = page->LeftPageNo();
  }
  for (int64_t steps = 0; page_no != -1; ++steps) {
    // A sound chain cannot hold more leaves than the store has pages, so passing that number
    // proves a circle.
    if (steps > pm->GetPageCount()) RaiseCircular(page_no);
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref_.get(), session_id, page_no);
    // Each leaf links back to the one it was reached from.
    if (page->RightPageNo() != from || !page->IsLeaf()) page->RaiseDamaged(-1);
    result += page->EntryCount();
    from = page_no;
    page_no = page->LeftPageNo();
  }
  return result;
}

TZORPageItemID TZORBTreeRecordIndex::GetRecordIDByRecNo(int32_t session_id, int64_t rec_no) {
  TZORKeyPath path;
  if (!GetFirstPosition(session_id, path)) throw EZORException(err::kRecordIndexEmpty);
  TZORPageManager* pm = PageManager();
  int32_t page_no = path.Item(path.Count - 1).PageNo, from = -1;
  int64_t total = 0;
  // A number below 1 never enters the loop and ends in the same error as one past the last entry.
  for (int64_t steps = 0; page_no != -1 && rec_no >= 1; ++steps) {
    if (steps > pm->GetPageCount()) RaiseCircular(page_no);
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref_.get(), session_id, page_no);
    // Each leaf links back to the one it was reached from (the first has
    // none, which the descent to it checked).
    if ((from != -1 && page->LeftPageNo() != from) || !page->IsLeaf()) page->RaiseDamaged(-1);
    // With leaves of 10, 8 and 9 entries, number 21 skips the first two (total 18) and reads entry
    // 21 - 18 - 1 = 2 of the third. This is the inverse of GetRecNoByRecordID.
    if (total + page->EntryCount() >= rec_no) return ReadID(page->GetPReference(int32_t(rec_no - total - 1)));
    total += page->EntryCount();
    from = page_no;
    page_no = page->RightPageNo();
  }
  throw EZORException(err::kRecordIndexRecNoTooLarge);
}

void TZORBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t session_id, TZORRecordBitmap& bitmap,
                                                       int32_t distinct_field_count) {
  CompareStateGuard guard(*key_ref_);
  // Comparing only the leading columns makes entries that agree in them equal. Index order puts
  // such entries side by side, so remembering one key is enough.
  key_ref_->SetCompareFieldCount(distinct_field_count);
  TZORKeyPath path;
  if (!GetFirstPosition(session_id, path)) return;
  TZORKeyBuffer remembered_key = key_ref_->AllocShortKeyBuffer();
  uint8_t remembered_ref[kPageItemIDSize] = {};
  bool have = false;
  TZORPageManager* pm = PageManager();
  do {
    const TZORKeyPathItem& item = path.Item(path.Count - 1);
    // In this do-while loop, continue still runs the step to the next entry. Hidden entries are
    // not remembered either: if the first of two equal records is already hidden, the second is
    // kept.
    if (!bitmap.IsRecordVisible(IndexDef->ObjectID, path)) continue;
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pm, key_ref_.get(), session_id, item.PageNo);
    const uint8_t* key = page->GetPKey(item.EntryNo);
    const uint8_t* ref = page->GetPReference(item.EntryNo);
    if (have && key_ref_->CompareShortKeys(key, remembered_key.data(), true, session_id, ref, remembered_ref) == 0) {
      // The first visible entry of each group stays, and the later ones are hidden.
      bitmap.HideRecord(IndexDef->ObjectID, path);
    } else {
      // The key is copied because it points into a page view that ends with this pass of the loop.
      std::memcpy(remembered_key.data(), key, remembered_key.size());
      std::memcpy(remembered_ref, ref, kPageItemIDSize);
      have = true;
    }
  } while (MoveToNextPosition(session_id, path));
}

// ---------------------------------------------------------------------------
// Range scans.

bool TZORBTreeRecordIndex::FindByScanCondition(int32_t session_id, bool first,
                                               const TZORScanSearchCondition& condition, bool partial_compare,
                                               TZORKeyPath& position) {
  if (condition.KeyRecordBuffer == nullptr) throw EZORException(err::kRecordIndexNilScanCondition);
  // The guard must come before the first change, as it saves the column count at this moment. It
  // also cleans up when the search throws.
  CompareStateGuard guard(*key_ref_);
  key_ref_->SetCompareFieldCount(condition.KeyFieldCount);
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  key_ref_->MakeShortKeyFromRecordBuffer(condition.KeyRecordBuffer, key.data());
  key_ref_->SetPartialCompare(condition.KeyRecordBuffer, partial_compare);
  TZORSearchCondition op = condition.Condition;
  if (SoughtByBaseLetters(condition)) {
    // The entries the prefixes leave open compare 0 and lie within the
    // bound until their records say otherwise (EntryWithinBounds).
    key_ref_->SetBaseLetterBounds(true);
    // Take a text column cut to 3 characters and the condition "greater than abcd". The entry for
    // "abcz" holds only "abc" and ties with the bound, so a strict search would skip a record that
    // belongs to the result. The wider search admits it, and EntryWithinBounds decides by the full
    // value.
    if (op == scLower) op = scLowerEqual;
    if (op == scGreater) op = scGreaterEqual;
  }
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexPositionNoRoot);
  position.Clear();
  // The flag first picks the end of the matching stretch, which is how FindRecord gets both its
  // start and its end from the same routine.
  return root->FindByCondition(session_id, first, key.data(), op, position);
}

bool TZORBTreeRecordIndex::SoughtByBaseLetters(const TZORScanSearchCondition& condition) const {
  // A comparison of a filter or a query asks for values; a range of the
  // cursor, its distinct steps and its key searches ask for a stretch of
  // the index's own order, which its prefixes decide.
  if (!condition.CreatedFromExpression) return false;
  if (condition.Condition == scNone || condition.Condition == scEqual) return false;
  // The clamp keeps the loop within the key's parts, and a count of 0 or less gives false.
  const int32_t parts = std::clamp(condition.KeyFieldCount, 0, key_ref_->PartCount());
  for (int32_t i = 0; i < parts; ++i)
    if (TZORRecordKeyRef::CutTextPart(key_ref_->Parts[static_cast<size_t>(i)])) return true;
  return false;
}

bool TZORBTreeRecordIndex::EntryWithinBounds(int32_t session_id, const TZORKeyPath& position,
                                             const TZORScanSearchCondition* start_condition,
                                             const TZORScanSearchCondition* end_condition) {
  const bool start_open = start_condition != nullptr && SoughtByBaseLetters(*start_condition);
  // When both bounds are the same object, it is checked once, as the start.
  const bool end_open = end_condition != nullptr && end_condition != start_condition &&
                        SoughtByBaseLetters(*end_condition);
  // Scans without cut text columns leave here without reading a page, which matters because
  // FindRecord asks for each entry it visits.
  if (!start_open && !end_open) return true;
  if (position.Count <= 0) throw EZORException(err::kRecordIndexInvalidPosition);
  TZORKeyBuffer entry = key_ref_->AllocShortKeyBuffer();
  TZORPageItemID record_id;
  {
    const TZORKeyPathItem& item = position.Item(position.Count - 1);
    TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(PageManager(), key_ref_.get(), session_id, item.PageNo);
    if (!page->IsLeaf()) page->RaiseDamaged(item.EntryNo);
    // The key is copied so that the leaf view can end before the comparisons and the record fetch
    // below.
    std::memcpy(entry.data(), page->GetPKey(item.EntryNo), entry.size());
    record_id = ReadID(page->GetPReference(item.EntryNo));
  }
  TZORKeyBuffer record_key;
  for (const TZORScanSearchCondition* bound : {start_open ? start_condition : nullptr,
                                               end_open ? end_condition : nullptr}) {
    if (bound == nullptr) continue;
    // Each bound gets its own guard, because the two may compare different numbers of columns and
    // have different prefix settings.
    CompareStateGuard guard(*key_ref_);
    key_ref_->SetCompareFieldCount(bound->KeyFieldCount);
    TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
    key_ref_->MakeShortKeyFromRecordBuffer(bound->KeyRecordBuffer, key.data());
    key_ref_->SetPartialCompare(bound->KeyRecordBuffer, bound->PartialCompare);
    key_ref_->SetBaseLetterBounds(true);
    // A difference here means that the stored key already settles the matter, and the search and
    // the end position have dealt with it. Only a tie needs the record.
    if (key_ref_->CompareShortKeys(key.data(), entry.data(), false, session_id, nullptr, nullptr) != 0) continue;
    // Base-letter bounds serve the short-key test alone and are switched off before full values
    // are compared.
    key_ref_->SetBaseLetterBounds(false);
    // Fetching the record is the costly step, so it waits for the first tie and its key is reused
    // for the second bound.
    if (record_key.empty()) {
      record_key = key_ref_->AllocFullKeyBuffer();
      key_ref_->MakeFullKeyFromRecordID(record_id, record_key.data(), session_id);
    }
    TZORKeyBuffer bound_key = key_ref_->AllocFullKeyBuffer();
    key_ref_->MakeFullKeyFromRecordBuffer(bound->KeyRecordBuffer, bound_key.data());
    // For "greater than abcd" a record with "abca" ties on the prefix "abc" but fails here, while
    // "abcz" passes.
    if (!ConditionHoldsFor(bound->Condition, key_ref_->CompareFullKeys(record_key.data(), bound_key.data())))
      return false;
  }
  return true;
}

// Sets info.Position so that FindRecord can go on from it. With restart that is the first
// candidate itself; without it, the entry just before the next candidate in the scan's direction,
// because FindRecord then takes one step.
bool TZORBTreeRecordIndex::PositionAtScanStart(int32_t session_id, bool restart, bool go_forward,
                                               const TZORScanSearchCondition* start_condition,
                                               const uint8_t* record_buffer, const TZORPageItemID& record_id,
                                               TZORBTreeSearchInfo& info) {
  if (start_condition == nullptr) {
    if (restart) return go_forward ? GetFirstPosition(session_id, info.Position) : GetLastPosition(session_id, info.Position);
    return GetIndexPosition(session_id, record_id, record_buffer, info.Position);
  }
  if (!FindByScanCondition(session_id, go_forward, *start_condition, start_condition->PartialCompare, info.Position))
    return false;
  if (restart) return true;
  TZORKeyPath record_position;
  if (!GetIndexPosition(session_id, record_id, record_buffer, record_position)) return false;
  // Going forward with the range starting at entry 5: a record at entry 2 moves the position back
  // to 4, so the step lands on 5. A record at entry 8 becomes the position, and the step lands on
  // 9.
  const int32_t c = record_position.Compare(info.Position);
  if (go_forward ? c < 0 : c > 0) {
    // Step back in front of the start so that the next step lands on it.
    // The record lies before the start, so there is an entry to step to.
    if (go_forward)
      MoveToPriorPosition(session_id, info.Position);
    else
      MoveToNextPosition(session_id, info.Position);
  } else {
    info.Position.Assign(record_position);
  }
  return true;
}

// Each call returns one matching record. The search info carries the position and the end between
// calls, so the same object must be passed through the whole scan. record_id is read when resuming
// from a record and written only on success.
bool TZORBTreeRecordIndex::FindRecord(int32_t session_id, bool restart, bool go_forward,
                                      const TZORScanSearchCondition* start_condition,
                                      const TZORScanSearchCondition* end_condition, const uint8_t* record_buffer,
                                      TZORPageItemID& record_id, TZORIndexSearchInfo& search_info) {
  auto* info = dynamic_cast<TZORBTreeSearchInfo*>(&search_info);
  if (info == nullptr) throw EZORException(err::kRecordIndexNilScanCondition);
  // A restart needs fresh search info, since a started one already holds the position of a scan
  // under way.
  if (restart && info->Started) throw EZORException(err::kRecordIndexInvalidFindParams);
  if (restart || !info->Started) {
    if (!PositionAtScanStart(session_id, restart, go_forward, start_condition, record_buffer, record_id, *info))
      return false;
  }
  if (!info->Started) {
    info->EndPosition.reset();
    if (start_condition != nullptr) {
      // With a single condition the same bound gives both ends: an equality search finds the first
      // equal entry for the start and the last one for the end.
      const TZORScanSearchCondition& bound = end_condition != nullptr ? *end_condition : *start_condition;
      auto end = std::make_unique<TZORKeyPath>();
      // The end is sought from the opposite side to the start. If no entry satisfies it, the range
      // is empty.
      if (!FindByScanCondition(session_id, !go_forward, bound, start_condition->PartialCompare, *end)) return false;
      info->EndPosition = std::move(end);
    }
  }
  // On a restart the position is itself the first candidate, so a step here would lose it.
  if (!restart) {
    const bool moved = go_forward ? MoveToNextPosition(session_id, info->Position)
                                  : MoveToPriorPosition(session_id, info->Position);
    if (!moved) return false;
  }
  for (;;) {
    if (info->EndPosition) {
      const int32_t c = info->Position.Compare(*info->EndPosition);
      // The end entry itself still belongs to the range. The test also stops at once when the
      // start already lies beyond the end, as in an empty range.
      if (go_forward ? c > 0 : c < 0) return false;
    }
    if (EntryWithinBounds(session_id, info->Position, start_condition, end_condition)) break;
    // An entry that ties with a bound but fails on its full value is skipped, not taken as the
    // end, because entries behind it may still match.
    const bool moved = go_forward ? MoveToNextPosition(session_id, info->Position)
                                  : MoveToPriorPosition(session_id, info->Position);
    if (!moved) return false;
  }
  record_id = GetReferenceAtPosition(session_id, info->Position);
  if (!info->Started) {
    // The scan counts as started only once a record has been found. After a failed first call the
    // same info can be used again, and its end position is worked out anew.
    info->Direction = go_forward;
    info->Started = true;
  }
  return true;
}

int32_t TZORBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                                          int32_t field_count) {
  CompareStateGuard guard(*key_ref_);
  TZORKeyBuffer key1 = key_ref_->AllocFullKeyBuffer(), key2 = key_ref_->AllocFullKeyBuffer();
  key_ref_->MakeFullKeyFromRecordBuffer(buffer1, key1.data());
  key_ref_->MakeFullKeyFromRecordBuffer(buffer2, key2.data());
  // Only the leading field_count columns decide. The comparison uses full keys, so a difference
  // beyond the length of a cut text column still counts.
  key_ref_->SetCompareFieldCount(field_count);
  return key_ref_->CompareFullKeys(key1.data(), key2.data());
}

int64_t TZORBTreeRecordIndex::GetApproxRangeRecordCount(int32_t session_id, int64_t table_record_count,
                                                        const TZORScanSearchCondition* condition1,
                                                        const TZORScanSearchCondition* condition2) {
  if (RootPageNo() == -1) throw EZORException(err::kRecordIndexRangeCountNoRoot);
  if (condition1 == nullptr && condition2 == nullptr) return table_record_count;
  const TZORScanSearchCondition* lower = condition1;
  const TZORScanSearchCondition* upper = condition2;
  if (condition1 == nullptr || condition2 == nullptr) {
    // A lone condition serves as both ends, and the estimate is then the stretch between its first
    // and last matching entries.
    lower = upper = condition1 != nullptr ? condition1 : condition2;
  } else if (CompareConditions(condition1->Condition, condition2->Condition) >= 0) {
    // The callers may pass the two conditions in either order; afterwards lower supplies the first
    // entry and upper the last.
    std::swap(lower, upper);
  }
  TZORKeyPath first, last;
  if (!FindByScanCondition(session_id, true, *lower, false, first)) return 0;
  if (!FindByScanCondition(session_id, false, *upper, false, last)) return 0;
  // Despite the method's name the figures are used as shares of the whole: 0.25 and 0.75 of a
  // table with 1000 records give an estimate of 500.
  const double p1 = first.GetApproxRecNoInPercents(), p2 = last.GetApproxRecNoInPercents();
  const double estimate = std::nearbyint((p2 - p1) * static_cast<double>(table_record_count));
  // Written this way, the test also catches a result that is not a number. A single matching entry
  // gives equal shares and so 0, which means that 0 does not prove the range empty.
  if (!(estimate > 0)) return 0;
  if (estimate > static_cast<double>(table_record_count)) return table_record_count;
  return static_cast<int64_t>(estimate);
}

bool TZORBTreeRecordIndex::CanInsertRecord(int32_t session_id, const uint8_t* record_buffer) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexCanInsertNoRoot);
  // An index that allows duplicates never objects, though its root has still been checked above.
  if (!IndexDef->Primary && !IndexDef->Unique) return true;
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  key_ref_->MakeShortKeyFromRecordBuffer(record_buffer, key.data());
  TZORKeyPath path;
  return !root->FindByCondition(session_id, true, key.data(), scEqual, path);
}

bool TZORBTreeRecordIndex::CanUpdateRecord(int32_t session_id, const uint8_t* old_record_buffer,
                                           const uint8_t* new_record_buffer) {
  // An unchanged key must be accepted before the search, since CanInsertRecord would find the
  // record's own entry and report a duplicate.
  if (CompareRecordBuffersByIndex(old_record_buffer, new_record_buffer, key_ref_->PartCount()) == 0) return true;
  return CanInsertRecord(session_id, new_record_buffer);
}

// Adds the entry without testing for duplicates; CanInsertRecord answers that question separately.
void TZORBTreeRecordIndex::InsertEntry(int32_t session_id, const uint8_t* record_buffer,
                                       const TZORPageItemID& record_id) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexInsertNoRoot);
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  key_ref_->MakeShortKeyFromRecordBuffer(record_buffer, key.data());
  uint8_t reference[kPageItemIDSize];
  WriteID(reference, record_id);
  TZORKeyPath path;
  root->InsertLeafEntry(session_id, key.data(), reference, path);
}

// The buffer must hold the values the record was indexed under, not its new ones, or the entry is
// not found and the result is false.
bool TZORBTreeRecordIndex::DeleteEntry(int32_t session_id, const uint8_t* record_buffer,
                                       const TZORPageItemID& record_id) {
  TZORBTreePagePtr root = Root(session_id, err::kRecordIndexInsertNoRoot);
  TZORKeyBuffer key = key_ref_->AllocShortKeyBuffer();
  key_ref_->MakeShortKeyFromRecordBuffer(record_buffer, key.data());
  uint8_t reference[kPageItemIDSize];
  WriteID(reference, record_id);
  TZORKeyPath path;
  return root->DeleteLeafEntry(session_id, key.data(), reference, path);
}

void TZORBTreeRecordIndex::InsertRecord(TZORCursor& cursor) {
  InsertEntry(SessionOf(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
}

void TZORBTreeRecordIndex::DeleteRecord(TZORCursor& cursor) {
  if (!DeleteEntry(SessionOf(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID))
    throw EZORException(err::kRecordIndexDeleteEntryNotFound);
}

// An update takes two calls: the first deletes the entry for the old values in EditRecordBuffer,
// the second inserts one for the values in CurrentRecordBuffer. Each makes the same comparison, so
// both buffers must keep their key values in between; otherwise one half could be done without the
// other.
void TZORBTreeRecordIndex::UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) {
  if (CompareRecordBuffersByIndex(cursor.EditRecordBuffer, cursor.CurrentRecordBuffer, key_ref_->PartCount()) == 0)
    return;
  if (before_new_record_is_stored) {
    if (!DeleteEntry(SessionOf(cursor), cursor.EditRecordBuffer, cursor.CurrentRecordID))
      throw EZORException(err::kRecordIndexDeleteRecordNotFound);
  } else {
    InsertEntry(SessionOf(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
  }
}

int32_t TZORBTreeRecordIndex::GetMaxEntriesPerPage() {
  // This counts entries of inner pages, with the node reference size, whereas GetIndexEntrySize
  // uses the size of a leaf reference. The division drops any remainder.
  return PageManager()->PageDataSize() / (key_ref_->ShortKeySize() + TZORBTreePage::kNodeReferenceSize);
}

int32_t TZORBTreeRecordIndex::GetIndexEntrySize() { return key_ref_->ShortKeySize() + key_ref_->ReferenceSize(); }

void TZORBTreeRecordIndex::CheckIntegrity(int32_t session_id) {
  TZORKeyPath path;
  // The check starts at the root with an empty path and reports what it finds by raising an error,
  // as there is no result to return.
  Root(session_id, err::kRecordIndexPositionNoRoot)->CheckIntegrity(session_id, path);
}

TZORBTreeIndexFactory& BTreeIndexFactory() {
  // The factory is built on the first call and shared from then on; the language guarantees that
  // it is initialised only once, even with several threads.
  static TZORBTreeIndexFactory factory;
  return factory;
}

}  // namespace zor
