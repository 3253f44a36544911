// Calendar arithmetic: day numbers from civil dates with the usual
// era-based algorithm (400-year cycles of 146097 days), shifted so that
// 0001-01-01 is day 1.
#include "platform/db/date_time.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/db/db_error.h"

namespace zetdb {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the very end of the year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; the year
  // within the era then stays in 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day within the March-based year, 0 for 1 March. The factor 153 over 5 follows the run of
  // 31- and 30-day months: 1 January is month 10, so (1530 + 2) / 5 gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and the day within it 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil step by step, and must keep to the same March-based year and the same
// offset.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing by 365: day 135080 of an era becomes
  // 135080 - 92 + 3 - 0 = 134991, which gives year 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February move back to the calendar year they belong to, reversing the shift made
  // when encoding.
  year = static_cast<int>(y + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

// 1970-01-01 as a day number of the 0001-01-01 = 1 count.
const int64_t kUnixEpochDay = DaysFromCivil(1, 1, 1) * -1 + 1;

[[noreturn]] void InvalidValue() { throw EConvertError("Invalid date and time value"); }

void PutU16(uint8_t* p, uint16_t v) {
  // Low byte first whatever the host's byte order: 2024 (0x07E8) is written as E8 07.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; the 0 also means that no day can be valid in such a month.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Leaves out untouched when the date is refused, so callers must look at the result before using
// it.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  const int64_t day_number = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixEpochDay;
  out = static_cast<double>(day_number - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    return false;
  }
  // The time is a fraction of a day, always below 1: 06:00 gives 0.25. It carries no sign; whoever
  // joins it to a date must handle days before day zero.
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError(msg::kDateEncodeError);
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(msg::kTimeEncodeError);
  return v;
}

bool IsValidDateTime(double value) {
  // Before 1899-12-30 a time of day lies below the day's whole number, so
  // the first day reaches down to (but excludes) one day below it.
  return std::isfinite(value) && value > kMinDateTime - 1 && value < kMaxDateTime + 1e-8;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  if (!IsValidDateTime(value)) InvalidValue();
  // The whole part is cut toward zero and the fraction taken without its sign, because the time
  // runs forward even on negative days: -1.25 is 06:00 on 1899-12-29, and -0.25 means the same as
  // 0.25.
  double whole = std::trunc(value);
  double ms = std::nearbyint(std::fabs(value - whole) * kMSecsPerDay);
  // A fraction that rounds up to a whole day belongs to the next day.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    whole += value < 0 ? -1 : 1;
  }
  TTimeStamp ts;
  ts.Date = static_cast<int32_t>(whole) + kDateDelta;
  ts.Time = static_cast<int32_t>(ms);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  const double days = static_cast<double>(ts.Date) - kDateDelta;
  const double frac = static_cast<double>(ts.Time) / kMSecsPerDay;
  // On negative days the time is subtracted to enlarge the fraction: day -1 at 06:00 is -1.25,
  // while adding would give -0.75, which reads as 18:00 on day zero.
  return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& ts) {
  // Computed in double, since the millisecond count of present-day dates is far beyond 32 bits.
  return static_cast<double>(ts.Date) * kMSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // Date counts from 1, so anything less than one full day has no valid stamp.
  if (!std::isfinite(msecs) || msecs < kMSecsPerDay || msecs >= (kDateDelta + kMaxDateTime + 1) * kMSecsPerDay) {
    InvalidValue();
  }
  TTimeStamp ts;
  const double days = std::floor(msecs / kMSecsPerDay);
  ts.Date = static_cast<int32_t>(days);
  // What remains after the whole days; a fraction of a millisecond is dropped, not rounded.
  ts.Time = static_cast<int32_t>(msecs - days * kMSecsPerDay);
  return ts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // Decoding through the stamp rounds to the millisecond first, as DecodeTime does, so date and
  // time agree when a value just short of midnight rolls over.
  const TTimeStamp ts = DateTimeToTimeStamp(value);
  CivilFromDays(static_cast<int64_t>(ts.Date) - kUnixEpochDay, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  // The stamp's time is always less than a full day, so the hour cannot reach 24. For example,
  // 45296789 splits into 12:34:56.789.
  int32_t ms = DateTimeToTimeStamp(value).Time;
  hour = ms / 3600000;
  ms %= 3600000;
  minute = ms / 60000;
  ms %= 60000;
  second = ms / 1000;
  msec = ms % 1000;
}

int DayOfWeek(TDateTime value) {
  const int32_t d = DateTimeToTimeStamp(value).Date;
  // Day 1 (0001-01-01) was a Monday.
  return static_cast<int>(d % 7) + 1;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, z);
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(y);
  ts.Month = static_cast<uint16_t>(m);
  ts.Day = static_cast<uint16_t>(d);
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(n);
  ts.Second = static_cast<uint16_t>(s);
  // Fractions holds milliseconds, and SQLTimeStampToDateTime reads it the same way.
  ts.Fractions = static_cast<uint32_t>(z);
  return ts;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
  // The all-zero stamp is the null stamp; it reads as day zero.
  if (ts.Year == 0 && ts.Month == 0 && ts.Day == 0 && ts.Hour == 0 && ts.Minute == 0 && ts.Second == 0 &&
      ts.Fractions == 0) {
    return 0;
  }
  TDateTime date = 0, time = 0;
  // Any Fractions above 999 is passed as 1000, which TryEncodeTime refuses; casting a huge
  // unsigned value directly could turn it negative or otherwise change it.
  if (!TryEncodeDate(ts.Year, ts.Month, ts.Day, date) ||
      !TryEncodeTime(ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions > 999 ? 1000 : ts.Fractions),
                     time)) {
    InvalidValue();
  }
  // Follows the same sign rule as TimeStampToDateTime.
  return date < 0 ? date - time : date + time;
}

// Writes exactly 16 bytes, which the caller must provide. Going field by field keeps the layout
// independent of struct padding and byte order.
void EncodeSQLTimeStamp(const TSQLTimeStamp& ts, uint8_t* out) {
  PutU16(out, static_cast<uint16_t>(ts.Year));
  PutU16(out + 2, ts.Month);
  PutU16(out + 4, ts.Day);
  PutU16(out + 6, ts.Hour);
  PutU16(out + 8, ts.Minute);
  PutU16(out + 10, ts.Second);
  // The 32-bit fraction goes out as two halves, low half first; DecodeSQLTimeStamp joins them in
  // the same order.
  PutU16(out + 12, static_cast<uint16_t>(ts.Fractions));
  PutU16(out + 14, static_cast<uint16_t>(ts.Fractions >> 16));
}

TSQLTimeStamp DecodeSQLTimeStamp(const uint8_t* in) {
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(GetU16(in));
  ts.Month = GetU16(in + 2);
  ts.Day = GetU16(in + 4);
  ts.Hour = GetU16(in + 6);
  ts.Minute = GetU16(in + 8);
  ts.Second = GetU16(in + 10);
  ts.Fractions = static_cast<uint32_t>(GetU16(in + 12)) | (static_cast<uint32_t>(GetU16(in + 14)) << 16);
  return ts;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Taken from the same clock reading as the local time, so the two cannot straddle a second.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TDateTime d = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // A leap second may be reported as 60, which EncodeTime would refuse, so it is held at 59. A
  // clock set before 1970 can give a negative remainder, which becomes 0.
  TDateTime tm = EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                            static_cast<int>(ms < 0 ? 0 : ms));
  return d + tm;
}

TDateTime Date() { return std::trunc(Now()); }

}  // namespace zetdb
