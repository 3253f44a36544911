// Date and time text: an interpreter of the format letters, written once
// for single-byte and UTF-16 formats (the names and separators of the
// settings are 1252 and are widened on the way out), and a scanner of
// numbers, separators and am/pm words for the readers.
#include "platform/text/date_text.h"

#include <string>

#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zet {
namespace {

// Formats nested in formats (ddddd inside ShortDateFormat ...) stop at this
// depth.
constexpr int kMaxFormatDepth = 2;

// Upper case of a format letter; only ASCII letters mean anything.
template <class Char>
char Letter(Char c) {
  // A byte or unit above 0x7F must not turn into a letter by losing its high bits: U+0144 cut to
  // eight bits would be 0x44, "D", so wide units of 0x80 and up give '\0' instead.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : (c < 0x80 ? static_cast<char>(c) : '\0');
}

// Tests for `word` at position `at`, ignoring the case of ASCII letters. A match says nothing
// about what follows the word.
template <class Char>
bool StartsWithNoCase(std::basic_string_view<Char> s, size_t at, std::string_view word) {
  // `at` is checked first, because the unsigned subtraction after it would wrap for a position
  // past the end.
  if (at > s.size() || s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Letter(s[at + i]) != Letter(word[i])) return false;
  }
  return true;
}

// This overload pair lets the formatter be written once: 1252 text from the settings goes into a
// byte string as it is and is decoded for a UTF-16 one.
void AppendAnsi(std::string& out, std::string_view text) { out += text; }
void AppendAnsi(std::u16string& out, std::string_view text) { out += AnsiToWide(text); }

// `width` is a minimum, filled with zeros on the left: 7 at width 2 gives "07", 123 at width 2
// stays "123".
template <class Char>
void AppendNumber(std::basic_string<Char>& out, int value, int width) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), Char('0'));
  for (char c : digits) out.push_back(Char(c));
}

