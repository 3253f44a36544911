// Messages through the scriptable message seam: type letters, answers,
// keyed texts and the composed dialog's specification.
#include <gtest/gtest.h>

#include <memory>

#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "tests/fakes/fake_message_seam.h"

namespace {

using zetgui::DlgBoxItem;
using zetgui::FakeMessageSeam;
using zetgui::TMsgDlgBtn;
using zetgui::TMsgDlgButtons;
using zetgui::TMsgDlgType;

// Runs the message functions against a fake seam, so no window opens: a test queues answers, calls
// the function, then reads from the recorded calls which dialog would have appeared. Dialogs use
// up the queued answers in order, and one that finds none counts as closed by the user. The tests
// of the composed dialog first check how its specification text is parsed, then what the answered
// dialog returns. The fixture resets the library around each test and sets the application title,
// which serves as the default caption.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zetfw::ResetLibraryForTesting();
    zetfw::SetApplicationTitle(u"Zettelon");
  }
  void TearDown() override { zetfw::ResetLibraryForTesting(); }

  // Must stay above install_, which is initialised from it; members are destroyed in reverse
  // order, so the seam is uninstalled before this pointer goes.
  std::shared_ptr<FakeMessageSeam> fake_ = std::make_shared<FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_F(MessagesTest, ShowMsgLetters) {
  struct Case {
    const char16_t* letter;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
  } cases[] = {
      {u"c", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}},
      {u"q", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}},
      {u"?", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}},
      {u"e", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}},
      {u"w", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}},
      {u"", TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}},
      {u"i", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}},
      {u"z", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}},
      {u"C", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}},  // compared exactly
  };
  for (const Case& c : cases) zetfw::ShowMsg(u"text", c.letter);
  auto calls = fake_->calls();
  // Has to be an ASSERT: the loop below indexes cases by the number of calls.
  ASSERT_EQ(calls.size(), std::size(cases));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, FakeMessageSeam::Kind::kMessageDlg);
    EXPECT_EQ(calls[i].dlg.type, cases[i].type) << i;
    EXPECT_TRUE(calls[i].dlg.buttons == cases[i].buttons) << i;
  }
}

TEST_F(MessagesTest, AnswersOfQuestionsAndOtherTypes) {
  fake_->Answer(zetgui::mrYes);
  EXPECT_TRUE(zetfw::ShowMsg(u"Datensatz l\u00F6schen?", u"?"));
  fake_->Answer(zetgui::mrNo);
  EXPECT_FALSE(zetfw::ShowMsg(u"Datensatz l\u00F6schen?", u"?"));
  EXPECT_FALSE(zetfw::ShowMsg(u"unanswered", u"q"));  // closing the dialog answers No
  fake_->Answer(zetgui::mrOk);
  // Only Yes makes ShowMsg() true, so even a confirmed OK gives false.
  EXPECT_FALSE(zetfw::ShowMsg(u"info", u"i"));
  fake_->Answer(zetgui::mrYes);
  EXPECT_TRUE(zetfw::YesNo(u"Alles l\u00F6schen?"));
  fake_->Answer(zetgui::mrNo);
  EXPECT_FALSE(zetfw::YesNo(u"Alles l\u00F6schen?"));
  zetfw::ErrBox(u"Fehler!");
  auto calls = fake_->calls();
  EXPECT_EQ(calls.back().dlg.type, TMsgDlgType::mtError);
  // DlgMsg() hands back the button itself and not a bool. No answer is queued, so closing the
  // dialog counts as Cancel, which is among its buttons.
  EXPECT_EQ(zetfw::DlgMsg(u"x", TMsgDlgType::mtConfirmation,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel,
                           TMsgDlgBtn::mbYesToAll}),
            zetgui::mrCancel);
  // Shows that each queued answer was used up; one left over would mean that some call above did
  // not ask.
  EXPECT_EQ(fake_->pending_answers(), 0u);
}

