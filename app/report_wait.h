// TReportWait: a long step of a report run (preparing the pages, an
// export) as the user meets it.
//
// The step runs on the GUI thread and calls Step often (after every record,
// page or written page). Step is cheap until kTickMs have passed on the
// given clock since the last tick; then it ticks: OnTick first (the preview shows the pages made
// so far), then the program's windows are kept from input (every visible
// top-level window but the wait window is disabled, so nothing the user
// does moves the data the report walks or exports a report not yet whole),
// then the wait window (the wait seam's, "Please Wait..." with the step's
// message) takes the progress and processes the pending events, so every
// window paints. Step answers false once the user pressed Abort; the caller
// then stops and leaves nothing of the step behind.
//
// A step shorter than kTickMs never ticks: no event is processed and no
// window changes. The end of the object closes the wait window and enables
// the windows it disabled. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/wait_seam.h"
#include "platform/os/clock.h"

namespace zetapp {

class TReportWait {
 public:
  static constexpr int kTickMs = 50;

  // `clock` (not owned) times the ticks.
  TReportWait(const std::u16string& message, zet::Clock& clock);
  ~TReportWait();
  TReportWait(const TReportWait&) = delete;
  TReportWait& operator=(const TReportWait&) = delete;

  // `fraction` of the step is done (0 to 1); false when the user stopped it.
  bool Step(double fraction);
  bool Stopped() const { return window_->Terminated(); }

  std::function<void()> OnTick;

 private:
  void KeepWindowsFromInput();

  zet::Clock& clock_;
  std::unique_ptr<zetgui::WaitWindow> window_;
  uint64_t last_tick_ms_;
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace zetapp
