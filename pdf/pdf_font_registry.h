// The fonts of one PDF document.
//
// A PDF font stands for one family name and real style (the style without
// its simulated parts, pdf_font_lists.h), so "Arial" bold and plain are two
// fonts while "Arial Black" bold and plain share one. Fonts are named
// "/F<n>" in the order of their creation. The page-font list holds every
// font used so far in the export, each once; a page lists all of them in
// its resources, so a font first used on page 2 appears from page 2 on.
//
// The registry owns its fonts; Clear forgets them all (the start and the
// end of an export).
#pragma once

#include <memory>
#include <vector>

#include "pdf/pdf_font.h"

namespace zetpdf {

class TPDFFontRegistry {
 public:
  // The document's font for `Font` (same name, same style), created and
  // named "/F<count>" when there is none yet.
  TrpxPDFFont& GetGlobalFont(const zetreport::TrpxFont& Font);
  // The index in the page-font list of the font for `Font` with its real
  // style, appending it on its first use.
  int GetObjFontNumber(const zetreport::TrpxFont& Font);

  TrpxPDFFont& Fonts(int Index) const;
  TrpxPDFFont& PageFonts(int Index) const;
  int FontsCount() const { return static_cast<int>(FFonts.size()); }
  int PageFontsCount() const { return static_cast<int>(FPageFonts.size()); }
  void Clear();

 private:
  std::vector<std::unique_ptr<TrpxPDFFont>> FFonts;
  std::vector<TrpxPDFFont*> FPageFonts;
};

}  // namespace zetpdf
