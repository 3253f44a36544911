// Date and time text: a small interpreter of the format letters and a
// scanner of numbers and separators for the readers.
#include "platform/db/date_time_text.h"

#include <cmath>
#include <string>

#include "platform/db/db_error.h"

namespace zetdb {
namespace {

// The pieces of one moment, taken apart once by Split and then shared by a format and the settings
// formats nested in it, so they cannot disagree. dow counts from 1, which is why the day name
// lookups subtract 1.
struct Parts {
  int year, month, day, hour, minute, second, msec, dow;
};

Parts Split(TDateTime v) {
  Parts p{};
  DecodeDate(v, p.year, p.month, p.day);
  DecodeTime(v, p.hour, p.minute, p.second, p.msec);
  p.dow = DayOfWeek(v);
  return p;
}

// Folds a to z alone, without the locale, so the bytes of accented or multibyte text pass through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Needs `at` no greater than s.size(): the subtraction is unsigned and would wrap to a huge length
// otherwise. The callers keep to this by stopping their index at the end of the text.
bool StartsWithCI(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(s[at + i]) != Upper(word[i])) return false;
  }
  return true;
}

// Fills with zeros up to `width` and cuts nothing: 7 at width 3 gives "007", 2024 at width 2 stays
// "2024".
std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Is an am/pm specifier ahead of `from` (outside quotes)?
bool AmPmAhead(std::string_view f, size_t from) {
  // Holds the quote character that opened the current text, or 0 outside quotes, so an apostrophe
  // inside double quotes does not close them.
  char quote = 0;
  for (size_t i = from; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (f[i] == '"' || f[i] == '\'') {
      quote = f[i];
      continue;
    }
    if (StartsWithCI(f, i, "am/pm") || StartsWithCI(f, i, "a/p") || StartsWithCI(f, i, "ampm")) return true;
  }
  return false;
}

void Render(std::string& out, std::string_view f, const Parts& p, TDateTime value, const zet::FormatSettings& fs,
            int depth);

// A settings format met at depth 2 writes nothing. FormatDateTime starts at 0, so the format
// itself and two nested levels are rendered.
void RenderNested(std::string& out, std::string_view f, const Parts& p, TDateTime value,
                  const zet::FormatSettings& fs, int depth) {
  // Settings may name each other (a short date containing "ddddd"); two
  // levels are enough for any real format and stop a loop.
  if (depth < 2) Render(out, f, p, value, fs, depth + 1);
}