// Whether an am/pm marker stands ahead of `from` outside quotes, which makes
// an hour a 12-hour clock hour.
template <class Char>
bool AmPmAhead(std::basic_string_view<Char> f, size_t from) {
  Char quote = 0;
  for (size_t i = from; i < f.size(); ++i) {
    // Inside quotes a marker is plain text, and only the character that opened the quote closes
    // it, the same rule Append follows.
    if (quote) {
      if (f[i] == quote) quote = 0;
    } else if (f[i] == Char('"') || f[i] == Char('\'')) {
      quote = f[i];
    } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Walks a format from left to right and collects the result in out_, which nested formats share.
// It keeps references to the settings and the parts, so both must outlive it.
template <class Char>
class Formatter {
 public:
  using View = std::basic_string_view<Char>;

  Formatter(const FormatSettings& fs, const DateTimeParts& p) : fs_(fs), p_(p) {}

  void Append(View f, int depth) {
    // True after an hour run, so that a following "m" means minutes. Quoted text, separators and
    // other literal characters leave it alone, which is why "h:mm" works; an am/pm marker or
    // another letter run clears it.
    bool after_hour = false;
    size_t i = 0;
    while (i < f.size()) {
      const Char c = f[i];
      if (c == Char('"') || c == Char('\'')) {
        size_t end = f.find(c, i + 1);
        // An unclosed quote takes the rest of the format; i then becomes size + 1, which ends the
        // loop.
        if (end == View::npos) end = f.size();
        out_.append(f.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      // Markers have to be recognised before separators and letter runs, or the "/" would become
      // the date separator and the "m" a month.
      if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p")) {
        // The marker keeps the case the format writes it in, letter by
        // letter: "am/pm" gives "pm", "AM/PM" "PM", "Am/Pm" "Pm".
        const bool pm = p_.hour >= 12;
        if (StartsWithNoCase(f, i, "am/pm")) {
          out_.append(f.substr(i + (pm ? 3 : 0), 2));
          i += 5;
        } else {
          out_.push_back(f[i + (pm ? 2 : 0)]);
          i += 3;
        }
        after_hour = false;
        continue;
      }
      if (StartsWithNoCase(f, i, "ampm")) {
        AppendAnsi(out_, p_.hour >= 12 ? fs_.TimePMString : fs_.TimeAMString);
        i += 4;
        after_hour = false;
        continue;
      }
      if (c == Char('/')) {
        AppendAnsi(out_, std::string_view(&fs_.DateSeparator, 1));
        ++i;
        continue;
      }
      if (c == Char(':')) {
        AppendAnsi(out_, std::string_view(&fs_.TimeSeparator, 1));
        ++i;
        continue;
      }
      const char u = Letter(c);
      // Anything that is not a format letter is copied as it stands, without touching after_hour.
      if (u == '\0' || std::string_view("CDMYHNSZT").find(u) == std::string_view::npos) {
        out_.push_back(c);
        ++i;
        continue;
      }
      // A run is counted without regard to case, so "Mm" is a run of two. i moves past the run
      // before the switch, and AmPmAhead relies on that to search only what follows the hour.
      int n = 0;
      while (i + static_cast<size_t>(n) < f.size() && Letter(f[i + static_cast<size_t>(n)]) == u) ++n;
      i += static_cast<size_t>(n);
      bool hour = false;
      switch (u) {
        case 'C':
          // Each "c" is one date-and-time.
          for (int k = 0; k < n; ++k) {
            Nested(fs_.ShortDateFormat, depth);
            // The time is left out when all its parts are zero, so "c" at exactly midnight shows
            // the date alone.
            if (p_.hour != 0 || p_.minute != 0 || p_.second != 0 || p_.msec != 0) {
              out_.push_back(Char(' '));
              Nested(fs_.LongTimeFormat, depth);
            }
          }
          break;
        case 'D':
          if (n <= 2) {
            AppendNumber(out_, p_.day, n);
          } else if (n <= 4) {
            // The names are indexed from 0 and the day of the week counts from 1; a value outside
            // 1 to 7 writes nothing rather than indexing past the array.
            if (p_.day_of_week >= 1 && p_.day_of_week <= 7) {
              const size_t dow = static_cast<size_t>(p_.day_of_week - 1);
              AppendAnsi(out_, n == 3 ? fs_.ShortDayNames[dow] : fs_.LongDayNames[dow]);
            }
          } else {
            Nested(n == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat, depth);
          }
          break;
        case 'M':
          // Only one or two letters can mean minutes: "h:mmm" still writes a month name.
          if (after_hour && n <= 2) {
            AppendNumber(out_, p_.minute, n);
          } else if (n <= 2) {
            AppendNumber(out_, p_.month, n);
          } else if (p_.month >= 1 && p_.month <= 12) {
            const size_t m = static_cast<size_t>(p_.month - 1);
            AppendAnsi(out_, n == 3 ? fs_.ShortMonthNames[m] : fs_.LongMonthNames[m]);
          }
          break;
        case 'Y':
          // One "y" also gives two digits, so 2005 becomes "05"; three or more letters give at
          // least four.
          if (n <= 2) {
            AppendNumber(out_, p_.year % 100, 2);
          } else {
            AppendNumber(out_, p_.year, 4);
          }
          break;
        case 'H': {
          int h = p_.hour;
          // Only the format being walked is searched, so a nested time format decides its clock by
          // its own marker. On the 12-hour clock 0 and 12 become 12, and 13 becomes 1.
          if (AmPmAhead(f, i)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          AppendNumber(out_, h, n == 1 ? 1 : 2);
          hour = true;
          break;
        }
        case 'N':
          AppendNumber(out_, p_.minute, n == 1 ? 1 : 2);
          break;
        case 'S':
          AppendNumber(out_, p_.second, n == 1 ? 1 : 2);
          break;
        case 'Z':
          // One or two letters write the plain number, three or more pad it: 7 milliseconds give
          // "7" or "007".
          AppendNumber(out_, p_.msec, n >= 3 ? 3 : 1);
          break;
        case 'T':
          Nested(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth);
          break;
      }
      after_hour = hour;
    }
  }

  std::basic_string<Char> Take() { return std::move(out_); }

 private:
  // The limit ends formats that refer to themselves, such as a ShortDateFormat containing "c". The
  // caller's format runs at depth 0 and nested ones at 1 and 2; a reference found at depth 2
  // writes nothing.
  void Nested(const AnsiString& format, int depth) {
    if (depth >= kMaxFormatDepth) return;
    if constexpr (sizeof(Char) == 1) {
      Append(format, depth + 1);
    } else {
      // Append works on a view, so the widened copy needs a name that lives until the call
      // returns.
      const WideString wide = AnsiToWide(format);
      Append(wide, depth + 1);
    }
  }

  const FormatSettings& fs_;
  const DateTimeParts& p_;
  std::basic_string<Char> out_;
};

template <class Char>
std::basic_string<Char> Render(std::basic_string_view<Char> format, const DateTimeParts& parts,
                               const FormatSettings& fs) {
  // An empty format is rendered as "c". The closing zero is needed because the view is built from
  // a bare pointer.
  static constexpr Char kDefault[] = {Char('c'), Char(0)};
  Formatter<Char> f(fs, parts);
  f.Append(format.empty() ? std::basic_string_view<Char>(kDefault) : format, 0);
  return f.Take();
}

// --- Reading -----------------------------------------------------------------

class Scanner {
 public:
  // Holds only a view, so the text must outlive the scanner. The token readers skip spaces first,
  // and one that fails moves past nothing but spaces, which lets callers try optional parts one
  // after another.
  explicit Scanner(std::string_view text) : s_(text) {}

  void SkipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= s_.size();
  }
  // One to `max_digits` digits; `digits` receives their count.
  bool Number(int& value, int& digits, int max_digits = 9) {
    SkipBlanks();
    int v = 0;
    digits = 0;
    // Nine digits always fit an int. Further digits stay unread, so the caller's next step meets
    // them.
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && digits < max_digits) {
      v = v * 10 + (s_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0) return false;
    value = v;
    return true;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    SkipBlanks();
    // An empty settings word must not match, or it would be found at every position and hide the
    // "AM" or "PM" tried after it.
    if (w.empty() || s_.size() - pos_ < w.size()) return false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (AnsiCharUpper(s_[pos_ + i]) != AnsiCharUpper(w[i])) return false;
    }
    pos_ += w.size();
    return true;
  }
  void Rewind() { pos_ = 0; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};


// Reads two or three numbers with the date separator between them and assigns them by the
// settings' date order only once all are read.
bool ScanDate(Scanner& sc, TDateTime& value, const FormatSettings& fs) {
  int n[3] = {0, 0, 0};
  int len[3] = {0, 0, 0};
  if (!sc.Number(n[0], len[0]) || !sc.Char(fs.DateSeparator) || !sc.Number(n[1], len[1])) return false;
  const bool with_year = sc.Char(fs.DateSeparator);
  if (with_year) {
    if (!sc.Number(n[2], len[2])) return false;
    sc.Char(fs.DateSeparator);  // "5.3.2019." as some write it
  }
  int year = 0, month = 0, day = 0;
  const DateOrder order = fs.GetDateOrder();
  if (!with_year) {
    // With no year given, only day-first or month-first matters: "3.5" is 3 May in day-month-year
    // order and 5 March in the other orders.
    year = CurrentYear();
    (order == DateOrder::kDayMonthYear ? day : month) = n[0];
    (order == DateOrder::kDayMonthYear ? month : day) = n[1];
  } else if (order == DateOrder::kYearMonthDay) {
    year = ExpandTwoDigitYear(n[0], len[0], fs), month = n[1], day = n[2];
  } else {
    year = ExpandTwoDigitYear(n[2], len[2], fs);
    (order == DateOrder::kDayMonthYear ? day : month) = n[0];
    (order == DateOrder::kDayMonthYear ? month : day) = n[1];
  }
  return TryEncodeDate(year, month, day, value);
}

// An am/pm marker: the settings' words first, then AM and PM.
bool ScanAmPm(Scanner& sc, const FormatSettings& fs, int& base_hour) {
  if (sc.Word(fs.TimeAMString) || sc.Word("AM")) {
    base_hour = 0;
    return true;
  }
  if (sc.Word(fs.TimePMString) || sc.Word("PM")) {
    base_hour = 12;
    return true;
  }
  return false;
}

bool ScanTime(Scanner& sc, TDateTime& value, const FormatSettings& fs) {
  // -1 means no marker was read; ScanAmPm sets 0 or 12 and otherwise leaves it alone.
  int base_hour = -1;
  ScanAmPm(sc, fs, base_hour);
  int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  // The hour is the only required part, so "7 pm" is a full time.
  if (!sc.Number(hour, digits)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(minute, digits)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, digits)) return false;
      if (sc.Char(fs.DecimalSeparator)) {
        // Digits of a second: "30.5" is 30 seconds 500 milliseconds.
        if (!sc.Number(msec, digits, 3)) return false;
        // The count of digits carries the scale: ".05" reads as 5 with two digits and becomes 50
        // milliseconds.
        for (; digits < 3; ++digits) msec *= 10;
      }
    }
  }
  // A marker may stand before or after the time, but not both: a second one stays unread and fails
  // the end-of-text test.
  if (base_hour < 0) ScanAmPm(sc, fs, base_hour);
  if (base_hour >= 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 am becomes 0, 12 pm stays 12 and 5 pm becomes 17.
    hour = hour % 12 + base_hour;
  }
  return TryEncodeTime(hour, minute, second, msec, value);
}

