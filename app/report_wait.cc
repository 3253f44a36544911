// The wait window over a long step of a report run.
#include "app/report_wait.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace zetapp {

namespace {

// The wait window's bar counts in tenths of a percent.
constexpr int kProgressSteps = 1000;

}  // namespace

TReportWait::TReportWait(const std::u16string& message, zet::Clock& clock)
    : clock_(clock), window_(zetgui::WaitWindows()->CreateWaitWindow()), last_tick_ms_(clock.NowMs()) {
  window_->SetBackgroundButtonVisible(true);
  window_->SetProgressRange(0, kProgressSteps);
  window_->Show(message);
}

TReportWait::~TReportWait() {
  try {
    window_->Close();
  } catch (...) {
    // Closing a window that is gone already leaves nothing to undo.
  }
  for (const QPointer<QWidget>& window : disabled_) {
    if (window) window->setEnabled(true);
  }
}

bool TReportWait::Step(double fraction) {
  if (clock_.NowMs() - last_tick_ms_ < kTickMs) return !Stopped();
  if (OnTick) OnTick();
  KeepWindowsFromInput();
  const double bounded = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  window_->SetProgress(static_cast<int>(bounded * kProgressSteps));
  window_->ProcessMessages();
  last_tick_ms_ = clock_.NowMs();
  return !Stopped();
}

void TReportWait::KeepWindowsFromInput() {
  if (QCoreApplication::instance() == nullptr) return;
  const auto* own = dynamic_cast<const QWidget*>(window_.get());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == own || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    disabled_.emplace_back(window);
  }
}

}  // namespace zetapp
