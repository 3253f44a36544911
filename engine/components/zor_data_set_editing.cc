// The engine data set's editing: insert, edit, post, add, delete and
// cancel through the cursor, each followed by CheckCursorError.
//
// A write the cursor refused (another process holds the record or the
// table, the record changed or went away, a constraint failed) leaves the
// data set as it was: its state, the user's values in the active buffer,
// the old values of an edit, and the cursor on the record it stood on.
// The exception is raised once, by CheckCursorError.
#include <cstring>

#include "engine/components/zor_data_set.h"
#include "engine/components/zor_data_set_buffers.h"
#include "engine/components/zor_engine_error.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"

namespace zor {

namespace {

// Runs one cursor write; a refusal puts the cursor's position back before
// the exception leaves.
template <class Write>
void CursorWrite(TZORCursor& cursor, Write write) {
  const TZORSavedPosition saved = cursor.SavePosition();
  try {
    write();
  } catch (...) {
    cursor.RestorePosition(saved);
    throw;
  }
  if (cursor.ErrorCode != TZORCursorError::Ok) {
    cursor.RestorePosition(saved);
    CheckCursorError(cursor.ErrorCode, cursor.ErrorMessage);
  }
}

}  // namespace

void TZORDataSet::InternalInsert() {
  if (read_only_) return;
  CheckedHandle(err::kDataSetAddRecordNoHandle).InternalInsert();
}

void TZORDataSet::InternalEdit() {
  if (read_only_) return;
  TZORCursor& cursor = CheckedHandle(err::kDataSetEditNoHandle);
  uint8_t* active = ActiveBuffer();
  if (active == nullptr) throw EZORException(err::kDataSetEditNoBuffer);
  FreeEditBuffer();
  // The old values, calculated fields included (the old-value state reads
  // them too).
  const size_t size = static_cast<size_t>(cursor.RecordBufferSize() + CalcFieldsSize());
  edit_record_buffer_ = AllocateDataSetBuffer();
  std::memcpy(edit_record_buffer_, active, size);
  try {
    CursorBuffers lend(cursor, active);
    CursorWrite(cursor, [&] { cursor.InternalEdit(); });
  } catch (...) {
    // The record as shown stays in the buffer: the edit never began.
    std::memcpy(active, edit_record_buffer_, size);
    FreeEditBuffer();
    throw;
  }
}

void TZORDataSet::InternalPost() {
  TDataSet::InternalPost();
  if (!Active()) throw EZORException(err::kDataSetPostNotOpened);
  const zetdb::TDataSetState state = State();
  if (state != zetdb::dsInsert && state != zetdb::dsEdit) throw EZORException(err::kDataSetPostNotEditing);
  if (read_only_) throw EZORException(err::kDataSetPostReadOnly);
  TZORCursor& cursor = CheckedHandle(err::kDataSetPostNoHandle);
  uint8_t* record = GetActiveRecordBuffer();
  {
    CursorBuffers lend(cursor, record, state == zetdb::dsEdit ? edit_record_buffer_ : nullptr);
    CursorWrite(cursor, [&] { cursor.InternalPost(state == zetdb::dsInsert); });
  }
  if (state == zetdb::dsEdit) FreeEditBuffer();
}

void TZORDataSet::InternalAddRecord(zetdb::TRecordBuffer buffer, bool /*append*/) {
  if (!Active()) throw EZORException(err::kDataSetAddRecordNotOpened);
  if (State() != zetdb::dsInsert) throw EZORException(err::kDataSetAddRecordNotInserting);
  if (read_only_) throw EZORException(err::kDataSetAddRecordReadOnly);
  TZORCursor& cursor = CheckedHandle(err::kDataSetAddRecordNoHandle);
  CursorBuffers lend(cursor, buffer);
  CursorWrite(cursor, [&] { cursor.InternalPost(true); });
}

void TZORDataSet::InternalDelete() {
  if (!Active()) throw EZORException(err::kDataSetDeleteNotOpened);
  if (read_only_) throw EZORException(err::kDataSetDeleteReadOnly);
  TZORCursor& cursor = CheckedHandle(err::kDataSetDeleteNoHandle);
  uint8_t* active = ActiveBuffer();
  if (active == nullptr) throw EZORException(err::kDataSetDeleteNoBuffer);
  CursorBuffers lend(cursor, active);
  CursorWrite(cursor, [&] { cursor.InternalDelete(); });
}

void TZORDataSet::InternalCancel() {
  TZORCursor& cursor = CheckedHandle(err::kDataSetCancelNoHandle);
  FreeEditBuffer();
  const bool inserting = State() == zetdb::dsInsert;
  uint8_t* record = GetActiveRecordBuffer();
  CursorBuffers lend(cursor, record);
  cursor.InternalCancel(inserting);
  CheckCursorError(cursor.ErrorCode, cursor.ErrorMessage);
}

}  // namespace zor
