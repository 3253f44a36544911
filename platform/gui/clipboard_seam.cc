/*
 * Keeps clipboard text in a mutex-guarded string inside the process, so that whatever was last set
 * through a headless instance is what its readers get back, as a copy.
 */
#include "platform/gui/clipboard_seam.h"

#include <mutex>

namespace zetgui {

namespace {

class ProcessClipboard : public ClipboardSeam {
 public:
  std::u16string GetText() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  void SetText(std::u16string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::u16string(text);
  }

 private:
  std::mutex mutex_;
  std::u16string text_;
};

}  // namespace

std::shared_ptr<ClipboardSeam> ClipboardSeam::MakeHeadless() { return std::make_shared<ProcessClipboard>(); }

}  // namespace zetgui
