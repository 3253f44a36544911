// The engine's two windows under the offscreen platform: the wait window
// TfrmWait shown only 500 ms after it was armed and not past half way (counted on a
// fake clock), disabling the program's other windows, Abort stopping an
// operation, background mode minimising and restoring; the password dialog
// TZORPassDialog taking or keeping a password.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/qt/qt_password_dialog.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/gui/qt/qt_wait_window.h"
#include "tests/fakes/fake_time.h"
#include "tests/fakes/fake_wait_seam.h"
#include "tests/platform/gui/qt_test_app.h"

namespace {

using namespace zetgui;

// Searches by object name and not by visibility, so callers check IsShown() themselves. The
// pointer is borrowed from the window under test, and it is null when no such form exists.
QWidget* WaitForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QStringLiteral("frmWait")) return widget;
  return nullptr;
}

// Each test gets a plain main window, standing for the program that is disabled or minimised, and
// one wait window that is not yet armed. Time passes only through After().
class TfrmWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is made, which is why the main
    // window is created here and not as a plain member.
    zettest::TestApp();
    main_ = std::make_unique<QWidget>();
    main_->setWindowTitle(QStringLiteral("Zettelon"));
    main_->show();
    window_ = seam_.CreateWaitWindow();
  }
  void TearDown() override {
    // The wait window goes first, while the main window it acts on still exists.
    window_.reset();
    main_.reset();
  }
  // Moves the clock and lets the window react.
  void After(uint64_t ms) {
    // Advancing the fake clock does nothing by itself; the window looks at the time when its
    // messages are processed.
    time_.Advance(ms);
    window_->ProcessMessages();
  }

  // Declared before the seam, which is constructed with it: members are initialised in this order.
  zet::FakeTime time_{1000};
  QtWaitSeam seam_{time_};
  std::unique_ptr<QWidget> main_;
  std::unique_ptr<WaitWindow> window_;
};

TEST_F(TfrmWaitTest, ShownOnlyAfterHalfASecondAndBeforeHalfWay) {
  window_->Show(u"Compacting Database...");
  // One millisecond short of the delay. The After(1) below reaches exactly 500, which is already
  // enough to show the window.
  After(499);
  EXPECT_FALSE(window_->IsShown());
  EXPECT_TRUE(main_->isEnabled());
  After(1);
  ASSERT_TRUE(window_->IsShown());
  QWidget* form = WaitForm();
  ASSERT_NE(form, nullptr);
  // The form found on screen and the object behind the WaitWindow interface are one and the same.
  EXPECT_EQ(form, dynamic_cast<TfrmWait*>(window_.get()));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Please Wait..."));
  EXPECT_EQ(form->size(), QSize(312, 118));
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lMessage"))->text(), QStringLiteral("Compacting Database..."));
  EXPECT_FALSE(main_->isEnabled());  // the program waits with the work
  window_->Close();
  EXPECT_FALSE(window_->IsShown());
  EXPECT_TRUE(main_->isEnabled());

  // Half way is measured against the maximum and is itself still allowed: 50 of 100 and 150 of 300
  // are shown, 51 and 151 are not.
  const struct {
    const char* what;
    int32_t maximum;
    int32_t position;
    bool close_first;
    bool shown;
  } cases[] = {
      {"closed within the delay", 100, 0, true, false},
      {"at half way", 100, 50, false, true},
      {"past half way", 100, 51, false, false},
      {"a bar counting 300 records, at 150", 300, 150, false, true},
      {"a bar counting 300 records, at 151", 300, 151, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh window for each row, so that no progress or earlier decision carries over from the
    // one before.
    window_ = seam_.CreateWaitWindow();
    window_->SetProgressRange(0, c.maximum);
    window_->Show(u"Copying...");
    // Set after arming but before any time passes, so this is the position found when the delay
    // runs out.
    window_->SetProgress(c.position);
    if (c.close_first) window_->Close();
    After(600);
    EXPECT_EQ(window_->IsShown(), c.shown);
    // Once the timer has had its turn the window stays as it is.
    window_->SetProgress(0);
    After(600);
    EXPECT_EQ(window_->IsShown(), c.shown);
    window_->Close();
  }
}

TEST_F(TfrmWaitTest, AbortStopsTheOperation) {
  window_->SetBackgroundButtonVisible(false);
  window_->Show(u"Exporting...");
  int step = 0;
  // Each round takes 20 ms, so round 24 reaches 25 * 20 = 500 ms and the window is up well before
  // round 30. The click comes after that round's Terminated() check, so round 31 is the first to
  // see it and leaves the loop with step at 31.
  for (; step < 100; ++step) {
    window_->SetProgress(step);
    After(20);
    if (window_->Terminated()) break;
    if (window_->IsShown() && step == 30) {
      QWidget* form = WaitForm();
      EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("btnBgMode"))->isVisible());
      QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    }
  }
  EXPECT_EQ(step, 31);
  // Escape is the cancel button.
  window_->Show(u"Exporting...");
  // Arming the window again clears the abort of the previous run.
  EXPECT_FALSE(window_->Terminated());
  After(500);
  ASSERT_TRUE(window_->IsShown());
  QTest::keyClick(WaitForm(), Qt::Key_Escape);
  EXPECT_TRUE(window_->Terminated());
  // Aborting only raises the flag; the window stays until the operation notices it and calls
  // Close().
  EXPECT_TRUE(window_->IsShown());
  window_->Close();
}

