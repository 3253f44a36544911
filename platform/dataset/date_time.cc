// Time stamps and the framework's errors over the shared calendar
// (platform/text/calendar.h).
#include "platform/dataset/date_time.h"

#include <cmath>

#include "platform/dataset/db_error.h"

namespace zetdb {
namespace {

// Converts between TDateTime doubles, day-and-millisecond stamps, plain millisecond counts and
// broken-down fields. The shared calendar does the arithmetic, and refusals become EConvertError
// here. DateTimeToTimeStamp is the common gate for splitting a TDateTime: the date, time, weekday
// and SQL stamp conversions all pass through it and so share one range check and one rounding. The
// byte routines at the end copy fields without checking them.
[[noreturn]] void InvalidValue() { throw EConvertError("Invalid date and time value"); }

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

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
  TTimeStamp ts;
  // The range check must come first: it stops NaN and infinities before the conversion to
  // integers.
  if (!IsValidDateTime(value) || !zet::TryDateTimeToDayMSecs(value, ts.Date, ts.Time)) InvalidValue();
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  const double days = static_cast<double>(ts.Date) - kDateDelta;
  // Plain addition would fail before 1899-12-30: day -1 plus 0.25 is -0.75, which reads as 18:00
  // on the 30th, while 06:00 on the 29th is -1.25.
  return zet::CombineDateTime(days, static_cast<double>(ts.Time) / kMSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& ts) {
  return static_cast<double>(ts.Date) * kMSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // Day numbers start at 1, so counts below one full day are refused. The upper bound lies just
  // under the start of day 3652060, the day after 9999-12-31.
  if (!std::isfinite(msecs) || msecs < kMSecsPerDay || msecs >= (kDateDelta + kMaxDateTime + 1) * kMSecsPerDay) {
    InvalidValue();
  }
  TTimeStamp ts;
  const double days = std::floor(msecs / kMSecsPerDay);
  ts.Date = static_cast<int32_t>(days);
  // The cast drops a fraction of a millisecond instead of rounding it: 1500.7 ms into day 1 gives
  // Date 1, Time 1500.
  ts.Time = static_cast<int32_t>(msecs - days * kMSecsPerDay);
  return ts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  zet::DayNumberToDate(DateTimeToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  zet::SplitMSecs(DateTimeToTimeStamp(value).Time, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) { return zet::DayNumberDayOfWeek(DateTimeToTimeStamp(value).Date); }

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDate(value, y, m, d);
  // Both calls round the same value alike, so a time that rounds up to midnight gives the next day
  // together with 00:00:00.000.
  DecodeTime(value, h, n, s, z);
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(y);
  ts.Month = static_cast<uint16_t>(m);
  ts.Day = static_cast<uint16_t>(d);
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(n);
  ts.Second = static_cast<uint16_t>(s);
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
  // Fractions is unsigned 32-bit, and a huge count could turn negative as an int. Capping at 1000
  // keeps it out of range, so it is refused.
  if (!TryEncodeDate(ts.Year, ts.Month, ts.Day, date) ||
      !TryEncodeTime(ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions > 999 ? 1000 : ts.Fractions),
                     time)) {
    InvalidValue();
  }
  return zet::CombineDateTime(date, time);
}

// The caller provides kSQLTimeStampSize bytes. Writing byte by byte makes the layout independent
// of the host's byte order and alignment.
void EncodeSQLTimeStamp(const TSQLTimeStamp& ts, uint8_t* out) {
  PutU16(out, static_cast<uint16_t>(ts.Year));
  PutU16(out + 2, ts.Month);
  PutU16(out + 4, ts.Day);
  PutU16(out + 6, ts.Hour);
  PutU16(out + 8, ts.Minute);
  PutU16(out + 10, ts.Second);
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

}  // namespace zetdb