// One date or time that must be the whole text; the value changes only on
// success.
bool ReadWhole(std::string_view text, TDateTime& value, const FormatSettings& fs,
               bool (*scan)(Scanner&, TDateTime&, const FormatSettings&)) {
  Scanner sc(text);
  TDateTime v = 0;
  if (!scan(sc, v, fs) || !sc.AtEnd()) return false;
  value = v;
  return true;
}

}  // namespace

// Asks for today's date on each call, so dates read without a full year depend on when they are
// read.
int CurrentYear() {
  int year = 0, month = 0, day = 0;
  TryDecodeDate(Today(), year, month, day);
  return year;
}

// Places a year of one or two digits in the hundred years that start at the pivot. If the current
// year is 2024 and the window 50, the pivot is 1974: 80 gives 1980, while 19 gives 1919 first and
// then 2019. With a window of 0 the current century is used. `digits` is the count as typed, so
// "019" stays the year 19.
int ExpandTwoDigitYear(int year, int digits, const FormatSettings& fs) {
  if (digits > 2) return year;
  const int pivot = CurrentYear() - fs.TwoDigitYearCenturyWindow;
  year += pivot / 100 * 100;
  if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot) year += 100;
  return year;
}

AnsiString FormatDateTimeParts(std::string_view format, const DateTimeParts& parts, const FormatSettings& fs) {
  return Render(format, parts, fs);
}

WideString FormatDateTimeParts(std::u16string_view format, const DateTimeParts& parts, const FormatSettings& fs) {
  return Render(format, parts, fs);
}

bool TryFormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs, AnsiString& text) {
  DateTimeParts parts;
  // `text` is assigned only after the value has been decoded, so a failure leaves it as it was.
  if (!TryDecodeDateTime(value, parts)) return false;
  text = Render(format, parts, fs);
  return true;
}

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& fs) {
  return ReadWhole(text, value, fs, ScanDate);
}

bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& fs) {
  return ReadWhole(text, value, fs, ScanTime);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const FormatSettings& fs) {
  Scanner sc(text);
  TDateTime date = 0, time = 0;
  // A date may stand alone, with the time left at 0, or be followed by a time that ends the text.
  // Otherwise the whole text is read again from its start as a time, which is how "10:30" gets
  // through.
  if (ScanDate(sc, date, fs) && (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd()))) {
    value = CombineDateTime(date, time);
    return true;
  }
  return TryStrToTime(text, value, fs);
}

}  // namespace zet
