// Date and time text in the program's formats, under a FormatSettings:
// the one formatter of the format letters and the one reader of typed dates
// and times. The data-set framework and the application framework wrap
// these with their own errors and fallbacks.
//
// Writing (FormatDateTime):
//   d dd ddd dddd       day, two digits, short and long day name
//   ddddd dddddd        ShortDateFormat, LongDateFormat
//   m mm mmm mmmm       month, two digits, short and long month name
//                       (m and mm right after an hour are minutes)
//   yy yyyy             two- and four-digit year
//   h hh n nn s ss      hour, minute, second; the hour runs 1..12 when an
//                       am/pm marker follows it (outside quotes)
//   z zzz               milliseconds, zzz with three digits
//   t tt                ShortTimeFormat, LongTimeFormat
//   c                   ShortDateFormat, then LongTimeFormat unless midnight
//   am/pm a/p           the marker, in the case the format writes it
//                       letter by letter ("Am/Pm" gives "Pm")
//   ampm                TimeAMString or TimePMString
//   / :                 DateSeparator, TimeSeparator
//   "text" 'text'       literal text
// Letters are case-insensitive; other characters are copied. Formats named
// by formats (a short date holding "c") nest two levels deep at most, so a
// format that names itself cannot loop. An empty format is "c".
//
// Reading: numbers separated by DateSeparator in the order of
// ShortDateFormat, the year optional (then the current one) and a one- or
// two-digit year placed within TwoDigitYearCenturyWindow of the current
// year, an optional separator after the year; a time as
// hour[:minute[:second[<DecimalSeparator>fraction]]] with TimeSeparator, the
// fraction being decimal digits of a second (up to three), and an am/pm
// marker (the settings' words or AM/PM, any case) before or after it; a
// date-time is a date and an optional time, or a time alone. Blanks may
// stand around every number and separator. Text that does not read, or
// names an impossible date or time, answers false and leaves the value
// untouched.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/calendar.h"
#include "platform/text/format_settings.h"

namespace zet {

// Formats decoded parts; zero parts (no date) give empty names.
AnsiString FormatDateTimeParts(std::string_view format, const DateTimeParts& parts, const FormatSettings& fs);
WideString FormatDateTimeParts(std::u16string_view format, const DateTimeParts& parts, const FormatSettings& fs);
// Formats a value (TryDecodeDateTime); false outside the calendar.
bool TryFormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs, AnsiString& text);

// The year of today in local time (what a date without a year takes).
int CurrentYear();
// A year read with `digits` digits: one or two digits are placed within
// TwoDigitYearCenturyWindow years before this year (the window 0: in this
// century), longer years stand as they are.
int ExpandTwoDigitYear(int year, int digits, const FormatSettings& fs);

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& fs);
bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& fs);
bool TryStrToDateTime(std::string_view text, TDateTime& value, const FormatSettings& fs);

}  // namespace zet
