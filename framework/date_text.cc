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

namespace zetfw {

namespace {

constexpr int kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
// Day number (counted from 0001-01-01 as day 1) of TDateTime 0.
constexpr int64_t kDateDelta = 693594;
constexpr double kMSecsPerDay = 86400000.0;

char16_t Wide(char c) { return zet::Cp1252ToWideChar(static_cast<unsigned char>(c)); }

WideString TwoDigits(int value) {
  WideString text = IntStr(value);
  return text.size() < 2 ? u"0" + text : text;
}

// --- the class library's scanner -------------------------------------------

struct Scanner {
  std::u16string_view s;
  size_t pos = 0;

  bool AtEnd() const { return pos >= s.size(); }
  void Blanks() {
    while (pos < s.size() && s[pos] == u' ') ++pos;
  }
  // Up to four digits' worth of a number (the reader stops once the value
  // reaches 1000), with the count of digits read.
  bool Number(int* value, int* digits) {
    Blanks();
    size_t i = pos;
    int n = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && n < 1000) {
      n = n * 10 + (s[i] - u'0');
      ++i;
    }
    if (i == pos) return false;
    *digits = static_cast<int>(i - pos);
    *value = n;
    pos = i;
    return true;
  }
  bool Char(char16_t c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool String(std::u16string_view word) {
    Blanks();
    if (word.empty() || s.size() - pos < word.size()) return false;
    if (zet::WideUpperCase(s.substr(pos, word.size())) != zet::WideUpperCase(word)) return false;
    pos += word.size();
    return true;
  }
};

int CurrentYear() {
  int year = 0, month = 0, day = 0;
  TryDecodeDate(Today(), &year, &month, &day);
  return year;
}

bool ScanDate(Scanner& sc, TDateTime* date, const zet::FormatSettings& fs) {
  const char16_t separator = Wide(fs.DateSeparator);
  const zet::DateOrder order = fs.GetDateOrder();
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  if (!sc.Number(&n1, &l1) || !sc.Char(separator) || !sc.Number(&n2, &l2)) return false;
  int year = 0, month = 0, day = 0, year_length = 0;
  if (sc.Char(separator)) {
    if (!sc.Number(&n3, &l3)) return false;
    switch (order) {
      case zet::DateOrder::kMonthDayYear: year = n3, year_length = l3, month = n1, day = n2; break;
      case zet::DateOrder::kDayMonthYear: year = n3, year_length = l3, month = n2, day = n1; break;
      case zet::DateOrder::kYearMonthDay: year = n1, year_length = l1, month = n2, day = n3; break;
    }
  } else {
    year = CurrentYear();
    year_length = 4;
    if (order == zet::DateOrder::kDayMonthYear) {
      day = n1, month = n2;
    } else {
      month = n1, day = n2;
    }
  }
  sc.Char(separator);
  sc.Blanks();
  if (year_length <= 2) {
    const int window = fs.TwoDigitYearCenturyWindow;
    const int base = CurrentYear() - window;
    year += base / 100 * 100;
    if (window > 0 && year < base) year += 100;
  }
  return TryEncodeDate(year, month, day, date);
}

bool ScanTime(Scanner& sc, TDateTime* time, const zet::FormatSettings& fs) {
  const WideString am = zet::AnsiToWide(fs.TimeAMString);
  const WideString pm = zet::AnsiToWide(fs.TimePMString);
  int base_hour = -1;
  if (sc.String(am) || sc.String(u"AM")) {
    base_hour = 0;
  } else if (sc.String(pm) || sc.String(u"PM")) {
    base_hour = 12;
  }
  if (base_hour >= 0) sc.Blanks();
  int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  if (!sc.Number(&hour, &digits)) return false;
  const char16_t separator = Wide(fs.TimeSeparator);
  if (sc.Char(separator)) {
    if (!sc.Number(&minute, &digits)) return false;
    if (sc.Char(separator)) {
      if (!sc.Number(&second, &digits)) return false;
      if (sc.Char(Wide(fs.DecimalSeparator))) {
        if (!sc.Number(&msec, &digits)) return false;
      }
    }
  }
  if (base_hour < 0) {
    if (sc.String(am) || sc.String(u"AM")) {
      base_hour = 0;
    } else if (sc.String(pm) || sc.String(u"PM")) {
      base_hour = 12;
    }
  }
  if (base_hour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base_hour;
  }
  sc.Blanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

// The written forms accepted when the user's settings reject a date:
// month/day/year, year-month-day, day.month.year.
TDateTime FallbackDate(std::u16string_view text) {
  int year = 0, month = 0, day = 0;
  auto year_of = [](WideString part) { return StrInt(CutTok(part, u" ")); };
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
  return TryEncodeDate(year, month, day, &date) ? date : 0;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const int leap = IsLeapYear(year) ? 1 : 0;
  return kCumulativeDays[leap][month] - kCumulativeDays[leap][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime* date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  const int64_t y = year - 1;
  const int64_t days = y * 365 + y / 4 - y / 100 + y / 400 +
                       kCumulativeDays[IsLeapYear(year) ? 1 : 0][month - 1] + day;
  *date = static_cast<TDateTime>(days - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime* time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999) {
    return false;
  }
  *time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

bool TryDecodeDate(TDateTime date, int* year, int* month, int* day) {
  if (!std::isfinite(date) || std::trunc(date) < -693593.0 || date >= 2958466.0) return false;
  // Days since 1970-01-01, then the civil calendar by eras of 400 years.
  int64_t z = static_cast<int64_t>(std::trunc(date)) - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  *year = static_cast<int>(y);
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
  return true;
}

void DecodeTime(TDateTime time, int* hour, int* minute, int* second, int* msec) {
  double fraction = std::isfinite(time) ? std::fabs(time - std::trunc(time)) : 0.0;
  int64_t ms = static_cast<int64_t>(std::nearbyint(fraction * kMSecsPerDay));
  if (ms >= 86400000) ms = 86400000 - 1;
  *hour = static_cast<int>(ms / 3600000);
  *minute = static_cast<int>(ms / 60000 % 60);
  *second = static_cast<int>(ms / 1000 % 60);
  *msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  TDateTime date = 0, time = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, &date);
  TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000), &time);
  return date + time;
}

TDateTime Today() { return std::trunc(Now()); }

bool TryStrToDate(std::u16string_view text, TDateTime* date, const zet::FormatSettings& fs) {
  Scanner sc{text};
  return ScanDate(sc, date, fs) && sc.AtEnd();
}

bool TryStrToTime(std::u16string_view text, TDateTime* time, const zet::FormatSettings& fs) {
  Scanner sc{text};
  return ScanTime(sc, time, fs) && sc.AtEnd();
}

bool TryStrToDateTime(std::u16string_view text, TDateTime* value, const zet::FormatSettings& fs) {
  Scanner sc{text};
  TDateTime date = 0, time = 0;
  if (ScanDate(sc, &date, fs)) {
    if (sc.AtEnd() || (ScanTime(sc, &time, fs) && sc.AtEnd())) {
      *value = date >= 0 ? date + time : date - time;
      return true;
    }
  }
  return TryStrToTime(text, value, fs);
}

WideString FormatDateTime(std::u16string_view format, TDateTime value,
                          const zet::FormatSettings& fs) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (!TryDecodeDate(value, &year, &month, &day)) year = month = day = 0;
  DecodeTime(value, &hour, &minute, &second, &msec);
  int weekday = 0;  // 0 is Sunday
  if (year != 0) {
    int64_t days = static_cast<int64_t>(std::trunc(value));
    weekday = static_cast<int>(((days - 1) % 7 + 7) % 7);  // 1899-12-30 was a Saturday
  }
  const WideString lower_format = zet::WideLowerCase(format);
  const bool twelve_hour = lower_format.find(u"am/pm") != WideString::npos ||
                           lower_format.find(u"a/p") != WideString::npos ||
                           lower_format.find(u"ampm") != WideString::npos;

