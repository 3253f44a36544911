// The installed view rasterizer.
#include "platform/report/view_rasterizer.h"

#include <mutex>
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

std::string ViewPicturePng(const TrpxView& View, double Dpi) {
  const std::shared_ptr<const TrpxViewRasterizer> rasterizer = InstalledViewRasterizer();
  if (!rasterizer) return {};
  try {
    return rasterizer->DrawPng(View, Dpi);
  } catch (...) {
    return {};
  }
}

bool ViewPicture(const TrpxView& View, double Dpi, TrpxPicture& Picture) {
  std::string why;  // a failure only means there is no picture
  return DescribePicture(ViewPicturePng(View, Dpi), Picture, why) && !Picture.Empty();
}

}  // namespace zetreport
