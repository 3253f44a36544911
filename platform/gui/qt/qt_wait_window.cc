// The wait window: its form, its late showing, Abort and background mode.
#include "platform/gui/qt/qt_wait_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

namespace {

// How often the show timer looks at the clock.
constexpr int kPollIntervalMs = 50;

}  // namespace

TfrmWait::TfrmWait(zet::Clock& clock) : timing_(clock) {
  setObjectName(QStringLiteral("frmWait"));
  setWindowTitle(QStringLiteral("Please Wait..."));
  // CustomizeWindowHint drops the default title bar buttons, so the window has a title but no
  // close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(312, 118);
  setCursor(Qt::WaitCursor);

  lMessage = new QLabel(QStringLiteral("Wait..."), this);
  lMessage->setObjectName(QStringLiteral("lMessage"));
  lMessage->setGeometry(0, 0, 312, 49);
  lMessage->setAlignment(Qt::AlignCenter);
  lMessage->setWordWrap(true);
  pb = new QProgressBar(this);
  pb->setObjectName(QStringLiteral("pb"));
  pb->setGeometry(16, 64, 281, 16);
  pb->setRange(0, 100);
  pb->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("Abort"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(104, 89, 75, 25);
  btnCancel->setDefault(true);
  btnBgMode = new QPushButton(QStringLiteral("Background Mode"), this);
  btnBgMode->setObjectName(QStringLiteral("btnBgMode"));
  btnBgMode->setGeometry(192, 88, 105, 25);
  QObject::connect(btnCancel, &QPushButton::clicked, [this] { btnCancelClick(); });
  QObject::connect(btnBgMode, &QPushButton::clicked, [this] { btnBgModeClick(); });

  // Only the interval is set here; the timer first runs when Show arms the window.
  ShowTimer.setInterval(kPollIntervalMs);
  QObject::connect(&ShowTimer, &QTimer::timeout, [this] { Tick(); });
}

// Windows disabled by FormShow have to be enabled again, or they would stay locked after the wait
// window is gone. Windows minimised for background mode lose their event filter but stay
// minimised.
TfrmWait::~TfrmWait() {
  ShowTimer.stop();
  LeaveBackground(false);
  FormHide();
}

// Nothing appears yet: the form follows from Tick once timing_ reports the delay as over. Arming
// also clears an earlier abort, so one window can serve several runs.
void TfrmWait::Show(const std::u16string& message) {
  lMessage->setText(ToQString(message));
  timing_.Arm(message);
  btnCancel->setFocus();
  is_shown_ = false;
  ShowTimer.start();
}

void TfrmWait::Tick() {
  if (timing_.Due()) ShowFormOnTimer();
}

// TakeTimer uses up the arming, so the decision is made once per Show: work already past half
// keeps the window hidden.
void TfrmWait::ShowFormOnTimer() {
  ShowTimer.stop();
  if (timing_.TakeTimer()) {
    if (QScreen* screen = QApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    FormShow();
  }
  QCoreApplication::processEvents();
}

void TfrmWait::FormShow() {
  ShowTimer.stop();
  saved_active_ = QApplication::activeWindow();
  // The other windows wait with the work: a modal window without a modal
  // loop.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Windows that are already disabled are left out of the list, so FormHide doesn't enable
    // something that was locked for another reason.
    if (window == this || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    disabled_.emplace_back(window);
  }
  is_shown_ = true;
}

void TfrmWait::FormHide() {
  ShowTimer.stop();
  // With the flag cleared at the end, a repeated call has nothing to undo, so Close,
  // btnBgModeClick and the destructor can call this without checking.
  if (!is_shown_) return;
  for (const QPointer<QWidget>& window : disabled_)
    if (window) window->setEnabled(true);
  disabled_.clear();
  if (saved_active_) saved_active_->activateWindow();
  is_shown_ = false;
}

void TfrmWait::Close() {
  ShowTimer.stop();
  LeaveBackground(true);
  hide();
  FormHide();
  timing_.Close();
}

void TfrmWait::SetProgressRange(int32_t minimum, int32_t maximum) {
  pb->setRange(minimum, maximum);
  timing_.SetRange(minimum, maximum);
}

void TfrmWait::SetProgress(int32_t position) {
  pb->setValue(position);
  timing_.SetPosition(position);
}

int32_t TfrmWait::Progress() const { return pb->value(); }

void TfrmWait::SetBackgroundButtonVisible(bool visible) { btnBgMode->setVisible(visible); }

void TfrmWait::ProcessMessages() {
  QCoreApplication::processEvents();
  // The direct check shows a due window in this call, even if the timer event hasn't been
  // delivered yet.
  Tick();
}

// Hiding first enables the other windows again, so the user can restore them after they are
// minimised.
void TfrmWait::btnBgModeClick() {
  hide();
  FormHide();
  ShowTimer.stop();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this || !window->isVisible() || window->isMinimized()) continue;
    minimised_.emplace_back(window);
    // The filter sees the change caused by minimising as well, but eventFilter ignores it because
    // the window is then minimised.
    window->installEventFilter(this);
    window->showMinimized();
  }
  QCoreApplication::processEvents();
}

void TfrmWait::LeaveBackground(bool restore_windows) {
  std::vector<QPointer<QWidget>> windows;
  // Emptying minimised_ before touching a window keeps eventFilter from starting a second round
  // when showNormal raises further state changes.
  windows.swap(minimised_);
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    window->removeEventFilter(this);
    if (restore_windows && window->isMinimized()) window->showNormal();
  }
}

bool TfrmWait::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !minimised_.empty()) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window != nullptr && !window->isMinimized()) {
      // The program is back: the window shows again, late as before.
      LeaveBackground(true);
      Show(timing_.message());
      QCoreApplication::processEvents();
    }
  }
  return QDialog::eventFilter(watched, event);
}

std::unique_ptr<WaitWindow> QtWaitSeam::CreateWaitWindow() { return std::make_unique<TfrmWait>(clock_); }

}  // namespace zetgui
