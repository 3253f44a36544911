// The user's formatting settings: separators, date and time formats, month
// and day names and the currency format, as the program keeps them. Number, date and currency text routines read them; nothing else in
// the program looks at the locale.
//
// The process-wide settings are read once, on first use, from the process
// environment (LC_ALL, LC_NUMERIC, LC_TIME, LC_MONETARY, LANG) through
// newlocale, without ever calling setlocale. A category whose locale is C or
// POSIX, or unknown to the system, keeps the C/English values. Start-up code
// may replace them (SetFormatSettings); tests install their own for a scope
// (ScopedFormatSettings). An installed settings object is immutable, so a
// reader holds a snapshot that no later change can alter.
//
// Date and time formats use the program's format letters: d dd ddd
// dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, ampm; "/" and ":" stand
// for DateSeparator and TimeSeparator; text in double quotes is literal.
// Text fields are Windows-1252 (AnsiString).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/text/basic_types.h"

namespace zet {

enum class DateOrder : uint8_t { kMonthDayYear, kDayMonthYear, kYearMonthDay };

// A default-constructed object has only the separators set; the factories
// below and ReadLocaleFormatSettings give complete sets.
struct FormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  AnsiString TimeAMString;
  AnsiString TimePMString;
  std::array<AnsiString, 12> ShortMonthNames;  // [0] is January
  std::array<AnsiString, 12> LongMonthNames;
  std::array<AnsiString, 7> ShortDayNames;     // [0] is Sunday
  std::array<AnsiString, 7> LongDayNames;
  AnsiString CurrencyString;
  // Positive amounts: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // Negative amounts: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$",
  // 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1",
  // 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  // Two-digit years read as within this many years before or after now.
  uint16_t TwoDigitYearCenturyWindow = 50;

  // The order of day, month and year in ShortDateFormat (its first of the
  // letters d, m, y outside quotes); month-day-year when it has none.
  DateOrder GetDateOrder() const;
};

// The three settings the tests use throughout the project.
// C/English: "." and ",", mm/dd/yyyy, 24-hour hh:nn:ss, English names, "$".
FormatSettings CEnglishFormatSettings();
// German: "," and ".", dd.mm.yyyy, hh:nn:ss, German names, "1 €".
FormatSettings GermanFormatSettings();
// Swiss German: "." and "'", dd.mm.yyyy, hh:nn:ss, German names, "CHF 1".
FormatSettings SwissGermanFormatSettings();

// Settings as the environment's locale gives them (see above); never fails.
FormatSettings ReadLocaleFormatSettings();

// The process-wide settings. Thread-safe; the snapshot stays valid as long
// as the caller holds it.
std::shared_ptr<const FormatSettings> GetFormatSettings();

// Replaces the process-wide settings (start-up code).
void SetFormatSettings(FormatSettings settings);

// Installs settings for the lifetime of the object and restores the ones
// before it afterwards. Guards must end in reverse order of their start.
class ScopedFormatSettings {
 public:
  explicit ScopedFormatSettings(FormatSettings settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  std::shared_ptr<const FormatSettings> previous_;
};

}  // namespace zet
