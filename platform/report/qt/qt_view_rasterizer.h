// The Qt side of the view rasterizer seam (platform/report/view_rasterizer.h):
// a view painted by the report painter (report_painter.h), the one that
// draws the preview, into a bitmap or a PNG picture.
#pragma once

#include <memory>

#include "platform/report/view_rasterizer.h"

namespace zetreport {

// Installs the Qt rasterizer as the process's view rasterizer and returns
// the one it replaces, for the caller to put back. Start-up code calls it
// once a QGuiApplication exists.
std::shared_ptr<const TrpxViewRasterizer> InstallQtViewRasterizer();

}  // namespace zetreport
