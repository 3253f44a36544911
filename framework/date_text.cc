/*
 * Turns text into TDateTime numbers and back, and moves dates by calendar units. The strict
 * readers narrow the text to the ANSI code page and leave the parsing to the zet functions,
 * reporting failure by their bool. The tolerant readers call them first with the user's settings
 * and return 0 on failure, so a caller cannot tell unreadable text from empty text. StrDateTime
 * falls back on StrDate and StrTime when its own strict attempt fails.
 */
#include "framework/date_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "framework/folders.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "platform/text/date_text.h"

namespace zetfw {

namespace {

// The written forms accepted when the user's settings reject a date:
// month/day/year, year-month-day, day.month.year.
TDateTime FallbackDate(std::u16string_view text) {
  int year = 0, month = 0, day = 0;
  auto year_of = [](WideString part) { return StrInt(CutTok(part, u" ")); };
  // The first separator found, tried in the order slash, hyphen, dot, fixes the order of the
  // parts. The year is cut at a blank, so a time behind it does no harm: "5.3.2019 14:30" splits
  // at the dots into 5, 3 and "2019 14:30", which gives 2019.
  if (text.find(u'/') != std::u16string_view::npos) {
    month = StrInt(GetTok(text, u"/", 1));
    day = StrInt(GetTok(text, u"/", 2));
    year = year_of(GetTok(text, u"/", 3));
  } else if (text.find(u'-') != std::u16string_view::npos) {
    year = year_of(GetTok(text, u"-", 1));
    month = StrInt(GetTok(text, u"-", 2));
    day = StrInt(GetTok(text, u"-", 3));
  } else if (text.find(u'.') != std::u16string_view::npos) {
    day = StrInt(GetTok(text, u".", 1));
    month = StrInt(GetTok(text, u".", 2));
    year = year_of(GetTok(text, u".", 3));
  }
  TDateTime date = 0;
  if (year == 0 || month == 0 || day == 0) return 0;
  return zet::TryEncodeDate(year, month, day, date) ? date : 0;
}

}  // namespace

bool TryStrToDate(std::u16string_view text, TDateTime* date, const zet::FormatSettings& fs) {
  return zet::TryStrToDate(zet::WideToAnsi(text), *date, fs);
}

bool TryStrToTime(std::u16string_view text, TDateTime* time, const zet::FormatSettings& fs) {
  return zet::TryStrToTime(zet::WideToAnsi(text), *time, fs);
}

bool TryStrToDateTime(std::u16string_view text, TDateTime* value, const zet::FormatSettings& fs) {
  return zet::TryStrToDateTime(zet::WideToAnsi(text), *value, fs);
}

WideString FormatDateTime(std::u16string_view format, TDateTime value,
                          const zet::FormatSettings& fs) {
  zet::DateTimeParts parts;
  if (!zet::TryDecodeDateTime(value, parts)) {
    // The parts are cleared because the failed decode may have filled some of them; only the time
    // of day is then put back.
    parts = {};
    zet::DecodeTime(value, parts.hour, parts.minute, parts.second, parts.msec);
  }
  return zet::FormatDateTimeParts(format, parts, fs);
}

WideString DateToStr(TDateTime value) {
  auto fs = zet::GetFormatSettings();
  return FormatDateTime(zet::AnsiToWide(fs->ShortDateFormat), value, *fs);
}

WideString TimeToStr(TDateTime value) {
  auto fs = zet::GetFormatSettings();
  return FormatDateTime(zet::AnsiToWide(fs->LongTimeFormat), value, *fs);
}

TDateTime StrDate(std::u16string_view text) {
  if (text.empty()) return 0;
  TDateTime date = 0;
  if (TryStrToDate(text, &date, *zet::GetFormatSettings())) return date;
  return FallbackDate(text);
}

TDateTime StrTime(std::u16string_view text) {
  if (text.empty()) return 0;
  auto fs = zet::GetFormatSettings();
  TDateTime time = 0;
  if (TryStrToTime(text, &time, *fs)) return time;
  // The text may be a date with a time, so its second blank-separated token gets a try: "5.3.2019
  // 14:30" yields 14:30.
  if (TryStrToTime(GetTok(text, u" ", 2), &time, *fs)) return time;
  return 0;
}

TDateTime StrDateTime(std::u16string_view text) {
  WideString trimmed = TrimText(text);
  if (trimmed.empty()) return 0;
  TDateTime value = 0;
  if (TryStrToDateTime(trimmed, &value, *zet::GetFormatSettings())) return value;
  WideString rest = trimmed;
  // CutTok removes the date token from rest, which leaves the time for StrTime. A half that cannot
  // be read adds 0, so the other one still counts.
  WideString date_part = CutTok(rest, u" ");
  return StrDate(date_part) + StrTime(rest);
}

TDateTime AddDate(int count, std::u16string_view unit, TDateTime value) {
  if (value == 0) return 0;
  int year = 0, month = 0, day = 0;
  if (!zet::TryDecodeDate(value, year, month, day)) return 0;
  // Before 1899-12-30 the fraction counts away from zero, so the time of day
  // is its magnitude; CombineDateTime puts it back on the right side.
  const TDateTime time_of_day = std::fabs(value - std::trunc(value));
  // Counts are widened first: a year's worth of int's range in months (or
  // weeks in days) must give "no date", not overflow into some date.
  const char16_t letter = unit.empty() ? u'\0' : zet::WideCharUpper(unit.front());
  int64_t days = 0, months = 0;
  switch (letter) {
    case u'D':
    case u'T': days = count; break;
    case u'W': days = int64_t{7} * count; break;
    case u'M': months = count; break;
    case u'Q': months = int64_t{3} * count; break;
    case u'S': months = int64_t{6} * count; break;
    case u'J':
    case u'Y': months = int64_t{12} * count; break;
    default: break;
  }
  if (days != 0) {
    int32_t day_number = 0;
    if (!zet::TryDateToDayNumber(year, month, day, day_number) ||
        !zet::DayNumberToDate(day_number + days, year, month, day))
      return 0;
  } else {
    // Months are counted from year 0, so a change of year falls out of one division. For
    // 2019-01-31 plus one month, 2019 * 12 + 0 + 1 = 24229 gives year 2019 and month 2, and day 31
    // drops to 28. An unknown unit letter also arrives here, with months 0, and leaves the date as
    // it was.
    const int64_t total = int64_t{year} * 12 + (month - 1) + months;
    const int64_t new_year = total >= 0 ? total / 12 : (total - 11) / 12;
    if (new_year < 1 || new_year > 9999) return 0;
    year = static_cast<int>(new_year);
    month = static_cast<int>(total - new_year * 12) + 1;
    day = std::min(day, zet::DaysInMonth(year, month));
  }
  TDateTime date = 0;
  if (!zet::TryEncodeDate(year, month, day, date)) return 0;
  return zet::CombineDateTime(date, time_of_day);
}

bool LeapYear(int year) {
  if (year >= 50 && year <= 99) year += 1900;
  else if (year >= 0 && year < 50) year += 2000;
  return zet::IsLeapYear(year);
}

TDateTime BuildDate() {
  struct stat info;
  if (stat(zet::WideToUtf8(ProgramFile()).c_str(), &info) != 0) return 0;
  // A day has 86400 seconds and 25569 is the TDateTime of 1970-01-01, so a file time of 43200
  // seconds gives 25569.5, noon of that day.
  return static_cast<double>(info.st_mtim.tv_sec) / 86400.0 + 25569.0;
}

}  // namespace zetfw
