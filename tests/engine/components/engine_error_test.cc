// The cursor's write results as exceptions: one fixed text per code, the
// -8 message handed through, and the framework's handler catching them.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/zor_engine_error.h"

namespace zor {
namespace {

TEST(EngineError, EveryCodeCarriesItsText) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {-1, "Error adding record"},
      {-2, "Error updating record"},
      {-3, "Error deleting record"},
      {-4, "Error updating record - record was modified by another process"},
      {-5, "Error deleting record - record was modified by another process"},
      {-6, "Error updating record - record was deleted by another process"},
      {-7, "Error deleting record - record was deleted by another process"},
      {-9, "Cannot update record in temporary mode"},
      {-10, "Cannot delete record in temporary mode"},
      {-11, "Cannot cancel operation in temporary mode"},
      {-12, "Record is locked"},
      {-13, "Table is locked"},
      {5, ""},
      {-14, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The message handed in counts only for -8.
    const EZOREngineError error(c.code, "ignored");
    EXPECT_EQ(error.ErrorCode(), c.code);
    EXPECT_EQ(error.ErrorMessage(), c.text);
    EXPECT_EQ(std::string(error.what()), "Ruveduzu Engine Error # " + std::to_string(c.code) + " " + c.text);
  }
}

TEST(EngineError, ConstraintFailureCarriesTheMessageUnchanged) {
  const std::string message = "Field 'Nr' must have a value - Native error: 30028";
  const EZOREngineError error(-8, message);
  EXPECT_EQ(error.ErrorMessage(), message);
  EXPECT_STREQ(error.what(), ("Ruveduzu Engine Error # -8 " + message).c_str());
}

TEST(EngineError, CheckCursorErrorRaisesOnlyForNonZeroCodes) {
  EXPECT_NO_THROW(CheckCursorError(0, "whatever the message says"));
  // Caught by a handler for the framework's database error.
  try {
    CheckCursorError(-13, "");
    FAIL() << "no exception";
  } catch (const zetdb::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Ruveduzu Engine Error # -13 Table is locked");
  }
  EXPECT_THROW(RaiseEngineError(-12, ""), EZOREngineError);
}

}  // namespace
}  // namespace zor
