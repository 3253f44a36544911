// The plain text of an RTF document.
//
// INTERIM: until the rich-text layout (RTF reader, document model, layout at
// a width) is part of the tree, a rich-text view is measured, drawn and
// exported as its plain text. This reader keeps only the text: paragraphs
// (\par, \line) become line breaks, \'hh is a Windows-1252 byte, \uN a
// UTF-16 unit (its fallback character skipped), and the groups that are not
// text (font and colour tables, style sheets, pictures, "\*" destinations)
// are skipped. It never fails: damaged RTF gives whatever text it holds.
// Bounded: the nesting depth is capped and the output is at most as long as
// the input.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetreport {

// The paragraphs of the text, one entry per line.
std::vector<zet::WideString> RtfPlainText(std::string_view rtf);

}  // namespace zetreport
