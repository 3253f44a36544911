// The wait window: its form, its late showing, Abort and background mode.
#include "platform/gui/qt/qt_wait_window.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <vector>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

namespace {

// How often the show timer looks at the clock.
constexpr int kPollIntervalMs = 50;

// The form. Escape (its cancel button) aborts instead of closing it.
class WaitForm : public QDialog {
 public:
  std::function<void()> on_escape;

 protected:
  void reject() override {
    if (on_escape) on_escape();
  }
};

class QtWaitWindow : public WaitWindow, public QObject {
 public:
  explicit QtWaitWindow(zet::Clock& clock);
  ~QtWaitWindow() override;

  void Show(const std::u16string& message) override;
  void Close() override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgress(int32_t position) override;
  int32_t Progress() const override { return bar_->value(); }
  void SetBackgroundButtonVisible(bool visible) override { background_->setVisible(visible); }
  bool Terminated() const override { return timing_.terminated(); }
  void ProcessMessages() override;
  void ShowFormOnTimer() override;
  bool IsShown() const override { return is_shown_ && form_->isVisible(); }

 protected:
  // Watches the windows minimised in background mode.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick();
  void FormShow();
  void FormHide();
  void EnterBackground();
  void LeaveBackground(bool restore_windows);

  WaitWindowTiming timing_;
  std::unique_ptr<WaitForm> form_;
  QLabel* message_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* abort_ = nullptr;
  QPushButton* background_ = nullptr;
  QTimer show_timer_;
  bool is_shown_ = false;
  QPointer<QWidget> saved_active_;
  std::vector<QPointer<QWidget>> disabled_;
  std::vector<QPointer<QWidget>> minimised_;
};

QtWaitWindow::QtWaitWindow(zet::Clock& clock) : timing_(clock), form_(std::make_unique<WaitForm>()) {
  form_->setObjectName(QStringLiteral("frmWait"));
  form_->setWindowTitle(QStringLiteral("Please Wait..."));
  form_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  form_->setFixedSize(312, 118);
  form_->setCursor(Qt::WaitCursor);
  form_->on_escape = [this] { timing_.Abort(); };

  message_ = new QLabel(QStringLiteral("Wait..."), form_.get());
  message_->setObjectName(QStringLiteral("lMessage"));
  message_->setGeometry(0, 0, 312, 49);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  bar_ = new QProgressBar(form_.get());
  bar_->setObjectName(QStringLiteral("pb"));
  bar_->setGeometry(16, 64, 281, 16);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  abort_ = new QPushButton(QStringLiteral("Abort"), form_.get());
  abort_->setObjectName(QStringLiteral("btnCancel"));
  abort_->setGeometry(104, 89, 75, 25);
  abort_->setDefault(true);
  background_ = new QPushButton(QStringLiteral("Background Mode"), form_.get());
  background_->setObjectName(QStringLiteral("btnBgMode"));
  background_->setGeometry(192, 88, 105, 25);
  QObject::connect(abort_, &QPushButton::clicked, [this] { timing_.Abort(); });
  QObject::connect(background_, &QPushButton::clicked, [this] { EnterBackground(); });

  show_timer_.setInterval(kPollIntervalMs);
  QObject::connect(&show_timer_, &QTimer::timeout, [this] { Tick(); });
}

QtWaitWindow::~QtWaitWindow() {
  show_timer_.stop();
  LeaveBackground(false);
  FormHide();
}

void QtWaitWindow::Show(const std::u16string& message) {
  message_->setText(ToQString(message));
  timing_.Arm(message);
  abort_->setFocus();
  is_shown_ = false;
  show_timer_.start();
}

void QtWaitWindow::Tick() {
  if (timing_.Due()) ShowFormOnTimer();
}

void QtWaitWindow::ShowFormOnTimer() {
  show_timer_.stop();
  if (timing_.TakeTimer()) {
    if (QScreen* screen = QApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      form_->move(area.center() - QPoint(form_->width() / 2, form_->height() / 2));
    }
    form_->show();
    FormShow();
  }
  QCoreApplication::processEvents();
}

void QtWaitWindow::FormShow() {
  show_timer_.stop();
  saved_active_ = QApplication::activeWindow();
  // The other windows wait with the work: a modal window without a modal
  // loop.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == form_.get() || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    disabled_.emplace_back(window);
  }
  is_shown_ = true;
}

void QtWaitWindow::FormHide() {
  show_timer_.stop();
  if (!is_shown_) return;
  for (const QPointer<QWidget>& window : disabled_)
    if (window) window->setEnabled(true);
  disabled_.clear();
  if (saved_active_) saved_active_->activateWindow();
  is_shown_ = false;
}

void QtWaitWindow::Close() {
  show_timer_.stop();
  LeaveBackground(true);
  form_->hide();
  FormHide();
  timing_.Close();
}

void QtWaitWindow::SetProgressRange(int32_t minimum, int32_t maximum) {
  bar_->setRange(minimum, maximum);
  timing_.SetRange(minimum, maximum);
}

void QtWaitWindow::SetProgress(int32_t position) {
  bar_->setValue(position);
  timing_.SetPosition(position);
}

void QtWaitWindow::ProcessMessages() {
  QCoreApplication::processEvents();
  Tick();
}

void QtWaitWindow::EnterBackground() {
  form_->hide();
  FormHide();
  show_timer_.stop();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == form_.get() || !window->isVisible() || window->isMinimized()) continue;
    minimised_.emplace_back(window);
    window->installEventFilter(this);
    window->showMinimized();
  }
  QCoreApplication::processEvents();
}

void QtWaitWindow::LeaveBackground(bool restore_windows) {
  std::vector<QPointer<QWidget>> windows;
  windows.swap(minimised_);
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    window->removeEventFilter(this);
    if (restore_windows && window->isMinimized()) window->showNormal();
  }
}

bool QtWaitWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !minimised_.empty()) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window != nullptr && !window->isMinimized()) {
      // The program is back: the window shows again, late as before.
      LeaveBackground(true);
      Show(timing_.message());
      QCoreApplication::processEvents();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace

std::unique_ptr<WaitWindow> QtWaitSeam::CreateWaitWindow() { return std::make_unique<QtWaitWindow>(clock_); }

}  // namespace zetgui
