// The sorted-array index of the test doubles: every operation walks or
// binary-searches one array of (record copy, record id) in index order.
#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_scan_planner.h"
#include "engine/core/tables/zor_session.h"
#include "tests/engine/doubles/zor_double_errors.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {

namespace {

// A position is the entry's place in the array; one level, so its bitmap
// number is that place plus one.
class TZORSortedIndexPosition : public TZORIndexPosition {
 public:
  // -1 stands for no entry; GetBitmapRecNoByIndexPosition then gives 0, below the first real
  // number, 1.
  void Clear() override { Ordinal = -1; }
  void Assign(const TZORIndexPosition& source) override {
    Ordinal = static_cast<const TZORSortedIndexPosition&>(source).Ordinal;
  }
  int64_t GetBitmapRecNoByIndexPosition(int32_t /*max_entries_per_page*/) const override { return Ordinal + 1; }
  void FillItemsByBitmapRecNo(int64_t rec_no, int32_t /*max_entries_per_page*/) override { Ordinal = rec_no - 1; }

  int64_t Ordinal = -1;
};

// Carries one scan across repeated FindRecord calls: Last is the place of the latest match, or the
// place just past the array once the scan has run out.
class TZORSortedSearchInfo : public TZORIndexSearchInfo {
 public:
  bool Started = false;
  int64_t Last = -1;
};

int64_t OrdinalOf(const TZORIndexPosition& position) {
  return static_cast<const TZORSortedIndexPosition&>(position).Ordinal;
}

}  // namespace

std::unique_ptr<TZORIndex> TZORSortedIndexFactory::NewIndex(TZORBaseIndexManager& index_manager) {
  return std::make_unique<TZORSortedIndex>(&index_manager, table_);
}

TZORIndexStore& TZORSortedIndex::Store() { return table_->IndexStore(IndexDef->ObjectID); }

// field_count limits the comparison to the leading index columns. The ordering code passes the
// full column count, while ApplyDistinctToRecordBitmap passes fewer to group rows.
int32_t TZORSortedIndex::CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                                     int32_t field_count) {
  return CompareRecordsByIndexColumns(*IndexDef, table_->FieldManager()->FieldDefs, buffer1, buffer2, field_count);
}

// Finds the first entry not before (record, id), ordering by key and then by record id, so rows
// with equal keys still have one fixed place. With entries (A,1), (A,3), (B,2), a search for (A,2)
// gives 1 and one for (C,1) gives 3, the array size. The 0 handed to lower_bound is a dummy, as
// the lambda captures what it compares with.
int64_t TZORSortedIndex::LowerBound(const uint8_t* record, const TZORPageItemID& id) {
  const auto& entries = Store().Entries;
  const int32_t columns = IndexDef->ColumnCount();
  auto it = std::lower_bound(entries.begin(), entries.end(), 0, [&](const TZORIndexEntry& entry, int) {
    const int32_t c = CompareRecordBuffersByIndex(entry.Record.data(), record, columns);
    if (c != 0) return c < 0;
    return table_->RecordManager()->CompareRecordID(entry.RecordID, id) < 0;
  });
  return it - entries.begin();
}

// Needs the bytes the entry was filed under as well as the id. If the key in the record has
// changed since, the search lands elsewhere and the answer is -1 although the id is in the array.
int64_t TZORSortedIndex::FindEntry(const uint8_t* record, const TZORPageItemID& id) {
  const auto& entries = Store().Entries;
  const int64_t at = LowerBound(record, id);
  return at < static_cast<int64_t>(entries.size()) && entries[static_cast<size_t>(at)].RecordID == id ? at : -1;
}

// c is the sign of the entry compared with the condition's key over its first KeyFieldCount
// columns, and the condition's operator decides whether that sign is accepted. A missing condition
// accepts every entry.
bool TZORSortedIndex::Holds(const TZORScanSearchCondition* condition, const TZORIndexEntry& entry) {
  if (condition == nullptr) return true;
  const int32_t c = CompareRecordsByIndexColumns(*IndexDef, table_->FieldManager()->FieldDefs, entry.Record.data(),
                                                 condition->KeyRecordBuffer, condition->KeyFieldCount,
                                                 condition->PartialCompare);
  return ConditionHoldsFor(condition->Condition, c);
}

