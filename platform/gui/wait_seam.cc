/*
 * Decides when a wait window may appear, and supplies a window that does nothing for programs
 * without a user interface. Arm starts the delay, Due reports its end, and TakeTimer then makes
 * the one-time decision from the progress so far; Close cancels the arming.
 */
#include "platform/gui/wait_seam.h"

namespace zetgui {

void WaitWindowTiming::Arm(const std::u16string& message) {
  message_ = message;
  terminated_ = false;
  closed_ = false;
  armed_ = true;
  armed_at_ = clock_.NowMs();
}

void WaitWindowTiming::Close() {
  closed_ = true;
  armed_ = false;
}

bool WaitWindowTiming::Due() const { return armed_ && clock_.NowMs() - armed_at_ >= kShowDelayMs; }

bool WaitWindowTiming::TakeTimer() {
  armed_ = false;
  // Half of the range, whatever the range: a bar counting records is past
  // half way at half the records, as one counting percent is at 50.
  const int64_t done = int64_t{position_} - minimum_;
  // With a range of 0 to 200, position 100 still shows the window (200 <= 200) and 101 doesn't.
  // The 64-bit arithmetic keeps differences of extreme 32-bit values from overflowing.
  const int64_t range = int64_t{maximum_} - minimum_;
  return !closed_ && 2 * done <= range;
}

void WaitWindowTiming::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

namespace {

// Keeps the position so Progress can return it, and never reports an abort or a visible window, so
// work runs on unattended.
class HeadlessWaitWindow : public WaitWindow {
 public:
  void Show(const std::u16string&) override { terminated_ = false; }
  void Close() override {}
  void SetProgressRange(int32_t, int32_t) override {}
  void SetProgress(int32_t position) override { position_ = position; }
  int32_t Progress() const override { return position_; }
  void SetBackgroundButtonVisible(bool) override {}
  bool Terminated() const override { return terminated_; }
  void ProcessMessages() override {}
  void ShowFormOnTimer() override {}
  bool IsShown() const override { return false; }

 private:
  bool terminated_ = false;
  int32_t position_ = 0;
};

class HeadlessWaitSeam : public WaitSeam {
 public:
  std::unique_ptr<WaitWindow> CreateWaitWindow() override { return std::make_unique<HeadlessWaitWindow>(); }
};

}  // namespace

std::shared_ptr<WaitSeam> WaitSeam::MakeHeadless() { return std::make_shared<HeadlessWaitSeam>(); }

}  // namespace zetgui
