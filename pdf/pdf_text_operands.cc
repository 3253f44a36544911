// Hexadecimal glyph strings and their corrections.
#include "pdf/pdf_text_operands.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "pdf/export_helpers.h"

namespace zetpdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The largest text rise written, in text space units: every reader takes
// numbers of this size.
constexpr long double kMaxRise = 32767;

// Follows "BDC" on the line of a span told in two ways (TActualText::
// LeftToRightPageText), the hexadecimal text for a left-to-right page and
// ">" after it.
constexpr std::string_view kLeftToRightPageComment = " %LeftToRightPage <FEFF";
// Lines of their own around a line told on a right-to-left page only
// (TActualText::RightToLeftPageOnly): the first holds the hexadecimal text
// and ">".
constexpr std::string_view kRightToLeftPageLine = "%RightToLeftPageLine <FEFF";
constexpr std::string_view kRightToLeftPageLineEnd = "%RightToLeftPageLineEnd\r\n";
constexpr std::string_view kSpan = "/Span <</ActualText <FEFF";

void AppendHex4(std::string& out, char16_t unit) {
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// A whole-numbered correction; absurd magnitudes (from absurd input) are
// capped to the integers every reader accepts (32 bits).
long long Capped(long double value) {
  constexpr long double kCap = 2147483647.0L;
  return static_cast<long long>(std::clamp(value, -kCap, kCap));
}

void AppendCorrection(std::string& out, long long n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.push_back('>');
  out.append(buf, res.ptr);
  out.push_back('<');
}

// Glyphs [a, b) as hexadecimal digits, each preceded by its correction
// Before[i] when that is not 0; with `after`, a correction after the last
// glyph (Before[b]) too.
void AppendGlyphs(std::string& out, std::u16string_view glyphs, std::size_t a, std::size_t b,
                  std::span<const long long> before, bool after) {
  out.reserve(out.size() + 6 * (b - a));
  for (std::size_t i = a; i < b; ++i) {
    if (i < before.size() && before[i] != 0) AppendCorrection(out, before[i]);
    AppendHex4(out, glyphs[i]);
  }
  if (after && b < before.size() && before[b] != 0) AppendCorrection(out, before[b]);
}

}  // namespace

std::string UnicodeToHex(std::u16string_view Text) {
  std::string out;
  out.reserve(4 * Text.size());
  for (char16_t u : Text) AppendHex4(out, u);
  return out;
}

std::vector<long long> KernedCorrections(std::size_t Glyphs, std::span<const int> Dx, bool SkipFirst,
                                         std::span<const int> CharWidth, long double Scale) {
  std::vector<long long> before(Glyphs + 1, 0);
  for (std::size_t i = 0; i < Glyphs; ++i) {
    const long double advance = i < CharWidth.size() ? CharWidth[i] : 0;
    const long double dx = i < Dx.size() ? Dx[i] : 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const long double d = std::nearbyint(advance - dx * Scale);
    if (!(i == 0 && SkipFirst) && std::isfinite(d)) before[i] = Capped(d);
  }
  return before;
}

std::vector<long long> SpacedCorrections(std::u16string_view Text, std::size_t Glyphs, long double Extra) {
  std::vector<long long> before(Glyphs + 1, 0);
  if (!std::isfinite(Extra)) Extra = 0;
  const long double whole = std::trunc(Extra);
  const long double fraction = Extra - whole;
  long double carry = 0;
  for (std::size_t i = 0; i < Glyphs; ++i) {
    if (i < Text.size() && Text[i] == u' ') {
      const long double t = std::trunc(carry + fraction);
      before[i + 1] = Capped(whole + t);
      carry = (carry + fraction) - t;
    }
  }
  return before;
}

void KernedHexText(std::u16string_view Glyphs, std::span<const int> Dx, bool SkipFirst,
                   std::string& Result, std::span<const int> CharWidth, long double Scale) {
  Result.clear();
  AppendGlyphs(Result, Glyphs, 0, Glyphs.size(), KernedCorrections(Glyphs.size(), Dx, SkipFirst, CharWidth, Scale),
               false);
}

void SpacedHexText(std::u16string_view Text, std::u16string_view Glyphs, std::string& Result,
                   long double Extra) {
  Result.clear();
  AppendGlyphs(Result, Glyphs, 0, Glyphs.size(), SpacedCorrections(Text, Glyphs.size(), Extra), true);
}

