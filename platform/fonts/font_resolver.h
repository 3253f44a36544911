// Finding the font file for a family and style, as the platform's font
// mapper did.
//
// Report templates name Windows families. Four of them have metric-compatible
// stand-ins that the program relies on and so are mapped first, whatever the
// local configuration says: Arial -> Liberation Sans, Times New Roman ->
// Liberation Serif, Courier New -> Liberation Mono, Tahoma -> DejaVu Sans
// (names compared without regard to ASCII case). Every other family goes to
// fontconfig as it is, and fontconfig's best match wins.
//
// Only faces with TrueType outlines are returned: the PDF writer embeds the
// font file as a TrueType font program and refers to glyphs by the indices
// of that file. When the best match is a face of another format (CFF-based
// OpenType, Type 1, bitmaps, also in a TrueType file such as a colour emoji
// font), the next candidate of fontconfig's ordered list with TrueType
// outlines is taken instead; families that offer only other formats thus
// fall back to a TrueType family: the one that covers most of the
// characters the wanted face has (a CFF-only CJK family falls back to a
// TrueType face with CJK), fontconfig's order deciding between equals.
//
// Thread-safe: fontconfig is called under one process-wide lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zetfonts {

struct FontLocation {
  std::string file;     // absolute path of the font file (or collection)
  int face_index = 0;   // face inside a collection; 0 for a single font
  std::string family;   // the family fontconfig reports for the face
  std::string style;    // its style name ("Bold Italic", "Book" ...)
};

// The family name that is looked up for `family`: the stand-in of the four
// mapped Windows families, else `family` itself.
std::string SubstituteFamily(std::string_view family);

// The TrueType faces fontconfig offers for the request, best first (at most
// `limit`). Throws FontError when it offers none.
std::vector<FontLocation> LocateFontCandidates(std::string_view family, bool bold, bool italic,
                                               int limit = 8);

// The best of them.
FontLocation LocateFont(std::string_view family, bool bold, bool italic);

}  // namespace zetfonts
