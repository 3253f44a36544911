// Date format masks: splitting, writing and reading.
//
// Writing takes the calendar parts once (DecodeDate, DecodeTime) and the
// names from the format settings, so every token sees the same instant.
// Reading keeps a position in the text that only ever moves forward and
// never past the end; every number is read from a bounded piece of text.
#include "engine/sql/lexer/zor_date_format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/text/zor_calendar.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/case_map.h"
#include "platform/text/format_settings.h"

namespace zor {
namespace {

constexpr int kWordCount = dfText;
// Indexed by TDateFormatType: each word must stand at its enum value, because the constructor
// casts the index found here to a type and DateFormatWord reads the table by type. The order does
// not decide which word wins, as the constructor tries longer pieces first.
constexpr std::array<std::string_view, kWordCount> kWords = {
    "YYYY", "YY", "YEAR", "Q", "MONTH", "MON", "MM", "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW", "D", "HH12", "HH24", "HH", "H12", "H24", "H", "NN", "N", "SS", "S", "AMPM",
};

constexpr size_t LongestWord() {
  size_t longest = 0;
  for (std::string_view w : kWords) longest = w.size() > longest ? w.size() : longest;
  return longest;
}
constexpr size_t kLongestWord = LongestWord();
static_assert(kLongestWord == 5, "MONTH is the longest mask word");

constexpr std::array<std::string_view, 12> kRoman = {"I",   "II", "III", "IV", "V",  "VI",
                                                     "VII", "VIII", "IX", "X", "XI", "XII"};

// Relies on the enum order: dfYYYY to dfD are the date words, dfHH12 to dfAMPM the time words. A
// new word must be added inside its own range, or GetDataType puts it on the wrong side; dfText
// lies in neither.
bool IsDateWord(TDateFormatType t) { return t <= dfD; }
bool IsTimeWord(TDateFormatType t) { return t >= dfHH12 && t <= dfAMPM; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Pad2(int value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

// StrToInt on a piece of text: an optional sign and
// decimal digits, nothing else.
int StrToInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text or a sign alone has no digit and raises, so a number asked for at the end of the
  // text is an error and not 0.
  if (i == text.size()) throw EConvertError(err::kDateFormatInvalidInteger, {text});
  int value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) throw EConvertError(err::kDateFormatInvalidInteger, {text});
    value = value * 10 + (text[i] - '0');  // at most four digits: no overflow
  }
  return negative ? -value : value;
}

// Reads the text through the tokens, keeping the position inside it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next `count` characters (fewer at the end) as a number.
  int Number(size_t count) { return StrToInt(Take(count)); }
  // One character, or two when the second is a digit.
  int ShortNumber() { return Number(pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]) ? 2 : 1); }
  // substr shortens the piece at the end of the text, and pos_ moves by what was really taken. So
  // pos_ never passes the text's size, beyond which substr itself would throw.
  std::string_view Take(size_t count) {
    const std::string_view piece = text_.substr(pos_, count);
    pos_ += piece.size();
    return piece;
  }
  // The index of the longest name that the text continues with, ignoring
  // case; the position moves past it. Raises when no name fits.
  template <size_t N>
  int Name(const std::array<zet::AnsiString, N>& names) {
    int best = -1;
    size_t best_length = 0;
    for (size_t i = 0; i < N; ++i) {
      const std::string_view name = names[i];
      // Only a strictly longer name replaces the best one, so of two equal names the first keeps
      // its index. Empty names are passed over, as they would fit anywhere without reading a
      // character, and the last test keeps the comparison inside the text.
      if (name.empty() || name.size() <= best_length || name.size() > text_.size() - pos_) continue;
      if (zet::AnsiUpperCase(name) == zet::AnsiUpperCase(text_.substr(pos_, name.size()))) {
        best = static_cast<int>(i);
        best_length = name.size();
      }
    }
    if (best < 0) Invalid();
    pos_ += best_length;
    return best;
  }
  // A month in Roman numerals, the longest fitting one.
  int Roman() {
    // All twelve numerals are tried, since short ones begin longer ones: on "VIII" the loop
    // accepts V, VI, VII and at last VIII, index 7, which returns month 8.
    int best = -1;
    size_t best_length = 0;
    for (size_t i = 0; i < kRoman.size(); ++i) {
      const std::string_view r = kRoman[i];
      if (r.size() <= best_length || r.size() > text_.size() - pos_) continue;
      if (zet::AsciiUpperCase(text_.substr(pos_, r.size())) == r) {
        best = static_cast<int>(i);
        best_length = r.size();
      }
    }
    if (best < 0) Invalid();
    pos_ += best_length;
    return best + 1;
  }
  // Up to `max` digits (at least one character is read).
  int Digits(size_t max) {
    // The first character is counted unchecked; if it is neither a digit nor a sign with digits
    // after it, StrToInt raises. With a max of 3, "0451" gives 45 and leaves the "1", and "7 May"
    // gives 7.
    size_t n = 1;
    while (n < max && pos_ + n < text_.size() && IsDigit(text_[pos_ + n])) ++n;
    return Number(n);
  }

 private:
  [[noreturn]] void Invalid() const {
    throw EConvertError(err::kDateFormatInvalidDate, {text_.substr(pos_)});
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string_view DateFormatWord(TDateFormatType type) {
  // dfText equals kWordCount, so it and any value above it give an empty view instead of a read
  // past the table.
  return type < kWordCount ? kWords[type] : std::string_view();
}

TDateFormater::TDateFormater(std::string_view mask) {
  size_t pending = 0;  // start of literal text not yet made a token
  // Makes the characters from pending up to end one literal token, or nothing when there are none.
  // A caller that goes on scanning must then move pending past what it consumes, or the text would
  // be emitted twice.
  auto flush = [&](size_t end) {
    if (end > pending) tokens_.push_back({dfText, std::string(mask.substr(pending, end - pending))});
  };
  size_t i = 0;
  while (i < mask.size()) {
    const char c = mask[i];
    if (c == '\'' || c == '"') {
      flush(i);
      // Only a quote of the same kind ends the text; without one it runs to the end of the mask.
      // An empty pair of quotes still makes a token, with empty text.
      const size_t close = mask.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? mask.size() : close;
      tokens_.push_back({dfText, std::string(mask.substr(i + 1, end - i - 1))});
      i = close == std::string_view::npos ? mask.size() : close + 1;
      pending = i;
      continue;
    }
    int found = -1;
    // Tries the longest piece first, at most five characters, so "HH24" is found before "HH". The
    // break on a match skips --length, which leaves length as the size of the matched word for the
    // token and the step below.
    size_t length = std::min(kLongestWord, mask.size() - i);
    for (; length > 0 && found < 0; --length) {
      const std::string upper = zet::AsciiUpperCase(mask.substr(i, length));
      for (int w = 0; w < kWordCount; ++w) {
        if (kWords[static_cast<size_t>(w)] == upper) {
          found = w;
          break;
        }
      }
      if (found >= 0) break;
    }
    if (found < 0) {
      ++i;
      continue;
    }
    flush(i);
    tokens_.push_back({static_cast<TDateFormatType>(found), std::string(mask.substr(i, length))});
    i += length;
    pending = i;
  }
  flush(mask.size());
}

std::string TDateFormater::ToString(zet::TDateTime value) const {
  // An empty mask returns before the value is decoded, so it raises for no date, not even one out
  // of range.
  if (tokens_.empty()) return {};
  const std::shared_ptr<const zet::FormatSettings> settings = zet::GetFormatSettings();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (!DecodeDate(value, year, month, day)) throw EConvertError(err::kDateFormatToStringInvalidDate);
  DecodeTime(value, hour, minute, second, msec);
  const int32_t zor_day = DateTimeToZORDate(value);

  std::string out;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR: {
        std::string y = std::to_string(year);
        out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
        break;
      }
      case dfYY: out += Pad2(year % 100); break;
      case dfQ: out += std::to_string((month - 1) / 3 + 1); break;
      case dfMONTH: out += settings->LongMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMON: out += settings->ShortMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMM: out += Pad2(month); break;
      case dfM: out += std::to_string(month); break;
      case dfRM: out += kRoman[static_cast<size_t>(month - 1)]; break;
      case dfDDD: out += settings->ShortDayNames[static_cast<size_t>(ZORDayOfWeek(zor_day) - 1)]; break;
      case dfDD: out += Pad2(day); break;
      case dfDAY: out += settings->LongDayNames[static_cast<size_t>(ZORDayOfWeek(zor_day) - 1)]; break;
      // Counts 1 January as day 1, hence the + 1: 1 February lies 31 days after it and gives 32.
      case dfDY: out += std::to_string(zor_day - DateTimeToZORDate(EncodeDate(year, 1, 1)) + 1); break;
      // Turns a week counted from Sunday as 1 into one counted from Monday as 1: Sunday gives (1 +
      // 5) % 7 + 1 = 7, Monday (2 + 5) % 7 + 1 = 1.
      case dfDW: out += std::to_string((ZORDayOfWeek(zor_day) + 5) % 7 + 1); break;
      case dfD: out += std::to_string(day); break;
      case dfHH12:
      case dfHH: out += Pad2(hour % 12); break;
      case dfHH24: out += Pad2(hour); break;
      case dfH12:
      case dfH: out += std::to_string(hour % 12); break;
      case dfH24: out += std::to_string(hour); break;
      case dfNN: out += Pad2(minute); break;
      case dfN: out += std::to_string(minute); break;
      case dfSS: out += Pad2(second); break;
      case dfS: out += std::to_string(second); break;
      case dfAMPM: out += hour > 11 ? "PM" : "AM"; break;
      case dfText: out += t.Text; break;
    }
  }
  return out;
}

