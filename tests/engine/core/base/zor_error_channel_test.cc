// Where the core's value and text routines meet what the platform would
// report with its own conversion and arithmetic errors, they raise the
// engine's exception: each failure is an EZORException of its kind with a
// code of its own, so callers catch one type and tell the sites apart.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_calendar.h"
#include "engine/core/text/zor_date_text.h"
#include "engine/core/text/zor_iso_date_time.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/values/zor_variant.h"
#include "platform/text/format_settings.h"

namespace {

using namespace zor;

// Whether the action raised an engine exception of the given kind; `code`
// gets the code of whatever engine exception it raised (0 for none).
template <class Kind>
bool RaisesKind(const std::function<void()>& action, int32_t& code) {
  try {
    action();
  } catch (const Kind& e) {
    code = e.NativeError();
    return true;
  } catch (const EZORException& e) {
    code = e.NativeError();
    return false;
  }
  code = 0;
  return false;
}

TEST(ErrorChannel, ValueAndTextFailuresAreEngineErrorsWithTheirCodes) {
  const zet::FormatSettings settings;
  zet::TDateTime moment = 0;
  TZORVariant smallest(bftSignedInt32);
  smallest.SetAsInteger(INT32_MIN);
  const struct {
    const char* what;
    std::function<void()> action;
    int kind;  // 0 EConvertError, 1 EIntOverflow, 2 EInvalidOp
    int32_t code;
  } cases[] = {
      {"month 13", [] { EncodeDate(2024, 13, 1); }, 0, 40030},
      {"ISO date of month 13", [&] { ParseIsoDate("2019-13-01", moment); }, 0, 40030},
      {"hour 24", [] { EncodeTime(24, 0, 0, 0); }, 0, 40031},
      {"a date before year 1 as text", [&] { FormatDateTime("yyyy", -700000, settings); }, 0, 40032},
      {"a day beyond int32", [] { DateTimeToZORDate(1e300); }, 1, 40033},
      {"NaN as a day", [] { DateTimeToZORDate(NAN); }, 2, 40034},
      {"the null date as TDateTime", [] { ZORDateToDateTime(kZORNullDate); }, 1, 40035},
      {"infinity as a time", [] { DateTimeToZORTime(INFINITY); }, 2, 40036},
      {"negating the smallest integer", [&] { smallest.InvertValue(); }, 1, 40038},
  };
  for (const auto& c : cases) {
    int32_t code = -1;
    const bool kind = c.kind == 0   ? RaisesKind<EConvertError>(c.action, code)
                      : c.kind == 1 ? RaisesKind<EIntOverflow>(c.action, code)
                                    : RaisesKind<EInvalidOp>(c.action, code);
    EXPECT_TRUE(kind) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

}  // namespace
