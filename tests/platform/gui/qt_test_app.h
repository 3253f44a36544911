// The one QApplication of a Qt test process, on the offscreen platform, and
// a way to act on a modal dialog while the code under test waits in it.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace zettest {

// Created on first use and kept for the life of the process (Qt allows one
// application object, and tests run one after another in it).
inline QApplication* TestApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform says so for every dialog and popup; nothing to
    // learn.
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
          if (message.contains(QStringLiteral("propagateSizeHints")) ||
              message.contains(QStringLiteral("does not support raise")) ||
              message.contains(QStringLiteral("does not support grabbing"))) {
            return;
          }
          previous(type, context, message);
        });
    static int argc = 1;
    static char name[] = "zettest";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    // Widths and heights that tests expect follow from the widgets' font;
    // the desktop's default sans-serif face depends on the fonts installed,
    // so the tests pin one the project installs.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    return created;
  }();
  return app;
}

// Runs `act` on the active modal widget as soon as one is shown. Call it
// before the code that opens the dialog; the dialog's own event loop runs
// the timer. Gives up after about five seconds, so a dialog that never
// appears fails the test instead of hanging it.
inline void WhenModal(std::function<void(QWidget*)> act) {
  TestApp();
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Types `text` into the widget one key press at a time, as a keyboard
// would (QTest's key helpers take ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Puts `text` into the focused `widget` the way a user does: typed key by
// key, or pasted from the clipboard with Ctrl+V.
inline void TypeOrPaste(QWidget* widget, const QString& text, bool pasted) {
  if (!pasted) return TypeText(widget, text);
  QApplication::clipboard()->setText(text);
  QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace zettest
