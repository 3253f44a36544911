#include "engine/core/base/zor_except.h"

#include "engine/core/base/zor_error_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using zor::EZORException;
using zor::ZORError;

TEST(EZORException, MessageForms) {
  struct Case {
    EZORException e;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      // Plain text: the code with at least five digits, zero-padded.
      {EZORException(ZORError{30016, "Value is Null"}), 30016, "Value is Null - Native error: 30016"},
      {EZORException(ZORError{2011, "Syntax"}), 2011, "Syntax - Native error: 02011"},
      {EZORException(ZORError{123456, "Big"}), 123456, "Big - Native error: 123456"},
      {EZORException(ZORError{30001, "100%d"}), 30001, "100%d - Native error: 30001"},  // never formatted
      // Formatted text: the code right-aligned in five places.
      {EZORException(ZORError{2011, "Syntax"}, {}), 2011, "Syntax - Native error:  2011"},
      {EZORException(ZORError{2011, "Syntax at %d"}, {7}), 2011, "Syntax at 7 - Native error:  2011"},
      {EZORException(zor::err::kMemoryLimitExceeded, {int64_t{1000}}), 30004,
       "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004"},
      {EZORException(zor::err::kTypesUnknownDataType, {"51"}), 30289, "Unknown DataType: '51' - Native error: 30289"},
      {EZORException(ZORError{-5, "Odd %s"}, {"code"}), -5, "Odd code - Native error:    -5"},
      // A format that does not fit its arguments keeps the raw text.
      {EZORException(ZORError{30340, "Unknown GetMem method type: %d"}, {}), 30340,
       "Unknown GetMem method type: %d Arguments are invalid! - Native error: 30340"},
      {EZORException(ZORError{42, "Count %d"}, {"x"}), 42, "Count %d Arguments are invalid! - Native error:    42"},
      // A checked operation's own text replaces the entry's, in both forms.
      {EZORException(zor::err::kStreamSaveRead, "Short"), 10146, "Short - Native error: 10146"},
      {EZORException(zor::err::kMemoryZeroSize, "Read %d of %d", {2, 4}), 30286, "Read 2 of 4 - Native error: 30286"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.NativeError(), c.code);
    EXPECT_EQ(c.e.Message(), c.message);
    EXPECT_STREQ(c.e.what(), c.message);
    // The text alone, for a caller that quotes the failure in its own.
    const std::string message = c.message;
    EXPECT_EQ(c.e.Text(), message.substr(0, message.rfind(" - Native error:")));
  }
}

TEST(EZORException, CaughtAsStdExceptionAndSharedBetweenThreads) {
  try {
    throw EZORException(zor::err::kMemoryOverrun);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Memory overrun detected - Native error: 30137");
  }
  // Copies share one immutable message; reading it from many threads at once
  // is safe (the sanitizer build would flag a race).
  const EZORException original(zor::err::kMemoryReallocFailed, {"inner"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([original] {
      for (int i = 0; i < 1000; ++i) {
        EZORException copy = original;
        ASSERT_EQ(copy.Message(), "ReallocMem error: inner - Native error: 30014");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(original.what(), EZORException(original).what());  // the same text, not a copy
  EZORException source(ZORError{1, "x"});
  EZORException moved = std::move(source);
  EXPECT_STREQ(source.what(), "x - Native error: 00001");  // a "move" copies
  EXPECT_STREQ(moved.what(), "x - Native error: 00001");
}

}  // namespace
