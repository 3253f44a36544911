// The Qt side of the view rasterizer seam (platform/report/view_rasterizer.h):
// a view painted by the report painter (report_painter.h), the one that
// draws the preview, into a bitmap or a PNG picture.
#pragma once

namespace zetreport {

// Installs the Qt rasterizer as the process's view rasterizer. Start-up
// code calls it once a QGuiApplication exists.
void InstallQtViewRasterizer();

}  // namespace zetreport
