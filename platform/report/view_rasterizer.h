// Rendering a report view into pixels: the seam through which a writer
// that has no drawing of its own for a view gets the view drawn as the
// preview draws it. The PDF writer's raster fallback (a memo with HTML
// tags, a view of a kind it does not know) takes a bitmap; the RTF and HTML
// exports take the letterhead as a PNG picture, since a word processor or
// a browser would lay its text out anew in other fonts and neither takes
// the metafile with its logo.
//
// The report layer draws views only with Qt, which lives in its Qt part
// above it (platform/report/qt). That part implements this seam, and the
// program installs its implementation at start-up once a QGuiApplication
// exists (InstallQtViewRasterizer, platform/report/qt/qt_view_rasterizer.h).
// Until one is installed there is none, and writers draw what they can
// without it. Installing and reading are thread-safe; a caller keeps the
// rasterizer it got for the whole of its use, so a replacement meanwhile is
// harmless. Nothing installs itself from a static object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_view.h"

namespace zetreport {

// Pixels as red, green, blue and alpha bytes (straight alpha), rows from
// the top: Width x Height x 4 bytes.
struct TrpxBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgba;
};

// The largest bitmap a rasterizer is asked for (64 MiB of pixels).
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 24;

class TrpxViewRasterizer {
 public:
  virtual ~TrpxViewRasterizer() = default;
  // `View` painted as the preview paints it, but without its frame, into a
  // transparent bitmap of `Width` x `Height` pixels (each at least 1, their
  // product at most kMaxRasterPixels): report pixel (x, y) lands at
  // (x * Scale + OffsetX, y * Scale + OffsetY). What falls outside is cut
  // off. Called from the thread that runs the export.
  virtual TrpxBitmap DrawClipped(const TrpxView& View, int Width, int Height, double Scale, double OffsetX,
                                 double OffsetY) const = 0;
  // PNG bytes of `View` with its frame drawn at `Dpi` dots per inch: its own
  // box of Width x Height report pixels (96 per inch) scaled, transparent
  // where the view draws nothing. Empty for a box without area or of more
  // than kMaxRasterPixels.
  virtual std::string DrawPng(const TrpxView& View, double Dpi) const = 0;
};

// The installed rasterizer, or null.
std::shared_ptr<const TrpxViewRasterizer> InstalledViewRasterizer();
// Installs `Rasterizer` (null: none) and returns the one it replaces.
std::shared_ptr<const TrpxViewRasterizer> InstallViewRasterizer(std::shared_ptr<const TrpxViewRasterizer> Rasterizer);

// The installed rasterizer's PNG picture of `View`; empty without a
// rasterizer, or when drawing fails (an exception of the rasterizer is
// swallowed: the exports write the view's text instead).
std::string ViewPicturePng(const TrpxView& View, double Dpi);
// ViewPicturePng described as a picture into `Picture`: false when there is
// no picture to show (no rasterizer, drawing failed, or bytes that do not
// describe one); `Picture` is then not to be used.
bool ViewPicture(const TrpxView& View, double Dpi, TrpxPicture& Picture);

}  // namespace zetreport
