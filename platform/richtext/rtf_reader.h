// Reading the letterhead's rich text (RTF) into the document model.
//
// What is read: the font table (family names), the colour table,
// paragraphs (\par) with their alignment, indents, spacing before and
// after, and tab stops (left, right, centre, decimal, and the default tab
// width); character formats (font, size, bold, italic, underline,
// strike-out, colour, \plain); text as ANSI bytes (Windows-1252), \'hh
// escapes and \uN with its \ucN fallback; tabs, line breaks and the common
// typographic symbols; PNG and JPEG pictures (\pngblip, \jpegblip) with
// their shown size. Every other destination (style sheet, information,
// headers, footers, field instructions, \* groups that are not known, other
// picture kinds) is skipped with its group.
//
// Untrusted input: the reader keeps its own group stack, so nesting cannot
// exhaust the call stack; nesting deeper than kMaxRtfDepth raises
// ERichTextError (kRichTextError). Everything else that is damaged is read
// as far as it goes: an unknown control word is ignored, a missing closing
// brace ends the text, a picture that cannot be decoded is left out. Bytes
// that do not start with "{\rtf" are read as plain text (UTF-8 when valid,
// else Windows-1252), one paragraph per line, as the rich-text control
// reads them.
#pragma once

#include <string_view>

#include "platform/richtext/rich_document.h"

namespace zetrichtext {

inline constexpr int kMaxRtfDepth = 1024;
inline constexpr const char* kRichTextError = "Invalid rich text";

RichDocument ReadRtf(std::string_view rtf);

}  // namespace zetrichtext
