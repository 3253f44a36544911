/*
 * Converts between Gregorian calendar fields and zet::TDateTime, whose whole part counts days and
 * whose fraction holds the time. Dates pass through an engine day number, which kZORDateDelta
 * shifts to and from the TDateTime day. The Try encoders return false for bad fields and leave the
 * output alone, while the plain encoders throw EConvertError. Below zero the fraction still counts
 * forward through the day, so the sign is handled apart from the time.
 */
#include "engine/core/zor_calendar.h"

#include <cmath>

#include "engine/core/zor_date_time.h"

namespace zor {
namespace {

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Engine day number (0001-01-01 = 1) of a valid date.
int64_t DayNumber(int year, int month, int day) {
  const bool leap = IsLeapYear(year);
  int64_t n = day;
  for (int m = 1; m < month; ++m) n += kMonthDays[leap][m - 1];
  const int64_t y = year - 1;
  // Adds the leap days of the finished years. For 2000-03-01, n is 1 + 31 + 29 = 61 and y is 1999,
  // giving 729635 + 499 - 19 + 4 + 61 = 730180.
  return y * 365 + y / 4 - y / 100 + y / 400 + n;
}

// Last day of 9999.
constexpr int64_t kMaxDay = 3652059;

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, zet::TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  value = static_cast<zet::TDateTime>(DayNumber(year, month, day) - kZORDateDelta);
  return true;
}

zet::TDateTime EncodeDate(int year, int month, int day) {
  zet::TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) throw EConvertError("Invalid argument to date encode");
  return value;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, zet::TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    return false;
  }
  const int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  value = static_cast<zet::TDateTime>(ms) / kMSecsPerDay;
  return true;
}

zet::TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  zet::TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, msec, value)) throw EConvertError("Invalid argument to time encode");
  return value;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       zet::TDateTime& value) {
  zet::TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  // The time extends the magnitude: day -2 plus a quarter of a day is -2.25, which truncates back
  // to -2. Plain addition would give -1.75 and decode as day -1.
  value = date >= 0 ? date + time : date - time;
  return true;
}

zet::TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  zet::TDateTime date = EncodeDate(year, month, day);
  zet::TDateTime time = EncodeTime(hour, minute, second, msec);
  return date >= 0 ? date + time : date - time;
}

bool DecodeZORDate(int64_t day, int& year, int& month, int& day_of_month) {
  if (day < 1 || day > kMaxDay) return false;
  // Whole 400-, 100-, 4- and 1-year cycles from 0001-01-01.
  int64_t d = day - 1;
  int64_t y = 1;
  y += 400 * (d / 146097);
  d %= 146097;
  int64_t c = d / 36524;
  // For 2000-12-31, day 730485, d is 146096 and c comes out as 4; unclamped, the result would be
  // 2001-01-01. With c = 3, d becomes 36524 and then 1460, where the second clamp acts.
  if (c == 4) c = 3;  // the last day of a 400-year cycle
  y += 100 * c;
  d -= c * 36524;
  y += 4 * (d / 1461);
  d %= 1461;
  int64_t one = d / 365;
  if (one == 4) one = 3;  // the last day of a leap cycle
  y += one;
  d -= one * 365;
  const bool leap = IsLeapYear(static_cast<int>(y));
  int m = 0;
  while (d >= kMonthDays[leap][m]) d -= kMonthDays[leap][m++];
  year = static_cast<int>(y);
  month = m + 1;
  day_of_month = static_cast<int>(d) + 1;
  return true;
}

bool DecodeDate(zet::TDateTime value, int& year, int& month, int& day) {
  // Bounding the value first keeps the cast to int64_t defined; DecodeZORDate makes the exact
  // range check.
  if (!std::isfinite(value) || std::fabs(value) > 1e7) return false;
  return DecodeZORDate(static_cast<int64_t>(std::trunc(value)) + kZORDateDelta, year, month, day);
}

void DecodeTime(zet::TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t ms = 0;
  if (std::isfinite(value)) {
    ms = DateTimeToZORTime(value);
    if (ms < 0) ms = -ms;
  }
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

// Returns 1 for Sunday to 7 for Saturday: day 1 gives 2, day 7 gives 1 and day -1 gives 7.
int ZORDayOfWeek(int64_t day) {
  // Day 1 (0001-01-01) was a Monday.
  int64_t r = day % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

}  // namespace zor
