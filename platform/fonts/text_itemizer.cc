// Runs by bidirectional level and script.
//
// Scripts come from HarfBuzz's Unicode functions (the same data HarfBuzz
// shapes with). A character without a script of its own takes the script of
// the nearest character before it that has one, or, at the start of the
// text, the first one after it.
#include "platform/fonts/text_itemizer.h"

#include <algorithm>

#include <hb.h>

#include "platform/fonts/bidi.h"
#include "platform/fonts/grapheme.h"

namespace zetfonts {

namespace {

bool HasOwnScript(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

}  // namespace

// The caller must pass `i` below `text.size()`: the first unit is read unchecked, and only the
// look at the second one is guarded.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t* units) {
  const char16_t u = text[i];
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    *units = 2;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  *units = 1;
  return u;
}

std::vector<TextRun> ItemizeText(std::u16string_view text, bool rtl) {
  std::vector<TextRun> runs;
  if (text.empty()) return runs;
  const std::vector<std::uint8_t> levels = ResolveBidiLevels(text, rtl ? 1 : 0);

  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t units = 1;
    const char32_t cp = CodePointAt(text, i, &units);
    const hb_script_t s = hb_unicode_script(ufuncs, cp);
    // Both halves of a pair get the script, so that `scripts` is indexed by code unit just as
    // `levels` is.
    for (std::size_t u = 0; u < units; ++u) scripts[i + u] = s;
    i += units;
  }
  // Seeds the pass below for characters ahead of the first scripted one: in "(abc" the bracket
  // becomes Latin. A text such as "123" has no script to offer and stays one common-script
  // stretch.
  hb_script_t first = HB_SCRIPT_COMMON;
  for (hb_script_t s : scripts) {
    if (HasOwnScript(s)) {
      first = s;
      break;
    }
  }
  hb_script_t current = first;
  for (hb_script_t& s : scripts) {
    if (HasOwnScript(s)) current = s;
    else s = current;
  }

  int start = 0;
  const int n = static_cast<int>(text.size());
  // Goes one past the last unit so that the final run is closed too; `i == n` is tested first
  // because the arrays end there.
  for (int i = 1; i <= n; ++i) {
    if (i == n || levels[static_cast<std::size_t>(i)] != levels[static_cast<std::size_t>(start)] ||
        scripts[static_cast<std::size_t>(i)] != scripts[static_cast<std::size_t>(start)]) {
      // Never split a surrogate pair.
      if (i < n && text[static_cast<std::size_t>(i)] >= 0xDC00 &&
          text[static_cast<std::size_t>(i)] <= 0xDFFF && i > start &&
          text[static_cast<std::size_t>(i - 1)] >= 0xD800 &&
          text[static_cast<std::size_t>(i - 1)] <= 0xDBFF) {
        // `start` stays put, so the next unit is compared with the same run start and the cut, if
        // still due, falls behind the pair.
        continue;
      }
      TextRun run;
      run.start = start;
      run.length = i - start;
      run.level = levels[static_cast<std::size_t>(start)];
      run.script = static_cast<std::uint32_t>(scripts[static_cast<std::size_t>(start)]);
      runs.push_back(run);
      start = i;
    }
  }
  return runs;
}

bool ShapesWordByWord(std::u16string_view text) {
  // Tests code units, not characters: surrogates lie outside the ranges, so a text with any
  // supplementary character gives false. An empty text gives true.
  return std::all_of(text.begin(), text.end(), [](char16_t u) {
    return u < 0x0300 || (u >= 0x2010 && u <= 0x2027) || (u >= 0x2030 && u <= 0x205E) ||
           (u >= 0x20A0 && u <= 0x20CF);
  });
}

bool IsDefaultIgnorable(char32_t c) {
  // Picks by the block of 256, so ordinary letters are settled by one jump; the supplementary
  // ranges match no case and reach the final return.
  switch (c >> 8) {
    case 0x00: return c == 0x00AD;
    case 0x03: return c == 0x034F;
    case 0x06: return c == 0x061C;
    case 0x17: return c >= 0x17B4 && c <= 0x17B5;
    case 0x18: return c >= 0x180B && c <= 0x180E;
    case 0x20: return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F);
    case 0xFE: return (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
    case 0xFF: return c >= 0xFFF0 && c <= 0xFFF8;
    default: break;
  }
  return (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool ChangesItsWord(char32_t c) {
  return c == 0x200C || c == 0x200D || c == 0x034F || (c >= 0x180B && c <= 0x180D) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0xE0020 && c <= 0xE007F);
}

namespace {

std::u16string WithoutCharacters(std::u16string_view text, bool (*leave_out)(char32_t)) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t units = 1;
    const char32_t cp = CodePointAt(text, i, &units);
    if (!leave_out(cp)) out.append(text.substr(i, units));
    i += units;
  }
  return out;
}

}  // namespace

std::u16string WithoutDefaultIgnorables(std::u16string_view text) {
  return WithoutCharacters(text, &IsDefaultIgnorable);
}

std::u16string WithoutLayoutControls(std::u16string_view text) {
  // Both tests are needed: a zero width joiner is ignorable but changes its word and stays, while
  // a soft hyphen goes.
  return WithoutCharacters(text, [](char32_t c) { return IsDefaultIgnorable(c) && !ChangesItsWord(c); });
}

std::size_t ClusterEnd(std::u16string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  // Grows the cluster one grapheme at a time. With "a", U+200B, "b" the first end is 1; the
  // ignorable U+200B moves it to 2, and "b" stops the loop there.
  std::size_t end = GraphemeEnd(text, i);
  while (end < text.size()) {
    // The last character of the cluster so far, and the one after it.
    std::size_t last = end - 1;
    // Steps back to the lead half so that `prev` is decoded whole; `last > i` keeps the look-back
    // inside the cluster.
    if (last > i && text[last] >= 0xDC00 && text[last] <= 0xDFFF && text[last - 1] >= 0xD800 && text[last - 1] <= 0xDBFF) {
      --last;
    }
    std::size_t units = 1;
    const char32_t prev = CodePointAt(text, last, &units);
    const char32_t next = CodePointAt(text, end, &units);
    const bool joined = prev == 0x200D || hb_unicode_combining_class(ufuncs, prev) == HB_UNICODE_COMBINING_CLASS_VIRAMA;
    if (!joined && !IsDefaultIgnorable(next)) break;
    // `GraphemeEnd` returns a position beyond `end` while text is left, so the loop comes to its
    // end.
    end = GraphemeEnd(text, end);
  }
  return end;
}

std::optional<char16_t> ComposeToSingleUnit(std::u16string_view units) {
  if (units.empty()) return std::nullopt;
  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  std::size_t step = 1;
  // Folds from the left, each result composing with the next character: "a", U+0302, U+0301
  // becomes U+00E2, then U+1EA5. One failing pair ends it with nothing; a lone character passes
  // through uncomposed.
  hb_codepoint_t composed = CodePointAt(units, 0, &step);
  for (std::size_t i = step; i < units.size(); i += step) {
    const hb_codepoint_t next = CodePointAt(units, i, &step);
    hb_codepoint_t ab = 0;
    if (!hb_unicode_compose(ufuncs, composed, next, &ab)) return std::nullopt;
    composed = ab;
  }
  // The result must fit one `char16_t` and be a character, so supplementary results and lone
  // surrogates give nothing.
  if (composed > 0xFFFF || (composed >= 0xD800 && composed <= 0xDFFF)) return std::nullopt;
  return static_cast<char16_t>(composed);
}

}  // namespace zetfonts
