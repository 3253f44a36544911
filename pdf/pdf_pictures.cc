// Pictures, raster fallback and metafile views.
#include "pdf/pdf_export.h"

namespace zetpdf {

void TrpxPDFExport::WriteMetafileView(const TrpxView& view, const std::string& graphic) {
  WriteFill(view);
  WriteFrame(view.Frame, ViewRect(view));
}

void TrpxPDFExport::WriteTransparentPicture(const zetreport::TrpxPictureView& view) {
  WriteFill(view);
  WriteFrame(view.Frame, ViewRect(view));
}

void TrpxPDFExport::WriteRasterView(const TrpxView& view) {
  WriteFill(view);
  WriteFrame(view.Frame, ViewRect(view));
}

}  // namespace zetpdf
