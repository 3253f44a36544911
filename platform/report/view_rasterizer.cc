// The installed view rasterizer.
#include "platform/report/view_rasterizer.h"

#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "platform/report/image_info.h"

namespace zetreport {

namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const TrpxViewRasterizer>& Slot() {
  static std::shared_ptr<const TrpxViewRasterizer> slot;
  return slot;
}

}  // namespace

std::shared_ptr<const TrpxViewRasterizer> InstalledViewRasterizer() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Slot();
}

std::shared_ptr<const TrpxViewRasterizer> InstallViewRasterizer(std::shared_ptr<const TrpxViewRasterizer> Rasterizer) {
  std::lock_guard<std::mutex> lock(Mutex());
  std::shared_ptr<const TrpxViewRasterizer> previous = std::move(Slot());
  Slot() = std::move(Rasterizer);
  return previous;
}

namespace {

// The last letterhead drawn: an export meets the same one on every page, and
// drawing and encoding it costs more than all the rest of the page.
struct LastRichPicture {
  std::mutex mutex;
  std::weak_ptr<const TrpxViewRasterizer> rasterizer;
  double dpi = 0;
  std::unique_ptr<TrpxRichView> view;
  std::string png;
};

LastRichPicture& LastRich() {
  static LastRichPicture last;
  return last;
}

// Whether two rich views paint the same pixels: the same text in the same
// box (its place too, which decides how edges fall on pixels), colour,
// frame and fill.
bool PaintSame(const TrpxRichView& a, const TrpxRichView& b) {
  return a.RichText == b.RichText && a.ZorLeft == b.ZorLeft && a.ZorTop == b.ZorTop && a.Width == b.Width &&
         a.Height == b.Height && a.Color == b.Color && a.Frame == b.Frame && a.Fill == b.Fill;
}

}  // namespace

std::string ViewPicturePng(const TrpxView& View, double Dpi) {
  const std::shared_ptr<const TrpxViewRasterizer> rasterizer = InstalledViewRasterizer();
  if (!rasterizer) return {};
  const auto* rich = typeid(View) == typeid(TrpxRichView) ? static_cast<const TrpxRichView*>(&View) : nullptr;
  LastRichPicture& last = LastRich();
  if (rich != nullptr) {
    std::lock_guard<std::mutex> lock(last.mutex);
    if (last.view && last.rasterizer.lock() == rasterizer && last.dpi == Dpi && PaintSame(*last.view, *rich)) {
      return last.png;
    }
  }
  std::string png;
  try {
    png = rasterizer->DrawPng(View, Dpi);
  } catch (...) {
    return {};
  }
  if (rich != nullptr && !png.empty()) {
    std::lock_guard<std::mutex> lock(last.mutex);
    last.rasterizer = rasterizer;
    last.dpi = Dpi;
    last.view = std::make_unique<TrpxRichView>(*rich);
    last.png = png;
  }
  return png;
}

bool ViewPicture(const TrpxView& View, double Dpi, TrpxPicture& Picture) {
  std::string why;  // a failure only means there is no picture
  return DescribePicture(ViewPicturePng(View, Dpi), Picture, why) && !Picture.Empty();
}

}  // namespace zetreport
