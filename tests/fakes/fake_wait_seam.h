// A scriptable wait window for tests: the timing rules of the real one
// (WaitWindowTiming) on the test's clock, without windows. The test plays
// the user: it presses Abort or Background Mode, or restores the program,
// and reads what the window showed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/wait_seam.h"
#include "platform/os/clock.h"
#include "tests/fakes/fake_time.h"

namespace zetgui {

class FakeWaitWindow : public WaitWindow {
 public:
  explicit FakeWaitWindow(zet::Clock& clock) : timing_(clock) {}

  // --- The user -------------------------------------------------------------
  void PressAbort() { timing_.Abort(); }
  // Hides the window; the program is minimised until RestoreProgram.
  void PressBackgroundMode();
  void RestoreProgram();

  // --- What the window did ----------------------------------------------------
  int times_shown() const { return times_shown_; }
  bool in_background() const { return in_background_; }
  bool closed() const { return timing_.closed(); }
  bool background_button_visible() const { return background_button_visible_; }
  const std::u16string& message() const { return timing_.message(); }

  void Show(const std::u16string& message) override { timing_.Arm(message); }
  void Close() override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override { timing_.SetRange(minimum, maximum); }
  void SetProgress(int32_t position) override { timing_.SetPosition(position); }
  int32_t Progress() const override { return timing_.position(); }
  void SetBackgroundButtonVisible(bool visible) override { background_button_visible_ = visible; }
  bool Terminated() const override { return timing_.terminated(); }
  void ProcessMessages() override;
  void ShowFormOnTimer() override;
  bool IsShown() const override { return shown_; }

 private:
  WaitWindowTiming timing_;
  bool shown_ = false;
  bool in_background_ = false;
  bool background_button_visible_ = true;
  int times_shown_ = 0;
};

class FakeWaitSeam : public WaitSeam {
 public:
  explicit FakeWaitSeam(zet::Clock& clock) : clock_(clock) {}
  std::unique_ptr<WaitWindow> CreateWaitWindow() override;
  // Every window made so far (alive while its user keeps it).
  std::vector<FakeWaitWindow*> windows() const;

 private:
  zet::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<FakeWaitWindow*> windows_;
};

// A wait window whose user presses Abort once the work has asked it
// `abort_after` times for messages (0: never), and what it showed.
class AbortingWaitSeam : public WaitSeam {
 public:
  explicit AbortingWaitSeam(int abort_after) : abort_after_(abort_after) {}
  std::unique_ptr<WaitWindow> CreateWaitWindow() override {
    ++windows_made;
    return std::make_unique<Window>(time_, *this);
  }
  int windows_made = 0;
  int messages_processed = 0;
  std::u16string last_message;
  bool closed = false;

 private:
  class Window : public FakeWaitWindow {
   public:
    Window(zet::Clock& clock, AbortingWaitSeam& seam) : FakeWaitWindow(clock), seam_(seam) {}
    void Show(const std::u16string& message) override {
      FakeWaitWindow::Show(message);
      seam_.last_message = message;
    }
    void ProcessMessages() override {
      FakeWaitWindow::ProcessMessages();
      if (++seam_.messages_processed >= seam_.abort_after_ && seam_.abort_after_ > 0) PressAbort();
    }
    void Close() override {
      FakeWaitWindow::Close();
      seam_.closed = true;
    }

   private:
    AbortingWaitSeam& seam_;
  };
  zet::FakeTime time_;
  int abort_after_;
};

}  // namespace zetgui
