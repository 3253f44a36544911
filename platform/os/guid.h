// Globally unique identifiers: random (version 4) GUIDs drawn from the
// kernel's generator, written the way the system shows them,
// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zet {

struct Guid {
  // The 16 bytes in the order the text shows them (the first byte is the
  // first two digits), which is RFC 4122 order.
  std::array<uint8_t, 16> bytes{};

  // A new version-4 GUID with the RFC 4122 variant. Throws OsError when the
  // kernel's generator fails.
  static Guid NewRandom();

  // The 38-character braced upper-case text.
  std::string ToString() const;
};

// Guid::NewRandom().ToString().
std::string NewGuidString();

// True when `text` is exactly a GUID in the text form ToString writes
// (braces, dashes, upper-case hexadecimal digits; any version).
bool IsGuidString(std::string_view text);

}  // namespace zet
