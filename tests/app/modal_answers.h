// A user at the real dialogs: while the program waits in a modal dialog,
// the dialog is found as a user finds it (the active modal window) and
// answered with key and mouse events.
//
// A test says which dialogs it expects, in order, before the action that
// opens them, and what the user does in each; after the action, Answered()
// tells whether they all came. A poll on the event loop (it runs inside
// every dialog's own loop too) takes the next expected dialog as soon as it
// shows. So that no fault hangs the test, a dialog nobody expects, or one
// still open long after its answer, is recorded as a failure and closed.
//
// GUI thread only; one at a time.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "tests/platform/gui/qt_test_app.h"

namespace zettest {

class ModalAnswers {
 public:
  // A dialog is given up on after this long: generous, for a sanitizer
  // build on a busy machine; only a fault ever waits that long.
  static constexpr int kPatienceMs = 60000;

  ModalAnswers() {
    TestApp();  // timers need the application's event loop
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(20);
  }
  ~ModalAnswers() { poll_.stop(); }
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;

  // The next dialog expected: `what` names it in failures, `is` recognises
  // it, `answer` is what the user does in it (it must close the dialog).
  void Expect(std::string what, std::function<bool(QWidget*)> is, std::function<void(QWidget*)> answer) {
    expected_.push_back({std::move(what), std::move(is), std::move(answer)});
  }
  // Of a class: a QFileDialog, a QMessageBox, a window of the program.
  template <class Dialog>
  void Expect(std::string what, std::function<void(Dialog*)> answer) {
    Expect(
        std::move(what), [](QWidget* w) { return dynamic_cast<Dialog*>(w) != nullptr; },
        [answer = std::move(answer)](QWidget* w) { answer(dynamic_cast<Dialog*>(w)); });
  }

  // Whether every expected dialog came; the ones that did not are named in
  // a failure and forgotten.
  bool Answered() {
    bool all = true;
    for (const Expected& e : expected_) {
      ADD_FAILURE() << "the dialog never appeared: " << e.what;
      all = false;
    }
    expected_.clear();
    return all;
  }

  // As Answered, once every expected dialog came and was closed, or after
  // kPatienceMs: for dialogs the program opens after the action returned
  // (a refusal shown once a cell's editor has closed).
  bool AnsweredAfterWaiting() {
    (void)QTest::qWaitFor([this] { return expected_.empty() && (answered_.isNull() || !answered_->isVisible()); },
                          kPatienceMs);
    return Answered();
  }

  // What the open modal dialog shows, for failures: its title and, for a
  // message box, its text.
  static std::string Describe(QWidget* w) {
    std::string text = "\"" + w->windowTitle().toStdString() + "\" (" + w->metaObject()->className() + ")";
    if (auto* box = qobject_cast<QMessageBox*>(w)) text += ": " + box->text().toStdString();
    return text;
  }

 private:
  struct Expected {
    std::string what;
    std::function<bool(QWidget*)> is;
    std::function<void(QWidget*)> answer;
  };

  static void Dismiss(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else {
      w->close();
    }
  }

  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (modal == answered_) {
      if (since_answer_.elapsed() > kPatienceMs) {
        ADD_FAILURE() << "the dialog stayed open after its answer: " << Describe(modal);
        Dismiss(modal);
      }
      return;
    }
    if (modal != seen_) {
      seen_ = modal;
      since_seen_.start();
    }
    // A user types once the dialog has the keyboard, not before.
    const bool expected = !expected_.empty() && expected_.front().is(modal);
    if (expected && modal->isActiveWindow()) {
      Expected e = std::move(expected_.front());
      expected_.pop_front();
      answered_ = modal;
      since_answer_.start();
      e.answer(modal);
    } else if (since_seen_.elapsed() > kPatienceMs) {
      ADD_FAILURE() << (expected ? "the dialog never got the keyboard: " : "a dialog nobody expected: ")
                    << Describe(modal);
      Dismiss(modal);
    }
  }

  QTimer poll_;
  std::deque<Expected> expected_;
  QPointer<QWidget> answered_;
  QElapsedTimer since_answer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_seen_;
};

// A message box's text is read, then its button clicked.
inline void Press(QMessageBox* box, const QString& button, QString* text) {
  *text = box->text();
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == button) {
      QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button " << button.toStdString() << " in " << ModalAnswers::Describe(box);
  box->reject();
}

// With ZET_SCREENSHOT_DIR set (tests/app/tools/screenshots.sh), the window
// as it is drawn, saved there as `name`.png for people to look at.
inline void Shoot(QWidget* window, const char* name) {
  const char* shots = std::getenv("ZET_SCREENSHOT_DIR");
  if (shots == nullptr || *shots == 0 || window == nullptr) return;
  QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QString::fromStdString((std::filesystem::path(shots) / name).string() + ".png"),
                                  "PNG"));
}

}  // namespace zettest
