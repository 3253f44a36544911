// The data-set framework's date texts: the shared formatter and readers
// with the framework's errors and the process-wide settings.
#include "platform/dataset/date_time_text.h"

#include "platform/dataset/db_error.h"

namespace zetdb {
namespace {

// Wraps the shared formatter and readers so that failure raises EConvertError instead of returning
// false. The formatting calls funnel into the three-argument FormatDateTime, which checks the
// range, and the StrTo functions report through Invalid, which puts the rejected text into the
// message. Overloads without settings fetch the process-wide ones on each call and forward to the
// overload that takes them.
[[noreturn]] void Invalid(const char* message, std::string_view text) {
  throw EConvertError(FormatMessage(message, {text}));
}

}  // namespace

zet::AnsiString FormatDateTime(std::string_view format, TDateTime value, const zet::FormatSettings& fs) {
  zet::AnsiString text;
  // The range is tested before the formatter runs, so NaN or a value outside the calendar never
  // reaches it. Both failures raise the same message.
  if (!IsValidDateTime(value) || !zet::TryFormatDateTime(format, value, fs, text)) {
    throw EConvertError("Invalid date and time value");
  }
  return text;
}

zet::AnsiString FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, *zet::GetFormatSettings());
}

zet::AnsiString DateToStr(TDateTime value, const zet::FormatSettings& fs) {
  return FormatDateTime("ddddd", value, fs);
}
zet::AnsiString TimeToStr(TDateTime value, const zet::FormatSettings& fs) { return FormatDateTime("tt", value, fs); }
zet::AnsiString DateTimeToStr(TDateTime value, const zet::FormatSettings& fs) {
  return FormatDateTime("c", value, fs);
}
zet::AnsiString DateToStr(TDateTime value) { return DateToStr(value, *zet::GetFormatSettings()); }
zet::AnsiString TimeToStr(TDateTime value) { return TimeToStr(value, *zet::GetFormatSettings()); }
zet::AnsiString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, *zet::GetFormatSettings()); }

TDateTime StrToDate(std::string_view text, const zet::FormatSettings& fs) {
  TDateTime v;
  // Invalid does not return, so v is read only after the reader has succeeded. For the text abc
  // the message is "'abc' is not a valid date".
  if (!TryStrToDate(text, v, fs)) Invalid(msg::kInvalidDate, text);
  return v;
}
TDateTime StrToTime(std::string_view text, const zet::FormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(text, v, fs)) Invalid(msg::kInvalidTime, text);
  return v;
}
TDateTime StrToDateTime(std::string_view text, const zet::FormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, fs)) Invalid(msg::kInvalidDateTime, text);
  return v;
}
TDateTime StrToDate(std::string_view text) { return StrToDate(text, *zet::GetFormatSettings()); }
TDateTime StrToTime(std::string_view text) { return StrToTime(text, *zet::GetFormatSettings()); }
TDateTime StrToDateTime(std::string_view text) { return StrToDateTime(text, *zet::GetFormatSettings()); }

}  // namespace zetdb
