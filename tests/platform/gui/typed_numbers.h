// Amounts as users type them, under the settings of the three locales the
// program meets most (C.UTF-8 on a bare machine, de_DE.UTF-8, de_CH.UTF-8):
// what the field shows after the keys, and what is stored, or nothing where
// the field must refuse the text when it is written. Shared by the tests of
// the data-aware edit and of the grid's cell editor, which must agree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text/format_settings.h"

namespace zettest {

// de_CH.UTF-8 as glibc gives it: grouping by "’" (U+2019, 0x92 in 1252).
inline zet::FormatSettings SwissSystemFormatSettings() {
  zet::FormatSettings fs = zet::SwissGermanFormatSettings();
  fs.ThousandSeparator = '\x92';
  return fs;
}

struct TypedNumber {
  std::string locale;
  zet::FormatSettings settings;
  const char* typed;
  const char* shown;
  std::optional<double> stored;  // none: refused when written
};

inline std::vector<TypedNumber> TypedNumbers() {
  const zet::FormatSettings c = zet::CEnglishFormatSettings();
  const zet::FormatSettings de = zet::GermanFormatSettings();
  const zet::FormatSettings ch = SwissSystemFormatSettings();
  return {
      // "," or "." is the decimal separator while the field holds none.
      {"C.UTF-8", c, "123,45", "123.45", 123.45},
      {"C.UTF-8", c, "123.45", "123.45", 123.45},
      {"C.UTF-8", c, "2,6", "2.6", 2.6},
      // A second separator cannot be read: refused, never dropped.
      {"C.UTF-8", c, "1.234,56", "1.234,56", std::nullopt},
      {"C.UTF-8", c, "1'234.50", "1'234.50", std::nullopt},
      {"de_DE.UTF-8", de, "123,45", "123,45", 123.45},
      {"de_DE.UTF-8", de, "123.45", "123,45", 123.45},
      {"de_DE.UTF-8", de, "2,6", "2,6", 2.6},
      {"de_DE.UTF-8", de, "1.234,56", "1,234,56", std::nullopt},
      {"de_DE.UTF-8", de, "1'234.50", "1'234,50", std::nullopt},
      {"de_CH.UTF-8", ch, "123,45", "123.45", 123.45},
      {"de_CH.UTF-8", ch, "123.45", "123.45", 123.45},
      {"de_CH.UTF-8", ch, "2,6", "2.6", 2.6},
      {"de_CH.UTF-8", ch, "1.234,56", "1.234,56", std::nullopt},
      // The Swiss grouping, typed as the keyboard gives it.
      {"de_CH.UTF-8", ch, "1'234.50", "1'234.50", 1234.5},
      {"de_CH.UTF-8", ch, "1\u2019234,50", "1\u2019234.50", 1234.5},
  };
}

}  // namespace zettest
