// Calendar arithmetic on TDateTime (platform/text/basic_types.h): encoding
// a date or a time from its parts, and decoding it back.
//
// TDateTime counts days from 1899-12-30 (day 0) in the proleptic Gregorian
// calendar, years 1 to 9999, with the time of day as the fraction. Before
// day 0 the fraction carries the sign of the value, so -1.25 is 1899-12-29
// 06:00 (see zor_date_time.h); EncodeDateTime builds such values and the
// decoders read them.
//
// Impossible parts (month 13, hour 24, year 0) are refused: the Try forms
// answer false, the others raise EConvertError (zor_except.h) with 40030
// "Invalid argument to date encode" or 40031 "Invalid argument to time
// encode", the texts users know from date entry everywhere else.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_except.h"
#include "platform/text/basic_types.h"

namespace zor {

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, zet::TDateTime& value);
zet::TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(int hour, int minute, int second, int msec, zet::TDateTime& value);
zet::TDateTime EncodeTime(int hour, int minute, int second, int msec);
// The date with the time added away from zero (subtracted before day 0).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       zet::TDateTime& value);
zet::TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

// The parts of an engine day number (0001-01-01 is day 1); false outside
// years 1..9999.
bool DecodeZORDate(int64_t day, int& year, int& month, int& day_of_month);
// The calendar date of a TDateTime; false (parts untouched) outside years
// 1..9999 or for NaN and infinities.
bool DecodeDate(zet::TDateTime value, int& year, int& month, int& day);
// The time of day, rounded to the millisecond (the fraction's magnitude).
void DecodeTime(zet::TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 (Sunday) to 7 (Saturday) of an engine day number.
int ZORDayOfWeek(int64_t day);

}  // namespace zor
