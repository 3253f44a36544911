/*
 * Turns calendar parts into TDateTime values and back, leaving range checks to the zet functions.
 * The Try forms report failure as false, and the Encode forms wrap them and throw instead. A
 * combined date and time is built from separately encoded halves, joined according to the sign of
 * the date.
 */
#include "engine/core/text/zor_calendar.h"

#include <cmath>

#include "engine/core/values/zor_date_time.h"
#include "platform/text/calendar.h"

namespace zor {

// The calendar rules themselves live in the text layer, shared with the
// data-set framework and the application framework; the engine adds its
// own errors and the engine day numbers.

bool IsLeapYear(int year) { return zet::IsLeapYear(year); }

int DaysInMonth(int year, int month) { return zet::DaysInMonth(year, month); }

bool TryEncodeDate(int year, int month, int day, zet::TDateTime& value) {
  return zet::TryEncodeDate(year, month, day, value);
}

zet::TDateTime EncodeDate(int year, int month, int day) {
  zet::TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) throw EConvertError(err::kCalendarInvalidDate);
  return value;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, zet::TDateTime& value) {
  return zet::TryEncodeTime(hour, minute, second, msec, value);
}

zet::TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  zet::TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, msec, value)) throw EConvertError(err::kCalendarInvalidTime);
  return value;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       zet::TDateTime& value) {
  // Encoding into locals keeps the caller's value unchanged when either half is refused.
  zet::TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  // For day -1 at 06:00 this gives -1 - 0.25 = -1.25; adding would give -0.75, which reads as
  // 18:00 on day 0.
  value = date >= 0 ? date + time : date - time;
  return true;
}

zet::TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // The date is encoded first, so if both halves are impossible the date error is the one thrown.
  zet::TDateTime date = EncodeDate(year, month, day);
  zet::TDateTime time = EncodeTime(hour, minute, second, msec);
  return date >= 0 ? date + time : date - time;
}

// Takes an engine day number, not a TDateTime: 1899-12-30 is 693594 here, not 0.
bool DecodeZORDate(int64_t day, int& year, int& month, int& day_of_month) {
  return zet::DayNumberToDate(day, year, month, day_of_month);
}

bool DecodeDate(zet::TDateTime value, int& year, int& month, int& day) {
  return zet::TryDecodeDate(value, year, month, day);
}

void DecodeTime(zet::TDateTime value, int& hour, int& minute, int& second, int& msec) {
  // Stays zero for NaN and infinities, which therefore decode as midnight.
  int32_t ms = 0;
  if (std::isfinite(value)) {
    ms = DateTimeToZORTime(value);
    if (ms < 0) ms = -ms;
  }
  // For example, 37230005 ms splits into 10 h, 20 min, 30 s and 5 ms.
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

int ZORDayOfWeek(int64_t day) { return zet::DayNumberDayOfWeek(day); }

}  // namespace zor
