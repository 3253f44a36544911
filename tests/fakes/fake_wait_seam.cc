/*
 * Drives a wait window's shown and background flags from its timing object; nothing appears until
 * ProcessMessages or ShowFormOnTimer is called.
 */
#include "tests/fakes/fake_wait_seam.h"

namespace zetgui {

void FakeWaitWindow::PressBackgroundMode() {
  shown_ = false;
  in_background_ = true;
}

void FakeWaitWindow::RestoreProgram() {
  if (!in_background_) return;
  in_background_ = false;
  // Arms the timing again with the message it already holds; showing is left to a later
  // ProcessMessages.
  timing_.Arm(timing_.message());
}

void FakeWaitWindow::Close() {
  shown_ = false;
  in_background_ = false;
  timing_.Close();
}

void FakeWaitWindow::ProcessMessages() {
  if (timing_.Due()) ShowFormOnTimer();
}

void FakeWaitWindow::ShowFormOnTimer() {
  if (timing_.TakeTimer()) {
    shown_ = true;
    ++times_shown_;
  }
}

std::unique_ptr<WaitWindow> FakeWaitSeam::CreateWaitWindow() {
  auto window = std::make_unique<FakeWaitWindow>(clock_);
  std::lock_guard<std::mutex> lock(mutex_);
  // The list does not own the window, which leaves with the caller.
  windows_.push_back(window.get());
  return window;
}

std::vector<FakeWaitWindow*> FakeWaitSeam::windows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_;
}

}  // namespace zetgui
