// The document font list and the page-font list.
#include "pdf/pdf_font_registry.h"

#include <stdexcept>
#include <string>

#include "pdf/pdf_font_lists.h"

namespace zetpdf {

// Looks up fonts by a linear search on name and style and creates the missing ones. FFonts owns
// the fonts, while FPageFonts holds plain pointers to them that GetObjFontNumber adds on first
// use. Growing FFonts moves only the owning pointers, so references handed out earlier stay valid
// until Clear.
TrpxPDFFont& TPDFFontRegistry::GetGlobalFont(const zetreport::TrpxFont& Font) {
  for (const auto& f : FFonts) {
    if (f->SourceFont.Name == Font.Name && f->SourceFont.Style == Font.Style) return *f;
  }
  auto font = std::make_unique<TrpxPDFFont>(Font);
  // Name and index are taken before the push, so they match the slot: the first font is "/F0" with
  // index 0.
  font->Name = "/F" + std::to_string(FFonts.size());
  font->Index = static_cast<int>(FFonts.size());
  FFonts.push_back(std::move(font));
  return *FFonts.back();
}

int TPDFFontRegistry::GetObjFontNumber(const zetreport::TrpxFont& Font) {
  const zetreport::TFontStyles style = RealFontStyle(Font);
  for (std::size_t i = 0; i < FPageFonts.size(); ++i) {
    if (FPageFonts[i]->SourceFont.Name == Font.Name && FPageFonts[i]->SourceFont.Style == style) {
      return static_cast<int>(i);
    }
  }
  zetreport::TrpxFont real = Font;
  real.Style = style;
  FPageFonts.push_back(&GetGlobalFont(real));
  return static_cast<int>(FPageFonts.size()) - 1;
}

TrpxPDFFont& TPDFFontRegistry::Fonts(int Index) const {
  if (Index < 0 || Index >= FontsCount()) throw std::out_of_range("PDF font index");
  return *FFonts[static_cast<std::size_t>(Index)];
}

TrpxPDFFont& TPDFFontRegistry::PageFonts(int Index) const {
  if (Index < 0 || Index >= PageFontsCount()) throw std::out_of_range("PDF page font index");
  return *FPageFonts[static_cast<std::size_t>(Index)];
}

void TPDFFontRegistry::Clear() {
  // The borrowed pointers go before the fonts they point to.
  FPageFonts.clear();
  FFonts.clear();
}

}  // namespace zetpdf
