// Lines that character spacing must part between graphemes only, in the
// PDF writer and the preview alike: marks that are letters by their
// general category (Thai and Lao SARA AM), conjuncts joined by a virama
// (Devanagari, Malayalam), tone marks stacked on vowels (Thai), subscripts
// (Khmer), medials and vowels reordered before their consonant (Myanmar),
// points and harakat of right-to-left text, stacked Latin marks.
#pragma once

#include <string>
#include <vector>

namespace zettest {

struct SpacedText {
  const char* font;
  std::u16string text;
  bool rtl;
};

inline const std::vector<SpacedText>& SpacedTexts() {
  static const std::vector<SpacedText> texts = {
      {"Noto Sans Thai", u"\u0E01\u0E33\u0E44\u0E23 \u0E17\u0E33", false},
      {"Noto Sans Lao", u"\u0E99\u0EC9\u0EB3 \u0E81\u0EB3", false},
      {"Noto Sans Devanagari", u"\u0939\u093F\u0928\u094D\u0926\u0940", false},
      {"Noto Sans Malayalam", u"\u0D38\u0D4D\u0D24\u0D4D\u0D30\u0D40", false},
      {"Noto Sans Thai", u"\u0E01\u0E38\u0E49\u0E07 \u0E19\u0E49\u0E33", false},
      {"Noto Sans Khmer", u"\u1781\u17D2\u1798\u17C2\u179A \u1797\u17B6\u179F\u17B6", false},
      {"Noto Sans Myanmar", u"\u1019\u103C\u1014\u103A\u1019\u102C", false},
      {"Noto Sans Hebrew", u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0", true},
      {"Noto Sans Arabic", u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C \u0634\u064E\u062F\u064E\u0651", true},
      {"Liberation Sans", u"Tie\u0302\u0301ng Vie\u0323\u0302t", false},
      {"Liberation Sans", u"Zettelon Betrag", false},
  };
  return texts;
}

}  // namespace zettest