void Render(std::string& out, std::string_view f, const Parts& p, TDateTime value, const zet::FormatSettings& fs,
            int depth) {
  // Decides whether "m" or "mm" means minutes or month. Separators, quoted text and plain
  // characters leave it set, so the "mm" of "hh:mm" is still minutes, while any other specifier
  // clears it. A nested format starts with its own flag.
  bool last_was_hour = false;
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    const char u = Upper(c);
    // Counts how often the letter repeats from i on, in either case. It captures i by reference,
    // so each case calls it before moving i.
    auto run = [&](char letter) {
      size_t n = 0;
      while (i + n < f.size() && Upper(f[i + n]) == letter) ++n;
      return static_cast<int>(n);
    };
    if (c == '"' || c == '\'') {
      size_t end = f.find(c, i + 1);
      // An unclosed quote runs to the end of the format; i then lands past the end and the loop
      // stops.
      if (end == std::string_view::npos) end = f.size();
      out.append(f.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // The three markers are tested before the switch, which would otherwise copy the "a" and take
    // the "m" for a month. The case of the first letter picks the case of the output: at 15 hours
    // "am/pm" gives "pm" and "AM/PM" gives "PM".
    if (StartsWithCI(f, i, "am/pm")) {
      out += p.hour < 12 ? (f[i] == 'a' ? "am" : "AM") : (f[i] == 'a' ? "pm" : "PM");
      i += 5;
      last_was_hour = false;
      continue;
    }
    if (StartsWithCI(f, i, "a/p")) {
      out += p.hour < 12 ? (f[i] == 'a' ? "a" : "A") : (f[i] == 'a' ? "p" : "P");
      i += 3;
      last_was_hour = false;
      continue;
    }
    if (StartsWithCI(f, i, "ampm")) {
      out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      last_was_hour = false;
      continue;
    }
    switch (u) {
      case 'C': {
        // Takes one letter rather than a run, so "cc" writes the date and time twice.
        i += 1;
        RenderNested(out, fs.ShortDateFormat, p, value, fs, depth);
        // The time is left out when all four parts are zero; a single millisecond past midnight is
        // enough to show it.
        if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
          out.push_back(' ');
          RenderNested(out, fs.LongTimeFormat, p, value, fs, depth);
        }
        last_was_hour = false;
        break;
      }
      case 'D': {
        const int n = run('D');
        i += static_cast<size_t>(n);
        if (n == 1) out += std::to_string(p.day);
        else if (n == 2) out += Pad(p.day, 2);
        else if (n == 3) out += fs.ShortDayNames[static_cast<size_t>(p.dow - 1)];
        else if (n == 4) out += fs.LongDayNames[static_cast<size_t>(p.dow - 1)];
        else if (n == 5) RenderNested(out, fs.ShortDateFormat, p, value, fs, depth);
        else RenderNested(out, fs.LongDateFormat, p, value, fs, depth);
        last_was_hour = false;
        break;
      }
      case 'M': {
        const int n = run('M');
        i += static_cast<size_t>(n);
        // Three or more letters name the month even right after an hour, as minutes have no such
        // form.
        if (last_was_hour && n <= 2) {
          out += n == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
        } else if (n == 1) {
          out += std::to_string(p.month);
        } else if (n == 2) {
          out += Pad(p.month, 2);
        } else if (n == 3) {
          out += fs.ShortMonthNames[static_cast<size_t>(p.month - 1)];
        } else {
          out += fs.LongMonthNames[static_cast<size_t>(p.month - 1)];
        }
        last_was_hour = false;
        break;
      }
      case 'Y': {
        const int n = run('Y');
        i += static_cast<size_t>(n);
        // One or two letters give the last two digits, three or more give at least four: 2005
        // becomes "05" or "2005".
        out += n <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        last_was_hour = false;
        break;
      }
      case 'H': {
        const int n = run('H');
        int h = p.hour;
        // Looks through the whole rest of this format, not just the next specifier, so "h:nn
        // am/pm" is on the 12-hour clock. There 0 becomes 12 and 13 becomes 1. A marker before the
        // hour, or in an enclosing format, has no effect.
        if (AmPmAhead(f, i + static_cast<size_t>(n))) {
          h %= 12;
          if (h == 0) h = 12;
        }
        i += static_cast<size_t>(n);
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        last_was_hour = true;
        break;
      }
      case 'N': {
        const int n = run('N');
        i += static_cast<size_t>(n);
        out += n == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
        last_was_hour = false;
        break;
      }
      case 'S': {
        const int n = run('S');
        i += static_cast<size_t>(n);
        out += n == 1 ? std::to_string(p.second) : Pad(p.second, 2);
        last_was_hour = false;
        break;
      }
      case 'Z': {
        const int n = run('Z');
        i += static_cast<size_t>(n);
        // Two letters pad to three digits as well: 7 milliseconds give "7" for "z" and "007" for
        // "zz".
        out += n == 1 ? std::to_string(p.msec) : Pad(p.msec, 3);
        last_was_hour = false;
        break;
      }
      case 'T': {
        const int n = run('T');
        i += static_cast<size_t>(n);
        RenderNested(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, value, fs, depth);
        last_was_hour = false;
        break;
      }
      case '/':
        out.push_back(fs.DateSeparator);
        ++i;
        break;
      case ':':
        out.push_back(fs.TimeSeparator);
        ++i;
        break;
      default:
        out.push_back(c);
        ++i;
        break;
    }
  }
}

// ---- reading ----------------------------------------------------------------

struct Scanner {
  // A view, so the text must outlive the scanner. pos stays at or below s.size(), which
  // StartsWithCI relies on.
  std::string_view s;
  size_t pos = 0;

