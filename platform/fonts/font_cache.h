// The font layer's entry point: a family and style resolved to a loaded
// face, and whether the style has to be simulated.
//
// Faces are loaded once per file and face index and shared by every request
// that resolves to them; resolutions are remembered per request. The caches
// live for the whole program run (a report uses a handful of fonts);
// ClearFontCache drops them (tests, or after fonts were installed).
//
// Thread-safe.
#pragma once

#include <memory>
#include <string_view>

#include "platform/fonts/font_face.h"

namespace zetfonts {

struct ResolvedFont {
  std::shared_ptr<const FontFace> face;
  // The style was asked for but the face found does not have it: the text
  // has to be emboldened or slanted by whoever draws it.
  bool simulate_bold = false;
  bool simulate_italic = false;
};

// The face for a family (UTF-8) and style: the Windows stand-ins first, then
// fontconfig's best TrueType match (font_resolver.h). Throws FontError when
// no TrueType face can be loaded at all.
ResolvedFont OpenFont(std::string_view family, bool bold, bool italic);

void ClearFontCache();

}  // namespace zetfonts
