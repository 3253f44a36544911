// The two process-wide font lists and the simulation operators.
#include "pdf/pdf_font_lists.h"

#include <algorithm>
#include <mutex>

#include "pdf/export_helpers.h"
#include "pdf/pdf_writers.h"
#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"

namespace zetpdf {

namespace {

using zetreport::fsBold;
using zetreport::fsItalic;

// Decides which fonts have bold or italic drawn by PDF operators on a plain face, and which fonts
// count as ligature-free. One lazily built, mutex-guarded object holds both lists, and the public
// functions lock it for each access. BoldSimulation and ItalicSimulation look in the simulation
// list first and ask the font layer only when the family is not listed for that style.
// RealFontStyle runs both and drops the styles they report as simulated.
struct Lists {
  std::mutex mutex;
  TPDFFontSimulationList simulation;
  std::vector<std::string> ligatureless;  // sorted by their lower case
};

// Folds only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged and such names match only when spelled alike.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Takes no lock itself: the caller must hold the mutex or be the only one to know the object. Both
// lists are emptied first, so names added at run time are lost.
void FillDefaults(Lists& l) {
  l.simulation.Clear();
  const TFontStyles both{fsBold, fsItalic};
  for (const char* name :
       {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "MS UI Gothic",
        "Arial Black"}) {
    l.simulation.AddFont(name, both);
  }
  l.simulation.AddFont("Tahoma", TFontStyles{fsItalic});
  l.ligatureless.clear();
  for (const char* name : {"Calibri", "Calibri Light", "CADiagram", "Carlito", "EmojiOne Color",
                           "Gabriola", "OpenSymbol", "Segoe Script", "ZWAdobeF"}) {
    l.ligatureless.push_back(name);
  }
  // AddLigaturelessFont searches by halving, so the lower-case order must hold from the start;
  // here it moves "CADiagram" ahead of "Calibri".
  std::sort(l.ligatureless.begin(), l.ligatureless.end(),
            [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
}

Lists& TheLists() {
  // Initialization of a local static runs once even with concurrent first calls, so filling needs
  // no lock. The object is never deleted and stays usable while other statics are destroyed.
  static Lists* lists = [] {
    auto* l = new Lists;
    FillDefaults(*l);
    return l;
  }();
  return *lists;
}

// The font layer found no face with the style: it has to be simulated.
bool PlatformSimulates(const TrpxFont& Font, bool bold) {
  try {
    const zetfonts::ResolvedFont r = zetfonts::OpenFont(
        Font.Name, Font.Style.Contains(fsBold), Font.Style.Contains(fsItalic));
    return bold ? r.simulate_bold : r.simulate_italic;
  } catch (const zetfonts::FontError&) {
    return false;  // no face at all: the font's own shaping reports it
  }
}

}  // namespace

const TPDFFontSimulation* TPDFFontSimulationList::Find(std::string_view Name) const {
  for (const TPDFFontSimulation& s : FItems) {
    if (s.FName == Name) return &s;
  }
  return nullptr;
}

void TPDFFontSimulationList::AddFont(std::string_view Name, TFontStyles Styles) {
  if (Styles.Empty()) return;
  for (TPDFFontSimulation& s : FItems) {
    if (s.FName == Name) {
      // Merging keeps one entry per name, which Find relies on as it stops at the first match:
      // adding bold to "Tahoma" leaves it with bold and italic.
      for (auto st : {zetreport::fsBold, zetreport::fsItalic, zetreport::fsUnderline,
                      zetreport::fsStrikeOut}) {
        if (Styles.Contains(st)) s.FFontStyles.Include(st);
      }
      return;
    }
  }
  FItems.push_back({std::string(Name), Styles});
}

bool TPDFFontSimulationList::IsNeedsBold(std::string_view Name) const {
  const TPDFFontSimulation* s = Find(Name);
  return s != nullptr && s->FFontStyles.Contains(fsBold);
}

bool TPDFFontSimulationList::IsNeedsItalic(std::string_view Name) const {
  const TPDFFontSimulation* s = Find(Name);
  return s != nullptr && s->FFontStyles.Contains(fsItalic);
}

void AddFontSimulation(std::string_view Name, TFontStyles Styles) {
  Lists& l = TheLists();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.simulation.AddFont(Name, Styles);
}

void AddLigaturelessFont(std::string_view Name) {
  Lists& l = TheLists();
  std::lock_guard<std::mutex> lock(l.mutex);
  const std::string key = AsciiLower(Name);
  const auto at = std::lower_bound(
      l.ligatureless.begin(), l.ligatureless.end(), key,
      [](const std::string& item, const std::string& k) { return AsciiLower(item) < k; });
  // Adding "CALIBRI" finds "Calibri" and keeps the existing spelling; otherwise the name goes in
  // at the position found, which preserves the order.
  if (at != l.ligatureless.end() && AsciiLower(*at) == key) return;
  l.ligatureless.insert(at, std::string(Name));
}

bool IsLigaturelessFont(std::string_view Name) {
  Lists& l = TheLists();
  std::lock_guard<std::mutex> lock(l.mutex);
  const std::string key = AsciiLower(Name);
  return std::any_of(l.ligatureless.begin(), l.ligatureless.end(),
                     [&](const std::string& item) { return AsciiLower(item) == key; });
}

void ResetFontLists() {
  Lists& l = TheLists();
  std::lock_guard<std::mutex> lock(l.mutex);
  FillDefaults(l);
}

bool BoldSimulation(const TrpxFont& Font, std::string& Operators) {
  if (!Font.Style.Contains(fsBold)) return false;
  bool listed = false;
  {
    // The lock ends with this block, so the font layer is never called while the mutex is held.
    Lists& l = TheLists();
    std::lock_guard<std::mutex> lock(l.mutex);
    listed = l.simulation.IsNeedsBold(Font.Name);
  }
  if (!listed && !PlatformSimulates(Font, true)) return false;
  // Mode 2 fills and strokes the glyphs, and stroking has its own colour, hence the RG. Size 70
  // gives a line width of 2.
  Operators = "2 Tr " + PdfFixed(static_cast<long double>(Font.Size) / 35, 2) + " w " +
              PdfColor(Font.Color) + " RG";
  return true;
}

bool ItalicSimulation(const TrpxFont& Font, std::string& MatrixHead) {
  if (!Font.Style.Contains(fsItalic)) return false;
  bool listed = false;
  {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> lock(l.mutex);
    listed = l.simulation.IsNeedsItalic(Font.Name);
  }
  if (!listed && !PlatformSimulates(Font, false)) return false;
  // The third operand shifts x by a quarter of the height: a point 8 units above the baseline
  // moves 2 to the right.
  MatrixHead = "1 0 0.25 1";
  return true;
}

TFontStyles RealFontStyle(const TrpxFont& Font) {
  TFontStyles style = Font.Style;
  std::string unused;
  // Both tests take the unchanged Font, so removing italic here does not affect the bold lookup
  // below.
  if (ItalicSimulation(Font, unused)) style.Exclude(fsItalic);
  if (BoldSimulation(Font, unused)) style.Exclude(fsBold);
  return style;
}

}  // namespace zetpdf
