// The calendar behind TDateTime: day numbers of civil dates, encoding a date
// or a time of day as a TDateTime and decoding it back, leap years, month
// lengths and weekdays. The one home of these rules; the data-set framework,
// the application framework and the date texts build on it.
//
// Day numbers count from 0001-01-01 (day 1) in the proleptic Gregorian
// calendar up to 9999-12-31 (day kMaxDayNumber); TDateTime 0 (1899-12-30)
// is day kDateDelta. A TDateTime's whole part is the day, its fraction the
// time of day. Before 1899-12-30 the fraction still counts away from zero,
// so -1.25 is 1899-12-29 06:00 (CombineDateTime builds such values).
//
// Nothing here raises: impossible parts, values outside the calendar, NaN
// and infinities answer false, so each caller raises its own error.
#pragma once

#include <cstdint>

#include "platform/text/basic_types.h"

namespace zet {

inline constexpr int32_t kDateDelta = 693594;       // day number of 1899-12-30
inline constexpr int32_t kMaxDayNumber = 3652059;   // day number of 9999-12-31
inline constexpr int32_t kMSecsPerDay = 86400000;

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// The day number of a date of years 1..9999; false for impossible parts.
bool TryDateToDayNumber(int year, int month, int day, int32_t& day_number);
// The date of a day number; false (parts untouched) outside 1..kMaxDayNumber.
bool DayNumberToDate(int64_t day_number, int& year, int& month, int& day);
// 1 (Sunday) to 7 (Saturday) for any day number (day 1 was a Monday).
int DayNumberDayOfWeek(int64_t day_number);

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// A date (whole) with a time of day (0 <= time < 1): the time is added away
// from zero, so it is subtracted before 1899-12-30.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// The calendar date of the value's whole part, the time of day ignored (a
// time that rounds to the next midnight does not move the date); false
// outside the calendar and for NaN and infinities.
bool TryDecodeDate(TDateTime value, int& year, int& month, int& day);
// The magnitude of the value's fraction in milliseconds, rounded half to
// even: 0 to kMSecsPerDay inclusive (a full day when the fraction rounds up
// to it). 0 for NaN and infinities.
int32_t TimeOfDayMSecs(TDateTime value);
// Milliseconds of a day (0 <= msecs < kMSecsPerDay) as clock parts.
void SplitMSecs(int32_t msecs, int& hour, int& minute, int& second, int& msec);
// The time of day rounded to the millisecond; a fraction that rounds up to
// a whole day reads as midnight.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// The day number and the milliseconds of the day of a value, rounded to the
// millisecond; a time that rounds up to the next midnight moves to day + 1
// (the following day in time, on either side of 1899-12-30). False outside
// the calendar and for NaN and infinities.
bool TryDateTimeToDayMSecs(TDateTime value, int32_t& day_number, int32_t& msecs);

// Every part of a value at once, as the date formats need them. The time is
// rounded to the millisecond first and a time that rounds up to the next
// midnight moves the date to the next day (TryDateTimeToDayMSecs), so the
// parts always name the instant nearest the value.
struct DateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int day_of_week = 0;  // 1 (Sunday) to 7; 0 when the parts hold no date
};
bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts);

// The present moment and today at midnight, from the system clock in local
// time.
TDateTime Now();
TDateTime Today();

}  // namespace zet
