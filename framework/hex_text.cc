/*
 * Turns bytes into hexadecimal digits and back. The string overload of HexToBytes sizes a buffer
 * and leaves the decoding to the span overload, which relies on HexValue's -1 to spot the first
 * bad pair.
 */
#include "framework/hex_text.h"

#include <vector>

namespace zetfw {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string BytesToHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // A plain char may be negative, and shifting it would then index outside the digit table.
    unsigned char c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

size_t HexToBytes(std::string_view hex, std::span<uint8_t> buffer) {
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (buffer.empty()) return 0;
  // One place is kept for the closing 0; the empty check above keeps this subtraction from
  // wrapping.
  const size_t room = buffer.size() - 1;
  size_t count = 0;
  // An odd last digit is ignored: "0x1F2" gives the single byte 31.
  while (count < hex.size() / 2 && count < room) {
    int high = HexValue(hex[2 * count]);
    int low = HexValue(hex[2 * count + 1]);
    if (high < 0 || low < 0) break;
    buffer[count++] = static_cast<uint8_t>(high * 16 + low);
  }
  buffer[count] = 0;
  return count;
}

std::string HexToBytes(std::string_view hex) {
  // Half the digits plus the closing 0 is enough room, so the buffer never cuts the result short.
  std::vector<uint8_t> buffer(hex.size() / 2 + 1);
  size_t count = HexToBytes(hex, buffer);
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace zetfw
