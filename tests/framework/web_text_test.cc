// URL coding against Python's urllib, HTML entities by level.
#include <gtest/gtest.h>

#include <string>

#include "framework/web_text.h"
#include "tests/support/test_util.h"

namespace {

// Fixes the behaviour of UrlEncode and HtmlCode with short literal examples and, for URL coding,
// with all 256 byte values compared against a Python child process. The flag of UrlEncode decides
// how a blank is written, and the sign of HtmlCode's level decides between coding and decoding.
TEST(UrlEncodeTest, Examples) {
  EXPECT_EQ(zetfw::UrlEncode("a b&c", true), "a+b%26c");
  EXPECT_EQ(zetfw::UrlEncode("a b&c", false), "a%20b%26c");
  EXPECT_EQ(zetfw::UrlEncode("Gr\xFC\xDF" "e", false), "Gr%FC%DFe");  // 1252 bytes
  EXPECT_EQ(zetfw::UrlEncode("{x}*_-./:@", false), "{x}*_-./:@");
}

TEST(UrlEncodeTest, EveryByteAgreesWithPython) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Python keeps "~" as well; the program never did.
  auto result = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys, urllib.parse\n"
       "s = urllib.parse.quote(bytes(range(256)), safe='*-./:@{}')\n"
       "sys.stdout.write(s.replace('~', '%7E').replace('%20', ' '))"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::string expected = result.output;
  std::string blanks_as_percent;
  // Python's output carries a plain blank where byte 32 stood and nowhere else, so one run serves
  // both forms: here it becomes %20, below a plus sign.
  for (char c : expected) blanks_as_percent += c == ' ' ? std::string("%20") : std::string(1, c);
  EXPECT_EQ(zetfw::UrlEncode(all, false), blanks_as_percent);
  std::string blanks_as_plus;
  for (char c : expected) blanks_as_plus += c == ' ' ? '+' : c;
  EXPECT_EQ(zetfw::UrlEncode(all, true), blanks_as_plus);
}

TEST(HtmlCodeTest, Levels) {
  const std::u16string text = u"Gr\u00FC\u00DFe <x> & \"y\"\r\nz";
  EXPECT_EQ(zetfw::HtmlCode(u"Gr\u00FC\u00DFe <x>", 1), u"Gr&uuml;&szlig;e&nbsp;&lt;x&gt;");
  EXPECT_EQ(zetfw::HtmlCode(text, 0), u"Gr&uuml;&szlig;e <x> & \"y\"\r\nz");
  EXPECT_EQ(zetfw::HtmlCode(text, 2),
            u"Gr&uuml;&szlig;e&nbsp;&lt;x&gt;&nbsp;&&nbsp;&quot;y&quot;<br>z");
  EXPECT_EQ(zetfw::HtmlCode(u"a\nb", 2), u"a<br>b");
  const std::u16string coded = u"&Auml;&ouml;&nbsp;&lt;&amp;";
  EXPECT_EQ(zetfw::HtmlCode(coded, -1), u"\u00C4\u00F6&nbsp;&lt;&amp;");
  // Both negative levels decode the umlauts, but only -2 also turns &nbsp; and &lt; back; &amp;
  // stays coded at either.
  EXPECT_EQ(zetfw::HtmlCode(coded, -2), u"\u00C4\u00F6 <&amp;");
  EXPECT_EQ(zetfw::HtmlCode(zetfw::HtmlCode(u"\u00C4 \u00DC<>", 1), -2), u"\u00C4 \u00DC<>");
}

}  // namespace
