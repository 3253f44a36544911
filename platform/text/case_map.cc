// Case mapping through tables built at compile time.
//
// case_tables.h lists the mappings as runs (first, last, stride, delta); here
// they become two-stage tables (two_stage_table.h) in read-only data, where a
// zero entry means "maps to itself". The 1252 byte tables are derived from
// the UTF-16 tables and the code page, so the two paths cannot disagree.
#include "platform/text/case_map.h"

#include <array>
#include <cstdint>

#include "platform/text/case_tables.h"
#include "platform/text/cp1252_table.h"
#include "platform/text/two_stage_table.h"

namespace zet {
namespace {

using text_tables::CaseRange;

// Calls fn with each unit and its partner. The counter is 32 bits wide so that a run ending at
// 0xFFFF can finish instead of wrapping round. The stride must not be zero. A run of first 0x100,
// last 0x104, stride 2 and delta 1 would map 0x100, 0x102 and 0x104 to the unit after each.
template <size_t N, typename Fn>
constexpr void ForEachMapped(const CaseRange (&ranges)[N], Fn fn) {
  for (const CaseRange& r : ranges) {
    for (uint32_t u = r.first; u <= r.last; u += r.stride) {
      fn(static_cast<char16_t>(u), static_cast<char16_t>(static_cast<int32_t>(u) + r.delta));
    }
  }
}

// The table's size is a template argument, so the blocks are counted in a walk of their own before
// the table is filled.
template <size_t N>
constexpr size_t BlocksOf(const CaseRange (&ranges)[N]) {
  return text_tables::CountBlocks([&](auto report) { ForEachMapped(ranges, [&](char16_t u, char16_t) { report(u); }); });
}

// kBlocks must come from BlocksOf over the same ranges; both use ForEachMapped, so they see the
// same units.
template <size_t kBlocks, size_t N>
constexpr auto BuildCaseTable(const CaseRange (&ranges)[N]) {
  text_tables::TwoStageTable<char16_t, kBlocks> table;
  ForEachMapped(ranges, [&](char16_t from, char16_t to) { table.Set(from, to); });
  return table;
}

constexpr auto kUpper = BuildCaseTable<BlocksOf(text_tables::kUpperRanges)>(text_tables::kUpperRanges);
constexpr auto kLower = BuildCaseTable<BlocksOf(text_tables::kLowerRanges)>(text_tables::kLowerRanges);

constexpr char16_t Upper(char16_t u) {
  const char16_t m = kUpper.Get(u);
  return m ? m : u;
}

constexpr char16_t Lower(char16_t u) {
  const char16_t m = kLower.Get(u);
  return m ? m : u;
}

// Takes each byte to its UTF-16 unit, maps the case and looks for a byte for the result. 0xFF is
// U+00FF, maps to U+0178 and comes back as 0x9F. A partner without a byte gives a negative result,
// and the byte keeps its own value.
template <char16_t (*Map)(char16_t)>
constexpr std::array<unsigned char, 256> BuildByteTable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const int mapped = text_tables::Cp1252Byte(Map(text_tables::Cp1252Unit(static_cast<unsigned char>(b))));
    table[b] = static_cast<unsigned char>(mapped < 0 ? b : mapped);
  }
  return table;
}

constexpr auto kAnsiUpper = BuildByteTable<Upper>();
constexpr auto kAnsiLower = BuildByteTable<Lower>();

// These checks stop the build if a table change breaks a basic pair, or gives a partner to a
// letter that must stay as it is.
static_assert(Upper(u'a') == u'A' && Lower(u'\u00C4') == u'\u00E4' && Upper(u'\u00DF') == u'\u00DF');
static_assert(kAnsiUpper[0xFF] == 0x9F && kAnsiLower[0x9F] == 0xFF && kAnsiUpper[0xB5] == 0xB5);

}  // namespace

char16_t WideCharUpper(char16_t unit) { return Upper(unit); }
char16_t WideCharLower(char16_t unit) { return Lower(unit); }
// The cast to unsigned char comes first because a signed char of 0x80 or more would be a negative
// index.
char AnsiCharUpper(char c) { return static_cast<char>(kAnsiUpper[static_cast<unsigned char>(c)]); }
char AnsiCharLower(char c) { return static_cast<char>(kAnsiLower[static_cast<unsigned char>(c)]); }

// Works unit by unit up to the span's length, so a zero unit does not end it and is itself
// unchanged.
void WideUpperInPlace(std::span<char16_t> text) {
  for (char16_t& u : text) u = Upper(u);
}

void WideLowerInPlace(std::span<char16_t> text) {
  for (char16_t& u : text) u = Lower(u);
}

void AnsiUpperInPlace(std::span<char> text) {
  for (char& c : text) c = AnsiCharUpper(c);
}

void AnsiLowerInPlace(std::span<char> text) {
  for (char& c : text) c = AnsiCharLower(c);
}

// Copies first, so the caller's text is untouched.
WideString WideUpperCase(std::u16string_view text) {
  WideString out(text);
  WideUpperInPlace(out);
  return out;
}

WideString WideLowerCase(std::u16string_view text) {
  WideString out(text);
  WideLowerInPlace(out);
  return out;
}

AnsiString AnsiUpperCase(std::string_view text) {
  AnsiString out(text);
  AnsiUpperInPlace(out);
  return out;
}

AnsiString AnsiLowerCase(std::string_view text) {
  AnsiString out(text);
  AnsiLowerInPlace(out);
  return out;
}

// Bytes from 0x80 up fall outside the range whether char is signed or not.
char AsciiUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Unlike AnsiUpperCase, this leaves accented letters alone: byte 0xE4 stays 0xE4 here but becomes
// 0xC4 there.
std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpperChar(c);
  return out;
}

}  // namespace zet
