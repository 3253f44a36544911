// The cursor's write results as exceptions, with one fixed text per code.
#include "engine/components/zor_engine_error.h"

#include <string>

namespace zor {

namespace {

// Turns a cursor's numeric result into an exception, or returns quietly when the result is 0. Both
// CheckCursorError overloads end in the numeric one, which goes through RaiseEngineError to build
// an EZOREngineError. The caller's message counts only for ConstraintFailed; for other codes it is
// ignored in favour of TextOf. EZORRecordWriteError can then wrap such an exception while keeping
// its code.
zet::AnsiString MessageOf(int32_t error_code, std::string_view message) {
  return error_code == NativeCode(TZORCursorError::ConstraintFailed) ? zet::AnsiString(message)
                                               : zet::AnsiString(EZOREngineError::TextOf(error_code));
}

}  // namespace

// ConstraintFailed has no entry and, like an unknown code, yields an empty text. The views point
// at string literals, so they stay valid for the whole run.
std::string_view EZOREngineError::TextOf(int32_t error_code) {
  switch (error_code) {
    case NativeCode(TZORCursorError::InsertRefused): return "Error adding record";
    case NativeCode(TZORCursorError::UpdateRefused): return "Error updating record";
    case NativeCode(TZORCursorError::DeleteRefused): return "Error deleting record";
    case NativeCode(TZORCursorError::UpdateRecordModified): return "Error updating record - record was modified by another process";
    case NativeCode(TZORCursorError::DeleteRecordModified): return "Error deleting record - record was modified by another process";
    case NativeCode(TZORCursorError::UpdateRecordDeleted): return "Error updating record - record was deleted by another process";
    case NativeCode(TZORCursorError::DeleteRecordDeleted): return "Error deleting record - record was deleted by another process";
    case NativeCode(TZORCursorError::TemporaryUpdate): return "Cannot update record in temporary mode";
    case NativeCode(TZORCursorError::TemporaryDelete): return "Cannot delete record in temporary mode";
    case NativeCode(TZORCursorError::TemporaryCancel): return "Cannot cancel operation in temporary mode";
    case NativeCode(TZORCursorError::RecordLocked): return "Record is locked";
    case NativeCode(TZORCursorError::TableLocked): return "Table is locked";
    default: return {};
  }
}

// The base class gets the full text with the code in it, while error_message_ keeps the bare
// message. The base is built before the members, so the message is worked out separately for each.
EZOREngineError::EZOREngineError(int32_t error_code, std::string_view message)
    : zetdb::EDatabaseError("Ruveduzu Engine Error # " + std::to_string(error_code) + " " +
                            MessageOf(error_code, message)),
      error_code_(error_code),
      error_message_(MessageOf(error_code, message)) {}

// Takes the refusal's full text without its native error ending as the argument of the new
// message; the cursor's code stays readable in engine_error_code_.
EZORRecordWriteError::EZORRecordWriteError(const EZOREngineError& refusal)
    : EZORException(err::kSqlRecordWriteFailed, {std::string(WithoutNativeErrorEnding(refusal.what()))}),
      engine_error_code_(refusal.ErrorCode()) {}

void RaiseEngineError(int32_t error_code, std::string_view message) { throw EZOREngineError(error_code, message); }

void CheckCursorError(TZORCursorError error, std::string_view message) { CheckCursorError(NativeCode(error), message); }

void CheckCursorError(int32_t error_code, std::string_view message) {
  // Any nonzero code raises, negative ones and those without a text included.
  if (error_code != 0) RaiseEngineError(error_code, message);
}

}  // namespace zor
