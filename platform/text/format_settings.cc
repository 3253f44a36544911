// Formatting settings: the three fixed sets, the locale reader and the
// process-wide current settings.
//
// The locale reader asks glibc for each category separately
// (newlocale(LC_x_MASK, "", 0) picks the category's name from LC_ALL, LC_x
// or LANG), so a broken LC_TIME does not cost the numeric settings. glibc's
// strftime formats are translated into the program's format letters;
// a two-digit year in the short date format is widened to four digits, since
// a short date read back must not lose its century. glibc has no long date
// format, so one is composed from the short date's order. Text from the
// locale is decoded as UTF-8 when valid, else as 1252, and stored as 1252.
//
// The current settings live in an atomic shared_ptr: readers take a
// snapshot, writers swap in a new immutable object.
#include "platform/text/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/codepage.h"

namespace zet {
namespace {

// Builds complete settings from fixed tables or from the environment's locale, and keeps one
// current set for the whole process. The locale reader starts from the C English set and
// overwrites the numeric, time and money groups one by one where their category loads; on the way,
// strftime formats are turned into format letters and the first separator in them is noted. The
// first use of the current set runs that reader, and from then on getters, setters and the scoped
// object all work on the same shared pointer.
const std::array<AnsiString, 12> kEnglishMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
const std::array<AnsiString, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<AnsiString, 7> kEnglishDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
const std::array<AnsiString, 7> kEnglishShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

const std::array<AnsiString, 12> kGermanMonths = {"Januar", "Februar", "M\xE4rz",    "April",   "Mai",      "Juni",
                                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const std::array<AnsiString, 12> kGermanShortMonths = {"Jan", "Feb", "M\xE4r", "Apr", "Mai", "Jun",
                                                       "Jul", "Aug", "Sep",     "Okt", "Nov", "Dez"};
const std::array<AnsiString, 7> kGermanDays = {"Sonntag",  "Montag",  "Dienstag", "Mittwoch",
                                               "Donnerstag", "Freitag", "Samstag"};
const std::array<AnsiString, 7> kGermanShortDays = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

// Common base of the two German-language sets. The currency text and its layout are left to the
// callers, which must fill them in.
FormatSettings German(char decimal, char thousand) {
  FormatSettings fs;
  fs.DecimalSeparator = decimal;
  fs.ThousandSeparator = thousand;
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.LongDateFormat = "dddd, d. mmmm yyyy";
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortMonthNames = kGermanShortMonths;
  fs.LongMonthNames = kGermanMonths;
  fs.ShortDayNames = kGermanShortDays;
  fs.LongDayNames = kGermanDays;
  fs.CurrencyDecimals = 2;
  return fs;
}

// --- reading the locale ---------------------------------------------------

// The locale name glibc uses for a category: LC_ALL, then LC_x, then LANG.
std::string CategoryName(const char* category_variable) {
  for (const char* var : {"LC_ALL", category_variable, "LANG"}) {
    const char* value = std::getenv(var);
    // A variable that is set but empty counts as unset: with LC_ALL empty and LC_TIME=de_DE the
    // answer is de_DE.
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

bool IsCLocale(const std::string& name) {
  // rfind at position 0 is a prefix test, so "C.UTF-8" counts as C as well.
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("C@", 0) == 0;
}

// A locale for one category from the environment, or nullptr when the
// category is C or the system does not know the locale.
class CategoryLocale {
 public:
  CategoryLocale(int mask, const char* category_variable) {
    // C is sorted out first because newlocale would succeed for it, and its values would then
    // replace the English defaults. A locale the system lacks leaves loc_ null too, so both cases
    // end with ok() false.
    if (!IsCLocale(CategoryName(category_variable))) loc_ = newlocale(mask, "", static_cast<locale_t>(0));
  }
  ~CategoryLocale() {
    if (loc_ != static_cast<locale_t>(0)) freelocale(loc_);
  }
  // The object owns its locale handle; a copy would free it a second time.
  CategoryLocale(const CategoryLocale&) = delete;
  CategoryLocale& operator=(const CategoryLocale&) = delete;

  // Must be true before Text, Raw or Number is called, since they hand loc_ to glibc unchecked.
  bool ok() const { return loc_ != static_cast<locale_t>(0); }
  AnsiString Text(nl_item item) const {
    // The returned pointer belongs to the locale, so the text is copied out before the destructor
    // frees it.
    const char* s = nl_langinfo_l(item, loc_);
    return s == nullptr ? AnsiString() : DecodeTextToAnsi(s);
  }
  std::string Raw(nl_item item) const {
    const char* s = nl_langinfo_l(item, loc_);
    return s == nullptr ? std::string() : std::string(s);
  }
  // A numeric item of LC_MONETARY; CHAR_MAX (or a missing value) means none.
  int Number(nl_item item) const {
    const char* s = nl_langinfo_l(item, loc_);
    // glibc keeps these items as one raw byte, not as digit text: two decimals arrive as the byte
    // 2, not as the character '2'.
    return s == nullptr ? CHAR_MAX : static_cast<unsigned char>(s[0]);
  }

 private:
  locale_t loc_ = static_cast<locale_t>(0);
};

// One separator character from a locale text, or `fallback`.
char SeparatorChar(std::string_view raw, char fallback) {
  const WideString w = DecodeText(raw);
  // An empty text or one of several characters cannot fill a one-byte setting, so the fallback
  // stands in.
  if (w.size() != 1) return fallback;
  unsigned char b;
  if (WideCharToCp1252(w[0], &b)) return static_cast<char>(b);
  const char16_t u = w[0];
  // Unicode blanks without a 1252 byte, such as the narrow no-break space U+202F that some locales
  // group digits with, become the 1252 no-break space instead of falling back to a visible
  // character.
  if ((u >= 0x2000 && u <= 0x200A) || u == 0x202F || u == 0x205F || u == 0x3000) return '\xA0';
  return fallback;
}

// Collects one translation; nested Translate calls append to the same object.
struct Translated {
  AnsiString format;
  char first_literal = 0;  // first separator-like literal, 0 when none
};

void AppendLiteral(Translated& out, char c) {
  // A bare letter would be read as a format letter, so it is quoted: h becomes "h" within double
  // quotes. A double quote cannot stand inside its own kind and is wrapped in single quotes
  // instead.
  if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\'') {
    if (c == '"') {
      out.format += "'\"'";
    } else {
      out.format += '"';
      out.format += c;
      out.format += '"';
    }
  } else {
    out.format += c;
  }
  // Blanks and commas set off words more often than they separate date parts, so they are passed
  // over: in "%a, %d.%m.%Y" the period is the one noted.
  if (out.first_literal == 0 && c != ' ' && c != ',') out.first_literal = c;
}

// glibc strftime format -> the program's format letters. `ampm_format`
// is what %r stands for.
void Translate(std::string_view f, std::string_view ampm_format, Translated& out, int depth = 0) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      const size_t end = std::min(f.find('%', i), f.size());
      // The run up to the next percent sign is decoded as a whole, because decoding byte by byte
      // would tear UTF-8 sequences apart.
      for (char c : DecodeTextToAnsi(f.substr(i, end - i))) AppendLiteral(out, c);
      // The loop's own increment then lands on the percent sign, or on the end.
      i = end - 1;
      continue;
    }
    bool unpadded = false;
    ++i;
    while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' || f[i] == '#')) {
      // Both flags drop the leading zero, so "%-d" gives d and not dd. The other flags are skipped
      // without effect.
      if (f[i] == '-' || f[i] == '_') unpadded = true;
      ++i;
    }
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    // E and O ask for the locale's alternative years or digits, which have no format letter; the
    // plain specifier is used.
    if (i < f.size() && (f[i] == 'E' || f[i] == 'O')) ++i;
    // A percent sign with no conversion letter after it adds nothing.
    if (i >= f.size()) break;
    auto two = [&](const char* padded, const char* plain) { out.format += unpadded ? plain : padded; };
    switch (f[i]) {
      case 'd': two("dd", "d"); break;
      case 'e': out.format += "d"; break;
      case 'm': two("mm", "m"); break;
      case 'y':
      case 'Y':
      case 'G': out.format += "yyyy"; break;
      case 'H':
      // The 12-hour and 24-hour clocks share the same letters: the formatter switches to 1..12
      // when an am/pm marker follows the hour.
      case 'I': two("hh", "h"); break;
      case 'k':
      case 'l': out.format += "h"; break;
      case 'M': two("nn", "n"); break;
      case 'S': two("ss", "s"); break;
      case 'p':
      case 'P': out.format += "ampm"; break;
      case 'a': out.format += "ddd"; break;
      case 'A': out.format += "dddd"; break;
      case 'b':
      case 'h': out.format += "mmm"; break;
      case 'B': out.format += "mmmm"; break;
      // The composed specifiers go through Translate again, so their separators are noted and the
      // year is widened too: %D gives mm/dd/yyyy.
      case 'D': Translate("%m/%d/%y", ampm_format, out, depth + 1); break;
      case 'F': Translate("%Y-%m-%d", ampm_format, out, depth + 1); break;
      case 'T': Translate("%H:%M:%S", ampm_format, out, depth + 1); break;
      case 'R': Translate("%H:%M", ampm_format, out, depth + 1); break;
      case 'r':
        // Only the outermost level expands %r, since ampm_format may itself contain %r and would
        // otherwise recurse without end.
        if (depth == 0) Translate(ampm_format.empty() ? "%I:%M:%S %p" : ampm_format, ampm_format, out, depth + 1);
        break;
      case 'n':
      case 't': out.format += ' '; break;
      case '%': out.format += '%'; break;
      default: break;  // time zones, week numbers and the like have no letter
    }
  }
}

