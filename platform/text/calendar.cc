// The calendar: civil dates to day numbers and back with the era-based
// algorithm (400-year cycles of 146097 days, computed from 1970-01-01 and
// shifted so that 0001-01-01 is day 1). Every integer conversion of a
// double is preceded by a range check, so no input reaches undefined
// behaviour.
#include "platform/text/calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace zet {
namespace {

// Days from 1970-01-01 to a civil date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
}

// Day number of 1970-01-01 (0001-01-01 is day 1).
constexpr int64_t kUnixEpochDay = 719163;

// The value's whole day as a day number, or false outside the calendar.
// The bound check comes first, so the conversion to an integer is defined.
bool WholeDayNumber(TDateTime value, int64_t& day_number) {
  if (!std::isfinite(value) || std::fabs(value) > 1e7) return false;
  day_number = static_cast<int64_t>(std::trunc(value)) + kDateDelta;
  return day_number >= 1 && day_number <= kMaxDayNumber;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryDateToDayNumber(int year, int month, int day, int32_t& day_number) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  day_number = static_cast<int32_t>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDay);
  return true;
}

bool DayNumberToDate(int64_t day_number, int& year, int& month, int& day) {
  if (day_number < 1 || day_number > kMaxDayNumber) return false;
  CivilFromDays(day_number - kUnixEpochDay, year, month, day);
  return true;
}

int DayNumberDayOfWeek(int64_t day_number) {
  int64_t r = day_number % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  int32_t day_number = 0;
  if (!TryDateToDayNumber(year, month, day, day_number)) return false;
  value = static_cast<TDateTime>(day_number - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    return false;
  }
  const int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  value = static_cast<TDateTime>(ms) / kMSecsPerDay;
  return true;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

bool TryDecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t day_number = 0;
  return WholeDayNumber(value, day_number) && DayNumberToDate(day_number, year, month, day);
}

int32_t TimeOfDayMSecs(TDateTime value) {
  if (!std::isfinite(value)) return 0;
  // Subtracting the whole part is exact; the product is taken in extended
  // precision so that only the final rounding (ties to even) decides.
  const long double fraction = std::fabs(static_cast<long double>(value) - std::trunc(static_cast<long double>(value)));
  return static_cast<int32_t>(std::nearbyint(fraction * kMSecsPerDay));
}

void SplitMSecs(int32_t msecs, int& hour, int& minute, int& second, int& msec) {
  hour = msecs / 3600000;
  minute = msecs / 60000 % 60;
  second = msecs / 1000 % 60;
  msec = msecs % 1000;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  const int32_t ms = TimeOfDayMSecs(value);
  SplitMSecs(ms == kMSecsPerDay ? 0 : ms, hour, minute, second, msec);
}

bool TryDateTimeToDayMSecs(TDateTime value, int32_t& day_number, int32_t& msecs) {
  int64_t day = 0;
  if (!WholeDayNumber(value, day)) return false;
  int32_t ms = TimeOfDayMSecs(value);
  if (ms == kMSecsPerDay) {
    // The next midnight in time is the next day number whichever side of
    // 1899-12-30 the value lies on.
    ms = 0;
    if (++day > kMaxDayNumber) return false;
  }
  day_number = static_cast<int32_t>(day);
  msecs = ms;
  return true;
}

bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts) {
  int32_t day_number = 0, ms = 0;
  if (!TryDateTimeToDayMSecs(value, day_number, ms)) return false;
  DateTimeParts p;
  DayNumberToDate(day_number, p.year, p.month, p.day);
  SplitMSecs(ms, p.hour, p.minute, p.second, p.msec);
  p.day_of_week = DayNumberDayOfWeek(day_number);
  parts = p;
  return true;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TDateTime date = 0, time = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // A leap second reads as the last second of its minute.
  TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                static_cast<int>(ms < 0 ? 0 : ms), time);
  return date + time;
}

TDateTime Today() { return std::trunc(Now()); }

}  // namespace zet