TEST_F(TfrmWaitTest, BackgroundModeMinimisesAndARestoreShowsTheWindowAgain) {
  window_->Show(u"Repairing Database...");
  After(500);
  ASSERT_TRUE(window_->IsShown());
  QTest::mouseClick(WaitForm()->findChild<QPushButton*>(QStringLiteral("btnBgMode")), Qt::LeftButton);
  EXPECT_FALSE(window_->IsShown());
  EXPECT_TRUE(main_->isMinimized());
  // A minimised program must be enabled again, or it would not respond once the user restores it.
  EXPECT_TRUE(main_->isEnabled());
  After(1000);
  EXPECT_FALSE(window_->IsShown());  // the work goes on without a window
  EXPECT_FALSE(window_->Terminated());

  main_->showNormal();
  // Delivers the restore to the wait window. The fake clock has not moved, so the full 500 ms
  // still lie ahead.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window_->IsShown());  // armed again, late as before
  After(500);
  ASSERT_TRUE(window_->IsShown());
  // Show() was not called a second time, so the message has to outlast background mode.
  EXPECT_EQ(WaitForm()->findChild<QLabel*>(QStringLiteral("lMessage"))->text(),
            QStringLiteral("Repairing Database..."));
  // Closing from background mode restores the program.
  QTest::mouseClick(WaitForm()->findChild<QPushButton*>(QStringLiteral("btnBgMode")), Qt::LeftButton);
  EXPECT_TRUE(main_->isMinimized());
  window_->Close();
  EXPECT_FALSE(main_->isMinimized());
}

// The fake follows the same timing as the window, so code tested with it
// behaves as it will with the window.
TEST(FakeWaitSeamTest, FollowsTheWindowsTiming) {
  zet::FakeTime time;
  FakeWaitSeam seam(time);
  std::unique_ptr<WaitWindow> window = seam.CreateWaitWindow();
  // The same window seen from the test's side: code under test uses the interface, while the fake
  // adds the button presses and the counters.
  FakeWaitWindow& fake = *seam.windows().back();
  window->Show(u"Copying...");
  time.Advance(499);
  window->ProcessMessages();
  EXPECT_FALSE(window->IsShown());
  time.Advance(1);
  window->ProcessMessages();
  EXPECT_TRUE(window->IsShown());
  fake.PressBackgroundMode();
  EXPECT_FALSE(window->IsShown());
  fake.RestoreProgram();
  time.Advance(500);
  window->ProcessMessages();
  // Shown once after the first 500 ms and once more 500 ms after the restore.
  EXPECT_EQ(fake.times_shown(), 2);
  EXPECT_EQ(fake.message(), u"Copying...");
  fake.PressAbort();
  EXPECT_TRUE(window->Terminated());
  window->Close();
  EXPECT_TRUE(fake.closed());
}

TEST(TZORPassDialogTest, OkTakesThePasswordCancelKeepsIt) {
  zettest::TestApp();
  QtPasswordSeam seam;
  std::u16string password = u"old";
  QString title;
  zettest::WhenModal([&](QWidget* dialog) {
    EXPECT_NE(dynamic_cast<TZORPassDialog*>(dialog), nullptr);
    title = dialog->windowTitle();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lbName"))->text(), QStringLiteral("Belege"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Pass"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // The field starts empty although the caller passed in "old", so the present password is not
    // revealed, not even by its length.
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("geheim"));
    QTest::keyClick(edit, Qt::Key_Return);  // OK is the default button
  });
  EXPECT_TRUE(seam.AskDatabasePassword(u"Belege", password));
  EXPECT_EQ(password, u"geheim");
  EXPECT_EQ(title, QStringLiteral("Database authentication"));

  // Both ways out must return false, drop the typed text and leave the caller's string as it was,
  // here "geheim" from the accepted round above.
  for (bool by_escape : {false, true}) {
    zettest::WhenModal([&](QWidget* dialog) {
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("Pass")), QStringLiteral("typed"));
      if (by_escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        dialog->findChild<QPushButton*>(QStringLiteral("cbCancel"))->click();
    });
    EXPECT_FALSE(seam.AskDatabasePassword(u"", password));
    EXPECT_EQ(password, u"geheim");
  }
}

}  // namespace
