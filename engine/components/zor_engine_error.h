// EZOREngineError: the exception a data set raises when its cursor refused
// or failed a record write.
//
// Record writes of the local cursor never raise for a refused or failed
// write; they leave a TZORCursorError (-1 to -13) in the cursor's ErrorCode (and,
// for -8, the message of the auto-increment or constraint failure in
// ErrorMessage). The data set hands both to CheckCursorError right after
// each write call, which turns a non-zero code into this exception.
//
// The message is "Ruveduzu Engine Error # ", the code in decimal with its
// sign, a blank, and the code's fixed English text (for -8 the message
// handed in; for a code without a text nothing, so the blank ends it).
// The class derives from the data-set framework's EDatabaseError, so a
// handler for that catches it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor_error.h"
#include "platform/dataset/db_error.h"
#include "platform/text/basic_types.h"

namespace zor {

class EZOREngineError : public zetdb::EDatabaseError {
 public:
  // `message` is kept only for -8; every other code takes its own text.
  EZOREngineError(int32_t error_code, std::string_view message);

  int32_t ErrorCode() const { return error_code_; }
  const zet::AnsiString& ErrorMessage() const { return error_message_; }

  // The fixed text of a code; "" for -8 and for codes without one.
  static std::string_view TextOf(int32_t error_code);

 private:
  int32_t error_code_;
  zet::AnsiString error_message_;
};

// EZORRecordWriteError: how a record write that a data set refused under
// an SQL statement reaches the statement's caller: the engine's exception
// 43206 with the data set's text ("Ruveduzu Engine Error # -8 ..."), and
// the cursor's code of the refusal (-1 .. -13) as a field, so a caller
// tells a duplicate key from a locked record without reading the text.
class EZORRecordWriteError : public EZORException {
 public:
  explicit EZORRecordWriteError(const EZOREngineError& refusal);
  int32_t EngineErrorCode() const { return engine_error_code_; }

 private:
  int32_t engine_error_code_;
};

[[noreturn]] void RaiseEngineError(int32_t error_code, std::string_view message);
// Raises for a non-zero code; nothing for 0, whatever the message. The
// number form serves codes that reach the data set from elsewhere than a
// cursor's ErrorCode.
void CheckCursorError(TZORCursorError error, std::string_view message);
void CheckCursorError(int32_t error_code, std::string_view message);

}  // namespace zor
