// The utility library's remaining helpers: file types by signature, short
// paths for captions, the keyed text scrambler of report templates,
// hexadecimal text, colours, version texts and most-recently-used lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The type word of data by its first bytes: "bmp", "jpg", "png", "wmf",
// "ico", "gif" (GIF89a only), "pdf", "exe", "rtf", "zor" (the engine's
// database file), "tdbd", "cds" (client data set), "mdb", "doc"; empty when
// no signature matches.
WideString FileType(std::string_view bytes);

// The path shortened for a caption of at most `max_length` characters: the
// first two characters, "/.../", and the tail from a folder boundary. Paths
// shorter than the maximum, and any path when the maximum is 4 or less,
// stay as they are.
WideString ShortPath(std::u16string_view path, int max_length);

// The fixed key of the report templates.
inline constexpr std::u16string_view kTemplateKey = u"4mx\u00F6KW!r%_pd&";
// Scrambles a text with a key; applied twice with the same key it gives the
// text back. Characters below 32 are kept, the others have their five lowest
// bits changed. Throws std::invalid_argument for an empty key.
WideString CodeStr(std::u16string_view text, std::u16string_view key);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view bytes);
// Converts pairs of hexadecimal digits (after an optional "0x"/"0X") into
// `buffer`, stopping at the first pair that is not hexadecimal or when the
// buffer is full, and writes a 0 byte after them (the buffer must have room
// for it). Returns the number of bytes converted.
size_t HexToBytes(std::string_view hex, std::span<uint8_t> buffer);
// The same into a new string.
std::string HexToBytes(std::string_view hex);

// Colours are the class library's TColor: 0x00BBGGRR, or a system colour
// 0xFF0000nn (nn the system colour index).
using TColor = int32_t;
struct RgbBytes {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const RgbBytes&, const RgbBytes&) = default;
};
// Red, green and blue of a colour. System colours are resolved to their
// standard values; a high byte from 3 to 254 counts as black.
RgbBytes Col2RGB(TColor color);
// The standard value (0x00BBGGRR) of a system colour index, black when
// unknown.
TColor SystemColor(int index);

// The version of a file, "major.minor.release.build". Executables carry no
// version resource here: the program file answers what the program declared
// (SetProgramVersion), other files give an empty text.
WideString FileVersion(std::u16string_view file);
// The kernel's version, "major.minor" and with `with_build` ".patch".
WideString OSVersion(bool with_build);

// Adds `item` to a most-recently-used list: position 0 puts it (new or
// moved) on top, a negative position appends a new item, a positive one
// inserts a new item there; an item already below the top is left alone
// unless the position is 0. Then the list is cut to `max_count` (0: no
// limit) and, with a file name, saved to FullFile(file); a failed save is
// reported with "Datei kann nicht gesichert werden!".
void MruAdd(std::u16string_view item, std::vector<WideString>& list, std::u16string_view file,
            int max_count, int position);

}  // namespace zetfw