TEST_F(MessagesTest, LineBreaksOnlyInKeyedTexts) {
  // The mark is the two characters "/n", not an escape, and becomes a CR LF pair.
  EXPECT_EQ(zetfw::GetTxt(u"q_two", u"Erster Satz./nZweiter Satz."),
            u"Erster Satz.\r\nZweiter Satz.");
  EXPECT_EQ(zetfw::GetTxt(u"e_not_found", u"nicht gefunden"), u"nicht gefunden");
  zetfw::ShowMsg(zetfw::GetTxt(u"k", u"Eins./nZwei."), u"i");
  EXPECT_EQ(fake_->last_text(), u"Eins.\r\nZwei.");
  // A path is shown whole.
  zetfw::ErrBox(u"Datei /nas/neu/x.vt2 fehlt");
  // "/nas/neu" contains the mark twice. Were the replacement done when the message is shown
  // instead of in GetTxt(), this path would be torn into three lines.
  EXPECT_EQ(fake_->last_text(), u"Datei /nas/neu/x.vt2 fehlt");
}

TEST_F(MessagesTest, MsgBoxCaptionsIconsAndAnswer) {
  struct Case {
    const char16_t* letter;
    const char16_t* caption;
    zetgui::MessageBoxIcon icon;
    // Also the expected result: Yes is queued for each box, but only one that asks a question
    // returns true for it.
    bool yes_no;
  } cases[] = {
      {u"i", u"Info", zetgui::MessageBoxIcon::kInformation, false},
      {u"w", u"Warnung", zetgui::MessageBoxIcon::kWarning, false},
      {u"e", u"Fehler", zetgui::MessageBoxIcon::kError, false},
      {u"c", u"Best\u00E4tigen", zetgui::MessageBoxIcon::kQuestion, true},
      {u"?", u"Best\u00E4tigen", zetgui::MessageBoxIcon::kQuestion, true},
      {u"x", u"Zettelon", zetgui::MessageBoxIcon::kInformation, false},
      {u"", u"Zettelon", zetgui::MessageBoxIcon::kNone, false},
  };
  for (const Case& c : cases) {
    fake_->Answer(zetgui::mrYes);
    EXPECT_EQ(zetfw::MsgBox(u"m", c.letter), c.yes_no);
    const auto call = fake_->calls().back();
    EXPECT_EQ(call.kind, FakeMessageSeam::Kind::kMessageBox);
    EXPECT_EQ(call.box.caption, c.caption);
    EXPECT_EQ(call.box.icon, c.icon);
    EXPECT_EQ(call.box.yes_no, c.yes_no);
  }
  fake_->Answer(zetgui::mrNo);
  EXPECT_FALSE(zetfw::MsgBox(u"m", u"q"));
}

