// TZORCursorError: the outcome of a cursor's record write.
//
// Record writes (InternalInsert, InternalEdit, InternalPost, InternalDelete,
// InternalCancel) never raise for a write that another session refused or
// that failed: they leave one of these in the cursor's ErrorCode, and the
// data-set layer raises it as "Ruveduzu Engine Error # <number> <text>".
// The numbers are the ones users and stored logs know from those messages,
// so each enumerator carries its number as its value and NativeCode gives it
// back; they never change.
//
//   0    Ok                    the write was done
//   -1   InsertRefused         the table refused the insert
//   -2   UpdateRefused         the table refused the update
//   -3   DeleteRefused         the table refused the delete
//   -4   UpdateRecordModified  edit or update: the stored record differs from
//                              the one read before
//   -5   DeleteRecordModified  delete: the stored record differs from the one
//                              shown
//   -6   UpdateRecordDeleted   edit or update: the record cannot be read any
//                              more
//   -7   DeleteRecordDeleted   delete: the record cannot be read any more
//   -8   ConstraintFailed      post: an auto-increment value or a constraint
//                              check failed; its message is in ErrorMessage
//   -9   TemporaryUpdate       edit of a table of the temporary engine
//   -10  TemporaryDelete       delete of a table of the temporary engine
//   -11  TemporaryCancel       cancel refused in temporary mode (other
//                              cursors than the local one)
//   -12  RecordLocked          the record lock was refused
//   -13  TableLocked           the table lock was refused
#pragma once

#include <cstdint>

namespace zor {

enum class TZORCursorError : int32_t {
  Ok = 0,
  InsertRefused = -1,
  UpdateRefused = -2,
  DeleteRefused = -3,
  UpdateRecordModified = -4,
  DeleteRecordModified = -5,
  UpdateRecordDeleted = -6,
  DeleteRecordDeleted = -7,
  ConstraintFailed = -8,
  TemporaryUpdate = -9,
  TemporaryDelete = -10,
  TemporaryCancel = -11,
  RecordLocked = -12,
  TableLocked = -13,
};

// The number the data-set layer shows for the outcome.
constexpr int32_t NativeCode(TZORCursorError error) { return static_cast<int32_t>(error); }

}  // namespace zor
