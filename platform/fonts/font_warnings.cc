// The warning handler: one std::function behind a mutex, copied out before
// it is called so that a handler may replace itself.
#include "platform/fonts/font_warnings.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace zetfonts {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

FontWarningHandler& Handler() {
  static FontWarningHandler h;
  return h;
}

}  // namespace

FontWarningHandler SetFontWarningHandler(FontWarningHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

void FontWarning(const std::string& caption, const std::string& text) {
  FontWarningHandler h;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    h = Handler();
  }
  if (h) {
    h(caption, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
}

}  // namespace zetfonts