zet::TDateTime TDateFormater::ToDate(std::string_view text) const {
  const std::shared_ptr<const zet::FormatSettings> settings = zet::GetFormatSettings();
  Reader reader(text);
  // Parts that the mask does not set keep 0, which the checks after the loop take as missing. The
  // marker is only noted in the loop, since AMPM may stand before the hour.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int day_of_year = 0;
  enum { kNoMarker, kAM, kPM } marker = kNoMarker;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR: year = reader.Number(4); break;
      case dfYY: {
        const int y = reader.Number(2);
        year = y < 30 ? 2000 + y : 1900 + y;
        break;
      }
      // Gives the first month of the quarter: 2 becomes 3 * 2 - 2 = 4, April.
      case dfQ: month = 3 * reader.Number(1) - 2; break;
      case dfMM: month = reader.Number(2); break;
      case dfDD: day = reader.Number(2); break;
      case dfHH24: hour = reader.Number(2); break;
      case dfNN: minute = reader.Number(2); break;
      case dfSS: second = reader.Number(2); break;
      case dfM: month = reader.ShortNumber(); break;
      case dfD: day = reader.ShortNumber(); break;
      case dfHH12:
      case dfHH:
      case dfH12:
      case dfH:
      // Without AMPM in the mask the number stays as read, even for a 12-hour word: 12 remains 12
      // and 3 remains 3.
      case dfH24: hour = reader.ShortNumber(); break;
      case dfN: minute = reader.ShortNumber(); break;
      case dfS: second = reader.ShortNumber(); break;
      case dfAMPM: {
        const std::string word(reader.Take(2));
        const std::string upper = zet::AsciiUpperCase(word);
        if (upper == "PM") {
          marker = kPM;
        } else if (upper == "AM") {
          marker = kAM;
        } else {
          throw EZORException(err::kDateFormatAmPmExpected, {word});
        }
        break;
      }
      case dfMONTH: month = reader.Name(settings->LongMonthNames) + 1; break;
      case dfMON: month = reader.Name(settings->ShortMonthNames) + 1; break;
      // The text must continue with a known day name, but its index is dropped: the name is not
      // compared with the date.
      case dfDAY: reader.Name(settings->LongDayNames); break;
      case dfDDD: reader.Name(settings->ShortDayNames); break;
      case dfRM: month = reader.Roman(); break;
      case dfDY: day_of_year = reader.Digits(3); break;
      case dfDW:
      case dfText: reader.Take(t.TokenType == dfDW ? 1 : t.Text.size()); break;
    }
  }
  // The marker applies to the hour wherever the two stand in the mask; 12
  // is noon with PM and midnight with AM, as people write it.
  if (marker == kPM && hour < 12) hour += 12;
  if (marker == kAM && hour == 12) hour = 0;
  // Month and day from the mask win over the day of the year, which is used only when one of them
  // is missing and the year is known. Day 0 counts as not given and raises nothing.
  if (day_of_year != 0 && year != 0 && (month == 0 || day == 0)) {
    // The day of the year places the date when month or day is missing.
    const zet::TDateTime first = EncodeDate(year, 1, 1);
    if (day_of_year < 1 || day_of_year > (IsLeapYear(year) ? 366 : 365)) throw EConvertError(err::kDateFormatInvalidDayOfYear);
    int y = 0;
    // Day 1 is 1 January itself, hence the - 1: day 60 of 2024 is 59 days later, 29 February. The
    // range check above keeps the result inside the year, so y can be dropped.
    DecodeDate(first + day_of_year - 1, y, month, day);
  }
  // One missing part replaces the whole date: the mask "YYYY" alone reads as 1899-12-30 whatever
  // the year in the text. Hour, minute and second are kept.
  if (year == 0 || month == 0 || day == 0) {
    year = 1899;
    month = 12;
    day = 30;
  }
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

