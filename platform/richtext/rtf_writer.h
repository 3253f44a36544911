// Writing the document model as rich text (RTF): the stored form of the
// letterhead, read again by rtf_reader.h for printing and by other word
// processors.
//
// What is written is what the reader reads, so a document written and read
// again is the same document (fonts, sizes, styles, colours, paragraph
// formats, tabs, bullets, pictures with their original bytes): a header
// with the font table (in order of first use) and the colour table, the
// default tab width, then per paragraph "\pard", its format and its runs,
// each run opened by "\plain" and its character format. A paragraph ends
// with "\par", except a last paragraph that holds text (other readers would
// show an empty paragraph after it); an empty last paragraph keeps its
// "\par", so it is not lost.
//
// Characters: printable ASCII as it is ("\", "{" and "}" escaped), other
// characters of Windows-1252 as "\'hh", every other character as a
// Unicode escape "\uN?" with "?" for readers that know no Unicode (UTF-16
// units, so a character beyond the basic plane is two escapes); tabs are
// "\tab", line breaks "\line"; other control characters are left out.
// Bullets are written the way word processors without list tables read
// them: "\pntext" with the bullet for readers that know no lists and
// "\*\pn\pnlvlblt" for those that do.
#pragma once

#include <string>

#include "platform/richtext/rich_document.h"

namespace zetrichtext {

std::string WriteRtf(const RichDocument& document);

}  // namespace zetrichtext