Translated TranslateFormat(std::string_view f, std::string_view ampm_format) {
  Translated out;
  // A dropped specifier can leave its blank behind: "%H:%M:%S %Z" yields hh:nn:ss and a blank,
  // which is trimmed below.
  Translate(f, ampm_format, out);
  while (!out.format.empty() && out.format.back() == ' ') out.format.pop_back();
  return out;
}

// The long time format without its seconds: "hh:nn:ss ampm" -> "hh:nn ampm".
AnsiString WithoutSeconds(AnsiString f) {
  const size_t s = f.find('s');
  // Without seconds, or with seconds in front, the format stays as it is.
  if (s == AnsiString::npos || s == 0) return f;
  size_t end = s;
  while (end < f.size() && f[end] == 's') ++end;
  size_t begin = s;
  // The separator before the seconds goes with them. In "hh:nn:ss ampm" the seconds start at 6,
  // begin moves back to 5 and three characters are erased; a blank or a letter there is kept.
  if (begin > 0 && !std::isalpha(static_cast<unsigned char>(f[begin - 1])) && f[begin - 1] != ' ') --begin;
  f.erase(begin, end - begin);
  return f;
}

uint8_t NegativeCurrencyFormat(bool precedes, bool separated, int sign_position) {
  // Rows: sign position 0 (parentheses) .. 4 (sign right after the symbol).
  static constexpr uint8_t kBefore[5] = {0, 1, 3, 1, 2};
  // Each cell is a NegCurrFormat number. German money has the symbol after the amount, a blank and
  // sign position 1, which picks 8 from kAfterSpaced: "-1 $".
  static constexpr uint8_t kBeforeSpaced[5] = {14, 9, 11, 9, 12};
  static constexpr uint8_t kAfter[5] = {4, 5, 7, 6, 7};
  static constexpr uint8_t kAfterSpaced[5] = {15, 8, 10, 13, 10};
  // An unset position arrives as CHAR_MAX and is treated as a sign in front; this also keeps the
  // index inside the rows.
  if (sign_position < 0 || sign_position > 4) sign_position = 1;
  const uint8_t* row = precedes ? (separated ? kBeforeSpaced : kBefore) : (separated ? kAfterSpaced : kAfter);
  return row[sign_position];
}

