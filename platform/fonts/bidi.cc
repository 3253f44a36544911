// The implicit bidirectional algorithm over code points.
//
// The text is decoded into code points; characters the explicit rules would
// remove (boundary neutrals and the embedding, override and isolate
// controls) are set aside (rule X9) and the remaining classes are resolved as
// one isolating run sequence whose start and end take the paragraph
// direction. Set-aside characters then take the level of the character
// before them, so a run never breaks on them.
#include "platform/fonts/bidi.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "platform/fonts/bidi_class_table.h"

namespace zetfonts {

namespace {

using C = BidiClass;

bool IsRemovedByX9(C c) {
  switch (c) {
    case C::BN: case C::LRE: case C::LRO: case C::RLE: case C::RLO: case C::PDF:
    case C::LRI: case C::RLI: case C::FSI: case C::PDI:
      return true;
    default:
      return false;
  }
}

bool IsNeutral(C c) { return c == C::B || c == C::S || c == C::WS || c == C::ON; }

// Strong direction of a resolved class for the neutral rules: numbers count
// as right-to-left.
C StrongDirection(C c) { return c == C::L ? C::L : C::R; }

struct CodePoint {
  char32_t value;
  std::size_t unit;   // index of its first UTF-16 unit
  std::size_t units;  // 1 or 2
};

std::vector<CodePoint> Decode(std::u16string_view text) {
  std::vector<CodePoint> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      out.push_back({cp, i, 2});
      i += 2;
    } else {
      out.push_back({u, i, 1});
      ++i;
    }
  }
  return out;
}

}  // namespace

BidiClass BidiClassOf(char32_t c) {
  using bidi_tables::kBidiRuns;
  if (c >= 0xD800 && c <= 0xDFFF) return C::ON;  // lone surrogate
  if (c > 0x10FFFF) return C::ON;
  const auto it = std::upper_bound(std::begin(kBidiRuns), std::end(kBidiRuns), c,
                                   [](char32_t v, const bidi_tables::BidiRun& r) {
                                     return v < r.first;
                                   });
  assert(it != std::begin(kBidiRuns));
  return static_cast<BidiClass>(std::prev(it)->cls);
}

