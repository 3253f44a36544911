// TDataSet: the ring of record buffers, navigation, Resync and bookmarks.
//
// Invariants while open: buffers_ holds buffer_count_ + 1 buffers; the
// first record_count_ of them hold consecutive records of the cursor in
// order (the window); active_record_ < record_count_ unless the window is
// empty; current_record_ is the index of the window record the cursor is
// known to stand on, or -1 when unknown. buffers_[record_count_] is where
// the next read lands; when the window is full that is the spare buffer.
#include <algorithm>
#include <cassert>

#include "platform/dataset/data_link.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"

namespace zetdb {

// Even with an empty window this returns buffers_[0], which Insert fills as the new record. It is
// null only when no buffers are allocated.
TRecordBuffer TDataSet::ActiveBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(active_record_)];
}

TRecordBuffer TDataSet::TempBuffer() const { return buffers_.empty() ? nullptr : buffers_.back(); }

// Shrinking frees from the back, so a caller must first rotate the buffers it wants to keep to the
// front.
void TDataSet::SetBufListSize(int size) {
  const size_t n = static_cast<size_t>(std::max(size, 0));
  while (buffers_.size() > n) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  // Reserving first means push_back cannot fail for memory after a buffer was allocated, which
  // would leak that buffer.
  buffers_.reserve(n);
  while (buffers_.size() < n) buffers_.push_back(AllocRecordBuffer());
}

// The window becomes as large as the largest link asks for, and at least one record even without
// links.
void TDataSet::UpdateBufferCount() {
  if (!internal_open_complete_ || !IsCursorOpen()) return;
  int wanted = 1;
  for (TDataSource* s : data_sources_) {
    for (TDataLink* link : s->links_) wanted = std::max(wanted, link->BufferCount());
  }
  SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int count) {
  if (buffer_count_ == count) return;
  auto adjust_first_record = [this](int delta) {
    if (delta == 0) return;
    for (TDataSource* s : data_sources_) {
      for (TDataLink* link : s->links_) link->first_record_ += delta;
    }
  };
  // Example: 10 records shrink to 4 with active_record_ 6 and one link whose first_record_ is 5.
  // delta is 5, buffers 5 to 8 move to 0 to 3, active_record_ becomes 1 and the link's
  // first_record_ 0.
  if (buffer_count_ > count && record_count_ > 0) {
    // Keep the active record and the first records the links show.
    int delta = active_record_;
    for (TDataSource* s : data_sources_) {
      for (TDataLink* link : s->links_) delta = std::min(delta, link->first_record_);
    }
    delta = std::max(delta, 0);
    for (int i = 0; i < count && i + delta < static_cast<int>(buffers_.size()); ++i) MoveBuffer(i + delta, i);
    active_record_ -= delta;
    if (current_record_ != -1) current_record_ -= delta;
    if (record_count_ > count) record_count_ = count;
    if (active_record_ >= record_count_) active_record_ = record_count_ - 1;
    adjust_first_record(-delta);
  }
  SetBufListSize(count + 1);
  buffer_count_ = count;
  GetNextRecords();
  // Each prior record read shifts the window's indexes up by one, so the links' first records move
  // by the same count to keep showing the same records.
  adjust_first_record(GetPriorRecords());
}

// Rotates pointers, so the other buffers keep their relative order: moving 3 to 0 turns A B C D
// into D A B C, and moving 0 to 3 gives B C D A.
void TDataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  auto b = buffers_.begin();
  if (from < to) {
    std::rotate(b + from, b + from + 1, b + to + 1);
  } else {
    std::rotate(b + to, b + from, b + from + 1);
  }
}

void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

// Expects the one record in buffers_[0]. It clears both end flags, so First and Last set theirs
// after reading.
void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  eof_ = false;
  bof_ = false;
}

void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  TRecordBuffer b = buffers_.at(static_cast<size_t>(index));
  switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(b);
      break;
    // A buffer flagged bfBOF or bfEOF, as Insert into an empty data set and Append make them, has
    // no stored record to go to, so the cursor goes to that end instead.
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