  WideString out;
  if (format.empty()) format = u"c";
  size_t i = 0;
  char16_t last = 0;  // the last date or time letter, so "m" after "h" means minutes
  auto run = [&](char16_t letter) {
    size_t n = 0;
    while (i + n < format.size() && zet::WideCharLower(format[i + n]) == letter) ++n;
    return n;
  };
  while (i < format.size()) {
    const char16_t c = format[i];
    const char16_t lc = zet::WideCharLower(c);
    if (c == u'"' || c == u'\'') {
      size_t end = format.find(c, i + 1);
      if (end == std::u16string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (lc == u'c') {
      out += FormatDateTime(zet::AnsiToWide(fs.ShortDateFormat), value, fs);
      if (std::trunc(value) != value) {
        out += u' ';
        out += FormatDateTime(zet::AnsiToWide(fs.LongTimeFormat), value, fs);
      }
      ++i;
      last = 0;
      continue;
    }
    if (lc == u'd') {
      size_t n = run(u'd');
      i += n;
      if (n == 1) out += IntStr(day);
      else if (n == 2) out += TwoDigits(day);
      else if (n == 3) out += zet::AnsiToWide(fs.ShortDayNames[weekday]);
      else if (n == 4) out += zet::AnsiToWide(fs.LongDayNames[weekday]);
      else if (n == 5) out += FormatDateTime(zet::AnsiToWide(fs.ShortDateFormat), value, fs);
      else out += FormatDateTime(zet::AnsiToWide(fs.LongDateFormat), value, fs);
      last = u'd';
      continue;
    }
    if (lc == u'm') {
      size_t n = run(u'm');
      i += n;
      if (last == u'h' && n <= 2) {
        out += n == 1 ? IntStr(minute) : TwoDigits(minute);
      } else if (n == 1) {
        out += IntStr(month);
      } else if (n == 2) {
        out += TwoDigits(month);
      } else if (month >= 1 && n == 3) {
        out += zet::AnsiToWide(fs.ShortMonthNames[month - 1]);
      } else if (month >= 1) {
        out += zet::AnsiToWide(fs.LongMonthNames[month - 1]);
      }
      last = u'm';
      continue;
    }
    if (lc == u'y') {
      size_t n = run(u'y');
      i += n;
      if (n <= 2) {
        out += TwoDigits(year % 100);
      } else {
        WideString y = IntStr(year);
        while (y.size() < 4) y = u"0" + y;
        out += y;
      }
      last = u'y';
      continue;
    }
    if (lc == u'h' || lc == u'n' || lc == u's' || lc == u'z') {
      size_t n = run(lc);
      i += n;
      int v = lc == u'n' ? minute : lc == u's' ? second : lc == u'z' ? msec : hour;
      if (lc == u'h' && twelve_hour) v = v % 12 == 0 ? 12 : v % 12;
      if (lc == u'z') {
        WideString ms = IntStr(v);
        if (n >= 3) {
          while (ms.size() < 3) ms = u"0" + ms;
        }
        out += ms;
      } else {
        out += n == 1 ? IntStr(v) : TwoDigits(v);
      }
      last = lc;
      continue;
    }
    if (lc == u't') {
      size_t n = run(u't');
      i += n;
      out += FormatDateTime(zet::AnsiToWide(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat),
                            value, fs);
      continue;
    }
    if (lc == u'a') {
      std::u16string_view rest = lower_format;
      rest = rest.substr(i);
      const bool after_noon = hour >= 12;
      if (rest.substr(0, 5) == u"am/pm") {
        WideString word = after_noon ? u"pm" : u"am";
        if (c == u'A') word = zet::WideUpperCase(word);
        out += word;
        i += 5;
      } else if (rest.substr(0, 3) == u"a/p") {
        WideString word = after_noon ? u"p" : u"a";
        if (c == u'A') word = zet::WideUpperCase(word);
        out += word;
        i += 3;
      } else if (rest.substr(0, 4) == u"ampm") {
        out += zet::AnsiToWide(after_noon ? fs.TimePMString : fs.TimeAMString);
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c == u'/') {
      out += Wide(fs.DateSeparator);
    } else if (c == u':') {
      out += Wide(fs.TimeSeparator);
    } else {
      out += c;
    }
    ++i;
  }
  return out;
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
  if (TryStrToTime(GetTok(text, u" ", 2), &time, *fs)) return time;
  return 0;
}

TDateTime StrDateTime(std::u16string_view text) {
  WideString trimmed = TrimText(text);
  if (trimmed.empty()) return 0;
  TDateTime value = 0;
  if (TryStrToDateTime(trimmed, &value, *zet::GetFormatSettings())) return value;
  WideString rest = trimmed;
  WideString date_part = CutTok(rest, u" ");
  return StrDate(date_part) + StrTime(rest);
}

TDateTime AddDate(int count, std::u16string_view unit, TDateTime value) {
  if (value == 0) return 0;
  const char16_t letter = unit.empty() ? u'\0' : zet::WideCharUpper(unit.front());
  if (letter == u'D' || letter == u'T') return value + count;
  if (letter == u'W') return value + 7.0 * count;
  int months = 0;
  switch (letter) {
    case u'M': months = count; break;
    case u'Q': months = 3 * count; break;
    case u'S': months = 6 * count; break;
    case u'J':
    case u'Y': months = 12 * count; break;
    default: break;
  }
  int year = 0, month = 0, day = 0;
  if (!TryDecodeDate(value, &year, &month, &day)) return 0;
  const TDateTime time_of_day = value - std::trunc(value);
  int64_t total = int64_t{year} * 12 + (month - 1) + months;
  int64_t new_year = total >= 0 ? total / 12 : (total - 11) / 12;
  int new_month = static_cast<int>(total - new_year * 12) + 1;
  if (new_year < 1 || new_year > 9999) return 0;
  day = std::min(day, DaysInMonth(static_cast<int>(new_year), new_month));
  TDateTime date = 0;
  if (!TryEncodeDate(static_cast<int>(new_year), new_month, day, &date)) return 0;
  return date + time_of_day;
}

bool LeapYear(int year) {
  if (year >= 50 && year <= 99) year += 1900;
  else if (year >= 0 && year < 50) year += 2000;
  return IsLeapYear(year);
}

TDateTime BuildDate() {
  struct stat info;
  if (stat(zet::WideToUtf8(ProgramFile()).c_str(), &info) != 0) return 0;
  return static_cast<double>(info.st_mtim.tv_sec) / 86400.0 + 25569.0;
}

}  // namespace zetfw
