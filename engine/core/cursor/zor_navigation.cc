// Moving a cursor through its view: reads, counts, record numbers, Locate
// and FindKey, with the record bitmap that remembers a restricted view.
//
// An unrestricted move is one read through the index or the record
// manager. In a restricted view (range, filters, distinct) every move is a
// search planned by zor_scan_planner.h. Visible records are remembered in
// the cursor's record bitmap, so counts and record numbers need one full
// pass only; the bitmap stays valid while the table state is unchanged.
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/managers/zor_scan_planner.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"

namespace zor {

namespace {

// A cursor without a session works under id -1, and that value goes to each read and index call
// made here.
int32_t SessionOf(const TZORCursor& cursor) { return cursor.Session != nullptr ? cursor.Session->SessionID : -1; }

// Creates the bitmap on first use and leaves it with the cursor. Callers that later dereference
// cursor.RecordBitmap directly depend on having come through here before.
TZORRecordBitmap& BitmapOf(TZORTableData& table_data, TZORCursor& cursor) {
  if (!cursor.RecordBitmap) cursor.RecordBitmap = std::make_unique<TZORRecordBitmap>(&table_data);
  return *cursor.RecordBitmap;
}

// Reads a record by id in physical form.
bool ReadByID(TZORTableData& table_data, int32_t session_id, const TZORPageItemID& id, uint8_t* buffer) {
  // The read runs on a navigation record of its own, so the cursor's id, flags and index position
  // cache stay as they are. Any result other than grrOK comes back as false.
  TZORNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = id;
  info.RecordBuffer = buffer;
  ReadRecord(table_data, session_id, info, table_data.GetTableState(), nullptr);
  return info.GetRecordResult == grrOK;
}

// Judges the record held in CurrentRecordBuffer, so the caller must have loaded it. A range needs
// an index in use, because both bounds are compared in that index's order.
bool IsRecordInRange(TZORTableData& table_data, TZORCursor& cursor) {
  if (!cursor.IsRangeApplied()) return true;
  TZORIndex& index = table_data.IndexManager()->OpenIndex(cursor.IndexID);
  if (cursor.RangeStartBuffer != nullptr) {
    const int32_t c = index.CompareRecordBuffersByIndex(cursor.CurrentRecordBuffer, cursor.RangeStartBuffer,
                                                        cursor.RangeStartKeyFieldCount);
    // With a start key of 10, a record with key 10 compares as 0: an inclusive bound keeps it, an
    // exclusive one drops it. Only the first RangeStartKeyFieldCount columns take part, so a bound
    // may be a partial key.
    if (cursor.RangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeEndBuffer != nullptr) {
    const int32_t c = index.CompareRecordBuffersByIndex(cursor.CurrentRecordBuffer, cursor.RangeEndBuffer,
                                                        cursor.RangeEndKeyFieldCount);
    if (cursor.RangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

// Tests range, filter expression, SQL filter and callback in that order and stops at the first
// refusal. The callback therefore sees only records that passed the others. Distinct is not tested
// here, since it depends on neighbouring records and not on one alone.
bool IsRecordInView(TZORTableData& table_data, TZORCursor& cursor) {
  if (!IsRecordInRange(table_data, cursor)) return false;
  for (TZORExpression* expression : {cursor.FilterExpression.get(), cursor.SQLFilterExpression}) {
    if (expression == nullptr) continue;
    expression->AssignCursorBuffer(cursor.CurrentRecordBuffer, false);
    if (!expression->GetResult()) return false;
  }
  if (cursor.FilterRecord) return cursor.FilterRecord(cursor.CurrentRecordBuffer, cursor.Dataset);
  return true;
}

// Steps through the remembered view instead of scanning. A bitmap ordered by record id is searched
// from the current id directly; an index-based one needs the current record turned into an index
// position first, and the position found turned back into an id.
bool FindInRecordBitmap(TZORTableData& table_data, TZORCursor& cursor, TZORRecordBitmap& bitmap, bool restart,
                        bool go_forward, TZORPageItemID& found_id) {
  if (!bitmap.IndexBased())
    return bitmap.FindRecord(restart, go_forward, cursor.CurrentRecordID, found_id);
  TZORIndex& index = table_data.IndexManager()->OpenIndex(cursor.IndexID);
  std::unique_ptr<TZORIndexPosition> current = index.CreateIndexPosition();
  std::unique_ptr<TZORIndexPosition> found = index.CreateIndexPosition();
  if (!restart) {
    // Finding the index position takes the record's contents as well as its id. They are read into
    // a scratch buffer so that CurrentRecordBuffer keeps what the caller has there. If the record
    // can no longer be read or placed in the index, the step reports nothing found.
    TZORBuffer buffer = AllocBuffer(cursor.RecordBufferSize());
    if (!ReadByID(table_data, SessionOf(cursor), cursor.CurrentRecordID, buffer.get())) return false;
    if (!index.GetIndexPosition(SessionOf(cursor), cursor.CurrentRecordID, buffer.get(), *current)) return false;
  }
  if (!bitmap.FindRecord(restart, go_forward, *current, *found, cursor.IndexID)) return false;
  index.GetRecordIDByIndexPosition(SessionOf(cursor), *found, found_id);
  return true;
}

// The search for the next record of the view (see zor_scan_planner.h).
bool ScanForRecord(TZORTableData& table_data, TZORCursor& cursor, TZORExpression* expression, bool fill_bitmap,
                   TZORRecordBitmap* bitmap, TZORPageItemID& found_id, bool go_forward, bool restart,
                   const TZORScanSearchCondition* key_condition) {
  // Callers such as NavigateCursor's already hold this lock, so the code relies on one thread
  // being able to take it again.
  TZORLockGuard guard(table_data);
  if (table_data.RecordManager()->RecordCount <= 0) return false;
  const int32_t session_id = SessionOf(cursor);
  // The bitmap is stamped with the table state before the scan, which is what Outdated is later
  // judged by. The step below relies on Clear leaving the bitmap inactive; otherwise a filling
  // scan would search the empty bitmap.
  if (bitmap != nullptr && (fill_bitmap || bitmap->Outdated())) {
    bitmap->Clear();
    bitmap->SetTableState(table_data.GetTableState());
    // This choice must keep matching cursor.IndexID: FindInRecordBitmap follows the bitmap's flag,
    // while SetRecNo and GetRecNo follow IndexID.
    bitmap->SetIndexBased(cursor.IndexID != -1);
  }
  // An active bitmap answers without looking at expression or key_condition. Searches that carry
  // either one (Locate, FindKey, FirstOfDistinctGroup) therefore pass a null bitmap.
  if (bitmap != nullptr && bitmap->Active())
    return FindInRecordBitmap(table_data, cursor, *bitmap, restart, go_forward, found_id);
  TZORScanPlanner planner(table_data, cursor);
  TZORScanSearchConditionArray conditions;
  planner.BuildScanConditions(conditions, go_forward, expression, key_condition);
  planner.CreateIndexScanConditionsFromExpressions(conditions, session_id);
  // A failed merge ends the search as not found, before any record is scanned.
  if (!planner.MergeScanConditions(conditions)) return false;
  int32_t start_no = -1, end_no = -1;
  planner.ChooseScanConditions(session_id, conditions, start_no, end_no, go_forward);
  // Has to follow ChooseScanConditions, because start_no and end_no tell which conditions the scan
  // will use.
  TZORScanPlanner::RemoveUnusedConditionsCreatedFromExpressions(conditions, start_no, end_no);
  bool found;
  {
    TZORExtractedNodesGuard extracted;
    extracted.Extract(conditions, start_no, end_no);
    found = planner.RunScan(session_id, conditions, fill_bitmap, bitmap, go_forward, restart, start_no, end_no,
                            found_id);
  }
  // Activated only once the scan has finished, so an exception never leaves a half-filled bitmap
  // in use. The value of found does not matter: a view without records gives an active, empty
  // bitmap.
  if (fill_bitmap && bitmap != nullptr) bitmap->SetActive(true);
  // Distinct is applied to the filled bitmap as a whole, through the index in use and its first
  // DistinctFieldCount columns. Counts and record numbers are then taken from the result.
  if (restart && bitmap != nullptr && bitmap->Active() && cursor.IsDistinctApplied())
    table_data.IndexManager()->OpenIndex(cursor.IndexID)
        .ApplyDistinctToRecordBitmap(session_id, *bitmap, cursor.DistinctFieldCount);
  return found;
}

void BuildRecordBitmap(TZORTableData& table_data, TZORCursor& cursor) {
  TZORLockGuard guard(table_data);
  TZORRecordBitmap& bitmap = BitmapOf(table_data, cursor);
  bitmap.Clear();
  bitmap.SetSize(table_data.GetBitmapRecordCount(SessionOf(cursor)));
  // ScanForRecord returns early for an empty table without activating anything, so the empty
  // bitmap is stamped and activated here. Without this, each count would try to build it again.
  if (table_data.RecordManager()->RecordCount <= 0) {
    bitmap.SetTableState(table_data.GetTableState());
    bitmap.SetIndexBased(cursor.IndexID != -1);
    bitmap.SetActive(true);
    return;
  }
  const TZORSavedPosition saved = cursor.SavePosition();
  TZORBuffer buffer = AllocBuffer(cursor.RecordBufferSize());
  // The filling scan may use CurrentRecordBuffer and the position, so both are saved.
  // CurrentRecordBuffer must point at RecordBufferSize bytes even when the caller only wants a
  // count.
  std::memcpy(buffer.get(), cursor.CurrentRecordBuffer, static_cast<size_t>(cursor.RecordBufferSize()));
  // Puts position and record back on every way out, exceptions included. It is declared after
  // saved and buffer, so it is destroyed first, while both still exist.
  struct TRestore {
    TZORCursor& cursor;
    const TZORSavedPosition& saved;
    const uint8_t* buffer;
    ~TRestore() {
      cursor.RestorePosition(saved);
      std::memcpy(cursor.CurrentRecordBuffer, buffer, static_cast<size_t>(cursor.RecordBufferSize()));
    }
  } restore{cursor, saved, buffer.get()};
  cursor.FirstPosition = true;
  cursor.LastPosition = false;
  TZORPageItemID unused;
  // The id and the result are ignored; the call is made for the bitmap it fills.
  ScanForRecord(table_data, cursor, nullptr, true, &bitmap, unused, true, true, nullptr);
}

void EnsureRecordBitmap(TZORTableData& table_data, TZORCursor& cursor) {
  TZORRecordBitmap& bitmap = BitmapOf(table_data, cursor);
  // An active bitmap is rebuilt only when the table has changed; an inactive one is built only for
  // a restricted view. Either way the bitmap object exists afterwards.
  if (bitmap.Active() ? bitmap.Outdated() : cursor.IsViewRestricted()) BuildRecordBitmap(table_data, cursor);
}

// A distinct view shows the first visible record of each group of equal
// distinct columns. A backward search meets a group at its last visible
// record, so it moves on to the group's first; both directions then show
// the same record of a group.
TZORPageItemID FirstOfDistinctGroup(TZORTableData& table_data, TZORCursor& cursor, const TZORPageItemID& found) {
  TZORBuffer record = AllocBuffer(cursor.RecordBufferSize());
  // If the record cannot be read, the id goes back unchanged and the caller's own read decides the
  // outcome.
  if (!ReadByID(table_data, SessionOf(cursor), found, record.get())) return found;
  TZORScanSearchCondition group(record.get());
  group.Condition = scEqual;
  // Take records 1 to 5 with distinct values A, A, B, B, B. A backward search from the end finds
  // 5; the search for the first record equal to B then gives 3, the one a forward move shows.
  group.KeyFieldCount = cursor.DistinctFieldCount;
  group.KeyRecordBufferSize = cursor.RecordBufferSize();
  group.IndexID = cursor.IndexID;
  // The search for the group's first record is not a distinct step.
  struct THideDistinct {
    TZORCursor& cursor;
    uint8_t* buffer;
    // The last distinct record must not steer this inner search. The destructor puts the pointer
    // back even when the scan throws.
    explicit THideDistinct(TZORCursor& c) : cursor(c), buffer(c.DistinctRecordBuffer) { c.DistinctRecordBuffer = nullptr; }
    ~THideDistinct() { cursor.DistinctRecordBuffer = buffer; }
  } hidden(cursor);
  TZORPageItemID first;
  // It restarts from the beginning, as the group's first record lies before the one found.
  return ScanForRecord(table_data, cursor, nullptr, false, nullptr, first, true, true, &group) ? first : found;
}

TZORGetRecordResult NavigateCursor(TZORTableData& table_data, TZORCursor& cursor, TZORGetRecordMode mode) {
  const int32_t session_id = SessionOf(cursor);
  // Next and prior in a restricted view go through the scan; everything else, including grmCurrent
  // in any view, is a single read below.
  if (mode != grmCurrent && cursor.IsViewRestricted()) {
    const bool forward = mode == grmNext;
    // Past an end there is nothing further that way, as in an unrestricted
    // view; only a move away from an end starts again from it.
    if (forward ? cursor.LastPosition : cursor.FirstPosition) return forward ? grrEOF : grrBOF;
    TZORPageItemID id;
    // The end lying in the direction of travel has already returned, so a flag still set here
    // means the opposite end, and the search starts afresh. Moving forward with FirstPosition set,
    // for example, looks for the view's first record.
    if (!ScanForRecord(table_data, cursor, nullptr, false, &BitmapOf(table_data, cursor), id, forward,
                       cursor.FirstPosition || cursor.LastPosition, nullptr))
      return forward ? grrEOF : grrBOF;
    if (!forward && cursor.IsDistinctApplied()) id = FirstOfDistinctGroup(table_data, cursor, id);
    // Id and flags change only after the record was read, so a failed read leaves the cursor's
    // position where it was.
    if (!ReadByID(table_data, session_id, id, cursor.CurrentRecordBuffer)) return grrError;
    cursor.CurrentRecordID = id;
    cursor.FirstPosition = cursor.LastPosition = false;
    return grrOK;
  }
  TZORNavigationInfo info;
  info.GetRecordMode = mode;
  info.IndexID = cursor.IndexID;
  info.RecordID = cursor.CurrentRecordID;
  info.RecordBuffer = cursor.CurrentRecordBuffer;
  info.FirstPosition = cursor.FirstPosition;
  info.LastPosition = cursor.LastPosition;
  ReadRecord(table_data, session_id, info, table_data.GetTableState(), cursor.IndexPositionCache.get());
  // Only grmCurrent gets here with a restricted view. A record that no longer passes range or
  // filters gives grrError and the position is kept, although CurrentRecordBuffer already holds
  // that record.
  if (info.GetRecordResult == grrOK && cursor.IsViewRestricted() && !IsRecordInView(table_data, cursor))
    return grrError;
  cursor.CurrentRecordID = info.RecordID;
  cursor.FirstPosition = info.FirstPosition;
  cursor.LastPosition = info.LastPosition;
  return info.GetRecordResult;
}

// Restores a cursor's position unless told the search succeeded.
class TPositionRestorer {
 public:
  // Covers the flags and the record id only; the contents of CurrentRecordBuffer are not brought
  // back.
  explicit TPositionRestorer(TZORCursor& cursor) : cursor_(cursor), saved_(cursor.SavePosition()) {}
  ~TPositionRestorer() {
    if (!keep_) cursor_.RestorePosition(saved_);
  }
  TPositionRestorer(const TPositionRestorer&) = delete;
  TPositionRestorer& operator=(const TPositionRestorer&) = delete;
  void Keep() { keep_ = true; }

 private:
  TZORCursor& cursor_;
  TZORSavedPosition saved_;
  bool keep_ = false;
};

}  // namespace

bool TZORTableData::IsRecordInView(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  // The qualifier is needed: unqualified, the name would find this member function and not the
  // helper above.
  return zor::IsRecordInView(*this, cursor);
}

// Patches the bitmap for one record instead of rebuilding it. CurrentRecordBuffer must hold the
// record as written and CurrentRecordID its id. Without an active bitmap there is nothing to
// patch, and the next count builds one.
void TZORTableData::ShowOrHideWrittenRecord(TZORCursor& cursor) {
  if (!cursor.RecordBitmap || !cursor.RecordBitmap->Active()) return;
  if (IsRecordInView(cursor))
    cursor.RecordBitmap->ShowRecord(cursor.CurrentRecordID);
  else
    cursor.RecordBitmap->HideRecord(cursor.CurrentRecordID);
}

TZORGetRecordResult TZORTableData::GetRecordBuffer(TZORCursor& cursor, TZORGetRecordMode mode) {
  TZORLockGuard guard(*this);
  // An empty table gives grrEOF for every mode, backward moves included.
  if (!RecordManager() || RecordManager()->RecordCount <= 0) return grrEOF;
  // The copy of the last distinct record lives for this step only; the
  // cursor shows it to the scan planner meanwhile.
  TZORBuffer distinct_record;
  // Declared after distinct_record, so the cursor's pointer is cleared before the memory it points
  // at is freed.
  struct TShowDistinct {
    TZORCursor& cursor;
    ~TShowDistinct() { cursor.DistinctRecordBuffer = nullptr; }
  } shown{cursor};
  // Only a step away from an actual record has a last distinct record; at either end the search
  // starts afresh and needs none.
  if (cursor.IsDistinctApplied() && mode != grmCurrent && !cursor.FirstPosition && !cursor.LastPosition) {
    distinct_record = AllocBuffer(cursor.RecordBufferSize());
    cursor.DistinctRecordBuffer = distinct_record.get();
    if (!ReadByID(*this, SessionOf(cursor), cursor.CurrentRecordID, cursor.DistinctRecordBuffer)) return grrError;
  }
  return NavigateCursor(*this, cursor, mode);
}

bool TZORTableData::Locate(TZORCursor& cursor, TZORExpression* search_expression) {
  if (search_expression == nullptr) throw EZORException(err::kNavigationLocateNoExpression);
  TZORLockGuard guard(*this);
  TPositionRestorer restorer(cursor);
  TZORPageItemID id;
  // Searches from the start of the view, whatever the cursor's present position, and with no
  // bitmap so that the expression is evaluated.
  if (!ScanForRecord(*this, cursor, search_expression, false, nullptr, id, true, true, nullptr)) return false;
  cursor.FirstPosition = cursor.LastPosition = false;
  cursor.CurrentRecordID = id;
  restorer.Keep();
  // The search delivers an id; this read brings the record itself into CurrentRecordBuffer.
  GetRecordBuffer(cursor, grmCurrent);
  return true;
}

bool TZORTableData::FindKey(TZORCursor& cursor, TZORSearchCondition search_condition) {
  // The caller must have set KeyBuffer, KeyFieldCount and the index beforehand; only the first
  // KeyFieldCount columns are compared.
  TZORScanSearchCondition key(cursor.KeyBuffer);
  key.Condition = search_condition;
  key.KeyFieldCount = cursor.KeyFieldCount;
  key.KeyRecordBufferSize = cursor.KeyBufferSize();
  key.IndexID = cursor.IndexID;
  TZORLockGuard guard(*this);
  TPositionRestorer restorer(cursor);
  TZORPageItemID id;
  if (!ScanForRecord(*this, cursor, nullptr, false, nullptr, id, true, true, &key)) return false;
  cursor.FirstPosition = cursor.LastPosition = false;
  cursor.CurrentRecordID = id;
  restorer.Keep();
  // Unlike Locate, this only moves the position. The caller reads the record with a grmCurrent
  // call.
  return true;
}

int64_t TZORTableData::GetRecordCount(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  if (!cursor.IsViewRestricted()) return InternalGetRecordCount(cursor);
  EnsureRecordBitmap(*this, cursor);
  return cursor.RecordBitmap->GetRecordCount();
}

void TZORTableData::SetRecNo(TZORCursor& cursor, int64_t rec_no) {
  TZORLockGuard guard(*this);
  // Besides giving the limit, this call makes the bitmap current in a restricted view, which the
  // uses of RecordBitmap below depend on.
  const int64_t count = GetRecordCount(cursor);
  if (count == 0) return;
  // A number below 1 means the first record, as one beyond the count means
  // the last.
  if (rec_no < 1) rec_no = 1;
  // With 5 records, 0 becomes 1 and 9 becomes 5.
  if (rec_no > count) rec_no = count;
  cursor.FirstPosition = cursor.LastPosition = false;
  const int32_t session_id = SessionOf(cursor);
  const bool restricted = cursor.IsViewRestricted();
  if (cursor.IndexID != -1) {
    TZORIndex& index = IndexManager()->OpenIndex(cursor.IndexID);
    if (restricted) {
      std::unique_ptr<TZORIndexPosition> position = index.CreateIndexPosition();
      // An index-based bitmap knows positions in the index, not record ids, so the number is
      // translated in two steps.
      cursor.RecordBitmap->GetIndexPosByRecNo(cursor.IndexID, rec_no, *position);
      index.GetRecordIDByIndexPosition(session_id, *position, cursor.CurrentRecordID);
    } else {
      cursor.CurrentRecordID = index.GetRecordIDByRecNo(session_id, rec_no);
    }
  } else if (restricted) {
    cursor.CurrentRecordID = cursor.RecordBitmap->GetRecordIDByRecNo(rec_no);
  } else {
    InternalSetRecNo(cursor, rec_no);
  }
}

int64_t TZORTableData::GetRecNo(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  // -1 stands for no record number: the cursor is at an end, the view is empty or, further down,
  // the record cannot be read or found in the index.
  if (cursor.FirstPosition || cursor.LastPosition || GetRecordCount(cursor) == 0) return -1;
  EnsureRecordBitmap(*this, cursor);
  const int32_t session_id = SessionOf(cursor);
  const bool restricted = cursor.IsViewRestricted();
  if (cursor.IndexID != -1) {
    // The index looks the record up by its contents too, so they are read afresh into a scratch
    // buffer, leaving CurrentRecordBuffer alone.
    TZORBuffer buffer = AllocBuffer(cursor.RecordBufferSize());
    if (!ReadByID(*this, session_id, cursor.CurrentRecordID, buffer.get())) return -1;
    TZORIndex& index = IndexManager()->OpenIndex(cursor.IndexID);
    if (restricted) {
      std::unique_ptr<TZORIndexPosition> position = index.CreateIndexPosition();
      if (!index.GetIndexPosition(session_id, cursor.CurrentRecordID, buffer.get(), *position)) return -1;
      return cursor.RecordBitmap->GetRecNoByIndexPos(cursor.IndexID, *position);
    }
    return index.GetRecNoByRecordID(session_id, cursor.CurrentRecordID, buffer.get());
  }
  if (restricted) return cursor.RecordBitmap->GetRecNoByRecordID(cursor.CurrentRecordID);
  return InternalGetRecNo(cursor);
}

}  // namespace zor
