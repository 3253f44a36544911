// LIKE as a table instead of a backtracking recursion.
//
// The pattern is first cut into elements: a run ("%"), one character ("_"),
// a literal (an escaped character included) and "never" (an escape
// character with nothing after it). M(i, j) says whether the text from
// position i matches the elements from j:
//   M(i, j) = true                          j is the last element and a run
//   M(n, j) = (j == m)                      text exhausted
//   M(i, m) = false for i < n               pattern exhausted, text left
//   run:     M(i, j) = M(i, j+1) or ... or M(n-1, j+1)
//   one:     M(i, j) = M(i+1, j+1)
//   literal: M(i, j) = equal(c, t[i]) and M(i+1, j+1)
//   never:   false
// which is exactly what trying every split of a "%" in turn computes, but
// each cell is filled once: a run's column is a suffix OR of the next one.
// Two columns of n + 1 bytes suffice. Patterns without "%" (the common
// equality-with-wildcards case) are walked directly.
#include "engine/core/text/zor_like.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/text/case_map.h"
#include "platform/text/collation.h"

namespace zor {
namespace {

// Equality of two single 1252 characters without case, decided once by the
// comparator for all byte pairs.
class AnsiFoldTable {
 public:
  AnsiFoldTable() {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const char ca = static_cast<char>(a), cb = static_cast<char>(b);
        equal_[a * 256 + b] = zet::CompareAnsi(std::string_view(&ca, 1), std::string_view(&cb, 1),
                                               zet::CaseSensitivity::kInsensitive) == 0;
      }
    }
  }
  bool Equal(char a, char b) const {
    return equal_[static_cast<unsigned char>(a) * 256 + static_cast<unsigned char>(b)];
  }

 private:
  std::bitset<256 * 256> equal_;
};

struct AnsiEqual {
  bool case_insensitive;
  bool operator()(char a, char b) const {
    if (a == b) return true;
    if (!case_insensitive) return false;
    static const AnsiFoldTable table;
    return table.Equal(a, b);
  }
};

struct WideEqual {
  bool case_insensitive;
  bool operator()(char16_t a, char16_t b) const {
    // The comparator never calls two different strings equal when case
    // counts, so units compare as they are.
    if (a == b) return true;
    if (!case_insensitive) return false;
    if (a < 0x80 && b < 0x80) return zet::AsciiUpperChar(static_cast<char>(a)) == zet::AsciiUpperChar(static_cast<char>(b));
    return zet::CompareWide(std::u16string_view(&a, 1), std::u16string_view(&b, 1),
                            zet::CaseSensitivity::kInsensitive) == 0;
  }
};

template <class Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> s) {
  const size_t zero = s.find(Char(0));
  return zero == std::basic_string_view<Char>::npos ? s : s.substr(0, zero);
}

enum class Kind : uint8_t { kRun, kOne, kLiteral, kNever };

template <class Char>
struct Element {
  Kind kind;
  Char c;
};

// No "%" in the pattern: one pass.
template <class Char, class Equal>
bool MatchWithoutRuns(std::basic_string_view<Char> t, std::basic_string_view<Char> p, bool use_escape,
                      Char escape, Equal equal) {
  size_t i = 0, j = 0;
  for (;;) {
    if (i == t.size()) return j == p.size();
    if (j == p.size()) return false;
    Char c = p[j];
    if (c == Char('_')) {
      ++i;
      ++j;
      continue;
    }
    if (use_escape && c == escape) {
      if (++j == p.size()) return false;  // the terminator matches no character
      c = p[j];
    }
    if (!equal(c, t[i])) return false;
    ++i;
    ++j;
  }
}

template <class Char, class Equal>
bool Match(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern, bool use_escape,
           Char escape, Equal equal) {
  const std::basic_string_view<Char> t = UpToZero(text);
  const std::basic_string_view<Char> p = UpToZero(pattern);
  if (p.find(Char('%')) == std::basic_string_view<Char>::npos) {
    return MatchWithoutRuns(t, p, use_escape, escape, equal);
  }

  std::vector<Element<Char>> elements;
  elements.reserve(p.size());
  for (size_t j = 0; j < p.size(); ++j) {
    const Char c = p[j];
    if (c == Char('%')) {
      elements.push_back({Kind::kRun, c});
    } else if (c == Char('_')) {
      elements.push_back({Kind::kOne, c});
    } else if (use_escape && c == escape) {
      if (++j == p.size()) {
        elements.push_back({Kind::kNever, c});
      } else {
        elements.push_back({Kind::kLiteral, p[j]});
      }
    } else {
      elements.push_back({Kind::kLiteral, c});
    }
  }

  const size_t n = t.size();
  const size_t m = elements.size();
  std::vector<uint8_t> next(n + 1, 0), cur(n + 1, 0);
  next[n] = 1;  // M(n, m)
  for (size_t j = m; j-- > 0;) {
    const Element<Char>& e = elements[j];
    bool any = false;
    if (e.kind == Kind::kRun && j == m - 1) {
      std::fill(cur.begin(), cur.end(), 1);
      any = true;
    } else {
      cur[n] = 0;
      switch (e.kind) {
        case Kind::kRun: {
          uint8_t acc = 0;
          for (size_t i = n; i-- > 0;) {
            acc |= next[i];
            cur[i] = acc;
          }
          any = acc != 0;
          break;
        }
        case Kind::kOne:
          for (size_t i = 0; i < n; ++i) any |= (cur[i] = next[i + 1]) != 0;
          break;
        case Kind::kLiteral:
          for (size_t i = 0; i < n; ++i) any |= (cur[i] = next[i + 1] && equal(e.c, t[i])) != 0;
          break;
        case Kind::kNever:
          std::fill(cur.begin(), cur.end(), 0);
          break;
      }
    }
    if (!any) return false;  // every earlier column is false as well
    next.swap(cur);
  }
  return next[0] != 0;
}

}  // namespace

bool MatchLikePatternAnsi(std::string_view text, std::string_view pattern, bool use_escape,
                          char escape_char, bool case_insensitive) {
  return Match<char>(text, pattern, use_escape, escape_char, AnsiEqual{case_insensitive});
}

bool MatchLikePatternWide(std::u16string_view text, std::u16string_view pattern, bool use_escape,
                          char16_t escape_char, bool case_insensitive) {
  return Match<char16_t>(text, pattern, use_escape, escape_char, WideEqual{case_insensitive});
}

}  // namespace zor