std::string ShowGlyphs(std::u16string_view Glyphs, std::span<const long long> Before,
                       std::span<const TActualText> Spans, std::span<const long double> Rises) {
  std::string out;
  // One operator for glyphs [a, b) of one rise: a correction before glyph a
  // belongs to it, one after the last glyph to the next operator (or to
  // none).
  auto show_level = [&](std::size_t a, std::size_t b) {
    bool plain = true;
    for (std::size_t i = a; i < b && plain; ++i) plain = i >= Before.size() || Before[i] == 0;
    if (plain) {
      out += '<';
      for (std::size_t i = a; i < b; ++i) AppendHex4(out, Glyphs[i]);
      out += "> Tj\r\n";
      return;
    }
    std::string body;
    AppendGlyphs(body, Glyphs, a, b, Before, false);
    if (body.front() == '>') {
      body.erase(0, 1);  // a correction first: no empty string before it
    } else {
      body.insert(0, 1, '<');
    }
    out += '[' + body + ">] TJ\r\n";
  };
  // The rise of each glyph as written (none where no glyph is raised). The
  // text rise is part of the graphics state, so it is set back to 0 after
  // the last raised glyph.
  std::vector<std::string> rises;
  if (std::any_of(Rises.begin(), Rises.end(), [](long double r) { return r != 0; })) {
    rises.assign(Glyphs.size(), "0");
    for (std::size_t i = 0; i < Rises.size() && i < Glyphs.size(); ++i) {
      if (std::isfinite(Rises[i])) rises[i] = PdfNumber(std::clamp(Rises[i], -kMaxRise, kMaxRise), 3);
    }
  }
  std::string current = "0";
  auto show = [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b;) {
      std::size_t j = i + 1;
      if (!rises.empty()) {
        while (j < b && rises[j] == rises[i]) ++j;
        if (rises[i] != current) out += rises[i] + " Ts\r\n";
        current = rises[i];
      } else {
        j = b;
      }
      show_level(i, j);
      i = j;
    }
  };
  const auto line = std::find_if(Spans.begin(), Spans.end(), [](const TActualText& s) { return s.RightToLeftPageOnly; });
  if (line != Spans.end()) out += std::string(kRightToLeftPageLine) + UnicodeToHex(line->Text) + ">\r\n";
  std::size_t at = 0;
  for (const TActualText& span : Spans) {
    if (span.RightToLeftPageOnly) continue;
    if (span.First < at || span.Count == 0 || span.First + span.Count > Glyphs.size()) continue;
    show(at, span.First);
    out += "/Span <</ActualText <FEFF" + UnicodeToHex(span.Text) + ">>> BDC";
    if (!span.LeftToRightPageText.empty()) out += std::string(kLeftToRightPageComment) + UnicodeToHex(span.LeftToRightPageText) + ">";
    out += "\r\n";
    show(span.First, span.First + span.Count);
    out += "EMC\r\n";
    at = span.First + span.Count;
  }
  show(at, Glyphs.size());
  if (current != "0") out += "0 Ts\r\n";
  if (line != Spans.end()) out += kRightToLeftPageLineEnd;
  return out;
}

namespace {

// The lines ShowGlyphs wrote between kRightToLeftPageLine and its end:
// on a right-to-left page inside a span of that text in place of their own
// spans, on a left-to-right page as they stand.
void SettleRightToLeftPageLines(std::string& Content, bool LeftToRightPage) {
  std::size_t at = Content.find(kRightToLeftPageLine);
  if (at == std::string::npos) return;
  std::string out(Content, 0, at);
  while (at != std::string::npos) {
    const std::size_t text = at + kRightToLeftPageLine.size();
    const std::size_t text_end = Content.find('>', text);
    const std::size_t end = Content.find(kRightToLeftPageLineEnd, text);
    if (text_end == std::string::npos || end == std::string::npos) break;
    if (!LeftToRightPage) out += std::string(kSpan) + Content.substr(text, text_end - text) + ">>> BDC\r\n";
    // Each row ends in a line feed; the end's line is found after the start's.
    const auto row_end = [&](std::size_t from) {
      const std::size_t feed = Content.find('\n', from);
      return feed == std::string::npos ? end : std::min(feed + 1, end);
    };
    for (std::size_t l = row_end(text_end); l < end;) {
      const std::size_t next = row_end(l);
      const std::string_view row(Content.data() + l, next - l);
      if (LeftToRightPage || (!row.starts_with(kSpan) && row != "EMC\r\n")) out += row;
      l = next;
    }
    if (!LeftToRightPage) out += "EMC\r\n";
    const std::size_t after = end + kRightToLeftPageLineEnd.size();
    at = Content.find(kRightToLeftPageLine, after);
    out.append(Content, after, at == std::string::npos ? std::string::npos : at - after);
  }
  if (at != std::string::npos) out.append(Content, at);
  Content = std::move(out);
}

}  // namespace

void SettleActualTexts(std::string& Content, bool LeftToRightPage) {
  SettleRightToLeftPageLines(Content, LeftToRightPage);
  std::string out;
  std::size_t done = 0;  // Content before it is in `out`
  for (std::size_t at = Content.find(kLeftToRightPageComment); at != std::string::npos;
       at = Content.find(kLeftToRightPageComment, at + 1)) {
    // The comment ends the line of its span's "BDC".
    const std::size_t other = at + kLeftToRightPageComment.size();
    const std::size_t other_end = Content.find('>', other);
    const std::size_t line = Content.rfind('\n', at);
    const std::size_t span = line == std::string::npos ? 0 : line + 1;
    if (other_end == std::string::npos || span < done || Content.compare(span, kSpan.size(), kSpan) != 0) continue;
    const std::size_t text = span + kSpan.size();
    out.append(Content, done, text - done);
    if (LeftToRightPage) {
      out.append(Content, other, other_end - other);
    } else {
      out.append(Content, text, Content.find('>', text) - text);
    }
    out += ">>> BDC";
    done = other_end + 1;
  }
  if (done == 0) return;
  out.append(Content, done);
  Content = std::move(out);
}

std::string PdfNameEscapeHigh(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char ch : Text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      out.push_back('#');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace zetpdf
