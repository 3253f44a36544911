#include "engine/core/text/zor_iso_date_time.h"

#include <cstddef>

#include "engine/core/text/zor_calendar.h"

namespace zor {
namespace {

// Reads the digit group at `pos` (0-based) and moves past the character
// that ended it. True when exactly `length` digits were read.
bool ReadGroup(std::string_view text, size_t& pos, int length, int& value) {
  int digits = 0;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Past the expected length the group is invalid anyway; stop adding so
    // a long run of digits cannot overflow.
    if (digits < length) value = value * 10 + (text[pos] - '0');
    ++digits;
    ++pos;
  }
  ++pos;
  return digits == length;
}

// Reads the groups of `lengths` into `values`; true when all are valid and
// nothing but their terminators remains.
template <size_t N>
bool ReadGroups(std::string_view text, const int (&lengths)[N], int (&values)[N]) {
  size_t pos = 0;
  for (size_t i = 0; i < N; ++i) {
    if (!ReadGroup(text, pos, lengths[i], values[i])) return false;
  }
  return pos >= text.size();
}

}  // namespace

bool ParseIsoDate(std::string_view text, zet::TDateTime& value) {
  int v[3];
  if (!ReadGroups(text, {4, 2, 2}, v)) return false;
  value = EncodeDate(v[0], v[1], v[2]);
  return true;
}

bool ParseIsoTime(std::string_view text, zet::TDateTime& value) {
  int v[3];
  if (!ReadGroups(text, {2, 2, 2}, v)) return false;
  value = EncodeTime(v[0], v[1], v[2], 0);
  return true;
}

bool ParseIsoDateTime(std::string_view text, zet::TDateTime& value) {
  int v[6];
  if (!ReadGroups(text, {4, 2, 2, 2, 2, 2}, v)) return false;
  value = EncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 0);
  return true;
}

}  // namespace zor
