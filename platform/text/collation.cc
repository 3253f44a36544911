// The comparator's machinery.
//
// Each string is read as a stream of collation elements (CEs): a character
// found in collation_tables.h yields its one to four elements; a character
// outside the table yields the elements of its lower case with the tertiary
// upper bit, or, when it has no case, one element whose primary is
// kUnknownPrimaryBase + code point. The levels are then compared one after
// the other, each as a sequence: primaries (skipping the zero primaries of
// combining marks), secondaries, tertiaries, and last the code units (lower-
// cased for a case-insensitive compare). A shorter sequence that is a prefix
// of the other sorts first. Because every level is a function of the string
// alone and the last level is the string itself, the order is total.
//
// Both paths instantiate the same templates over a source that hands out
// UTF-16 units; the ANSI source decodes bytes through the 1252 table, which
// is what makes the two paths agree by construction.
#include "platform/text/collation.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/text/case_map.h"
#include "platform/text/collation_tables.h"
#include "platform/text/cp1252_table.h"
#include "platform/text/two_stage_table.h"

namespace zet {
namespace {

using text_tables::kCollationEntries;

static_assert(kCollationVersion == text_tables::kTablesVersion,
              "collation.h and the generated tables disagree on the version");
static_assert(std::size(kCollationEntries) < 0xFFFF);
// A hand edit of the table must keep it sorted, unique and within 4 elements.
static_assert([] {
  for (size_t i = 0; i < std::size(kCollationEntries); ++i) {
    const auto& e = kCollationEntries[i];
    if (e.count < 1 || e.count > 4) return false;
    if (i > 0 && kCollationEntries[i - 1].unit >= e.unit) return false;
  }
  return true;
}());

constexpr size_t kIndexBlocks = text_tables::CountBlocks([](auto report) {
  for (const auto& e : kCollationEntries) report(e.unit);
});

// Unit -> 1 + position in kCollationEntries; 0 when the unit is not listed.
constexpr auto kIndex = [] {
  text_tables::TwoStageTable<uint16_t, kIndexBlocks> table;
  for (size_t i = 0; i < std::size(kCollationEntries); ++i) {
    table.Set(kCollationEntries[i].unit, static_cast<uint16_t>(i + 1));
  }
  return table;
}();

struct Ce {
  uint32_t primary;
  uint8_t secondary;
  uint8_t tertiary;
};

struct WideSource {
  const char16_t* data;
  size_t size;
  char16_t operator[](size_t i) const { return data[i]; }
};

struct AnsiSource {
  const unsigned char* data;
  size_t size;
  char16_t operator[](size_t i) const { return text_tables::Cp1252Unit(data[i]); }
};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <typename Source>
class CeStream {
 public:
  explicit CeStream(const Source& source) : source_(source) {}

  // The next element, or false at the end of the string.
  bool Next(Ce* ce) {
    if (pending_pos_ == pending_count_) {
      if (pos_ >= source_.size) return false;
      Load();
    }
    *ce = pending_[pending_pos_++];
    return true;
  }

  // The next element with a non-zero primary, or false at the end.
  bool NextPrimary(Ce* ce) {
    while (Next(ce)) {
      if (ce->primary != 0) return true;
    }
    return false;
  }

 private:
  void Load() {
    const char16_t u = source_[pos_++];
    pending_pos_ = 0;
    if (IsHighSurrogate(u) && pos_ < source_.size && IsLowSurrogate(source_[pos_])) {
      const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(source_[pos_]) - 0xDC00);
      ++pos_;
      SetUnknown(cp, 0);
      return;
    }
    if (LoadListed(u, 0)) return;
    const char16_t lower = WideCharLower(u);
    if (lower != u) {
      if (!LoadListed(lower, text_tables::kTertiaryUpper)) SetUnknown(lower, text_tables::kTertiaryUpper);
    } else {
      SetUnknown(u, 0);
    }
  }

  bool LoadListed(char16_t u, uint8_t tertiary_bits) {
    const uint16_t index = kIndex.Get(u);
    if (index == 0) return false;
    const auto& entry = kCollationEntries[index - 1];
    pending_count_ = entry.count;
    for (size_t i = 0; i < entry.count; ++i) {
      const uint32_t packed = entry.ces[i];
      Ce& ce = pending_[i];
      ce.primary = packed >> 16;
      ce.secondary = static_cast<uint8_t>(packed >> 8);
      ce.tertiary = static_cast<uint8_t>(packed);
      if (ce.primary != 0) ce.tertiary |= tertiary_bits;
    }
    return true;
  }

