/*
 * Turns TDateTime values into text under a format string, and reads dates and times back, using
 * the separators, names and field order of a zet::FormatSettings. Formatting decodes the value
 * into a Parts once, then a Formatter walks the format and calls itself for specifiers that stand
 * for another format. Reading moves one Scanner through the text: ScanDate and ScanTime consume
 * what they recognise and stay where they stopped, so the TryStrTo functions must check that
 * nothing is left over. Those functions write their result only on success.
 */
#include "engine/core/zor_date_text.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "engine/core/zor_calendar.h"
#include "engine/core/zor_date_time.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

// Nested formats (ddddd inside ShortDateFormat ...) stop at this depth, so
// a format that names itself cannot recurse for ever.
constexpr int kMaxFormatDepth = 2;

char Upper(char c) { return zet::AsciiUpperChar(c); }

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view prefix) {
  // An empty prefix counts as no match, so callers never advance by zero characters. The size test
  // comes before the subtraction, which would otherwise wrap around.
  if (prefix.empty() || pos > s.size() || s.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(s[pos + i]) != Upper(prefix[i])) return false;
  }
  return true;
}

// Pads with zeros on the left but never cuts: 7 at width 3 gives 007, while 123 at width 1 stays
// 123.
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

struct Parts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  int day_of_week = 1;  // 1 = Sunday
};

