// Dates and times as text, tolerant of what users type, and date arithmetic
// by unit letter.
//
// Dates are TDateTime numbers: days since 1899-12-30
// with the time of day as the fraction; 0 stands for "no date". The strict
// conversions (TryStrToDate and friends) follow the shared reader's rules
// under a FormatSettings: numbers separated by the date or time separator,
// in the order of the short date format, two-digit years placed by the
// century window, a missing year taken as the current one. The tolerant
// conversions (StrDate, StrTime, StrDateTime) try the strict ones under the
// user's settings first and then fall back to the common written forms
// ("3/5/2019", "2019-03-05", "5.3.2019"), so the same text reads the same
// under any locale. Nothing here raises for bad input. The calendar and the
// strict rules themselves are platform/text/calendar.h and date_text.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/calendar.h"
#include "platform/text/format_settings.h"

namespace zetfw {

using zet::TDateTime;
using zet::WideString;

// The local date and time now, and today's date.
using zet::Now;
using zet::Today;

// The strict conversions under `settings`.
bool TryStrToDate(std::u16string_view text, TDateTime* date, const zet::FormatSettings& settings);
bool TryStrToTime(std::u16string_view text, TDateTime* time, const zet::FormatSettings& settings);
bool TryStrToDateTime(std::u16string_view text, TDateTime* value,
                      const zet::FormatSettings& settings);

// Formats with the format letters of FormatSettings (platform/text/
// date_text.h). A value outside the calendar formats as no date (zero
// numbers, no names) with its time of day.
WideString FormatDateTime(std::u16string_view format, TDateTime value,
                          const zet::FormatSettings& settings);
// Short date format and long time format of the user's settings.
WideString DateToStr(TDateTime value);
WideString TimeToStr(TDateTime value);

// Tolerant conversions; 0 when nothing can be read.
TDateTime StrDate(std::u16string_view text);
TDateTime StrTime(std::u16string_view text);
TDateTime StrDateTime(std::u16string_view text);

// Adds `count` units to `value`: "D"/"T" days, "W" weeks, "M" months, "Q"
// quarters, "S" half-years, "J"/"Y" years (either case). Months and years
// keep the day where the target month has it, else its last day; the time
// of day is kept on either side of 1899-12-30. A zero date, a value outside
// the calendar, or a result outside it (years 1 to 9999) gives 0, for any
// count.
TDateTime AddDate(int count, std::u16string_view unit, TDateTime value);

// Leap year test where 50..99 mean 1950..1999 and 0..49 mean 2000..2049.
bool LeapYear(int year);

// When the program file was built (its modification time), in universal
// time; 0 when unknown.
TDateTime BuildDate();

}  // namespace zetfw
