/*
 * Draws 16 random bytes, stamps the version and variant bits into them, and writes or checks the
 * braced text form.
 */
#include "platform/os/guid.h"

#include "platform/os/random.h"

namespace zet {

Guid Guid::NewRandom() {
  Guid guid;
  SystemRandomBytes(guid.bytes.data(), guid.bytes.size());
  // Replaces only the high four bits: 0xAB becomes 0x4B, so the third group of the text starts
  // with 4.
  guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0F) | 0x40);  // version 4
  guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);  // variant 10xx
  return guid;
}

std::string Guid::ToString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(38);
  text += '{';
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

std::string NewGuidString() { return Guid::NewRandom().ToString(); }

bool IsGuidString(std::string_view text) {
  static constexpr std::string_view kForm = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kForm.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An X in the form stands for a digit; every other position must match the form exactly.
    if (kForm[i] != 'X' ? c != kForm[i] : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace zet
