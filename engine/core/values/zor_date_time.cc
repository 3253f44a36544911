#include "engine/core/values/zor_date_time.h"

#include <cmath>

#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

int32_t CheckedInt32(int64_t v, const ZORError& overflow) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow(overflow);
  return static_cast<int32_t>(v);
}

// Round(Frac(x) * 86400000) in extended precision, ties to even. The result
// lies in [-86400000, 86400000]. The calendar rounds the fraction's
// magnitude; rounding ties to even is symmetric, so the sign goes back on
// afterwards.
int32_t RoundedMilliseconds(zet::TDateTime x) {
  if (!std::isfinite(x)) throw EInvalidOp(err::kDateTimeToZORTimeInvalid);
  const int32_t ms = zet::TimeOfDayMSecs(x);
  return x < 0 ? -ms : ms;
}

}  // namespace

int32_t DateTimeToZORDate(zet::TDateTime x) {
  if (std::isnan(x)) throw EInvalidOp(err::kDateTimeToZORDateInvalid);
  // Far beyond the int32 range: refuse before converting to an integer.
  if (!(std::fabs(x) < 0x1p62)) throw EIntOverflow(err::kDateTimeToZORDateOverflow);
  return CheckedInt32(static_cast<int64_t>(std::trunc(x)) + kZORDateDelta, err::kDateTimeToZORDateOverflow);
}

zet::TDateTime ZORDateToDateTime(int32_t d) {
  return static_cast<zet::TDateTime>(CheckedInt32(int64_t{d} - kZORDateDelta, err::kZORDateToDateTimeOverflow));
}

int32_t DateTimeToZORTime(zet::TDateTime x) {
  int32_t ms = RoundedMilliseconds(x);
  return ms == kMSecsPerDay || ms == -kMSecsPerDay ? 0 : ms;
}

zet::TDateTime ZORTimeToDateTime(int32_t ms) {
  const double days = static_cast<double>(ms) / kMSecsPerDay;
  return days - std::trunc(days);
}

TZORDateTime DateTimeToZORDateTime(zet::TDateTime x) {
  TZORDateTime dt;
  dt.Date = DateTimeToZORDate(x);
  dt.Time = RoundedMilliseconds(x);
  // Whether the value is before or after 1899-12-30, a full day of time is
  // the midnight that starts the next day number.
  if (dt.Time == kMSecsPerDay || dt.Time == -kMSecsPerDay) {
    dt.Date = CheckedInt32(int64_t{dt.Date} + 1, err::kDateTimeToZORDateTimeOverflow);
    dt.Time = 0;
  }
  return dt;
}

zet::TDateTime ZORDateTimeToDateTime(const TZORDateTime& dt) {
  return ZORDateToDateTime(dt.Date) + ZORTimeToDateTime(dt.Time);
}

}  // namespace zor
