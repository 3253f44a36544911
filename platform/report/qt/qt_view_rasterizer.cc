// Views painted into bitmaps with QPainter.
#include "platform/report/qt/qt_view_rasterizer.h"

#include <QImage>
#include <QPainter>

#include <cstring>
#include <memory>

#include "platform/report/qt/report_painter.h"
#include "platform/report/view_rasterizer.h"

namespace zetreport {

namespace {

// Paints one view off screen with the report painter and hands the picture back as raw RGBA bytes
// or as PNG data. DrawClipped sets up a painter over a transparent image, lets PaintView draw,
// then copies the pixels out, while DrawPng passes the whole job to RenderViewPng. The class holds
// no state of its own, and the function at the end registers one shared instance.
class QtViewRasterizer final : public TrpxViewRasterizer {
 public:
  TrpxBitmap DrawClipped(const TrpxView& View, int Width, int Height, double Scale, double OffsetX,
                         double OffsetY) const override {
    QImage image(Width, Height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      // Set before the scale, so the offset counts in bitmap pixels: with Scale 2 and OffsetX -10,
      // x = 30 lands at 30 * 2 - 10 = 50.
      painter.translate(OffsetX, OffsetY);
      painter.scale(Scale, Scale);
      PaintView(painter, View, false);
    }
    image.convertTo(QImage::Format_RGBA8888);
    // A bitmap Qt could not allocate has no scan lines; an empty result
    // tells the caller the view was not drawn.
    if (image.isNull()) return {};
    TrpxBitmap bitmap;
    bitmap.Width = Width;
    bitmap.Height = Height;
    bitmap.Rgba.resize(static_cast<std::size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
      std::memcpy(&bitmap.Rgba[static_cast<std::size_t>(y) * Width * 4], image.constScanLine(y),
                  static_cast<std::size_t>(Width) * 4);
    }
    return bitmap;
  }

  std::string DrawPng(const TrpxView& View, double Dpi) const override { return RenderViewPng(View, Dpi); }
};

}  // namespace

std::shared_ptr<const TrpxViewRasterizer> InstallQtViewRasterizer() {
  return InstallViewRasterizer(std::make_shared<QtViewRasterizer>());
}

}  // namespace zetreport
