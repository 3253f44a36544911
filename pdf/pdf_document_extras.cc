// Outline, links, embedded files and PDF/A.
#include "pdf/pdf_export.h"

namespace zetpdf {

void TrpxPDFExport::AddLink(const TrpxView& view) {}

}  // namespace zetpdf
