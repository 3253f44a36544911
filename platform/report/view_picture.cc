/*
 * Keeps one process-wide renderer behind a mutex: installing swaps a shared pointer, and drawing
 * copies that pointer and calls through the copy.
 */
#include "platform/report/view_picture.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zetreport {

namespace {

// Built on first call, so static initialisers elsewhere can already install a renderer.
std::mutex& RendererMutex() {
  static std::mutex mutex;
  return mutex;
}

// Shared, so a picture being drawn keeps its renderer while another is
// installed.
std::shared_ptr<const TrpxViewPictureRenderer>& Renderer() {
  static std::shared_ptr<const TrpxViewPictureRenderer> renderer;
  return renderer;
}

}  // namespace

TrpxViewPictureRenderer SetViewPictureRenderer(TrpxViewPictureRenderer renderer) {
  // An empty function becomes a null pointer, so one null test covers both "never installed" and
  // "removed".
  auto next = renderer ? std::make_shared<const TrpxViewPictureRenderer>(std::move(renderer)) : nullptr;
  std::lock_guard<std::mutex> lock(RendererMutex());
  std::shared_ptr<const TrpxViewPictureRenderer> previous = std::exchange(Renderer(), std::move(next));
  return previous ? *previous : TrpxViewPictureRenderer();
}

std::string ViewPicturePng(const TrpxView& view, double dpi) {
  std::shared_ptr<const TrpxViewPictureRenderer> renderer;
  {
    // Held only for the copy: drawings can overlap, so the renderer must tolerate concurrent
    // calls.
    std::lock_guard<std::mutex> lock(RendererMutex());
    renderer = Renderer();
  }
  if (!renderer) return {};
  try {
    return (*renderer)(view, dpi);
  } catch (...) {
    return {};
  }
}

}  // namespace zetreport
