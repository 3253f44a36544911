// Which fonts have their bold or italic simulated in the PDF, and which
// have their ligatures split.
//
// Some families have no bold or italic face of their own; their text is
// drawn with the plain face, emboldened by stroking the outlines ("2 Tr"
// with a line width of size / 35) or slanted by the text matrix
// "1 0 0.25 1". The font simulation list names the families the program
// knows to need it; on top of that, a style the font layer cannot find a
// face for is simulated too (zetfonts::ResolvedFont). Families in the
// ligature-free list are shaped cluster by cluster (a letter with its marks
// and joiners) whenever shaping joins characters.
//
// Both lists are process-wide, filled with their defaults on first use and
// guarded by a mutex; ResetFontLists restores the defaults (tests).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_view.h"

namespace zetpdf {

using zetreport::TFontStyles;
using zetreport::TrpxFont;

struct TPDFFontSimulation {
  std::string FName;  // family name (UTF-8)
  TFontStyles FFontStyles;
};

class TPDFFontSimulationList {
 public:
  // Adds `Styles` to the entry of `Name` (exact comparison) or appends a
  // new entry; an empty set does nothing.
  void AddFont(std::string_view Name, TFontStyles Styles);
  bool IsNeedsBold(std::string_view Name) const;
  bool IsNeedsItalic(std::string_view Name) const;
  void Clear() { FItems.clear(); }
  const std::vector<TPDFFontSimulation>& Items() const { return FItems; }

 private:
  const TPDFFontSimulation* Find(std::string_view Name) const;
  std::vector<TPDFFontSimulation> FItems;
};

// The global font simulation list.
void AddFontSimulation(std::string_view Name, TFontStyles Styles);
// The global ligature-free list (case-insensitive, no duplicates).
void AddLigaturelessFont(std::string_view Name);
bool IsLigaturelessFont(std::string_view Name);
// Both lists back to their defaults.
void ResetFontLists();

// True when `Font` is bold and its bold is simulated; `Operators` gets the
// text to write before the text ("2 Tr ", the line width, " w ", the
// stroking colour, " RG"). Callers write "0 Tr" after the text object.
bool BoldSimulation(const TrpxFont& Font, std::string& Operators);
// True when `Font` is italic and its italic is simulated; `MatrixHead` gets
// "1 0 0.25 1", the first four operands of the text matrix.
bool ItalicSimulation(const TrpxFont& Font, std::string& MatrixHead);
// The style of the face a font's PDF font is made of: its style without
// the simulated parts.
TFontStyles RealFontStyle(const TrpxFont& Font);

}  // namespace zetpdf
