// The framework's messages and composed dialog through the real Qt dialogs
// on the offscreen platform, answered by a test that clicks and types.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "tests/platform/gui/qt_test_app.h"

namespace {

// Compares the whole caption, mnemonic ampersand included, so "&Ja" and "Ja" are different
// buttons. The first match wins; no match records a test failure and gives null.
QPushButton* Button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application must exist before a dialog is built, because Qt widgets need a QApplication.
    zettest::TestApp();
    zetfw::ResetLibraryForTesting();
    zetfw::SetApplicationTitle(u"Zettelon");
  }
  void TearDown() override { zetfw::ResetLibraryForTesting(); }
  // Built before SetUp runs and destroyed after TearDown, so the seam is in place for the whole
  // test body.
  zetgui::ScopedInstall<zetgui::MessageSeam> qt_{std::make_shared<zetgui::QtMessageSeam>()};
};

TEST_F(DialogsTest, QuestionAnswersTrueOnYes) {
  QString caption;
  QStringList buttons;
  // The answer is arranged before the question, because ShowMsg returns only once its dialog is
  // answered. The lambda runs inside that call, which keeps the locals it captures by reference
  // alive.
  zettest::WhenModal([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    for (QAbstractButton* b : qobject_cast<QMessageBox*>(dialog)->buttons()) buttons << b->text();
    Button(dialog, QStringLiteral("&Ja"))->click();
  });
  EXPECT_TRUE(zetfw::ShowMsg(u"Datensatz l\u00F6schen?", u"?"));
  EXPECT_EQ(caption, QStringLiteral("Best\u00E4tigen"));
  // Sorting makes the comparison independent of the order in which the message box hands out its
  // buttons.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));

  zettest::WhenModal([](QWidget* dialog) { Button(dialog, QStringLiteral("&Nein"))->click(); });
  EXPECT_FALSE(zetfw::YesNo(u"Alles l\u00F6schen?"));
  // Leaving a question with Escape has to count as a no, without any button being clicked.
  zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_FALSE(zetfw::ShowMsg(u"Weiter?", u"c"));
}

TEST_F(DialogsTest, MessageTextsAsShown) {
  QString text;
  zettest::WhenModal([&](QWidget* dialog) {
    text = qobject_cast<QMessageBox*>(dialog)->text();
    Button(dialog, QStringLiteral("OK"))->click();
  });
  // "/n" becomes a line break only in what passes through GetTxt. The path is appended afterwards,
  // so the "/n" at the start of "/nas" and of "/neu" must reach the dialog unchanged.
  zetfw::ShowMsg(zetfw::GetTxt(u"k", u"Erster Satz./nZweiter Satz.") + u" /nas/neu", u"i");
  EXPECT_EQ(text, QStringLiteral("Erster Satz.\nZweiter Satz. /nas/neu"));
}

TEST_F(DialogsTest, ComposedDialogReturnsTheTypedValues) {
  QString echoed;
  bool password_mode = false;
  QString message_label;
  zettest::WhenModal([&](QWidget* dialog) {
    message_label = dialog->findChild<QLabel*>(QStringLiteral("lbMsg"))->text();
    auto edits = dialog->findChildren<QLineEdit*>();
    // ASSERT_EQ leaves only the lambda, which is enough to keep the indexing below within the
    // list.
    ASSERT_EQ(edits.size(), 2);
    QTest::keyClicks(edits[0], QStringLiteral("Ann Lee"));
    QTest::keyClicks(edits[1], QStringLiteral("geheim"));
    password_mode = edits[1]->echoMode() == QLineEdit::Password;
    // displayText gives what the field shows, not what it holds: the six letters of "geheim"
    // appear as six asterisks, while ShowDlgBox still returns the word itself.
    echoed = edits[1]->displayText();
    Button(dialog, QStringLiteral("OK"))->click();
  });
  // Only input fields add to the result, in field order and joined by CR LF; the two labels leave
  // no trace in it.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Anmelden", u"lb:Name;ed;lb:Passwort;pw"), u"Ann Lee\r\ngeheim");
  EXPECT_EQ(message_label, QStringLiteral("Anmelden"));
  EXPECT_TRUE(password_mode);
  EXPECT_EQ(echoed, QStringLiteral("******"));

  // The initial text fills every field; Cancel answers Escape.
  QStringList initial;
  zettest::WhenModal([&](QWidget* dialog) {
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) initial << e->text();
    Button(dialog, QStringLiteral("Abbrechen"))->click();
  });
  // Both fields must start with "7", so the numbers after "ed:" are not their initial text. Cancel
  // yields kEscape, not the values still standing in the fields.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Zu welcher Seite?", u"ed:1;ed:2", u"7"), zetfw::kEscape);
  EXPECT_EQ(initial, (QStringList{QStringLiteral("7"), QStringLiteral("7")}));

  // Enter presses OK; Escape cancels.
  zettest::WhenModal([](QWidget* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("12"));
    QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Return);
  });
  // A single field comes back bare, without a trailing line break.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Zu welcher Seite?", u"ed"), u"12");
  zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(zetfw::ShowDlgBox(u"Zu welcher Seite?", u"ed"), zetfw::kEscape);
}

TEST_F(DialogsTest, ComposedQuestion) {
  QString caption;
  zettest::WhenModal([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    EXPECT_TRUE(dialog->findChildren<QLineEdit*>().isEmpty());
    Button(dialog, QStringLiteral("Ja"))->click();
  });
  // Without input fields the "c" box is a yes/no question, and yes is reported as the text "ok".
  // Its captions carry no ampersand, unlike those of the message box.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Weiter?", u"c"), u"ok");
  EXPECT_EQ(caption, QStringLiteral("Best\u00E4tigen"));
  zettest::WhenModal([](QWidget* dialog) { Button(dialog, QStringLiteral("Nein"))->click(); });
  EXPECT_EQ(zetfw::ShowDlgBox(u"Weiter?", u"c"), zetfw::kEscape);
}

}  // namespace
