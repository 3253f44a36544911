// Word wrap at soft hyphens: the layout the preview, the printer and every
// export break memo lines by.
#include "platform/report/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace zetreport {
namespace {

// A line as text with its soft hyphens left out (they show nothing).
std::u16string Shown(const std::u16string& line) {
  std::u16string out;
  for (char16_t c : line) {
    if (c != u'\u00AD') out += c;
  }
  return out;
}

TEST(TextLayout, WordWrapBreaksAtSoftHyphensFirstAndShowsTheHyphenThere) {
  TrpxFont font;
  font.Name = "Arial";
  font.Size = 10;
  const TrpxFontMetrics metrics = MeasureFont(font);
  auto width_of = [&](std::u16string_view s) { return TextWidth(metrics, s); };
  struct Case {
    std::u16string text;
    long double width;  // pixels
    bool word_break;
    std::vector<std::u16string> lines;  // as shown
  };
  const std::u16string word = u"Rechnungs\u00ADbetrags\u00ADbest\u00E4tigung";
  const Case cases[] = {
      // The longest part that fits with its hyphen.
      {word, width_of(u"Rechnungsbetrags-") + 1, false, {u"Rechnungsbetrags-", u"best\u00E4tigung"}},
      {word, width_of(u"Rechnungsbetrags-") - 1, false, {u"Rechnungs-", u"betragsbest\u00E4tigung"}},
      // After other words on the line, before the word moves on whole; and
      // before the word is cut between characters.
      {u"Der " + word, width_of(u"Der Rechnungs-") + 1, false, {u"Der Rechnungs-", u"betrags-", u"best\u00E4tigung"}},
      {word, width_of(u"Rechnungs-") + 1, true, {u"Rechnungs-", u"betrags-", u"best\u00E4tigung"}},
      // A word that fits shows no hyphen.
      {u"Zah\u00ADlung erhalten", width_of(u"Zahlung erhalten") + 1, false, {u"Zahlung erhalten"}},
      // No part fits: the word moves on, or stands alone, as without.
      {u"Ab Rechnungs\u00ADbetrag", width_of(u"Rech") , false, {u"Ab", u"Rechnungsbetrag"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    const TrpxTextLayout layout = LayoutText(font, {c.text}, c.width, true, c.word_break, 0, 0);
    std::vector<std::u16string> shown;
    for (const TrpxTextLine& line : layout.Lines) shown.push_back(Shown(line.Text));
    EXPECT_EQ(shown, c.lines);
    // A line broken at a soft hyphen fits with its hyphen.
    for (const TrpxTextLine& line : layout.Lines) {
      if (line.Text.ends_with(u'-')) EXPECT_LE(line.Width, c.width);
    }
  }
}

}  // namespace
}  // namespace zetreport
