// Hexadecimal glyph strings and their corrections.
#include "pdf/pdf_text_operands.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zetpdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex4(std::string& out, char16_t unit) {
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// A whole-numbered correction; absurd magnitudes (from absurd input) are
// capped to the integers every reader accepts (32 bits).
void AppendCorrection(std::string& out, long double value) {
  constexpr long double kCap = 2147483647.0L;
  const long long n = static_cast<long long>(std::clamp(value, -kCap, kCap));
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.push_back('>');
  out.append(buf, res.ptr);
  out.push_back('<');
}

}  // namespace

std::string UnicodeToHex(std::u16string_view Text) {
  std::string out;
  out.reserve(4 * Text.size());
  for (char16_t u : Text) AppendHex4(out, u);
  return out;
}

void KernedHexText(std::u16string_view Glyphs, std::span<const int> Dx, bool SkipFirst,
                   std::string& Result, std::span<const int> CharWidth, long double Scale) {
  Result.clear();
  Result.reserve(6 * Glyphs.size());
  for (std::size_t i = 0; i < Glyphs.size(); ++i) {
    const long double advance = i < CharWidth.size() ? CharWidth[i] : 0;
    const long double dx = i < Dx.size() ? Dx[i] : 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const long double d = std::nearbyint(advance - dx * Scale);
    if (!(i == 0 && SkipFirst) && d != 0 && std::isfinite(d)) {
      AppendCorrection(Result, d);
    }
    AppendHex4(Result, Glyphs[i]);
  }
}

void SpacedHexText(std::u16string_view Text, std::u16string_view Glyphs, std::string& Result,
                   long double Extra) {
  Result.clear();
  Result.reserve(4 * Glyphs.size());
  if (!std::isfinite(Extra)) Extra = 0;
  const long double whole = std::trunc(Extra);
  const long double fraction = Extra - whole;
  long double carry = 0;
  for (std::size_t i = 0; i < Glyphs.size(); ++i) {
    AppendHex4(Result, Glyphs[i]);
    if (i < Text.size() && Text[i] == u' ') {
      const long double t = std::trunc(carry + fraction);
      if (whole + t != 0) AppendCorrection(Result, whole + t);
      carry = (carry + fraction) - t;
    }
  }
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
