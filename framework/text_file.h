// The text files of the exports and imports.
//
// Files are written as UTF-8 without a signature, each line ended by CR LF,
// through a file beside the target that replaces it in one step (a failed
// write leaves the old file). Reading honours a Unicode signature (UTF-8,
// UTF-16 LE or BE); without one the bytes are UTF-8 when they are valid
// UTF-8 and Windows-1252 otherwise, so older files written in the system
// code page still read right.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// Text files larger than this are refused before they are read.
inline constexpr int64_t kMaxTextFileSize = int64_t{512} << 20;

std::string EncodeTextLines(const std::vector<WideString>& lines);
WideString DecodeText(std::string_view bytes);
// Lines ended by CR LF, LF or CR; a last line without an end counts, an
// empty text has no lines.
std::vector<WideString> SplitLines(std::u16string_view text);

// `path` is the full file name. Throws zet::OsError.
void SaveTextLines(std::u16string_view path, const std::vector<WideString>& lines);
std::vector<WideString> LoadTextLines(std::u16string_view path);

}  // namespace zetfw