std::vector<std::uint8_t> ResolveBidiLevels(std::u16string_view text, int base_level) {
  assert(base_level == 0 || base_level == 1);
  // Below U+0590 no character is right-to-left, an Arabic number or an
  // explicit embedding: in a left-to-right paragraph all stays at level 0.
  if (base_level == 0 &&
      std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x0590; })) {
    return std::vector<std::uint8_t>(text.size(), 0);
  }
  const std::vector<CodePoint> cps = Decode(text);
  const std::size_t n = cps.size();
  std::vector<C> original(n);
  for (std::size_t i = 0; i < n; ++i) original[i] = BidiClassOf(cps[i].value);

  // The characters that take part (X9), and their classes to be resolved.
  std::vector<std::size_t> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsRemovedByX9(original[i])) kept.push_back(i);
  }
  const std::size_t m = kept.size();
  std::vector<C> t(m);
  for (std::size_t k = 0; k < m; ++k) t[k] = original[kept[k]];

  const C sos = base_level % 2 != 0 ? C::R : C::L;
  const C eos = sos;

  // W1: a non-spacing mark takes the class of the character before it.
  for (std::size_t k = 0; k < m; ++k) {
    if (t[k] == C::NSM) t[k] = k == 0 ? sos : t[k - 1];
  }
  // W2: European numbers after Arabic letters become Arabic numbers.
  {
    C last_strong = sos;
    for (std::size_t k = 0; k < m; ++k) {
      if (t[k] == C::L || t[k] == C::R || t[k] == C::AL) last_strong = t[k];
      if (t[k] == C::EN && last_strong == C::AL) t[k] = C::AN;
    }
  }
  // W3: Arabic letters count as right-to-left from here on.
  for (C& c : t) {
    if (c == C::AL) c = C::R;
  }
  // W4: one separator between two numbers of the same kind joins them.
  for (std::size_t k = 1; k + 1 < m; ++k) {
    if (t[k] == C::ES && t[k - 1] == C::EN && t[k + 1] == C::EN) {
      t[k] = C::EN;
    } else if (t[k] == C::CS && t[k - 1] == t[k + 1] &&
               (t[k - 1] == C::EN || t[k - 1] == C::AN)) {
      t[k] = t[k - 1];
    }
  }
  // W5: terminators next to European numbers become European numbers.
  for (std::size_t k = 0; k < m;) {
    if (t[k] != C::ET) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < m && t[end] == C::ET) ++end;
    const bool touches_number = (k > 0 && t[k - 1] == C::EN) || (end < m && t[end] == C::EN);
    if (touches_number) std::fill(t.begin() + static_cast<std::ptrdiff_t>(k),
                                  t.begin() + static_cast<std::ptrdiff_t>(end), C::EN);
    k = end;
  }
  // W6: the remaining separators and terminators are neutral.
  for (C& c : t) {
    if (c == C::ES || c == C::ET || c == C::CS) c = C::ON;
  }
  // W7: European numbers in left-to-right context are left-to-right.
  {
    C last_strong = sos;
    for (std::size_t k = 0; k < m; ++k) {
      if (t[k] == C::L || t[k] == C::R) last_strong = t[k];
      if (t[k] == C::EN && last_strong == C::L) t[k] = C::L;
    }
  }
  // N1, N2: neutrals between equal directions take it, others the
  // paragraph's direction.
  for (std::size_t k = 0; k < m;) {
    if (!IsNeutral(t[k])) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < m && IsNeutral(t[end])) ++end;
    const C before = k == 0 ? sos : StrongDirection(t[k - 1]);
    const C after = end == m ? eos : StrongDirection(t[end]);
    const C fill = before == after ? before : sos;
    std::fill(t.begin() + static_cast<std::ptrdiff_t>(k),
              t.begin() + static_cast<std::ptrdiff_t>(end), fill);
    k = end;
  }

  // I1, I2: implicit levels.
  std::vector<std::uint8_t> cp_level(n, static_cast<std::uint8_t>(base_level));
  for (std::size_t k = 0; k < m; ++k) {
    int level = base_level;
    if (level % 2 == 0) {
      if (t[k] == C::R) level += 1;
      else if (t[k] == C::AN || t[k] == C::EN) level += 2;
    } else if (t[k] == C::L || t[k] == C::EN || t[k] == C::AN) {
      level += 1;
    }
    cp_level[kept[k]] = static_cast<std::uint8_t>(level);
  }
  // Set-aside characters take the level before them.
  for (std::size_t i = 0; i < n; ++i) {
    if (IsRemovedByX9(original[i])) {
      cp_level[i] = i == 0 ? static_cast<std::uint8_t>(base_level) : cp_level[i - 1];
    }
  }
  // L1: segment and paragraph separators, and the white space before them
  // or at the end of the line, go back to the paragraph level.
  {
    bool trailing = true;
    for (std::size_t i = n; i-- > 0;) {
      const C c = original[i];
      if (c == C::S || c == C::B) {
        cp_level[i] = static_cast<std::uint8_t>(base_level);
        trailing = true;
      } else if (trailing && (c == C::WS || IsRemovedByX9(c))) {
        cp_level[i] = static_cast<std::uint8_t>(base_level);
      } else {
        trailing = false;
      }
    }
  }

  std::vector<std::uint8_t> levels(text.size(), static_cast<std::uint8_t>(base_level));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t u = 0; u < cps[i].units; ++u) levels[cps[i].unit + u] = cp_level[i];
  }
  return levels;
}

std::vector<int> VisualRunOrder(const std::vector<std::uint8_t>& run_levels) {
  const int n = static_cast<int>(run_levels.size());
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  if (n == 0) return order;
  std::uint8_t highest = 0;
  std::uint8_t lowest_odd = 255;
  for (std::uint8_t l : run_levels) {
    highest = std::max(highest, l);
    if (l % 2 != 0) lowest_odd = std::min(lowest_odd, l);
  }
  // L2: from the highest level down to the lowest odd one, reverse every
  // stretch of runs at that level or above.
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (int i = 0; i < n;) {
      if (run_levels[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] < level) {
        ++i;
        continue;
      }
      int end = i;
      while (end < n &&
             run_levels[static_cast<std::size_t>(order[static_cast<std::size_t>(end)])] >= level) {
        ++end;
      }
      std::reverse(order.begin() + i, order.begin() + end);
      i = end;
    }
  }
  return order;
}

}  // namespace zetfonts