int32_t TDateFormater::GetStringMaxSize() const {
  // Names take at least the room English ones need, and more when the
  // user's names are longer, so that no written name is ever cut.
  const std::shared_ptr<const zet::FormatSettings> settings = zet::GetFormatSettings();
  auto longest = [](const auto& names, int32_t at_least) {
    int32_t size = at_least;
    for (const zet::AnsiString& name : names) size = std::max(size, static_cast<int32_t>(name.size()));
    return size;
  };
  int32_t size = 0;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.TokenType) {
      case dfYYYY: case dfYEAR: case dfRM: case dfDY: size += 4; break;
      case dfQ: size += 1; break;
      case dfMONTH: size += longest(settings->LongMonthNames, 9); break;
      case dfMON: size += longest(settings->ShortMonthNames, 3); break;
      case dfDDD: size += longest(settings->ShortDayNames, 3); break;
      case dfDAY: size += longest(settings->LongDayNames, 12); break;
      case dfText: size += static_cast<int32_t>(t.Text.size()); break;
      // Covers AMPM and the number words of at most two digits; plain forms such as M and H24
      // count as two as well.
      default: size += 2; break;
    }
  }
  return size;
}

TZORAdvancedFieldType TDateFormater::GetDataType() const {
  // Literal text sets neither flag, so a mask without any word ends at aftDateTime, like one with
  // words of both kinds.
  bool date = false, time = false;
  for (const TDateFormatToken& t : tokens_) {
    date = date || IsDateWord(t.TokenType);
    time = time || IsTimeWord(t.TokenType);
  }
  if (time && !date) return aftTime;
  if (date && !time) return aftDate;
  return aftDateTime;
}

std::string TDateFormater::DebugGetTotenList() const {
  std::string out;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const TDateFormatToken& t = tokens_[i];
    out += std::to_string(i + 1);
    if (t.TokenType == dfText) {
      out += " <dfText> = '";
    } else {
      out += " <df";
      out += DateFormatWord(t.TokenType);
      out += "> = '";
    }
    out += t.Text;
    out += "'\r\n";
  }
  return out;
}

}  // namespace zor
