// CursorBuffers: lends a data set's record buffer to its cursor for the
// length of one call.
//
// The cursor reads into, writes from and posts its CurrentRecordBuffer
// (with EditRecordBuffer and KeyBuffer beside it). A data set lends one of
// its buffers while it calls the cursor, and this guard puts the cursor's
// previous buffers back, also when the call raises, so the cursor never
// keeps a pointer into a buffer the data set frees.
#pragma once

#include <cstdint>

#include "engine/core/cursor/zor_cursor.h"

namespace zor {

class CursorBuffers {
 public:
  CursorBuffers(TZORCursor& cursor, uint8_t* current, uint8_t* edit = nullptr, uint8_t* key = nullptr)
      : cursor_(cursor),
        current_(cursor.CurrentRecordBuffer),
        edit_(cursor.EditRecordBuffer),
        key_(cursor.KeyBuffer) {
    if (current != nullptr) cursor.CurrentRecordBuffer = current;
    if (edit != nullptr) cursor.EditRecordBuffer = edit;
    if (key != nullptr) cursor.KeyBuffer = key;
  }
  ~CursorBuffers() {
    cursor_.CurrentRecordBuffer = current_;
    cursor_.EditRecordBuffer = edit_;
    cursor_.KeyBuffer = key_;
  }
  CursorBuffers(const CursorBuffers&) = delete;
  CursorBuffers& operator=(const CursorBuffers&) = delete;

 private:
  TZORCursor& cursor_;
  uint8_t* current_;
  uint8_t* edit_;
  uint8_t* key_;
};

}  // namespace zor
