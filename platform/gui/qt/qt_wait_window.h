// The Qt provider of the wait seam and its window TfrmWait, "Please
// Wait..." (form frmWait), 312 x 118 pixels, with the message lMessage, the
// progress bar pb, "Abort" (btnCancel) and "Background Mode" (btnBgMode).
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

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/gui/wait_seam.h"
#include "platform/os/clock.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zetgui {

class TfrmWait : public QDialog, public WaitWindow {
 public:
  // `clock` counts the show delay (not owned; it outlives the window).
  explicit TfrmWait(zet::Clock& clock);
  ~TfrmWait() override;

  void Show(const std::u16string& message) override;
  void Close() override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgress(int32_t position) override;
  int32_t Progress() const override;
  void SetBackgroundButtonVisible(bool visible) override;
  bool Terminated() const override { return timing_.terminated(); }
  void ProcessMessages() override;
  void ShowFormOnTimer() override;
  bool IsShown() const override { return is_shown_ && isVisible(); }

 protected:
  // Escape, the cancel button's key, aborts instead of closing the form.
  void reject() override { btnCancelClick(); }
  // Watches the windows minimised in background mode.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick();
  void FormShow();
  void FormHide();
  void btnCancelClick() { timing_.Abort(); }
  void btnBgModeClick();
  void LeaveBackground(bool restore_windows);

  WaitWindowTiming timing_;
  QLabel* lMessage = nullptr;
  QProgressBar* pb = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnBgMode = nullptr;
  QTimer ShowTimer;
  bool is_shown_ = false;
  QPointer<QWidget> saved_active_;
  std::vector<QPointer<QWidget>> disabled_;
  std::vector<QPointer<QWidget>> minimised_;
};

// Makes TfrmWait windows.
class QtWaitSeam : public WaitSeam {
 public:
  // `clock` counts the show delay (not owned; it outlives the windows).
  explicit QtWaitSeam(zet::Clock& clock = zet::SystemClock()) : clock_(clock) {}
  std::unique_ptr<WaitWindow> CreateWaitWindow() override;

 private:
  zet::Clock& clock_;
};

}  // namespace zetgui
