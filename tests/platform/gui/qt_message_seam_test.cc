// The Qt message provider driven through real dialogs on the offscreen
// platform: captions, German buttons, results and Escape; the guard that
// keeps exceptions out of the event loop; the seam registry and its fake.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/fakes/fake_message_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "tests/platform/gui/qt_test_app.h"

namespace {

using namespace zetgui;

// Matches the whole button text, mnemonic ampersand included: "&Ja" finds the German Yes button,
// "Ja" does not. It returns null when nothing matches, and the callers dereference the result at
// once, so they must spell the text exactly as the dialog sets it.
QPushButton* ButtonWithText(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// MessageDlg blocks in the dialog's own event loop, so the lambda is armed first and runs while
// the call waits. What it sees is copied into locals, because the checks run only after the dialog
// has closed.
TEST(QtMessageSeamTest, CaptionsButtonsAndResults) {
  zettest::TestApp();
  QtMessageSeam seam;
  QString caption, text;
  QStringList buttons;
  zettest::WhenModal([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    // A failed ASSERT here returns from the lambda alone, not from the test body.
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    // The click ends the modal loop, so everything read from the box has to be read before it.
    ButtonWithText(dialog, QStringLiteral("Ja f\u00FCr a&lle"))->click();
  });
  // The text goes in with "\r\n" and is expected back from the box with a plain "\n".
  MessageDlgRequest request{u"Report \u00FCberschreiben?\r\n/nas/neu/x.rp3", TMsgDlgType::mtConfirmation,
                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel,
                             TMsgDlgBtn::mbYesToAll}};
  EXPECT_EQ(seam.MessageDlg(request), mrYesToAll);
  EXPECT_EQ(caption, QStringLiteral("Best\u00E4tigen"));
  EXPECT_EQ(text, QStringLiteral("Report \u00FCberschreiben?\n/nas/neu/x.rp3"));
  // Sorting makes the check independent of the order in which the box lists its buttons. "&" sorts
  // before the letters, so "&Ja" and "&Nein" come ahead of "Abbrechen".
  buttons.sort();
  EXPECT_EQ(buttons.join(QStringLiteral("|")),
            QStringLiteral("&Ja|&Nein|Abbrechen|Ja f\u00FCr a&lle"));

  struct Case {
    TMsgDlgType type;
    const char16_t* caption;
  } cases[] = {{TMsgDlgType::mtWarning, u"Warnung"},
               {TMsgDlgType::mtError, u"Fehler"},
               {TMsgDlgType::mtInformation, u"Informationen"},
               {TMsgDlgType::mtCustom, u""}};
  // The mtCustom row expects an empty caption. As caption still holds "Informationen" from the row
  // before, that check passes only if the lambda ran again and read the new dialog.
  for (const Case& c : cases) {
    zettest::WhenModal([&](QWidget* dialog) {
      caption = dialog->windowTitle();
      ButtonWithText(dialog, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(seam.MessageDlg({u"x", c.type, {TMsgDlgBtn::mbOK}}), mrOk);
    EXPECT_EQ(caption, ToQString(c.caption));
  }
}

TEST(QtMessageSeamTest, EscapeAnswersCancelOrNo) {
  zettest::TestApp();
  QtMessageSeam seam;
  // Without a Cancel button Escape answers No. The next request offers both, and there Cancel
  // wins.
  zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(seam.MessageDlg({u"?", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}}),
            mrNo);
  zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(seam.MessageDlg({u"?", TMsgDlgType::mtConfirmation,
                             {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}}),
            mrCancel);
  zettest::WhenModal([](QWidget* dialog) {
    ButtonWithText(dialog, QStringLiteral("&Ja"))->click();
  });
  // This request lists no buttons of its own, yet with its last field true the box offers "&Ja",
  // and Escape gives mrNo.
  EXPECT_EQ(seam.MessageBox({u"Weiter?", u"Best\u00E4tigen", MessageBoxIcon::kQuestion, true}), mrYes);
  zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(seam.MessageBox({u"Weiter?", u"Best\u00E4tigen", MessageBoxIcon::kQuestion, true}), mrNo);
}

// Enter presses the default button: OK or Yes unless the request names
// another of its buttons (a question whose Yes gives something up names No).
TEST(QtMessageSeamTest, EnterPressesTheDefaultButton) {
  zettest::TestApp();
  QtMessageSeam seam;
  const TMsgDlgButtons yes_no{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
  struct Case {
    TMsgDlgButtons buttons;
    // Empty leaves the choice of default button to the seam.
    std::optional<TMsgDlgBtn> default_button;
    TModalResult enter;
  } cases[] = {
      {yes_no, std::nullopt, mrYes},
      {yes_no, TMsgDlgBtn::mbNo, mrNo},
      {yes_no, TMsgDlgBtn::mbOK, mrYes},  // not among the buttons: ignored
      {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, TMsgDlgBtn::mbNo, mrNo},
      {{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, std::nullopt, mrOk},
      {{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgBtn::mbCancel, mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.enter));
    // The key goes to the dialog itself and not to a button, so the dialog's default button
    // decides the result.
    zettest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(seam.MessageDlg({u"Datensatz l\u00F6schen?", TMsgDlgType::mtConfirmation, c.buttons, c.default_button}),
              c.enter);
  }
}

// A long file name (no blank to wrap at) wraps inside the box instead of
// running past its edge: at its slashes and, where a part is longer than a
// line, inside it. The words the box shows are the text's; a short text is
// shown as it is.
TEST(QtMessageSeamTest, LongNamesWrapInsideTheBox) {
  zettest::TestApp();
  QtMessageSeam seam;
  // A name of 396 characters: the 120-character folder can be split off at its slashes, while the
  // run of 250 has no slash and needs breaks inside it.
  const std::u16string name =
      u"/home/anna/Dokumente/" + std::u16string(120, u'a') + u"/" + std::u16string(250, u'n') + u".vt2";
  struct Case {
    std::u16string text;
    bool wrapped;
  } cases[] = {
      {u"Das Dokument kann nicht erstellt werden:\n" + name + u"\nFile name too long.", true},
      {u"Report \u00FCberschreiben?\n/nas/neu/x.rp3", false},
  };
  for (const Case& c : cases) {
    QString shown;
    int width = 0, needed = 0, label_width = 0;
    zettest::WhenModal([&](QWidget* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      shown = box->text();
      width = box->width();
      // This is the object name QMessageBox itself gives to the label holding its main text.
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      // The minimum hint covers the widest piece the label cannot break. If it exceeds the label's
      // actual width, text is cut off.
      needed = label->minimumSizeHint().width();
      label_width = label->width();
      ButtonWithText(dialog, QStringLiteral("OK"))->click();
    });
    seam.MessageDlg({c.text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}});
    // U+200B is the zero-width space, an invisible place to break a line. With those removed the
    // text must equal the request, so wrapping may add nothing else.
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), ToQString(c.text));
    // The short text must come through without even an invisible character added.
    EXPECT_EQ(shown != ToQString(c.text), c.wrapped);
    EXPECT_LE(needed, label_width) << "the text runs past the label's edge";
    EXPECT_LE(width, 1000);
  }
}

TEST(QtMessageSeamTest, ComposedDialogLayout) {
  zettest::TestApp();
  QtMessageSeam seam;
  DlgBoxSpec spec;
  spec.caption = u"Zettelon";
  spec.message = u"Bitte anmelden";
  // Only the edit and the password item return a text, so these four items give two results, in
  // item order.
  spec.items = {{DlgBoxItem::Kind::kLabel, u"Name", 10, 240, 0},
                {DlgBoxItem::Kind::kEdit, u"Ann", 10, 240, 0},
                {DlgBoxItem::Kind::kSpace, u"", 0, 0, 20},
                {DlgBoxItem::Kind::kPassword, u"", 10, 240, 0}};
  spec.ok = spec.cancel = true;
  QString title, object_name, message_font;
  QList<int> button_lefts;
  int gap = 0;
  zettest::WhenModal([&](QWidget* dialog) {
    title = dialog->windowTitle();
    object_name = dialog->objectName();
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("lbMsg"));
    ASSERT_NE(label, nullptr);
    message_font = label->font().family() + (label->font().bold() ? "/bold" : "");
    // Positions are collected in child order and sorted later, so the check covers where the
    // buttons sit, not when they were created.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) button_lefts << b->x();
    auto edits = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    // Measured from the bottom of the first edit to the top of the second, so it takes in the
    // space item between them.
    gap = edits[1]->y() - (edits[0]->y() + edits[0]->height());
    QTest::keyClicks(edits[1], QStringLiteral("pw"));
    // The first button in child order has to be the OK button, since the result is expected to be
    // mrOk.
    dialog->findChildren<QPushButton*>().first()->click();
  });
  DlgBoxResult result = seam.ShowDlgBox(spec);
  EXPECT_EQ(result.result, mrOk);
  ASSERT_EQ(result.texts.size(), 2u);
  EXPECT_EQ(result.texts[0], u"Ann");
  EXPECT_EQ(result.texts[1], u"pw");
  EXPECT_EQ(title, QStringLiteral("Zettelon"));
  EXPECT_EQ(object_name, QStringLiteral("DlgBox"));
  // QFont::family() gives the requested family name, so this holds even where Tahoma is not
  // installed.
  EXPECT_EQ(message_font, QStringLiteral("Tahoma/bold"));
  std::sort(button_lefts.begin(), button_lefts.end());
  EXPECT_EQ(button_lefts, (QList<int>{12, 112}));
  // The space item contributes its 20 pixels on top of 3 others, 23 in all.
  EXPECT_EQ(gap, 3 + 20);
}

TEST(QtMessageSeamTest, GuardedShowsExceptionsInsteadOfThrowing) {
  auto fake = std::make_shared<FakeMessageSeam>();
  // While this is in scope, Guarded's messages reach the fake, which records them without opening
  // a dialog.
  ScopedInstall<MessageSeam> install(fake);
  Guarded([] { throw std::runtime_error("Datei fehlt"); });
  // An int carries no what() text, so this one is reported with the general message. The third
  // call throws nothing and must add no record, which leaves two.
  Guarded([] { throw 42; });
  Guarded([] {});
  auto calls = fake->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].dlg.text, u"Datei fehlt");
  EXPECT_EQ(calls[0].dlg.type, TMsgDlgType::mtError);
  EXPECT_EQ(calls[1].dlg.text, u"Unbekannter Fehler");
}

TEST(SeamRegistryTest, InstallRestoreAndHeadless) {
  auto fake = std::make_shared<FakeMessageSeam>();
  {
    ScopedInstall<MessageSeam> install(fake);
    EXPECT_EQ(Messages(), fake);
    {
      // Installing null still leaves Messages() returning a usable seam. It answers the Yes/No
      // question with mrNo and waits for nobody.
      ScopedInstall<MessageSeam> none(nullptr);
      EXPECT_NE(Messages(), fake);
      EXPECT_EQ(Messages()->MessageDlg({u"(headless)", TMsgDlgType::mtConfirmation,
                                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}}),
                mrNo);
    }
    // Leaving the inner scope brings back the fake, not the seam from before both installs.
    EXPECT_EQ(Messages(), fake);
  }
  EXPECT_NE(Messages(), fake);
  EXPECT_EQ(EscapeResult({TMsgDlgBtn::mbOK}), mrOk);
  EXPECT_EQ(EscapeResult({TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}), mrCancel);
  // With Yes as the only button the answer is mrCancel, although no Cancel button is offered,
  // whereas a lone OK above answers mrOk.
  EXPECT_EQ(EscapeResult({TMsgDlgBtn::mbYes}), mrCancel);
}

}  // namespace