void TZORSortedIndex::CreateIndex(TZORCursor& cursor, const TZORIndexDef& index_def) {
  TZORIndex::CreateIndex(cursor, index_def);
  IndexDef->RootPageNo = 1;
  // Fills the new index from the rows already stored, so an index added to a table with data can
  // be used at once.
  RebuildTemporaryIndex(cursor);
}

void TZORSortedIndex::DropIndex(int32_t /*session_id*/) { table_->DropIndexStore(IndexDef->ObjectID); }

void TZORSortedIndex::EmptyIndex(int32_t /*session_id*/) { Store().Entries.clear(); }

// Throws the entries away and copies the records afresh, so it also picks up changes made behind
// the index, such as those of RawUpdate.
void TZORSortedIndex::RebuildTemporaryIndex(TZORCursor& /*cursor*/) {
  auto& entries = Store().Entries;
  entries.clear();
  for (const auto& [page_no, record] : table_->Records().Records())
    entries.push_back({TZORPageItemID{page_no, 0}, record});
  const int32_t columns = IndexDef->ColumnCount();
  std::stable_sort(entries.begin(), entries.end(), [&](const TZORIndexEntry& a, const TZORIndexEntry& b) {
    const int32_t c = CompareRecordBuffersByIndex(a.Record.data(), b.Record.data(), columns);
    // This must stay the same order as in LowerBound, or the binary searches would miss entries.
    // Ids are distinct, so no two entries tie.
    return c != 0 ? c < 0 : table_->RecordManager()->CompareRecordID(a.RecordID, b.RecordID) < 0;
  });
}

// Turns a place in the array into a navigation result. -1 or less is BOF and the array size or
// more is EOF; in both cases the caller's position and flags stay as they were.
void TZORSortedIndex::Answer(int32_t session_id, TZORNavigationInfo& info, int64_t at) {
  const auto& entries = Store().Entries;
  if (at < 0) {
    info.GetRecordResult = grrBOF;
    return;
  }
  if (at >= static_cast<int64_t>(entries.size())) {
    info.GetRecordResult = grrEOF;
    return;
  }
  // Reads through a copy so that the caller keeps its mode and index id. The copy shares the
  // RecordBuffer pointer, so the record's bytes still land in the caller's buffer.
  TZORNavigationInfo read = info;
  read.GetRecordMode = grmCurrent;
  read.IndexID = -1;
  // The record store refuses a current read while either flag is set.
  read.FirstPosition = read.LastPosition = false;
  read.RecordID = entries[static_cast<size_t>(at)].RecordID;
  table_->RecordManager()->GetRecordBuffer(session_id, read);
  info.RecordID = read.RecordID;
  info.GetRecordResult = read.GetRecordResult;
  if (read.GetRecordResult == grrOK) info.FirstPosition = info.LastPosition = false;
}

// Works out the neighbouring place and leaves bounds to Answer. A mode other than grmNext counts
// as backward. Without a flag set, info.RecordBuffer must hold the record of info.RecordID on
// entry, because the place is searched by key and id.
void TZORSortedIndex::Move(int32_t session_id, TZORNavigationInfo& info) {
  const int64_t count = static_cast<int64_t>(Store().Entries.size());
  const bool forward = info.GetRecordMode == grmNext;
  int64_t at;
  if (info.FirstPosition) {
    at = forward ? 0 : -1;
  } else if (info.LastPosition) {
    at = forward ? count : count - 1;
  } else {
    const int64_t lower = LowerBound(info.RecordBuffer, info.RecordID);
    const bool exact = lower < count && Store().Entries[static_cast<size_t>(lower)].RecordID == info.RecordID;
    // The row may have left the index since it was read. With keys 10, 20, 30 and the cursor on
    // 20, lower is 1, so Next takes place 2 and Prior place 0. If 20 is gone, lower is still 1 but
    // now means 30, so Next must take it without adding one; Prior is 0 either way.
    at = forward ? (exact ? lower + 1 : lower) : lower - 1;
  }
  Answer(session_id, info, at);
}

void TZORSortedIndex::GetRecordBuffer(int32_t session_id, TZORNavigationInfo& info, TZORIndexPositionCache*,
                                      int32_t) {
  Move(session_id, info);
}

// Same as GetRecordBuffer, because Move already copes with a row that is not in the index.
void TZORSortedIndex::GetClosestRecordBuffer(int32_t session_id, TZORNavigationInfo& info, TZORIndexPositionCache*,
                                             int32_t) {
  Move(session_id, info);
}

