// PDF versions and PDF/A standards: their names and how they constrain each
// other.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zetpdf {

enum TPDFVersion : unsigned char { pv14, pv15, pv16, pv17 };
enum TPDFStandard : unsigned char {
  psNone, psPDFA_1a, psPDFA_1b, psPDFA_2a, psPDFA_2b, psPDFA_3a, psPDFA_3b
};

// Errors of the PDF writer's own (unknown names).
class EPDFError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "1.4" .. "1.7".
std::string_view PDFVersionName(TPDFVersion Version);
// "None", "PDF/A-1a" .. "PDF/A-3b".
std::string_view PDFStandardName(TPDFStandard Standard);
// The PDF/A part ("1", "2", "3"; empty for psNone).
std::string_view PDFAPart(TPDFStandard Standard);
// The PDF/A conformance ("A", "B"; empty for psNone).
std::string_view PDFAConformance(TPDFStandard Standard);

// The version or standard whose name equals `Name` exactly (case matters);
// otherwise EPDFError "Unknown/unsupported PDF version: "<Name>"" (or
// "... PDF standard: ...").
TPDFVersion PDFVersionByName(std::string_view Name);
TPDFStandard PDFStandardByName(std::string_view Name);

// The version a PDF/A standard requires (1.4 for PDF/A-1, 1.7 for the
// others); false and `Version` untouched for psNone.
bool PDFVersionForStandard(TPDFStandard Standard, TPDFVersion& Version);
bool StandardIsPDFA(TPDFStandard Standard);
bool StandardIsPDFA_1(TPDFStandard Standard);

}  // namespace zetpdf
