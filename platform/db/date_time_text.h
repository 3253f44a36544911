// Date and time text as the class library writes and reads it, with the
// formats, names and separators of a zet::FormatSettings.
//
// FormatDateTime understands: c (short date and long time, the time left
// out at midnight), d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh (12-hour when
// an am/pm specifier follows), n nn, s ss, z zzz, t (short time),
// tt (long time), am/pm, a/p, ampm, "/" and ":" (the settings'
// separators) and text in single or double quotes. Letters are
// case-insensitive; other characters are copied.
//
// The readers take the numbers of a date in the order of ShortDateFormat,
// separated by the settings' DateSeparator (a missing year is the current
// one; a two-digit year falls into the settings' century window), and a
// time as hours, minutes and optional seconds and milliseconds separated by
// TimeSeparator (and "." before the milliseconds), with an optional AM/PM
// marker. Anything else fails.
#pragma once

#include <string_view>

#include "platform/db/date_time.h"
#include "platform/text/basic_types.h"
#include "platform/text/format_settings.h"

namespace zetdb {

zet::AnsiString FormatDateTime(std::string_view format, TDateTime value, const zet::FormatSettings& fs);
zet::AnsiString FormatDateTime(std::string_view format, TDateTime value);

zet::AnsiString DateToStr(TDateTime value, const zet::FormatSettings& fs);      // "ddddd"
zet::AnsiString TimeToStr(TDateTime value, const zet::FormatSettings& fs);      // "tt"
zet::AnsiString DateTimeToStr(TDateTime value, const zet::FormatSettings& fs);  // "c"
zet::AnsiString DateToStr(TDateTime value);
zet::AnsiString TimeToStr(TDateTime value);
zet::AnsiString DateTimeToStr(TDateTime value);

bool TryStrToDate(std::string_view text, TDateTime& out, const zet::FormatSettings& fs);
bool TryStrToTime(std::string_view text, TDateTime& out, const zet::FormatSettings& fs);
bool TryStrToDateTime(std::string_view text, TDateTime& out, const zet::FormatSettings& fs);

// EConvertError "'%s' is not a valid date" (time, date and time).
TDateTime StrToDate(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToTime(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToDateTime(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);

}  // namespace zetdb
