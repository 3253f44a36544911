// The Qt provider of the wait seam: the window "Please Wait..." (frmWait),
// 312 x 118 pixels, with the message, a progress bar, "Abort" and
// "Background Mode".
//
// The window is not modal: while it shows, the program's other top-level
// windows are disabled and enabled again when it hides. Its show timer
// polls the injected clock, so the 500 ms rule (WaitWindowTiming) holds for
// real time in the program and for a fake clock in tests, where
// ProcessMessages runs the due timer at once. Background mode minimises the
// program's other windows and watches them: the first one restored arms the
// window again with its message.
//
// Used on the GUI thread with a QApplication running.
#pragma once

#include <memory>

#include "platform/gui/wait_seam.h"
#include "platform/os/clock.h"

namespace zetgui {

class QtWaitSeam : public WaitSeam {
 public:
  // `clock` counts the show delay (not owned; it outlives the windows).
  explicit QtWaitSeam(zet::Clock& clock = zet::SystemClock()) : clock_(clock) {}
  std::unique_ptr<WaitWindow> CreateWaitWindow() override;

 private:
  zet::Clock& clock_;
};

}  // namespace zetgui
