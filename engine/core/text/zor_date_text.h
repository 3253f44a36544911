// Date and time text in the user's formats, as the rest of the program
// writes and reads it (the engine's conversions of dates to and from text go through
// here, under the process-wide zet::FormatSettings unless told otherwise).
//
// Writing: FormatDateTime with the format letters of FormatSettings:
//   d dd ddd dddd       day, two digits, short and long day name
//   ddddd dddddd        ShortDateFormat, LongDateFormat
//   m mm mmm mmmm       month, two digits, short and long month name
//                       (m and mm right after an hour are minutes)
//   yy yyyy             two- and four-digit year
//   h hh n nn s ss      hour, minute, second (12-hour when an am/pm marker
//                       follows the hour)
//   z zzz               milliseconds
//   t tt                ShortTimeFormat, LongTimeFormat
//   c                   ShortDateFormat, then LongTimeFormat unless midnight
//   am/pm a/p ampm      the marker in the case written, or
//                       TimeAMString/TimePMString
//   / :                 DateSeparator, TimeSeparator
//   "text" 'text'       literal text
// Letters are case-insensitive; every other character is copied. The
// formatter is the shared one (platform/text/date_text.h); a date outside
// years 1..9999 raises EConvertError 40032 "Invalid date". A time that rounds up to midnight
// counts as the next day.
//
// Reading: numbers separated by DateSeparator in the order of
// ShortDateFormat (day-month-year, month-day-year or year-month-day), the
// year optional (then the current year) and a one- or two-digit year placed
// within TwoDigitYearCenturyWindow of the current year; times as
// hour[:minute[:second[.msec]]] with TimeSeparator and DecimalSeparator and
// an optional am/pm marker before or after; a date-time is a date, blanks
// and a time. Leading and trailing blanks are allowed. Text that does not
// read, or names an impossible date or time, answers false.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/format_settings.h"

namespace zor {

zet::AnsiString FormatDateTime(std::string_view format, zet::TDateTime value, const zet::FormatSettings& settings);
zet::AnsiString DateToStr(zet::TDateTime value, const zet::FormatSettings& settings);      // ShortDateFormat
zet::AnsiString TimeToStr(zet::TDateTime value, const zet::FormatSettings& settings);      // LongTimeFormat
zet::AnsiString DateTimeToStr(zet::TDateTime value, const zet::FormatSettings& settings);  // "c"

bool TryStrToDate(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings);
bool TryStrToTime(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings);
bool TryStrToDateTime(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings);

}  // namespace zor
