// Writing is the shared formatter's (platform/text/date_text.h); the engine
// only adds its error for values outside the calendar.
//
// Reading stays the engine's own: its dates and times are stricter than the
// shared reader's, and SQL text relies on that. No blanks may stand around
// the separators ("1 / 2 / 2020" is not a date), a fraction after the
// seconds counts milliseconds as written ("10:20:30.5" is 30 s 5 ms, as
// SQL text has always been read, where the shared reader takes digits of a
// second), no separator may follow the year, and a date-time whose date
// reads but whose time does not is refused rather than tried again as a
// time alone. The year rules (an omitted year, two-digit years) are the
// shared ones.
#include "engine/core/text/zor_date_text.h"

#include <string>

#include "engine/core/text/zor_calendar.h"
#include "platform/text/case_map.h"
#include "platform/text/date_text.h"

namespace zor {
namespace {

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view prefix) {
  if (prefix.empty() || pos > s.size() || s.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (zet::AsciiUpperChar(s[pos + i]) != zet::AsciiUpperChar(prefix[i])) return false;
  }
  return true;
}

// --- Reading ---------------------------------------------------------------

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void SkipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool Char(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // One to nine digits; `digits` receives their count.
  bool Number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (digits == 9) return false;
      value = value * 10 + (s_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  bool Word(std::string_view w) {
    if (StartsWithNoCase(s_, pos_, w)) {
      pos_ += w.size();
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool ScanDate(Scanner& sc, const zet::FormatSettings& s, zet::TDateTime& value) {
  sc.SkipBlanks();
  int n[3] = {0, 0, 0};
  int len[3] = {0, 0, 0};
  if (!sc.Number(n[0], len[0]) || !sc.Char(s.DateSeparator) || !sc.Number(n[1], len[1])) return false;
  int count = 2;
  if (sc.Char(s.DateSeparator)) {
    if (!sc.Number(n[2], len[2])) return false;
    count = 3;
  }
  int y = 0, m = 0, d = 0;
  switch (s.GetDateOrder()) {
    case zet::DateOrder::kMonthDayYear:
      m = n[0];
      d = n[1];
      y = count == 3 ? zet::ExpandTwoDigitYear(n[2], len[2], s) : zet::CurrentYear();
      break;
    case zet::DateOrder::kDayMonthYear:
      d = n[0];
      m = n[1];
      y = count == 3 ? zet::ExpandTwoDigitYear(n[2], len[2], s) : zet::CurrentYear();
      break;
    case zet::DateOrder::kYearMonthDay:
      if (count == 3) {
        y = zet::ExpandTwoDigitYear(n[0], len[0], s);
        m = n[1];
        d = n[2];
      } else {
        y = zet::CurrentYear();
        m = n[0];
        d = n[1];
      }
      break;
  }
  return TryEncodeDate(y, m, d, value);
}

bool ScanAmPm(Scanner& sc, const zet::FormatSettings& s, int& base_hour) {
  if ((!s.TimeAMString.empty() && sc.Word(s.TimeAMString)) || sc.Word("AM")) {
    base_hour = 0;
    return true;
  }
  if ((!s.TimePMString.empty() && sc.Word(s.TimePMString)) || sc.Word("PM")) {
    base_hour = 12;
    return true;
  }
  return false;
}

bool ScanTime(Scanner& sc, const zet::FormatSettings& s, zet::TDateTime& value) {
  sc.SkipBlanks();
  int base_hour = -1;
  if (ScanAmPm(sc, s, base_hour)) sc.SkipBlanks();
  int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  if (!sc.Number(hour, digits)) return false;
  if (sc.Char(s.TimeSeparator)) {
    if (!sc.Number(minute, digits)) return false;
    if (sc.Char(s.TimeSeparator)) {
      if (!sc.Number(second, digits)) return false;
      if (sc.Char(s.DecimalSeparator) && !sc.Number(msec, digits)) return false;
    }
  }
  if (base_hour < 0) {
    sc.SkipBlanks();
    ScanAmPm(sc, s, base_hour);
  }
  if (base_hour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base_hour;
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, value);
}

}  // namespace

zet::AnsiString FormatDateTime(std::string_view format, zet::TDateTime value, const zet::FormatSettings& settings) {
  zet::AnsiString text;
  if (!zet::TryFormatDateTime(format, value, settings, text)) throw EConvertError(err::kDateTextInvalidDate);
  return text;
}

zet::AnsiString DateToStr(zet::TDateTime value, const zet::FormatSettings& settings) {
  return FormatDateTime("ddddd", value, settings);
}

zet::AnsiString TimeToStr(zet::TDateTime value, const zet::FormatSettings& settings) {
  return FormatDateTime("tt", value, settings);
}

zet::AnsiString DateTimeToStr(zet::TDateTime value, const zet::FormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

bool TryStrToDate(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings) {
  Scanner sc(text);
  zet::TDateTime v = 0;
  if (!ScanDate(sc, settings, v)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  value = v;
  return true;
}

bool TryStrToTime(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings) {
  Scanner sc(text);
  zet::TDateTime v = 0;
  if (!ScanTime(sc, settings, v) || !sc.AtEnd()) return false;
  value = v;
  return true;
}

bool TryStrToDateTime(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings) {
  Scanner sc(text);
  zet::TDateTime date = 0, time = 0;
  if (!ScanDate(sc, settings, date)) {
    sc.set_pos(0);
    if (!ScanTime(sc, settings, time) || !sc.AtEnd()) return false;
    value = time;
    return true;
  }
  sc.SkipBlanks();
  if (!sc.AtEnd() && (!ScanTime(sc, settings, time) || !sc.AtEnd())) return false;
  value = date >= 0 ? date + time : date - time;
  return true;
}

}  // namespace zor
