// The data set's exchange forms of date and time columns, and the engine's.
//
// The data-set framework hands a date column over as its day number
// (0001-01-01 is day 1, as in the engine), a time column as milliseconds of
// the day, and a date-time column as a double of milliseconds counted from
// day 0: day number × 86400000 + milliseconds of the day. The engine keeps a
// date-time as day number and milliseconds (TZORDateTime).
//
// A time that rounds up to 24:00 is midnight of the next day: a date-time
// moves to the next day, a time column (which has no day) reads 00:00. So a
// value never comes back a day short, and no stored time reaches 86400000.
// Values outside the engine's calendar, NaN and infinities raise 42004
// "Invalid date-time value".
#pragma once

#include <cstdint>

#include "engine/core/values/zor_date_time.h"

namespace zor {

TZORDateTime NativeDateTimeToZORDateTime(double msecs);
double ZORDateTimeToNativeDateTime(const TZORDateTime& value);
// 0 .. 86400000 milliseconds (the last is 00:00).
int32_t NativeTimeToZORTime(int32_t msecs);

}  // namespace zor
