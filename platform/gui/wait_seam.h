// The wait seam: the database engine's progress window "Please Wait..."
// behind an interface (see seam.h for the family).
//
// A long operation makes a window, arms it with Show(message), moves its
// progress bar, calls ProcessMessages at every step and stops when
// Terminated() (the user pressed Abort); Close ends it.
//
// The window appears late (WaitWindowTiming): only when 500 ms after Show
// the operation has not closed it and is not past half way, so short
// operations and ones nearly done never flash a window. While it shows, the
// program's other windows are disabled (it acts as a modal window without a
// modal loop). "Background Mode" hides it and minimises the program; when
// the program is restored the window is armed again with the same message.
//
// The 500 ms are counted on an injectable clock, so tests move a fake
// clock instead of waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/seam.h"
#include "platform/os/clock.h"

namespace zetgui {

// The timing rules every wait window follows, apart from drawing.
class WaitWindowTiming {
 public:
  static constexpr uint64_t kShowDelayMs = 500;

  explicit WaitWindowTiming(zet::Clock& clock) : clock_(clock) {}

  // Arms the window: Terminated cleared, not closed, the delay starts now.
  void Arm(const std::u16string& message);
  void Abort() { terminated_ = true; }
  void Close();
  // Whether the show timer is due (armed and the delay has passed).
  bool Due() const;
  // The timer's step: it stops, and the answer is whether the window is to
  // be shown: not closed, and the bar not past half of its range.
  bool TakeTimer();
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPosition(int32_t position) { position_ = position; }

  const std::u16string& message() const { return message_; }
  bool terminated() const { return terminated_; }
  bool closed() const { return closed_; }
  bool armed() const { return armed_; }
  int32_t position() const { return position_; }
  int32_t minimum() const { return minimum_; }
  int32_t maximum() const { return maximum_; }

 private:
  zet::Clock& clock_;
  std::u16string message_;
  uint64_t armed_at_ = 0;
  bool armed_ = false;
  bool terminated_ = false;
  bool closed_ = false;
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
  int32_t position_ = 0;
};

class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
  // Sets the message, clears Terminated and arms the show timer.
  virtual void Show(const std::u16string& message) = 0;
  // Hides the window, restores the program from background mode and marks
  // the work ended; the window does not show again.
  virtual void Close() = 0;
  // The progress bar: range 0 to 100 unless set.
  virtual void SetProgressRange(int32_t minimum, int32_t maximum) = 0;
  virtual void SetProgress(int32_t position) = 0;
  virtual int32_t Progress() const = 0;
  virtual void SetBackgroundButtonVisible(bool visible) = 0;
  // The user pressed Abort.
  virtual bool Terminated() const = 0;
  // Runs a due show timer and handles what the user did meanwhile.
  virtual void ProcessMessages() = 0;
  // The show timer's step, also callable directly: shows the window unless
  // it was closed or the bar is past half way.
  virtual void ShowFormOnTimer() = 0;
  // The window is on the screen.
  virtual bool IsShown() const = 0;
};

class WaitSeam {
 public:
  virtual ~WaitSeam() = default;
  virtual std::unique_ptr<WaitWindow> CreateWaitWindow() = 0;

  // Without windows the window is never shown and never aborted.
  static std::shared_ptr<WaitSeam> MakeHeadless();
};

inline std::shared_ptr<WaitSeam> WaitWindows() { return Installed<WaitSeam>::Get(); }

}  // namespace zetgui
