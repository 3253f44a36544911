// See base64.h.
#include "platform/text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zet {
namespace {

constexpr int kPad = 64;
constexpr int kNotInTable = -1;

// Inverts kBase64Table at compile time: each digit gives its value, "=" gives 64 and every other
// byte gives kNotInTable. All of these fit in int8_t.
constexpr std::array<int8_t, 256> BuildIndex() {
  std::array<int8_t, 256> index{};
  index.fill(kNotInTable);
  for (size_t i = 0; i < kBase64Table.size(); ++i) index[static_cast<uint8_t>(kBase64Table[i])] = static_cast<int8_t>(i);
  return index;
}

constexpr auto kIndex = BuildIndex();

// Goes through uint8_t because a signed char of 0x80 or more would extend its sign over the
// neighbouring bytes when they are joined.
uint32_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = Byte(bytes, i) << 16 | Byte(bytes, i + 1) << 8 | Byte(bytes, i + 2);
    // Takes the 24 bits six at a time from the top: "Man" is 0x4D616E, digits 19, 22, 5 and 46, so
    // "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Table[(v >> shift) & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One byte left over gives two digits and two pads ("M" is "TQ=="), two bytes give three
    // digits and one pad.
    uint32_t v = Byte(bytes, i) << 16;
    if (rest == 2) v |= Byte(bytes, i + 1) << 8;
    out += kBase64Table[(v >> 18) & 0x3F];
    out += kBase64Table[(v >> 12) & 0x3F];
    out += rest == 2 ? kBase64Table[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0, pads = 0;
  auto flush = [&] {
    // A group whose "=" outnumber its bytes yields nothing, never less.
    const int keep = 3 - std::min(pads, 3);
    for (int k = 0; k < keep; ++k) out += static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
    bits = 0;
    count = pads = 0;
  };
  for (char c : text) {
    const int sym = kIndex[static_cast<uint8_t>(c)];
    if (sym == kNotInTable) continue;
    // A pad shifts the group too, so the bytes before it stay at the top, where flush reads them.
    bits <<= 6;
    if (sym == kPad) {
      ++pads;
    } else {
      bits |= static_cast<uint32_t>(sym);
    }
    if (++count == 4) flush();
  }
  // "TWE" gets one pad and yields two bytes; a single leftover digit gets three and yields none.
  if (count > 0) {
    // Complete the last group with "=".
    for (; count < 4; ++count) {
      bits <<= 6;
      ++pads;
    }
    flush();
  }
  return out;
}

}  // namespace zet
