// Text of memo views.
#include "pdf/pdf_export.h"

namespace zetpdf {

void TrpxPDFExport::WriteMemo(const zetreport::TrpxCustomMemoView& view) {
  WriteFill(view);
  WriteFrame(view.Frame, ViewRect(view));
}

void TrpxPDFExport::WriteVectorText(const zetreport::TrpxCustomMemoView& view) {}

}  // namespace zetpdf