TEST_F(MessagesTest, DlgBoxSpecification) {
  auto spec = zetfw::ParseDlgBoxSpec(u"Zu welcher Seite?", u"ed");
  EXPECT_EQ(spec.caption, u"Zettelon");
  EXPECT_EQ(spec.message, u"Zu welcher Seite?");
  ASSERT_EQ(spec.items.size(), 1u);
  EXPECT_EQ(spec.items[0].kind, DlgBoxItem::Kind::kEdit);
  EXPECT_EQ(spec.items[0].left, 10);
  EXPECT_EQ(spec.items[0].width, 240);
  // The edit's 240 plus a margin of 10 on either side.
  EXPECT_EQ(spec.client_width, 260);
  // An input field brings a Cancel button with it, so the user can leave without giving a value.
  EXPECT_TRUE(spec.ok && spec.cancel && !spec.yes && !spec.no);

  spec = zetfw::ParseDlgBoxSpec(u"m", u"c");
  EXPECT_TRUE(spec.items.empty());
  EXPECT_TRUE(spec.yes && spec.no && !spec.ok && !spec.cancel);
  EXPECT_EQ(spec.caption, u"Best\u00E4tigen");
  EXPECT_EQ(spec.yes_caption, u"Ja");
  EXPECT_EQ(spec.no_caption, u"Nein");
  EXPECT_EQ(spec.cancel_caption, u"Abbrechen");

  spec = zetfw::ParseDlgBoxSpec(u"m", u"e");
  EXPECT_EQ(spec.caption, u"Fehler");
  // The error letter alone colours the message red.
  EXPECT_EQ(spec.message_color, (zetgui::DlgBoxColor{255, 0, 0}));
  EXPECT_TRUE(spec.ok && !spec.cancel);

  spec = zetfw::ParseDlgBoxSpec(u"m", u"w;fs:t;fs:geen;fs:green");
  EXPECT_EQ(spec.caption, u"Warnung");
  EXPECT_EQ(spec.message_points, 12);
  EXPECT_EQ(spec.message_color, (zetgui::DlgBoxColor{0, 128, 0}));  // "green" is no word here

  spec = zetfw::ParseDlgBoxSpec(u"m", u"i;x:20;l:300;lb:Name:ignored;y:-4;ed:Ann;x:5;fw:400;pw:;t:Titel",
                                u"");
  EXPECT_EQ(spec.caption, u"Titel");
  EXPECT_EQ(spec.client_width, 400);
  EXPECT_EQ(spec.margin, 5);
  ASSERT_EQ(spec.items.size(), 4u);
  EXPECT_EQ(spec.items[0].kind, DlgBoxItem::Kind::kLabel);
  EXPECT_EQ(spec.items[0].text, u"Name");
  // The parts are read from left to right, and x and l hold for the items after them: the label
  // takes 20 and 300, while the password field comes after x:5.
  EXPECT_EQ(spec.items[0].left, 20);
  EXPECT_EQ(spec.items[0].width, 300);
  EXPECT_EQ(spec.items[1].kind, DlgBoxItem::Kind::kSpace);
  // A y part becomes an item of its own in the sequence, and it may be negative to move the next
  // item up.
  EXPECT_EQ(spec.items[1].space, -4);
  EXPECT_EQ(spec.items[2].text, u"Ann");
  EXPECT_EQ(spec.items[3].kind, DlgBoxItem::Kind::kPassword);
  EXPECT_EQ(spec.items[3].left, 5);
  // The form width of 400 less the margin of 5 on both sides; the earlier l:300 no longer applies
  // after fw.
  EXPECT_EQ(spec.items[3].width, 390);
  EXPECT_TRUE(spec.ok && !spec.cancel);  // "i" named OK: no Cancel added

  spec = zetfw::ParseDlgBoxSpec(u"m", u"ed:a;pw:b", u"init");
  // The third argument replaces the texts given in the parts, "a" and "b", in both fields.
  EXPECT_EQ(spec.items[0].text, u"init");
  EXPECT_EQ(spec.items[1].text, u"init");
  spec = zetfw::ParseDlgBoxSpec(u"m", u"bt:can,no;bt:yes");
  // Several bt parts add up, and naming buttons drops the default OK.
  EXPECT_TRUE(spec.yes && spec.no && spec.cancel && !spec.ok);
  spec = zetfw::ParseDlgBoxSpec(u"m", u"bt:maybe");
  EXPECT_TRUE(spec.ok);  // never a dialog without a button
}

TEST_F(MessagesTest, DlgBoxResults) {
  fake_->AnswerDlgBox(zetgui::mrOk, {u"12"});
  EXPECT_EQ(zetfw::ShowDlgBox(u"Zu welcher Seite?", u"ed"), u"12");
  fake_->AnswerDlgBox(zetgui::mrCancel, {u"12"});
  // The typed "12" is discarded on Cancel; the caller gets kEscape, which it must check before
  // using the result as text.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Zu welcher Seite?", u"ed"), zetfw::kEscape);
  EXPECT_EQ(zetfw::ShowDlgBox(u"closed", u"ed"), zetfw::kEscape);
  fake_->AnswerDlgBox(zetgui::mrOk, {u"Ann", u"geheim"});
  // Several fields come back as one string, in the order of the items and parted by CR LF, so the
  // caller has to split it.
  EXPECT_EQ(zetfw::ShowDlgBox(u"Anmelden", u"ed;pw"), u"Ann\r\ngeheim");
  fake_->Answer(zetgui::mrYes);
  // With no field to read, agreeing returns the fixed text "ok".
  EXPECT_EQ(zetfw::ShowDlgBox(u"Weiter?", u"c"), u"ok");
  fake_->Answer(zetgui::mrNo);
  EXPECT_EQ(zetfw::ShowDlgBox(u"Weiter?", u"c"), zetfw::kEscape);
}

TEST_F(MessagesTest, HeadlessProviderAnswersLikeEscape) {
  // Covers the fixture's fake with a null seam until the end of this test, so the calls below get
  // the answers given when no seam is there to ask.
  zetgui::ScopedInstall<zetgui::MessageSeam> headless(nullptr);
  EXPECT_FALSE(zetfw::YesNo(u"(headless question, answered No)"));
  EXPECT_EQ(zetfw::ShowDlgBox(u"(headless dialog, cancelled)", u"ed"), zetfw::kEscape);
  EXPECT_FALSE(zetfw::MsgBox(u"(headless box)", u"q"));
}

}  // namespace