std::atomic<std::shared_ptr<const FormatSettings>>& Current() {
  // Initialised once, on the first call from any thread, even when that call is a setter. Later
  // changes to the environment do not reach this object.
  static std::atomic<std::shared_ptr<const FormatSettings>> current{
      std::make_shared<const FormatSettings>(ReadLocaleFormatSettings())};
  return current;
}

}  // namespace

// The first d, m or y outside quotes decides, so dd.mm.yyyy is day first.
DateOrder FormatSettings::GetDateOrder() const {
  bool quoted = false;
  char quote = 0;
  for (char c : ShortDateFormat) {
    if (quoted) {
      // Only the quote that opened the literal closes it, so a double quote wrapped in single
      // quotes, as AppendLiteral writes it, does not open another.
      if (c == quote) quoted = false;
      continue;
    }
    if (c == '"' || c == '\'') {
      quoted = true;
      quote = c;
      continue;
    }
    switch (c) {
      case 'd': case 'D': return DateOrder::kDayMonthYear;
      case 'm': case 'M': return DateOrder::kMonthDayYear;
      case 'y': case 'Y': return DateOrder::kYearMonthDay;
      default: break;
    }
  }
  return DateOrder::kMonthDayYear;
}

FormatSettings CEnglishFormatSettings() {
  FormatSettings fs;
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "mm/dd/yyyy";
  fs.LongDateFormat = "dddd, mmmm d, yyyy";
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.TimeAMString = "AM";
  fs.TimePMString = "PM";
  fs.ShortMonthNames = kEnglishShortMonths;
  fs.LongMonthNames = kEnglishMonths;
  fs.ShortDayNames = kEnglishShortDays;
  fs.LongDayNames = kEnglishDays;
  fs.CurrencyString = std::string(1, '$');
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  return fs;
}

