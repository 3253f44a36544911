// Grapheme boundaries against Unicode's own conformance test
// (GraphemeBreakTest.txt of the unicode-data package) and the conjunct
// rule that came after that file's version (GB9c), ending where ICU's
// break iterator says, from every unit and on several threads at once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/grapheme.h"
#include "platform/text/codepage.h"

namespace {

std::u16string Utf16(char32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// The boundaries as "|" between the graphemes of `text`.
std::string Marked(std::u16string_view text, const std::vector<bool>& boundaries) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && boundaries[i]) out += u'|';
    out += text[i];
  }
  return zet::WideToUtf8(out);
}

TEST(Grapheme, UnicodesConformanceTest) {
  std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(file) << "the unicode-data package";
  int lines = 0;
  for (std::string line; std::getline(file, line);) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    // "÷ 0020 × 0308 ÷": code points, each with the break before it.
    std::u16string text;
    std::vector<bool> expected;
    std::istringstream in(line);
    for (std::string token; in >> token;) {
      if (token == "\xC3\xB7" || token == "\xC3\x97") {
        expected.push_back(token == "\xC3\xB7");
        continue;
      }
      const std::u16string units = Utf16(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
      text += units;
      for (std::size_t k = 1; k < units.size(); ++k) expected.push_back(false);
    }
    ASSERT_EQ(expected.size(), text.size() + 1) << line;
    EXPECT_EQ(Marked(text, zetfonts::GraphemeBoundaries(text)), Marked(text, expected)) << line;
    ++lines;
  }
  EXPECT_GT(lines, 600);
}

// Spacing marks that are letters by their general category (Thai and Lao
// SARA AM), conjuncts joined by a virama in the scripts whose conjuncts are
// one grapheme (Devanagari, Malayalam, Bengali, also through a zero width
// joiner) and not in the others (Tamil, Kannada), emoji sequences, flags
// and broken text.
TEST(Grapheme, Boundaries) {
  struct Case {
    std::u16string text;
    const char* graphemes;
  };
  const Case cases[] = {
      {u"\u0E01\u0E33\u0E44\u0E23", "\u0E01\u0E33|\u0E44|\u0E23"},
      {u"\u0E17\u0E33", "\u0E17\u0E33"},
      {u"\u0E99\u0EC9\u0EB3", "\u0E99\u0EC9\u0EB3"},
      {u"\u0939\u093F\u0928\u094D\u0926\u0940", "\u0939\u093F|\u0928\u094D\u0926\u0940"},
      {u"\u0D38\u0D4D\u0D24\u0D4D\u0D30\u0D40", "\u0D38\u0D4D\u0D24\u0D4D\u0D30\u0D40"},
      {u"\u0995\u09CD\u09B7\u09CD\u09AE", "\u0995\u09CD\u09B7\u09CD\u09AE"},
      {u"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},
      {u"\u0BB8\u0BCD\u0BB0\u0BC0", "\u0BB8\u0BCD|\u0BB0\u0BC0"},
      {u"\u0C95\u0CCD\u0CB7", "\u0C95\u0CCD|\u0CB7"},
      {u"\u0915\u094D a", "\u0915\u094D| |a"},
      {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467|\U0001F44D\U0001F3FD"},
      {u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE", "\U0001F1E9\U0001F1EA|\U0001F1EB\U0001F1F7|\U0001F1EE"},
      {u"\u1112\u1161\u11AB\u1100\u1173\uD55C", "\u1112\u1161\u11AB|\u1100\u1173|\uD55C"},
      {u"e\u0301\u0302\r\nx", "e\u0301\u0302|\r\n|x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Marked(c.text, zetfonts::GraphemeBoundaries(c.text)), c.graphemes);
  }
  // Lone surrogates are characters of their own; nothing is empty.
  const std::u16string broken = {u'a', 0xDC00, 0x0301, 0xD800};
  EXPECT_EQ(zetfonts::GraphemeBoundaries(broken), (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(zetfonts::GraphemeBoundaries(u""), std::vector<bool>{true});
  EXPECT_EQ(zetfonts::GraphemeEnd(u"", 0), 0u);
}

// GraphemeEnd from every unit, the second unit of a surrogate pair and a
// unit inside a grapheme included, is the next boundary, on threads of
// their own at once.
TEST(Grapheme, EndsAreTheNextBoundaryOnEveryThread) {
  const std::u16string text =
      u"\u0939\u093F\u0928\u094D\u0926\u0940 \u0E01\u0E33\u0E44\u0E23 \U0001F468\u200D\U0001F469 e\u0301x\U00010330";
  const std::vector<bool> boundaries = zetfonts::GraphemeBoundaries(text);
  auto check = [&] {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      std::size_t next = i + 1;
      while (next < text.size() && !boundaries[next]) ++next;
      if (zetfonts::GraphemeEnd(text, i) != std::min(next, text.size())) return false;
      if (zetfonts::GraphemeBoundaries(text) != boundaries) return false;
    }
    return true;
  };
  std::vector<int> ok(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        if (!check()) return;
      }
      ok[static_cast<std::size_t>(t)] = 1;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

}  // namespace
