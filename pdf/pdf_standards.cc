// Name tables of versions and standards.
#include "pdf/pdf_standards.h"

#include <array>

namespace zetpdf {

namespace {

// Turns PDF versions and PDF/A standards into names and back, and tells which version a standard
// calls for. The tables are indexed by enum value, so their order must match the enums: psPDFA_2b
// is 4 and gives "PDF/A-2b", "2" and "B". Lookups by name scan the same tables and cast the index
// back.
constexpr std::array<std::string_view, 4> kVersionNames = {"1.4", "1.5", "1.6", "1.7"};
constexpr std::array<std::string_view, 7> kStandardNames = {
    "None", "PDF/A-1a", "PDF/A-1b", "PDF/A-2a", "PDF/A-2b", "PDF/A-3a", "PDF/A-3b"};
constexpr std::array<std::string_view, 7> kParts = {"", "1", "1", "2", "2", "3", "3"};
constexpr std::array<std::string_view, 7> kConformance = {"", "A", "B", "A", "B", "A", "B"};

}  // namespace

// at() checks the index, so a value cast from outside the enum throws std::out_of_range, not
// EPDFError.
std::string_view PDFVersionName(TPDFVersion Version) { return kVersionNames.at(Version); }
std::string_view PDFStandardName(TPDFStandard Standard) { return kStandardNames.at(Standard); }
std::string_view PDFAPart(TPDFStandard Standard) { return kParts.at(Standard); }
std::string_view PDFAConformance(TPDFStandard Standard) { return kConformance.at(Standard); }

TPDFVersion PDFVersionByName(std::string_view Name) {
  for (std::size_t i = 0; i < kVersionNames.size(); ++i) {
    if (kVersionNames[i] == Name) return static_cast<TPDFVersion>(i);
  }
  throw EPDFError("Unknown/unsupported PDF version: \"" + std::string(Name) + "\"");
}

TPDFStandard PDFStandardByName(std::string_view Name) {
  for (std::size_t i = 0; i < kStandardNames.size(); ++i) {
    if (kStandardNames[i] == Name) return static_cast<TPDFStandard>(i);
  }
  throw EPDFError("Unknown/unsupported PDF standard: \"" + std::string(Name) + "\"");
}

bool PDFVersionForStandard(TPDFStandard Standard, TPDFVersion& Version) {
  // Must come first: psNone is not PDF/A-1 either and would otherwise get pv17.
  if (Standard == psNone) return false;
  Version = StandardIsPDFA_1(Standard) ? pv14 : pv17;
  return true;
}

bool StandardIsPDFA(TPDFStandard Standard) { return Standard != psNone; }

bool StandardIsPDFA_1(TPDFStandard Standard) {
  return Standard == psPDFA_1a || Standard == psPDFA_1b;
}

}  // namespace zetpdf
