// TZORDateTime: the engine's date-time form, and its conversions to and from
// TDateTime (platform/text/basic_types.h).
//
// The engine counts days from 0001-01-01 (day 1) and keeps the time of day
// as milliseconds, both as int32, so dates sort and compare as integers:
//   Date: day number; TDateTime's day 0 (1899-12-30) is day 693594
//   Time: milliseconds since midnight
// A bftDate value is Date alone, a bftTime value Time alone, a bftDateTime
// value both (8 bytes, Date first). The day number -2147483648 is the null
// date.
//
// TDateTime counts whole days since 1899-12-30 and keeps the time of day as
// the fraction. Before 1899-12-30 the fraction carries the sign of the value
// (-1.25 is 1899-12-29 06:00), and so does the engine's Time then: -1.25
// becomes Date 693593, Time -21600000, and converts back to -1.25.
//
// The conversions raise EIntOverflow ("Integer overflow", 40033, 40035,
// 40037) for days outside the int32 range and EInvalidOp ("Invalid floating
// point operation", 40034, 40036) for NaN and infinities: where integer
// arithmetic on TDateTime would trap, the engine reports instead.
#pragma once

#include <cstdint>

#include "platform/text/basic_types.h"
#include "platform/text/calendar.h"

namespace zor {

struct TZORDateTime {
  int32_t Date = 0;
  int32_t Time = 0;
  friend bool operator==(const TZORDateTime&, const TZORDateTime&) = default;
};
static_assert(sizeof(TZORDateTime) == 8, "a bftDateTime value is 8 bytes");

inline constexpr int32_t kZORNullDate = INT32_MIN;
// Day number of TDateTime 0 (1899-12-30).
inline constexpr int32_t kZORDateDelta = zet::kDateDelta;
inline constexpr int32_t kMSecsPerDay = zet::kMSecsPerDay;

// Whether `day` is a day of the calendar, 0001-01-01 (1) to 9999-12-31:
// the only days a date or date-time column holds. The null date is none,
// nor is any day number arithmetic pushes beyond the calendar.
inline bool IsCalendarDay(int32_t day) { return day >= 1 && day <= zet::kMaxDayNumber; }

// Trunc(x) + 693594 (truncation toward zero).
int32_t DateTimeToZORDate(zet::TDateTime x);
// d - 693594.
zet::TDateTime ZORDateToDateTime(int32_t d);
// Frac(x) * 86400000 rounded half to even (sign of x kept). A fraction that
// rounds to a whole day gives 0: midnight, not a 24th hour.
int32_t DateTimeToZORTime(zet::TDateTime x);
// Frac(ms / 86400000): 86400000 is 0.0.
zet::TDateTime ZORTimeToDateTime(int32_t ms);
// Both parts. A time that rounds to a whole day moves to midnight of the
// next day, so the conversion back never loses that day.
TZORDateTime DateTimeToZORDateTime(zet::TDateTime x);
zet::TDateTime ZORDateTimeToDateTime(const TZORDateTime& dt);

}  // namespace zor
