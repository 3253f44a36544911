// Date and time text as the program writes and reads it, with the
// formats, names and separators of a zet::FormatSettings: the data-set
// framework's face of platform/text/date_text.h (which describes the format
// letters and what the readers accept), with its errors.
#pragma once

#include <string_view>

#include "platform/dataset/date_time.h"
#include "platform/text/basic_types.h"
#include "platform/text/date_text.h"
#include "platform/text/format_settings.h"

namespace zetdb {

// EConvertError "Invalid date and time value" outside the calendar.
zet::AnsiString FormatDateTime(std::string_view format, TDateTime value, const zet::FormatSettings& fs);
zet::AnsiString FormatDateTime(std::string_view format, TDateTime value);

zet::AnsiString DateToStr(TDateTime value, const zet::FormatSettings& fs);      // "ddddd"
zet::AnsiString TimeToStr(TDateTime value, const zet::FormatSettings& fs);      // "tt"
zet::AnsiString DateTimeToStr(TDateTime value, const zet::FormatSettings& fs);  // "c"
zet::AnsiString DateToStr(TDateTime value);
zet::AnsiString TimeToStr(TDateTime value);
zet::AnsiString DateTimeToStr(TDateTime value);

using zet::TryStrToDate;
using zet::TryStrToDateTime;
using zet::TryStrToTime;

// EConvertError "'%s' is not a valid date" (time, date and time).
TDateTime StrToDate(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToTime(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToDateTime(std::string_view text, const zet::FormatSettings& fs);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);

}  // namespace zetdb
