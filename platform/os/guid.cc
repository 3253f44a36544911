#include "platform/os/guid.h"

#include "platform/os/random.h"

namespace zet {

Guid Guid::NewRandom() {
  Guid guid;
  SystemRandomBytes(guid.bytes.data(), guid.bytes.size());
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
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

std::string NewGuidString() { return Guid::NewRandom().ToString(); }

}  // namespace zet