void TDataSet::ForceCursorPos() {
  // Without this, SetCurrentRecord would return early when current_record_ already equals the
  // active index.
  CursorPosChanged();
  UpdateCursorPos();
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    // Here the cursor stands on an existing record that the pending insert's buffer refers to, so
    // gmNext would skip that record and gmCurrent reads it.
    if (state_ == dsInsert && current_record_ == active_record_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
      mode = gmCurrent;
    }
  }
  const bool ok = GetRecord(buffers_[static_cast<size_t>(record_count_)], mode, true) == grOK;
  if (ok) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else if (record_count_ < buffer_count_) {
      ++record_count_;
    } else {
      // With a full window the oldest record becomes the spare. active_record_ keeps its index and
      // therefore now denotes the following record.
      MoveBuffer(0, record_count_);
    }
    current_record_ = record_count_ - 1;
  } else {
    // A failed read may leave the cursor on a crack, so no window index describes its position any
    // more.
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(buffers_[static_cast<size_t>(record_count_)], gmPrior, true) == grOK;
  if (ok) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(record_count_, 0);
      if (record_count_ < buffer_count_) {
        ++record_count_;
        // The active record moved down one place, so its index follows it. In a full window the
        // last record drops out instead and the index stays, now denoting the record before.
        ++active_record_;
      }
    }
    current_record_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::UpdateRecord() {
  switch (state_) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      DatabaseError(msg::kNotEditing, this);
  }
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Controls write their pending text first, because that can set modified_ and so decide
      // between Post and Cancel.
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  bof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // The first read makes the last record active at index 0, and each further one pushes it down:
    // with 3 buffers and 5 records, active_record_ ends at 2.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // The end flags are set by a failed read, not by arriving on the last record: Next from there
  // returns 0 and sets eof_, and a further Next does not read at all.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int scroll = 0;
    try {
      while (distance > 0) {
        if (active_record_ < record_count_ - 1) {
          ++active_record_;
        } else {
          // Taken before the read, which can change record_count_. Only a full window scrolls:
          // with 3 buffers, active_record_ 2 and enough records, MoveBy(2) leaves the index at 2
          // with scroll -2 and returns 2.
          const int i = record_count_ < buffer_count_ ? 0 : 1;
          if (GetNextRecord()) {
            scroll -= i;
            if (active_record_ < record_count_ - 1) ++active_record_;
          } else {
            eof_ = true;
            break;
          }
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (active_record_ > 0) {
          --active_record_;
        } else {
          const int i = record_count_ < buffer_count_ ? 0 : 1;
          if (GetPriorRecord()) {
            scroll += i;
            if (active_record_ > 0) --active_record_;
          } else {
            bof_ = true;
            break;
          }
        }
        ++distance;
        --result;
      }
    } catch (...) {
      DataEvent(deDataSetScroll, {nullptr, scroll});
      throw;
    }
    DataEvent(deDataSetScroll, {nullptr, scroll});
    DoAfterScroll();
  }
  return result;
}

void TDataSet::Resync(uint8_t mode) {
  if (buffers_.empty()) return;
  // The record is read behind the window, so the old window stays intact until a record has been
  // found. Without rmExact the next and then the prior record stand in for a missing one, as after
  // a delete.
  TRecordBuffer spare = buffers_.at(static_cast<size_t>(record_count_));
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(msg::kRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The number of records wanted above the current one, taken before ActivateBuffers resets
  // active_record_. Keeping the old index holds the record on its row; centring in 11 buffers
  // gives 5.
  int count = (mode & rmCenter) != 0 ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  current_record_ = 0;
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Fills rows still free when the cursor ran out of records below, which moves the active
    // record further down.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // InternalRefresh and Resync work from the cursor's position, so it must first stand on the
  // active record.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

// ---- bookmarks ------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  // The empty result is a valid answer: Insert tests for it and GotoBookmark ignores it.
  if (!BookmarkAvailable() || bookmark_size_ <= 0) return {};
  TBookmark b(static_cast<size_t>(bookmark_size_));
  GetBookmarkData(ActiveBuffer(), b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of another data set would be read past its end.
  if (static_cast<int>(bookmark.size()) != bookmark_size_) DatabaseError(msg::kRecordNotFound, this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // rmExact raises an error if the record is gone, rather than settling on a neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// The base treats all bookmarks as equal and, below, none as valid; a descendant with real
// bookmarks overrides both.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) { return 0; }

bool TDataSet::BookmarkValid(const TBookmark& bookmark) { return false; }

}  // namespace zetdb