  void SetUnknown(char32_t cp, uint8_t tertiary) {
    pending_count_ = 1;
    pending_[0] = Ce{text_tables::kUnknownPrimaryBase + cp, 0, tertiary};
  }

  const Source& source_;
  size_t pos_ = 0;
  Ce pending_[4] = {};
  size_t pending_count_ = 0;
  size_t pending_pos_ = 0;
};

int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

template <typename Source>
int ComparePrimary(const Source& a, const Source& b) {
  CeStream<Source> sa(a), sb(b);
  Ce ca, cb;
  for (;;) {
    const bool ha = sa.NextPrimary(&ca);
    const bool hb = sb.NextPrimary(&cb);
    if (!ha || !hb) return ha ? 1 : (hb ? -1 : 0);
    if (ca.primary != cb.primary) return Sign(ca.primary, cb.primary);
  }
}

template <typename Source>
int CompareBaseLetters(const Source& key, const Source& entry, size_t weights) {
  CeStream<Source> sk(key), se(entry);
  Ce ck, ce;
  for (size_t i = 0; i < weights && sk.NextPrimary(&ck); ++i) {
    if (!se.NextPrimary(&ce)) return 1;
    if (ck.primary != ce.primary) return Sign(ck.primary, ce.primary);
  }
  return 0;
}

template <typename Source, uint8_t Ce::*kField>
int CompareLevel(const Source& a, const Source& b) {
  CeStream<Source> sa(a), sb(b);
  Ce ca, cb;
  for (;;) {
    const bool ha = sa.Next(&ca);
    const bool hb = sb.Next(&cb);
    if (!ha || !hb) return ha ? 1 : (hb ? -1 : 0);
    if (ca.*kField != cb.*kField) return Sign(ca.*kField, cb.*kField);
  }
}

template <typename Source>
int CompareUnits(const Source& a, const Source& b, bool fold) {
  const size_t n = std::min(a.size, b.size);
  for (size_t i = 0; i < n; ++i) {
    char16_t ua = a[i], ub = b[i];
    if (fold) {
      ua = WideCharLower(ua);
      ub = WideCharLower(ub);
    }
    if (ua != ub) return Sign(ua, ub);
  }
  return Sign(static_cast<uint32_t>(a.size > n), static_cast<uint32_t>(b.size > n));
}

template <typename Source>
int CompareSources(const Source& a, const Source& b, CaseSensitivity cs) {
  const bool ignore_case = cs == CaseSensitivity::kInsensitive;
  if (!ignore_case && a.size == b.size &&
      (a.size == 0 || std::memcmp(a.data, b.data, a.size * sizeof(*a.data)) == 0)) {
    return 0;
  }
  if (int r = ComparePrimary(a, b)) return r;
  if (int r = CompareLevel<Source, &Ce::secondary>(a, b)) return r;
  if (!ignore_case) {
    if (int r = CompareLevel<Source, &Ce::tertiary>(a, b)) return r;
  }
  return CompareUnits(a, b, ignore_case);
}

AnsiSource Ansi(std::string_view s, size_t length) {
  return AnsiSource{reinterpret_cast<const unsigned char*>(s.data()), std::min(length, s.size())};
}

WideSource Wide(std::u16string_view s, size_t length) { return WideSource{s.data(), std::min(length, s.size())}; }

constexpr size_t kWhole = static_cast<size_t>(-1);

}  // namespace

int CompareAnsi(std::string_view a, std::string_view b, CaseSensitivity cs) {
  return CompareSources(Ansi(a, kWhole), Ansi(b, kWhole), cs);
}

int CompareWide(std::u16string_view a, std::u16string_view b, CaseSensitivity cs) {
  return CompareSources(Wide(a, kWhole), Wide(b, kWhole), cs);
}

int CompareAnsiPrefix(std::string_view a, std::string_view b, size_t length, CaseSensitivity cs) {
  return CompareSources(Ansi(a, length), Ansi(b, length), cs);
}

int CompareWidePrefix(std::u16string_view a, std::u16string_view b, size_t length, CaseSensitivity cs) {
  return CompareSources(Wide(a, length), Wide(b, length), cs);
}

int CompareAnsiBaseLetters(std::string_view key, std::string_view entry, size_t weights) {
  return CompareBaseLetters(Ansi(key, kWhole), Ansi(entry, kWhole), weights);
}

int CompareWideBaseLetters(std::u16string_view key, std::u16string_view entry, size_t weights) {
  return CompareBaseLetters(Wide(key, kWhole), Wide(entry, kWhole), weights);
}

}  // namespace zet
