#include "pdf/reader_order.h"

#include <algorithm>
#include <vector>

#include "platform/fonts/bidi.h"
#include "platform/fonts/text_itemizer.h"

namespace zetpdf {

namespace {

// Where the readers' table (an older Unicode version) classes characters
// of the right-to-left blocks otherwise than their classes today.
struct TClassRange {
  char32_t first, last;
  TReaderClass cls;
};
constexpr TClassRange kReaderExceptions[] = {
    {0x05C5, 0x05C5, TReaderClass::Right},   // Hebrew marks
    {0x05C7, 0x05C7, TReaderClass::Right},
    {0x0600, 0x0603, TReaderClass::Right},   // Arabic number signs
    {0x0606, 0x0608, TReaderClass::Number},  // Arabic-Indic roots, ray
    {0x060B, 0x060B, TReaderClass::Number},  // Afghani sign
    {0x0616, 0x061A, TReaderClass::Right},   // small Arabic marks
    {0x0659, 0x065F, TReaderClass::Number},  // Arabic marks
    {0x06DD, 0x06DD, TReaderClass::Right},   // end of ayah
    {0x070F, 0x070F, TReaderClass::Other},   // Syriac abbreviation mark
    {0x07C0, 0x08FF, TReaderClass::Other},   // N'Ko ... Arabic Extended-A
    {0xFD40, 0xFD4F, TReaderClass::Right},   // Arabic ligature ornaments
    {0xFDCF, 0xFDCF, TReaderClass::Right},
};

struct TCharacter {
  std::u16string_view units;
  TReaderClass cls;
};

std::vector<TCharacter> Characters(std::u16string_view text) {
  std::vector<TCharacter> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t units = 1;
    const char32_t c = zetfonts::CodePointAt(text, at, &units);
    units = std::clamp<std::size_t>(units, 1, text.size() - at);
    out.push_back({text.substr(at, units), ReaderClassOf(c)});
    at += units;
  }
  return out;
}

bool Strong(TReaderClass c) { return c == TReaderClass::Left || c == TReaderClass::Number; }

// The line cut as such a reader cuts it, from its start: stretches without
// right-to-left characters and stretches without left-to-right letters or
// numbers in turn, the first of the kind `right_first` (maybe empty).
// Each stretch takes every character of neither direction it meets.
struct TStretch {
  std::u16string text;
  bool right_to_left = false;
  TReaderClass last = TReaderClass::Other;
};
std::vector<TStretch> Stretches(const std::vector<TCharacter>& chars, bool right_first) {
  std::vector<TStretch> out;
  bool right = right_first;
  for (std::size_t i = 0; i < chars.size() || out.empty();) {
    TStretch s;
    s.right_to_left = right;
    for (; i < chars.size() && (right ? !Strong(chars[i].cls) : chars[i].cls != TReaderClass::Right); ++i) {
      s.text.append(chars[i].units);
      s.last = chars[i].cls;
    }
    out.push_back(std::move(s));
    right = !right;
  }
  return out;
}

constexpr char16_t kLeftToRightMark = u'\u200E';
constexpr char16_t kRightToLeftMark = u'\u200F';

}  // namespace

TReaderClass ReaderClassOf(char32_t c) {
  // The readers' table ends with the Basic Multilingual Plane.
  if (c > 0xFFFF) return TReaderClass::Other;
  for (const TClassRange& r : kReaderExceptions) {
    if (c >= r.first && c <= r.last) return r.cls;
  }
  using zetfonts::BidiClass;
  switch (zetfonts::BidiClassOf(c)) {
    case BidiClass::L:
      return TReaderClass::Left;
    case BidiClass::R:
    case BidiClass::AL:
      return TReaderClass::Right;
    case BidiClass::EN:
    case BidiClass::AN:
    case BidiClass::ES:
    case BidiClass::CS:
    case BidiClass::ET:
      return TReaderClass::Number;
    default:
      return TReaderClass::Other;
  }
}

std::u16string LastFirst(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const TCharacter& c : Characters(text)) out.insert(0, c.units);
  return out;
}

int ReaderBalance(std::u16string_view text) {
  int balance = 0;
  for (const TCharacter& c : Characters(text)) {
    balance += c.cls == TReaderClass::Left ? 1 : c.cls == TReaderClass::Right ? -1 : 0;
  }
  return balance;
}

TToldLine ToldLine(std::u16string_view text) {
  const std::vector<TCharacter> chars = Characters(text);
  TToldLine out;
  // Read from the right: the stretches stand in reverse order, the
  // right-to-left ones turned around. A left-to-right stretch that ends in
  // a character of neither direction ends in a left-to-right mark, or the
  // right-to-left stretch read before it would take that character.
  const std::vector<TStretch> from_right = Stretches(chars, true);
  for (auto it = from_right.rbegin(); it != from_right.rend(); ++it) {
    if (it->right_to_left) {
      out.RightToLeftPage += LastFirst(it->text);
    } else {
      out.RightToLeftPage += it->text;
      if (!Strong(it->last)) out.RightToLeftPage += kLeftToRightMark;
    }
  }
  // Read from the left: the stretches in order, the right-to-left ones
  // turned around, after a right-to-left mark where they end in a
  // character of neither direction, which the left-to-right stretch read
  // before would take otherwise.
  for (const TStretch& s : Stretches(chars, false)) {
    if (!s.right_to_left) {
      out.LeftToRightPage += s.text;
    } else if (!s.text.empty()) {
      if (s.last != TReaderClass::Right) out.LeftToRightPage += kRightToLeftMark;
      out.LeftToRightPage += LastFirst(s.text);
    }
  }
  // The marks that even out the two forms' counts stand where they are
  // read alone: left-to-right marks first on a left-to-right page,
  // right-to-left ones last on a right-to-left page.
  const int more = ReaderBalance(out.RightToLeftPage) - ReaderBalance(out.LeftToRightPage);
  if (more > 0) out.LeftToRightPage.insert(0, static_cast<std::size_t>(more), kLeftToRightMark);
  if (more < 0) out.RightToLeftPage.append(static_cast<std::size_t>(-more), kRightToLeftMark);
  return out;
}

}  // namespace zetpdf
