// Calendar arithmetic on TDateTime (a double: whole
// days since 1899-12-30 plus the fraction of the day) and its companion
// forms: TTimeStamp (day number from 0001-01-01 as day 1, milliseconds of
// the day) and TSQLTimeStamp (broken-down fields).
//
// The calendar is the proleptic Gregorian one from 0001-01-01 to
// 9999-12-31. A negative TDateTime reads as it always has: the
// whole part counts days back, the fraction (taken without its sign) is the
// time of day, so -1.25 is 1899-12-29 06:00.
//
// Values outside the calendar, NaN and infinities are refused with
// EConvertError instead of reaching integer conversions. The calendar itself
// (day numbers, leap years, encoding) is platform/text/calendar.h; this file
// adds the framework's time stamps and its errors.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text/basic_types.h"
#include "platform/text/calendar.h"

namespace zetdb {

using zet::TDateTime;

using zet::kDateDelta;  // days from 0001-01-01 (day 1) to 1899-12-30
using zet::kMSecsPerDay;
inline constexpr double kMinDateTime = -693593.0;          // 0001-01-01 00:00
inline constexpr double kMaxDateTime = 2958465.99999999;   // 9999-12-31 23:59:59.999

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number, 0001-01-01 = 1
};

struct TSQLTimeStamp {
  int16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0;  // milliseconds
};

// The 16-byte little-endian exchange form of TSQLTimeStamp.
inline constexpr int kSQLTimeStampSize = 16;
void EncodeSQLTimeStamp(const TSQLTimeStamp& ts, uint8_t* out);
TSQLTimeStamp DecodeSQLTimeStamp(const uint8_t* in);

using zet::DaysInMonth;
using zet::IsLeapYear;
using zet::TryEncodeDate;
using zet::TryEncodeTime;

TDateTime EncodeDate(int year, int month, int day);                 // EConvertError
TDateTime EncodeTime(int hour, int minute, int second, int msec);   // EConvertError

// The parts of the value rounded to the millisecond (a time that rounds up
// to midnight belongs to the next day); EConvertError outside the calendar.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// True for a finite value inside the calendar.
bool IsValidDateTime(double value);

TTimeStamp DateTimeToTimeStamp(TDateTime value);  // EConvertError outside the calendar
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
double TimeStampToMSecs(const TTimeStamp& ts);
TTimeStamp MSecsToTimeStamp(double msecs);        // EConvertError outside the calendar

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
// EConvertError for fields that form no date or time.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts);

// Today at midnight and the present moment, from the system clock in local
// time.
inline TDateTime Date() { return zet::Today(); }
using zet::Now;

}  // namespace zetdb
