// Amounts as users type or paste them, under the settings of the three
// locales the program meets most (C.UTF-8 on a bare machine, de_DE.UTF-8,
// de_CH.UTF-8): the value stored, or a refusal; a text that reads two ways
// is refused with both readings named. Shared by the tests of the
// data-aware edit and of the grid's cell editor, typed and pasted: every
// road must give the same answer.
#pragma once

#include <gtest/gtest.h>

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

// What a field makes of a text: the value stored, or nothing where it
// refuses the text; a refusal of a text that reads two ways names both
// readings in the settings' form.
struct Meaning {
  std::optional<double> stored;
  const char* grouped = nullptr;
  const char* decimal = nullptr;
};

struct TypedNumber {
  std::string locale;
  zet::FormatSettings settings;
  const char* typed;  // UTF-8
  Meaning meaning;
};

inline std::vector<TypedNumber> TypedNumbers() {
  const Meaning refused;
  const struct {
    const char* typed;
    Meaning c, de, ch;
  } rows[] = {
      // A lone "," or "." that is not the settings' decimal separator is it.
      {"123,45", {123.45}, {123.45}, {123.45}},
      {"123.45", {123.45}, {123.45}, {123.45}},
      {"12,5", {12.5}, {12.5}, {12.5}},
      {"2,6", {2.6}, {2.6}, {2.6}},
      {",5", {0.5}, {0.5}, {0.5}},
      {"5,", {5}, {5}, {5}},
      {"-3,20", {-3.2}, {-3.2}, {-3.2}},
      {"1e3", {1000}, {1000}, {1000}},
      {"99999999999,99", {99999999999.99}, {99999999999.99}, {99999999999.99}},
      // Grouping in the settings' form is read; in another habit refused.
      {"1.234,56", refused, {1234.56}, refused},
      {"1,234.56", {1234.56}, refused, refused},
      {"1'234.50", refused, refused, {1234.5}},
      {"1\u2019234,50", refused, refused, {1234.5}},
      // The settings' grouping separator before exactly three digits: a
      // grouped number or a decimal, nobody can tell.
      {"12.500", {12.5}, {std::nullopt, "12500", "12,5"}, {12.5}},
      {"12,500", {std::nullopt, "12500", "12.5"}, {12.5}, {12.5}},
  };
  std::vector<TypedNumber> cases;
  for (const auto& row : rows) {
    cases.push_back({"C.UTF-8", zet::CEnglishFormatSettings(), row.typed, row.c});
    cases.push_back({"de_DE.UTF-8", zet::GermanFormatSettings(), row.typed, row.de});
    cases.push_back({"de_CH.UTF-8", SwissSystemFormatSettings(), row.typed, row.ch});
  }
  return cases;
}

// A refusal's message (UTF-8) quotes the text as it came and names both
// readings of a text that reads two ways.
inline void ExpectRefusalNamesTheText(const TypedNumber& c, const std::string& message) {
  EXPECT_NE(message.find(c.typed), std::string::npos) << message;
  if (c.meaning.grouped != nullptr) {
    EXPECT_NE(message.find(std::string(" ") + c.meaning.grouped + " oder " + c.meaning.decimal + "?"),
              std::string::npos)
        << message;
  }
}

}  // namespace zettest
