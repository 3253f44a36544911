// The cursor's write results as exceptions, with one fixed text per code.
#include "engine/components/zor_engine_error.h"

#include <string>

namespace zor {

namespace {

zet::AnsiString MessageOf(int32_t error_code, std::string_view message) {
  return error_code == kCursorConstraintFailed ? zet::AnsiString(message)
                                               : zet::AnsiString(EZOREngineError::TextOf(error_code));
}

}  // namespace

std::string_view EZOREngineError::TextOf(int32_t error_code) {
  switch (error_code) {
    case kCursorInsertRefused: return "Error adding record";
    case kCursorUpdateRefused: return "Error updating record";
    case kCursorDeleteRefused: return "Error deleting record";
    case kCursorUpdateRecordModified: return "Error updating record - record was modified by another process";
    case kCursorDeleteRecordModified: return "Error deleting record - record was modified by another process";
    case kCursorUpdateRecordDeleted: return "Error updating record - record was deleted by another process";
    case kCursorDeleteRecordDeleted: return "Error deleting record - record was deleted by another process";
    case kCursorTemporaryUpdate: return "Cannot update record in temporary mode";
    case kCursorTemporaryDelete: return "Cannot delete record in temporary mode";
    case kCursorTemporaryCancel: return "Cannot cancel operation in temporary mode";
    case kCursorRecordLocked: return "Record is locked";
    case kCursorTableLocked: return "Table is locked";
    default: return {};
  }
}

EZOREngineError::EZOREngineError(int32_t error_code, std::string_view message)
    : zetdb::EDatabaseError("Ruveduzu Engine Error # " + std::to_string(error_code) + " " +
                            MessageOf(error_code, message)),
      error_code_(error_code),
      error_message_(MessageOf(error_code, message)) {}

void RaiseEngineError(int32_t error_code, std::string_view message) { throw EZOREngineError(error_code, message); }

void CheckCursorError(int32_t error_code, std::string_view message) {
  if (error_code != 0) RaiseEngineError(error_code, message);
}

}  // namespace zor
