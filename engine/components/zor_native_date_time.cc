// Date-time columns between the data set's exchange form and the engine's.
#include "engine/components/zor_native_date_time.h"

#include <cmath>

#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

[[noreturn]] void RaiseInvalid() { throw EZORException(err::kNativeDateTimeInvalid); }

}  // namespace

TZORDateTime NativeDateTimeToZORDateTime(double msecs) {
  // Day 1 (0001-01-01) up to the last day of 9999.
  constexpr double kLastDay = 3652059;
  if (!std::isfinite(msecs) || msecs < kMSecsPerDay || msecs >= (kLastDay + 1) * kMSecsPerDay) RaiseInvalid();
  double days = std::floor(msecs / kMSecsPerDay);
  // Halves go to the even millisecond, as every rounding of the engine.
  double time = std::nearbyint(msecs - days * kMSecsPerDay);
  if (time >= kMSecsPerDay) {
    days += 1;
    time -= kMSecsPerDay;
  }
  if (days > kLastDay) RaiseInvalid();
  return {static_cast<int32_t>(days), static_cast<int32_t>(time)};
}

double ZORDateTimeToNativeDateTime(const TZORDateTime& value) {
  return static_cast<double>(value.Date) * kMSecsPerDay + value.Time;
}

int32_t NativeTimeToZORTime(int32_t msecs) {
  if (msecs < 0 || msecs > kMSecsPerDay) RaiseInvalid();
  return msecs == kMSecsPerDay ? 0 : msecs;
}

}  // namespace zor