  void SkipBlanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos >= s.size();
  }
  // Reads up to `max_digits` digits; false without any.
  bool Number(int& out, int& digits, int max_digits = 9) {
    SkipBlanks();
    digits = 0;
    int v = 0;
    // Nine digits fit a 32-bit int, so v cannot overflow. Further digits stay unread and make the
    // caller's next separator or end test fail.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < max_digits) {
      v = v * 10 + (s[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return false;
    out = v;
    return true;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos < s.size() && Upper(s[pos]) == Upper(c)) {
      ++pos;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    SkipBlanks();
    // An empty word would match anywhere, so an empty AM or PM setting counts as no match.
    if (!w.empty() && StartsWithCI(s, pos, w)) {
      pos += w.size();
      return true;
    }
    return false;
  }
};

int CurrentYear() {
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

// Reads two or three numbers first and gives them their meaning afterwards, by the date order. On
// failure sc.pos may have moved, so a caller that tries something else must reset it.
bool ScanDate(Scanner& sc, TDateTime& out, const zet::FormatSettings& fs) {
  int n[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  if (!sc.Number(n[0], digits[0])) return false;
  count = 1;
  if (!sc.Char(fs.DateSeparator)) return false;
  if (!sc.Number(n[1], digits[1])) return false;
  count = 2;
  const size_t save = sc.pos;
  if (sc.Char(fs.DateSeparator)) {
    if (sc.Number(n[2], digits[2])) {
      count = 3;
    } else {
      // Gives back a separator with no number after it. "1/2/" thus scans as "1/2", and the
      // leftover "/" fails the caller's end test.
      sc.pos = save;
    }
  }
  int year = 0, month = 0, day = 0, year_digits = 0;
  const zet::DateOrder order = fs.GetDateOrder();
  if (count == 3) {
    switch (order) {
      case zet::DateOrder::kMonthDayYear: month = n[0]; day = n[1]; year = n[2]; year_digits = digits[2]; break;
      case zet::DateOrder::kDayMonthYear: day = n[0]; month = n[1]; year = n[2]; year_digits = digits[2]; break;
      case zet::DateOrder::kYearMonthDay: year = n[0]; month = n[1]; day = n[2]; year_digits = digits[0]; break;
    }
  } else {
    year = CurrentYear();
    year_digits = 4;
    if (order == zet::DateOrder::kDayMonthYear) {
      day = n[0];
      month = n[1];
    } else {
      // Without a year, year-month-day order reads the same as month-day-year: month first.
      month = n[0];
      day = n[1];
    }
  }
  // Goes by the digits typed, not the value, so "0024" stays the year 24.
  if (year_digits <= 2) {
    // Two-digit years fall into the window around the current year.
    const int current = CurrentYear();
    // The first year of the window. With 2024 as the current year and a window of 50 it is 1974:
    // 80 becomes 1980, while 30 becomes 1930, lies before 1974 and moves to 2030. A window of 0
    // keeps the current century.
    int century = current - fs.TwoDigitYearCenturyWindow;
    year += century / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && year < century) year += 100;
  }
  return TryEncodeDate(year, month, day, out);
}

bool ScanTime(Scanner& sc, TDateTime& out, const zet::FormatSettings& fs) {
  int h = 0, m = 0, s = 0, z = 0, d = 0;
  if (!sc.Number(h, d)) return false;
  if (!sc.Char(fs.TimeSeparator)) {
    // A bare hour needs an AM/PM marker.
    const size_t save = sc.pos;
    bool pm = false;
    if (sc.Word(fs.TimePMString) || sc.Word("PM")) pm = true;
    else if (!(sc.Word(fs.TimeAMString) || sc.Word("AM"))) {
      sc.pos = save;
      return false;
    }
    if (h < 1 || h > 12) return false;
    // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and 3
    // PM is 15.
    h = h % 12 + (pm ? 12 : 0);
    return TryEncodeTime(h, 0, 0, 0, out);
  }
  if (!sc.Number(m, d)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(s, d)) return false;
    if (sc.Char('.')) {
      // Takes at most three digits; d then holds how many were read, and the loop scales the
      // fraction to milliseconds. ".5" gives 500 and ".05" gives 50, while a fourth digit is left
      // over for the end test.
      if (!sc.Number(z, d, 3)) return false;
      while (d < 3) {
        z *= 10;
        ++d;
      }
    }
  }
  const size_t save = sc.pos;
  if ((!fs.TimePMString.empty() && sc.Word(fs.TimePMString)) || sc.Word("PM")) {
    // A marker demands a 12-hour value, so "13:05 PM" fails rather than being read as 13:05.
    if (h < 1 || h > 12) return false;
    h = h % 12 + 12;
  } else if ((!fs.TimeAMString.empty() && sc.Word(fs.TimeAMString)) || sc.Word("AM")) {
    if (h < 1 || h > 12) return false;
    h %= 12;
  } else {
    sc.pos = save;
  }
  // Minutes, seconds and an hour without a marker are not range-checked here; the result of
  // TryEncodeTime decides.
  return TryEncodeTime(h, m, s, z, out);
}

[[noreturn]] void Invalid(const char* message, std::string_view text) {
  throw EConvertError(FormatMessage(message, {text}));
}

}  // namespace

zet::AnsiString FormatDateTime(std::string_view format, TDateTime value, const zet::FormatSettings& fs) {
  const Parts p = Split(value);
  std::string out;
  // An empty format means "c", the short date and long time.
  Render(out, format.empty() ? std::string_view("c") : format, p, value, fs, 0);
  return out;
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

bool TryStrToDate(std::string_view text, TDateTime& out, const zet::FormatSettings& fs) {
  Scanner sc{text};
  TDateTime v;
  // The whole text must be used up, trailing blanks aside. `out` is written on success alone, so a
  // caller's value survives a failed read.
  if (!ScanDate(sc, v, fs) || !sc.AtEnd()) return false;
  out = v;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& out, const zet::FormatSettings& fs) {
  Scanner sc{text};
  TDateTime v;
  if (!ScanTime(sc, v, fs) || !sc.AtEnd()) return false;
  out = v;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out, const zet::FormatSettings& fs) {
  Scanner sc{text};
  TDateTime date = 0, time = 0;
  if (ScanDate(sc, date, fs)) {
    if (!sc.AtEnd()) {
      // Once a date has been read, bad text after it fails the whole call; there is no second try
      // as a time.
      if (!ScanTime(sc, time, fs) || !sc.AtEnd()) return false;
    }
    // The time moves a negative date further from zero: -2 with 0.25 gives -2.25. Adding it would
    // give -1.75, whose whole part is a different day.
    out = date < 0 ? date - time : date + time;
    return true;
  }
  // ScanDate may have consumed the first number, as with the 10 of "10:30" when dates use "/", so
  // the time is read from the start again.
  sc.pos = 0;
  if (ScanTime(sc, time, fs) && sc.AtEnd()) {
    out = time;
    return true;
  }
  return false;
}

TDateTime StrToDate(std::string_view text, const zet::FormatSettings& fs) {
  TDateTime v;
  // Invalid does not return, so v is returned only after a successful read has set it.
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
