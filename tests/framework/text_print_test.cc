// Lines for a text printer: headers, pages, form feeds, font names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text_print.h"
#include "platform/text/format_settings.h"
#include "tests/framework/framework_fixture.h"

namespace {

using zettest::W;

TEST(TextPrintTest, HeaderPagesAndFormFeeds) {
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  std::vector<std::u16string> lines;
  for (int i = 1; i <= 75; ++i) lines.push_back(u"Zeile " + W(std::to_string(i)));
  const zetfw::TDateTime now = 43529 + 0.5;
  auto out = zetfw::TextDeviceLines(lines, u"Memo #d #t S.#p", 10, 2, now);
  ASSERT_EQ(out.size(), 4u + 70 + 4 + 5);
  EXPECT_EQ(out[0], u"");
  EXPECT_EQ(out[1], u"");
  EXPECT_EQ(out[2], u"  Memo 05.03.2019 12:00:00 S.1");
  EXPECT_EQ(out[3], u"  ----------");
  EXPECT_EQ(out[4], u"  Zeile 1");
  EXPECT_EQ(out[73], u"  Zeile 70");
  EXPECT_EQ(out[74], std::u16string(1, zetfw::kFormFeed));
  EXPECT_EQ(out[76], u"  Memo 05.03.2019 12:00:00 S.2");
  EXPECT_EQ(out[78], u"  Zeile 71");

  // Width 0: one header, no page count, no form feed.
  out = zetfw::TextDeviceLines(lines, u"Memo", 0, 8, now);
  EXPECT_EQ(out.size(), 4u + 75);
  EXPECT_EQ(out[3], u"        ");
  // No header: the lines alone, never a form feed.
  out = zetfw::TextDeviceLines(lines, u"", 10, 0, now);
  ASSERT_EQ(out.size(), 75u);
  EXPECT_EQ(out[70], u"Zeile 71");

  EXPECT_EQ(zetfw::PrintFontName(u"a"), u"Arial");
  EXPECT_EQ(zetfw::PrintFontName(u"C"), u"Courier new");
  EXPECT_EQ(zetfw::PrintFontName(u"t"), u"Times Roman");
  EXPECT_EQ(zetfw::PrintFontName(u"DejaVu Sans"), u"DejaVu Sans");
  EXPECT_EQ(zetfw::PrintFontName(u""), u"");
}

}  // namespace