FormatSettings GermanFormatSettings() {
  FormatSettings fs = German(',', '.');
  fs.CurrencyString = std::string(1, '\x80');  // the euro sign in 1252
  // Amount, blank, symbol, with the minus sign in front of the amount when negative.
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  return fs;
}

FormatSettings SwissGermanFormatSettings() {
  FormatSettings fs = German('.', '\'');
  fs.CurrencyString = "CHF";
  // Symbol, blank, amount; a negative amount carries its sign after the blank, as in "CHF -5.00".
  fs.CurrencyFormat = 2;
  fs.NegCurrFormat = 12;
  return fs;
}

FormatSettings ReadLocaleFormatSettings() {
  // Starting from a full set means a category that does not load keeps its English values.
  FormatSettings fs = CEnglishFormatSettings();

  CategoryLocale numeric(LC_NUMERIC_MASK, "LC_NUMERIC");
  if (numeric.ok()) {
    fs.DecimalSeparator = SeparatorChar(numeric.Raw(RADIXCHAR), '.');
    // Locales without grouping give an empty text here. The fallback then depends on the decimal
    // separator, so that a decimal comma is paired with a period and not with a second comma.
    fs.ThousandSeparator = SeparatorChar(numeric.Raw(THOUSEP), fs.DecimalSeparator == ',' ? '.' : ',');
  }

  CategoryLocale time(LC_TIME_MASK, "LC_TIME");
  if (time.ok()) {
    const std::string ampm = time.Raw(T_FMT_AMPM);
    // The raw bytes are passed on because Translate decodes the literal parts itself.
    const Translated date = TranslateFormat(time.Raw(D_FMT), ampm);
    const Translated clock = TranslateFormat(time.Raw(T_FMT), ampm);
    if (!date.format.empty()) {
      fs.ShortDateFormat = date.format;
      // The separator is taken from the same format, so dates written with it and dates read back
      // agree.
      if (date.first_literal != 0) fs.DateSeparator = date.first_literal;
    }
    if (!clock.format.empty()) {
      fs.LongTimeFormat = clock.format;
      fs.ShortTimeFormat = WithoutSeconds(clock.format);
      if (clock.first_literal != 0) fs.TimeSeparator = clock.first_literal;
    }
    // Has to come after ShortDateFormat and DateSeparator are set, because the order and the
    // period after the day are derived from them.
    switch (fs.GetDateOrder()) {
      case DateOrder::kDayMonthYear:
        fs.LongDateFormat = fs.DateSeparator == '.' ? "dddd, d. mmmm yyyy" : "dddd, d mmmm yyyy";
        break;
      case DateOrder::kMonthDayYear: fs.LongDateFormat = "dddd, mmmm d, yyyy"; break;
      case DateOrder::kYearMonthDay: fs.LongDateFormat = "dddd, yyyy mmmm d"; break;
    }
    fs.TimeAMString = time.Text(AM_STR);
    fs.TimePMString = time.Text(PM_STR);
    for (int i = 0; i < 12; ++i) {
      // glibc numbers the month items consecutively, and likewise the day items from DAY_1, which
      // is Sunday, the first entry of the day arrays.
      fs.LongMonthNames[i] = time.Text(MON_1 + i);
      fs.ShortMonthNames[i] = time.Text(ABMON_1 + i);
    }
    for (int i = 0; i < 7; ++i) {
      fs.LongDayNames[i] = time.Text(DAY_1 + i);
      fs.ShortDayNames[i] = time.Text(ABDAY_1 + i);
    }
  }

  CategoryLocale money(LC_MONETARY_MASK, "LC_MONETARY");
  if (money.ok()) {
    fs.CurrencyString = money.Text(CURRENCY_SYMBOL);
    const int digits = money.Number(FRAC_DIGITS);
    // CHAR_MAX, meaning unspecified, falls outside 0..9 and gives two decimals.
    fs.CurrencyDecimals = static_cast<uint8_t>(digits >= 0 && digits <= 9 ? digits : 2);
    const bool p_precedes = money.Number(P_CS_PRECEDES) == 1;
    const bool p_separated = money.Number(P_SEP_BY_SPACE) == 1;
    // One is added for a symbol after the amount and two for a blank between them: after with a
    // blank is 1 + 2 = 3, "1 $".
    fs.CurrencyFormat = static_cast<uint8_t>((p_precedes ? 0 : 1) + (p_separated ? 2 : 0));
    fs.NegCurrFormat = NegativeCurrencyFormat(money.Number(N_CS_PRECEDES) == 1, money.Number(N_SEP_BY_SPACE) == 1,
                                              money.Number(N_SIGN_POSN));
  }
  return fs;
}

// The snapshot stays valid and unchanged while the caller holds it, even after another set is
// stored; an operation that needs consistent settings should load once and keep it.
std::shared_ptr<const FormatSettings> GetFormatSettings() { return Current().load(); }

// Replaces the whole set. To change one field, copy a snapshot, edit the copy and pass it in.
void SetFormatSettings(FormatSettings settings) {
  Current().store(std::make_shared<const FormatSettings>(std::move(settings)));
}

// The exchange installs the new set and fetches the old one in a single step, so no set stored by
// another thread in between is missed.
ScopedFormatSettings::ScopedFormatSettings(FormatSettings settings)
    : previous_(Current().exchange(std::make_shared<const FormatSettings>(std::move(settings)))) {}

// Puts back the saved set, whatever was stored meanwhile, for all threads. Nested scopes must
// therefore end in reverse order.
ScopedFormatSettings::~ScopedFormatSettings() { Current().store(std::move(previous_)); }

}  // namespace zet