std::unique_ptr<TZORIndexPosition> TZORSortedIndex::CreateIndexPosition() {
  return std::make_unique<TZORSortedIndexPosition>();
}

bool TZORSortedIndex::GetIndexPosition(int32_t, const TZORPageItemID& record_id, const uint8_t* record_buffer,
                                       TZORIndexPosition& index_position) {
  const int64_t at = FindEntry(record_buffer, record_id);
  // The position is overwritten on failure too, and then holds -1.
  static_cast<TZORSortedIndexPosition&>(index_position).Ordinal = at;
  return at >= 0;
}

int32_t TZORSortedIndex::CompareRecordPositionsInIndex(const TZORIndexPosition& position1,
                                                       const TZORIndexPosition& position2) {
  const int64_t a = OrdinalOf(position1), b = OrdinalOf(position2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Record numbers start at 1, so the first entry gives 1; -1 means the row is not in the index
// under this key.
int64_t TZORSortedIndex::GetRecNoByRecordID(int32_t, const TZORPageItemID& record_id, const uint8_t* record_buffer) {
  const int64_t at = FindEntry(record_buffer, record_id);
  return at >= 0 ? at + 1 : -1;
}

TZORPageItemID TZORSortedIndex::GetRecordIDByRecNo(int32_t, int64_t rec_no) {
  const auto& entries = Store().Entries;
  if (entries.empty()) return {};
  // An out-of-range number goes to the nearest end: with 5 entries, 0 gives the first and 9 the
  // fifth. The empty array is handled above, since clamp needs a lower bound no greater than the
  // upper one.
  rec_no = std::clamp<int64_t>(rec_no, 1, static_cast<int64_t>(entries.size()));
  return entries[static_cast<size_t>(rec_no - 1)].RecordID;
}

// Keeps the first visible row of each run of equal leading columns and hides the rest. Rows with
// equal leading columns are neighbours in index order, so comparing with the last kept row is
// enough.
void TZORSortedIndex::ApplyDistinctToRecordBitmap(int32_t, TZORRecordBitmap& bitmap, int32_t distinct_field_count) {
  const auto& entries = Store().Entries;
  const TZORIndexEntry* previous = nullptr;
  TZORSortedIndexPosition position;
  for (size_t i = 0; i < entries.size(); ++i) {
    position.Ordinal = static_cast<int64_t>(i);
    // Rows already hidden must not become the kept row: for A, A, B with the first A hidden, the
    // second A is kept. Otherwise the value A would vanish from the view.
    if (!bitmap.IsRecordVisible(IndexDef->ObjectID, position)) continue;
    if (previous != nullptr &&
        CompareRecordBuffersByIndex(previous->Record.data(), entries[i].Record.data(), distinct_field_count) == 0) {
      bitmap.HideRecord(IndexDef->ObjectID, position);
      continue;
    }
    previous = &entries[i];
  }
}

std::unique_ptr<TZORIndexSearchInfo> TZORSortedIndex::CreateSearchInfo() {
  return std::make_unique<TZORSortedSearchInfo>();
}

// Returns one match per call. restart, record_buffer and record_id choose the starting place only
// on the first call with a given search_info; later calls go on from info.Last, so a scan should
// keep its direction and conditions.
bool TZORSortedIndex::FindRecord(int32_t, bool restart, bool go_forward, const TZORScanSearchCondition* start_condition,
                                 const TZORScanSearchCondition* end_condition, const uint8_t* record_buffer,
                                 TZORPageItemID& record_id, TZORIndexSearchInfo& search_info) {
  auto& info = static_cast<TZORSortedSearchInfo&>(search_info);
  const auto& entries = Store().Entries;
  const int64_t count = static_cast<int64_t>(entries.size());
  const int64_t step = go_forward ? 1 : -1;
  int64_t at;
  if (info.Started) {
    at = info.Last + step;
  } else if (restart) {
    at = go_forward ? 0 : count - 1;
  } else {
    const int64_t lower = LowerBound(record_buffer, record_id);
    const bool exact = lower < count && entries[static_cast<size_t>(lower)].RecordID == record_id;
    // Starts beside the given row, not on it, and as in Move the row itself may be missing from
    // the index.
    at = go_forward ? (exact ? lower + 1 : lower) : lower - 1;
  }
  info.Started = true;
  for (; at >= 0 && at < count; at += step) {
    const TZORIndexEntry& entry = entries[static_cast<size_t>(at)];
    // An entry that fails is skipped and does not end the scan, so the two conditions may bound
    // either side in either direction.
    if (Holds(start_condition, entry) && Holds(end_condition, entry)) {
      info.Last = at;
      record_id = entry.RecordID;
      return true;
    }
  }
  // Last is now -1 or count, so another call in the same direction steps further out and returns
  // false again.
  info.Last = at;
  return false;
}

// The count over the entries is exact here, though the result is capped at table_record_count.
int64_t TZORSortedIndex::GetApproxRangeRecordCount(int32_t, int64_t table_record_count,
                                                   const TZORScanSearchCondition* condition1,
                                                   const TZORScanSearchCondition* condition2) {
  int64_t n = 0;
  for (const TZORIndexEntry& entry : Store().Entries)
    if (Holds(condition1, entry) && Holds(condition2, entry)) ++n;
  return std::min(n, table_record_count);
}

// Compares the whole key with every entry, without the record id, since a duplicate is another row
// with an equal key. An index that is neither unique nor primary takes anything.
bool TZORSortedIndex::CanInsertRecord(int32_t, const uint8_t* record_buffer) {
  if (!IndexDef->Unique && !IndexDef->Primary) return true;
  const int32_t columns = IndexDef->ColumnCount();
  return std::none_of(Store().Entries.begin(), Store().Entries.end(), [&](const TZORIndexEntry& entry) {
    return CompareRecordBuffersByIndex(entry.Record.data(), record_buffer, columns) == 0;
  });
}

bool TZORSortedIndex::CanUpdateRecord(int32_t session_id, const uint8_t* old_record_buffer,
                                      const uint8_t* new_record_buffer) {
  // The row's own entry is still in the index at this point, so an unchanged key would be found as
  // its own duplicate.
  if (CompareRecordBuffersByIndex(old_record_buffer, new_record_buffer, IndexDef->ColumnCount()) == 0) return true;
  return CanInsertRecord(session_id, new_record_buffer);
}

// Inserting at the lower bound keeps the array sorted without a new sort. The cursor must already
// carry the row's final id, as the id is part of the order, and the entry keeps its own copy of
// the bytes.
void TZORSortedIndex::InsertRecord(TZORCursor& cursor) {
  auto& entries = Store().Entries;
  const int64_t at = LowerBound(cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
  const size_t size = static_cast<size_t>(table_->RecordManager()->RecordBufferSize);
  entries.insert(entries.begin() + at,
                 {cursor.CurrentRecordID, std::vector<uint8_t>(cursor.CurrentRecordBuffer, cursor.CurrentRecordBuffer + size)});
}

void TZORSortedIndex::DeleteRecord(TZORCursor& cursor) {
  auto& entries = Store().Entries;
  const int64_t at = FindEntry(cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
  // A row without an entry is passed over silently.
  if (at >= 0) entries.erase(entries.begin() + at);
}

// An update takes two calls around the write of the record: the first removes the old entry while
// the old bytes can still be read from the store, the second files the cursor's new record. After
// the write the old key would be lost and its entry could not be found.
void TZORSortedIndex::UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) {
  if (before_new_record_is_stored) {
    // The entry sits under the stored (old) key: find it by the stored
    // record.
    auto& entries = Store().Entries;
    const auto& records = table_->Records().Records();
    auto stored = records.find(cursor.CurrentRecordID.PageNo);
    if (stored == records.end()) return;
    const int64_t at = FindEntry(stored->second.data(), cursor.CurrentRecordID);
    if (at >= 0) entries.erase(entries.begin() + at);
  } else {
    InsertRecord(cursor);
  }
}

void TZORSortedIndex::GetRecordIDByIndexPosition(int32_t, const TZORIndexPosition& index_position,
                                                 TZORPageItemID& record_id) {
  const auto& entries = Store().Entries;
  const int64_t at = OrdinalOf(index_position);
  // A position off the array is an error here, unlike a record number in GetRecordIDByRecNo, which
  // is moved to the nearest end.
  if (at < 0 || at >= static_cast<int64_t>(entries.size())) throw EZORException(doubles::kInvalidIndexPosition, {at});
  record_id = entries[static_cast<size_t>(at)].RecordID;
}

}  // namespace zor
