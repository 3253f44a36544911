// The template scrambler: its own inverse, with the fixed key.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/text_scrambler.h"

namespace {

TEST(CodeStrTest, ScramblesAndRestores) {
  const std::u16string text = u"<?xml version=\"1.0\"?>\r\n\t<Report Name=\"Gr\u00FC\u00DFe\"/>";
  const std::u16string coded = zetfw::CodeStr(text, zetfw::kTemplateKey);
  EXPECT_NE(coded, text);
  EXPECT_EQ(coded.size(), text.size());
  EXPECT_EQ(zetfw::CodeStr(coded, zetfw::kTemplateKey), text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 32) EXPECT_EQ(coded[i], text[i]);  // line breaks and tabs stay
    else EXPECT_GE(coded[i], 32);
  }
  // Position 1 uses key[1] ('m', 109): 109 % 31 + 1 = 17.
  EXPECT_EQ(zetfw::CodeStr(u"A", zetfw::kTemplateKey), std::u16string(1, u'A' ^ 17));
  EXPECT_THROW(zetfw::CodeStr(u"x", u""), std::invalid_argument);
}

}  // namespace