// Whether the format (from `pos` on, outside quotes) has an am/pm marker,
// which turns h and hh into 12-hour clock hours.
bool HasAmPm(std::string_view f, size_t pos) {
  char quote = 0;
  for (size_t i = pos; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
    } else if (f[i] == '"' || f[i] == '\'') {
      quote = f[i];
    } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Keeps references to the settings and the parts, so both must outlive it. Output gathers in out_
// across nested Append calls, and Take moves it out, so Take comes last.
class Formatter {
 public:
  Formatter(const zet::FormatSettings& settings, const Parts& parts, bool midnight)
      : s_(settings), p_(parts), midnight_(midnight) {}

  void Append(std::string_view f, int depth) {
    // Looked up for each format string on its own: a marker in an outer format does not change the
    // hours of a nested one, nor the other way round.
    const bool twelve_hour = HasAmPm(f, 0);
    char last = 0;
    size_t i = 0;
    while (i < f.size()) {
      const char c = f[i];
      const char u = Upper(c);
      if (c == '"' || c == '\'') {
        const size_t end = f.find(c, i + 1);
        // A quote that is never closed takes the rest of the format as literal text.
        const size_t stop = end == std::string_view::npos ? f.size() : end;
        out_.append(f.substr(i + 1, stop - i - 1));
        i = stop == f.size() ? stop : stop + 1;
        continue;
      }
      if (c == '/') {
        out_.push_back(s_.DateSeparator);
        ++i;
        continue;
      }
      if (c == ':') {
        out_.push_back(s_.TimeSeparator);
        ++i;
        continue;
      }
      if (u == 'A') {
        if (StartsWithNoCase(f, i, "am/pm")) {
          // The word is copied from the format itself, so its letter case is kept: in "AM/PM",
          // offset 3 yields "PM" from noon on.
          const std::string_view word = f.substr(i + (p_.hour >= 12 ? 3 : 0), 2);
          out_.append(word);
          i += 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
          out_.push_back(f[i + (p_.hour >= 12 ? 2 : 0)]);
          i += 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
          // Unlike the two markers above, this one prints the strings from the settings.
          out_ += p_.hour >= 12 ? s_.TimePMString : s_.TimeAMString;
          i += 4;
        } else {
          out_.push_back(c);
          ++i;
        }
        continue;
      }
      // Letters that are no specifier are copied as they stand. They leave `last` alone, as do
      // quotes and separators, so the "mm" in "hh:mm" still sees the H before it.
      if (u < 'A' || u > 'Z' || std::string_view("YMDHNSZTC").find(u) == std::string_view::npos) {
        out_.push_back(c);
        ++i;
        continue;
      }
      size_t count = 1;
      while (i + count < f.size() && Upper(f[i + count]) == u) ++count;
      i += count;
      switch (u) {
        case 'Y':
          // One or two letters give the last two digits, so 2005 becomes 05; three or more give
          // 2005.
          if (count <= 2) {
            AppendNumber(out_, p_.year % 100, 2);
          } else {
            AppendNumber(out_, p_.year, 4);
          }
          break;
        case 'M':
          // M means minutes when the previous specifier was an hour, otherwise month. In
          // "yyyy-mm-dd hh:mm" the first "mm" follows Y and the second follows H.
          if (last == 'H') {
            AppendNumber(out_, p_.minute, count >= 2 ? 2 : 1);
          } else if (count <= 2) {
            AppendNumber(out_, p_.month, static_cast<int>(count));
          } else {
            out_ += count == 3 ? s_.ShortMonthNames[p_.month - 1] : s_.LongMonthNames[p_.month - 1];
          }
          break;
        case 'D':
          if (count <= 2) {
            AppendNumber(out_, p_.day, static_cast<int>(count));
          } else if (count == 3) {
            out_ += s_.ShortDayNames[p_.day_of_week - 1];
          } else if (count == 4) {
            out_ += s_.LongDayNames[p_.day_of_week - 1];
          } else if (depth < kMaxFormatDepth) {
            // Five letters stand for the short date format, six or more for the long one. At the
            // depth limit the specifier adds nothing.
            Append(count == 5 ? s_.ShortDateFormat : s_.LongDateFormat, depth + 1);
          }
          break;
        case 'H': {
          int h = p_.hour;
          if (twelve_hour) {
            // Maps 0 to 12, 12 to 12 and 13 to 1.
            h %= 12;
            if (h == 0) h = 12;
          }
          AppendNumber(out_, h, count >= 2 ? 2 : 1);
          break;
        }
        case 'N':
          AppendNumber(out_, p_.minute, count >= 2 ? 2 : 1);
          break;
        case 'S':
          AppendNumber(out_, p_.second, count >= 2 ? 2 : 1);
          break;
        case 'Z':
          AppendNumber(out_, p_.msec, count >= 3 ? 3 : 1);
          break;
        case 'T':
          if (depth < kMaxFormatDepth) Append(count == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, depth + 1);
          break;
        case 'C':
          if (depth < kMaxFormatDepth) {
            Append(s_.ShortDateFormat, depth + 1);
            // A value at exactly midnight prints as a date alone, without the blank and the time.
            if (!midnight_) {
              out_.push_back(' ');
              Append(s_.LongTimeFormat, depth + 1);
            }
          }
          break;
      }
      last = u;
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  const zet::FormatSettings& s_;
  const Parts& p_;
  bool midnight_;
  std::string out_;
};

int CurrentYear() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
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
      // Nine digits reach at most 999999999, which fits an int; a tenth makes the read fail with
      // the position already moved.
      if (digits == 9) return false;
      value = value * 10 + (s_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  // Matches a prefix and does not look for a word end: "AM" is consumed from "AMX" and leaves the
  // X for the caller's end check.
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

// Goes by the number of digits typed, not the value: "5" is expanded, but "0005" stays year 5.
int ExpandYear(int year, int digits, const zet::FormatSettings& s) {
  if (digits > 2) return year;
  const int current = CurrentYear();
  if (s.TwoDigitYearCenturyWindow == 0) return current - current % 100 + year;
  const int pivot = current - s.TwoDigitYearCenturyWindow;
  // Places the year in the hundred years that start at the pivot. With current year 2030 and a
  // window of 50 the pivot is 1980: 80 becomes 1980, while 79 first becomes 1979 and then moves to
  // 2079.
  year += pivot - pivot % 100;
  if (year < pivot) year += 100;
  return year;
}

bool ScanDate(Scanner& sc, const zet::FormatSettings& s, zet::TDateTime& value) {
  sc.SkipBlanks();
  int n[3] = {0, 0, 0};
  int len[3] = {0, 0, 0};
  if (!sc.Number(n[0], len[0]) || !sc.Char(s.DateSeparator) || !sc.Number(n[1], len[1])) return false;
  int count = 2;
  // The third number is optional, but a second separator demands it, so "1/2/" fails. With two
  // numbers the current year is used.
  if (sc.Char(s.DateSeparator)) {
    if (!sc.Number(n[2], len[2])) return false;
    count = 3;
  }
  int y = 0, m = 0, d = 0;
  switch (s.GetDateOrder()) {
    case zet::DateOrder::kMonthDayYear:
      m = n[0];
      d = n[1];
      y = count == 3 ? ExpandYear(n[2], len[2], s) : CurrentYear();
      break;
    case zet::DateOrder::kDayMonthYear:
      d = n[0];
      m = n[1];
      y = count == 3 ? ExpandYear(n[2], len[2], s) : CurrentYear();
      break;
    case zet::DateOrder::kYearMonthDay:
      if (count == 3) {
        y = ExpandYear(n[0], len[0], s);
        m = n[1];
        d = n[2];
      } else {
        // Without a year, the two numbers are month and day.
        y = CurrentYear();
        m = n[0];
        d = n[1];
      }
      break;
  }
  return TryEncodeDate(y, m, d, value);
}

// Tries the strings from the settings first, then plain AM and PM. Without a match base_hour keeps
// its value, which ScanTime relies on.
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
  // -1 means that no marker has been seen. One may stand before or after the time, and the second
  // look happens only if the first found none.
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
    // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM becomes 12 and 1 PM becomes
    // 13.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base_hour;
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, value);
}

bool DecodeParts(zet::TDateTime value, Parts& p) {
  // Must succeed before the parts are used: it guarantees a month from 1 to 12, which Append uses
  // to index the month names.
  if (!DecodeDate(value, p.year, p.month, p.day)) return false;
  DecodeTime(value, p.hour, p.minute, p.second, p.msec);
  p.day_of_week = ZORDayOfWeek(DateTimeToZORDate(value));
  return true;
}

}  // namespace

zet::AnsiString FormatDateTime(std::string_view format, zet::TDateTime value, const zet::FormatSettings& settings) {
  Parts parts;
  if (!DecodeParts(value, parts)) throw EConvertError("Invalid date");
  const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.msec == 0;
  Formatter f(settings, parts, midnight);
  f.Append(format.empty() ? std::string_view("c") : format, 0);
  return f.Take();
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
  // ScanTime skips trailing blanks itself, so the end check can follow directly; ScanDate does
  // not.
  if (!ScanTime(sc, settings, v) || !sc.AtEnd()) return false;
  value = v;
  return true;
}

bool TryStrToDateTime(std::string_view text, zet::TDateTime& value, const zet::FormatSettings& settings) {
  Scanner sc(text);
  zet::TDateTime date = 0, time = 0;
  if (!ScanDate(sc, settings, date)) {
    // ScanDate may have moved already: for "10:30" it reads the 10 before it misses the date
    // separator. The time has to be read from the start again.
    sc.set_pos(0);
    if (!ScanTime(sc, settings, time) || !sc.AtEnd()) return false;
    value = time;
    return true;
  }
  sc.SkipBlanks();
  if (!sc.AtEnd() && (!ScanTime(sc, settings, time) || !sc.AtEnd())) return false;
  // Before day zero the time is subtracted, the same rule as in TryEncodeDateTime. A date alone
  // leaves time at 0.
  value = date >= 0 ? date + time : date - time;
  return true;
}

}  // namespace zor
