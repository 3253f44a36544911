// The letterhead editor on the offscreen platform with the fake dialogs,
// bound to a company record of the in-memory data set: what closing stores,
// files in and out, the save offer, the ruler, formatting, search and
// replace, the modified state and printing.
#include "app/letterhead_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/find_replace_dialog.h"
#include "app/rich_text_bridge.h"
#include "framework/dataset_command.h"
#include "framework/folders.h"
#include "platform/report/qt/report_print.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/app/app_fixture.h"
#include "tests/app/letterhead_samples.h"

namespace zetapp {
namespace {

using zettest::W;

class LetterheadEditorTest : public zettest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    zetfw::ResetDBModForTesting();
    form_ = std::make_unique<TDBRtfForm>();
  }
  void TearDown() override {
    form_.reset();
    AppFixture::TearDown();
  }

  // Runs the modal editor on Briefkopf; `act` runs while it is shown, then
  // the window is closed.
  void Exec(const std::function<void(TDBRtfForm&)>& act) {
    zettest::WhenModal([&](QWidget*) {
      act(*form_);
      form_->close();
    });
    form_->exec(&firma_, u"Briefkopf");
  }
  QTextEdit* Editor() { return form_->Editor(); }
  zetrichtext::RichDocument Stored() { return zetrichtext::ReadRtf(Briefkopf()->BlobBytes()); }
  std::string Text(const zetrichtext::RichDocument& doc) {
    std::string out;
    for (const auto& p : doc.paragraphs) {
      if (!out.empty()) out += "|";
      for (const auto& in : p.items) out += in.picture ? "<logo>" : zet::WideToUtf8(in.text);
    }
    return out;
  }
  // A drop from the shell onto the editor.
  static void Drop(QTextEdit* editor, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &event);
    QApplication::processEvents();
  }
  void SelectAll() { form_->Command(QStringLiteral("Alles &markieren"))->trigger(); }

  std::unique_ptr<TDBRtfForm> form_;
};

TEST_F(LetterheadEditorTest, AnEmptyLetterheadClosedUntouchedStaysNull) {
  Exec([](TDBRtfForm& f) { EXPECT_TRUE(f.Editor()->toPlainText().isEmpty()); });
  EXPECT_TRUE(Briefkopf()->IsNull());
  EXPECT_EQ(firma_.State(), zetdb::dsBrowse);
  EXPECT_TRUE(messages_->calls().empty());
}

TEST_F(LetterheadEditorTest, TypedTextIsStoredAsRtfWhenTheWindowCloses) {
  Exec([&](TDBRtfForm& f) {
    Type(f.Editor(), QStringLiteral("Muster AG"));
    EXPECT_EQ(firma_.State(), zetdb::dsEdit);  // the first change put the record into edit state
    EXPECT_EQ(f.StatusText(1), QStringLiteral("geändert"));
  });
  EXPECT_EQ(firma_.State(), zetdb::dsBrowse);
  EXPECT_TRUE(Briefkopf()->BlobBytes().starts_with("{\\rtf1"));
  EXPECT_EQ(Text(Stored()), "Muster AG");
  EXPECT_EQ(Stored().paragraphs[0].items[0].format.family, "Arial");
  EXPECT_EQ(Stored().paragraphs[0].items[0].format.size, 10);
}

TEST_F(LetterheadEditorTest, AnEmptiedLetterheadIsNullButALogoAloneIsKept) {
  // All text deleted: NULL.
  SetBriefkopf(LetterheadSample(0).rtf);
  Exec([&](TDBRtfForm& f) {
    SelectAll();
    Key(f.Editor(), Qt::Key_Delete);
  });
  EXPECT_TRUE(Briefkopf()->IsNull());
  EXPECT_EQ(firma_.State(), zetdb::dsBrowse);

  // Only blanks left: NULL too.
  SetBriefkopf(LetterheadSample(0).rtf);
  Exec([&](TDBRtfForm& f) {
    SelectAll();
    Type(f.Editor(), QStringLiteral("   "));
  });
  EXPECT_TRUE(Briefkopf()->IsNull());

  // The text beside a logo deleted: the logo stays, unchanged.
  const std::string logo = PngLogo(40, 20);
  zetrichtext::RichDocument doc;
  auto& p = doc.paragraphs.emplace_back();
  p.items = {PictureItem(logo, zetrichtext::RichPictureFormat::kPng, 60, 30), {u"Muster AG", {}, nullptr}};
  SetBriefkopf(zetrichtext::WriteRtf(doc));
  Exec([&](TDBRtfForm& f) {
    EXPECT_EQ(Text(GetRichDocument(f.Editor()->document())), "<logo>Muster AG");
    QTextCursor c = f.Editor()->textCursor();
    c.setPosition(1);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    f.Editor()->setTextCursor(c);
  });
  ASSERT_FALSE(Briefkopf()->IsNull());
  const zetrichtext::RichDocument back = Stored();
  EXPECT_EQ(Text(back), "<logo>");
  EXPECT_EQ(back.paragraphs[0].items[0].picture->data, logo);

  // Opened and closed untouched, a logo alone stays as it was.
  const std::string alone = Briefkopf()->BlobBytes();
  Exec([](TDBRtfForm&) {});
  EXPECT_EQ(Briefkopf()->BlobBytes(), alone);
}

TEST_F(LetterheadEditorTest, AFailedPostIsShownAndTheRecordStaysInEditState) {
  firma_.BeforePost = [](zetdb::TDataSet*) { throw std::runtime_error("Kein Platz"); };
  Exec([&](TDBRtfForm& f) { Type(f.Editor(), QStringLiteral("x")); });
  firma_.BeforePost = nullptr;
  EXPECT_EQ(firma_.State(), zetdb::dsEdit);
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(messages_->calls()[0].dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(messages_->last_text(), u"Kein Platz");
  // The editor's text is in the field, ready for the next post.
  EXPECT_EQ(Text(Stored()), "x");
}

// A stored letterhead the reader refuses (nested deeper than it reads) is
// said in German, the reader's own text as the detail, and shown empty.
TEST_F(LetterheadEditorTest, AStoredLetterheadThatCannotBeReadIsSaidAndShownEmpty) {
  SetBriefkopf("{\\rtf1" + std::string(zetrichtext::kMaxRtfDepth + 1, '{') + "x}");
  Exec([](TDBRtfForm& f) { EXPECT_TRUE(f.Editor()->toPlainText().isEmpty()); });
  ASSERT_EQ(messages_->calls().size(), 1u) << "said once";
  EXPECT_EQ(messages_->last_text(),
            u"Der gespeicherte Briefkopf kann nicht gelesen werden; der Editor zeigt ihn darum leer.\n\n"
            u"Einzelheiten: Invalid rich text");
}

TEST_F(LetterheadEditorTest, LoadingAFileKeepsItsBytesAndShowsTheFormattedText) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\qc\\b\\cf1 Muster AG\\b0\\cf0\\par Hauptgasse 1\\par}";
  const auto file = dir_ / "kopf.rtf";
  zettest::WriteFile(file, rtf);
  files_->AnswerOpen(W(file));
  Exec([&](TDBRtfForm& f) {
    f.Command(QStringLiteral("&Öffnen..."))->trigger();
    EXPECT_EQ(f.Editor()->toPlainText(), QStringLiteral("Muster AG\nHauptgasse 1"));
    QTextCursor c(f.Editor()->document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(f.Editor()->document()->isModified());
    EXPECT_EQ(f.FFileName, W(file));
    EXPECT_EQ(f.windowTitle(), QString::fromStdString(file.string()) + QStringLiteral(" - Zettelon"));
  });
  EXPECT_EQ(Briefkopf()->BlobBytes(), rtf);
  ASSERT_EQ(files_->open_requests().size(), 1u);
  EXPECT_EQ(files_->open_requests()[0].filter, TDBRtfForm::kFilter);
  EXPECT_TRUE(files_->open_requests()[0].must_exist);
  EXPECT_EQ(files_->open_requests()[0].initial_dir, zetfw::ProgramFolder());
}

// A file the editor refuses (rich text nested deeper than the reader
// takes) leaves the stored letterhead byte for byte as it was, and the
// editor's text, changed state and title; the user is told in German.
// Changed text is offered to be saved before a file is even chosen.
TEST_F(LetterheadEditorTest, AFileTheEditorRefusesLeavesTheLetterheadAsItWas) {
  const std::string stored = LetterheadSample(0).rtf;
  SetBriefkopf(stored);
  const auto file = dir_ / "tief.rtf";
  zettest::WriteFile(file, "{\\rtf1 " + std::string(zetrichtext::kMaxRtfDepth + 10, '{') + "x" +
                               std::string(zetrichtext::kMaxRtfDepth + 10, '}') + "}");
  QString shown;
  Exec([&](TDBRtfForm& f) {
    shown = f.Editor()->toPlainText();
    const QString title = f.windowTitle();
    files_->AnswerOpen(W(file));
    f.Command(QStringLiteral("&Öffnen..."))->trigger();
    EXPECT_EQ(messages_->last_text(), u"Die Datei \u201E" + W(file) +
                                          u"\u201C enth\u00E4lt keinen g\u00FCltigen Rich Text und wurde nicht "
                                          u"ge\u00F6ffnet. Der Text im Editor bleibt, wie er war.");
    EXPECT_EQ(f.Editor()->toPlainText(), shown);
    EXPECT_FALSE(f.Editor()->document()->isModified());
    EXPECT_EQ(f.StatusText(1), QString());
    EXPECT_EQ(f.windowTitle(), title);
    EXPECT_EQ(f.FFileName, u"Unbenannt");
  });
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(Briefkopf()->BlobBytes(), stored);

  // Changed text: "Abbrechen" to the offer keeps it and asks for no file;
  // "Nein" goes on, and a refused file still leaves the typed text.
  Exec([&](TDBRtfForm& f) {
    Type(f.Editor(), QStringLiteral("neu "));
    const QString typed = f.Editor()->toPlainText();
    const size_t asked = files_->open_requests().size();
    messages_->Answer(zetgui::mrCancel);
    f.Command(QStringLiteral("&Öffnen..."))->trigger();
    EXPECT_EQ(messages_->last_text(), u"Speichern Unbenannt?");
    EXPECT_EQ(files_->open_requests().size(), asked);
    messages_->Answer(zetgui::mrNo);
    files_->AnswerOpen(W(file));
    f.Command(QStringLiteral("&Öffnen..."))->trigger();
    EXPECT_EQ(files_->open_requests().size(), asked + 1);
    EXPECT_EQ(f.Editor()->toPlainText(), typed);
    EXPECT_TRUE(f.Editor()->document()->isModified());
  });
  EXPECT_TRUE(Text(Stored()).ends_with("neu ")) << Text(Stored());
}

TEST_F(LetterheadEditorTest, ADroppedFileFirstOffersToSaveTheChangedText) {
  const auto file = dir_ / "drop.rtf";
  zettest::WriteFile(file, "{\\rtf1 Aus der Datei\\par}");
  Exec([&](TDBRtfForm& f) {
    Type(f.Editor(), QStringLiteral("getippt"));
    // Cancel abandons the drop silently.
    messages_->Answer(zetgui::mrCancel);
    f.DropFile(W(file));
    EXPECT_EQ(f.Editor()->toPlainText(), QStringLiteral("getippt"));
    EXPECT_EQ(messages_->last_text(), u"Speichern Unbenannt?");
    // No loads the file without saving; the file comes as the shell drops
    // it on the editor.
    messages_->Answer(zetgui::mrNo);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    Drop(f.Editor(), drop);
    EXPECT_EQ(f.Editor()->toPlainText(), QStringLiteral("Aus der Datei"));
  });
  EXPECT_EQ(Briefkopf()->BlobBytes(), "{\\rtf1 Aus der Datei\\par}");
  EXPECT_EQ(messages_->calls().size(), 2u);

  // A path longer than 260 characters arrives whole.
  const auto deep = dir_ / std::string(120, 'a') / std::string(120, 'b') / "lang.rtf";
  ASSERT_GT(deep.string().size(), 260u);
  std::filesystem::create_directories(deep.parent_path());
  zettest::WriteFile(deep, "{\\rtf1 Tief\\par}");
  Exec([&](TDBRtfForm& f) {
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(deep.string()))});
    Drop(f.Editor(), drop);
    EXPECT_EQ(f.FFileName, W(deep));
  });
  EXPECT_EQ(Briefkopf()->BlobBytes(), "{\\rtf1 Tief\\par}");
}

TEST_F(LetterheadEditorTest, SaveAsAsksBeforeOverwritingAndWritesWhatTheEditorShows) {
  SetBriefkopf(LetterheadSample(0).rtf);
  const auto file = dir_ / "alt.rtf";
  zettest::WriteFile(file, "alt");
  Exec([&](TDBRtfForm& f) {
    QTextCursor c(f.Editor()->document());
    c.movePosition(QTextCursor::End);
    f.Editor()->setTextCursor(c);
    Type(f.Editor(), QStringLiteral(" neu"));
    // "Unbenannt": save is save as. No to the overwrite question leaves the
    // file alone.
    files_->AnswerSave(W(file), 1);
    messages_->Answer(zetgui::mrNo);
    f.Command(QStringLiteral("&Speichern"))->trigger();
    EXPECT_EQ(messages_->last_text(), u"Ueberschreiben " + W(file));
    EXPECT_EQ(messages_->calls().back().dlg.default_button, zetgui::TMsgDlgBtn::mbNo);  // Enter keeps the file
    EXPECT_EQ(zettest::ReadFile(file), "alt");
    EXPECT_EQ(f.FFileName, u"Unbenannt");
    // Cancel also stops; Yes writes the editor's text, edits not yet posted
    // included.
    files_->AnswerSave(W(file), 1);
    messages_->Answer(zetgui::mrCancel);
    f.Command(QStringLiteral("Speichern &als..."))->trigger();
    EXPECT_EQ(zettest::ReadFile(file), "alt");
    files_->AnswerSave(W(file), 1);
    messages_->Answer(zetgui::mrYes);
    f.Command(QStringLiteral("Speichern &als..."))->trigger();
    EXPECT_EQ(f.FFileName, W(file));
    EXPECT_NE(zettest::ReadFile(file).find(" neu"), std::string::npos);
    // A name without extension gets ".rtf"; a new file needs no question.
    files_->AnswerSave(W(dir_ / "kopf"), 1);
    f.Command(QStringLiteral("Speichern &als..."))->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "kopf.rtf"));
  });
  ASSERT_EQ(files_->requests().size(), 4u);
  EXPECT_EQ(files_->requests()[0].filter, TDBRtfForm::kFilter);
  // The file holds the RTF the field stores.
  EXPECT_EQ(zettest::ReadFile(file), Briefkopf()->BlobBytes());
}

// A save the file system refuses names the file the user chose, in German,
// and leaves the text changed and unnamed.
TEST_F(LetterheadEditorTest, AFailedSaveNamesTheChosenFile) {
  const auto file = dir_ / "fehlt" / "kopf.rtf";
  Exec([&](TDBRtfForm& f) {
    Type(f.Editor(), QStringLiteral("x"));
    files_->AnswerSave(W(file), 1);
    f.Command(QStringLiteral("Speichern &als..."))->trigger();
    EXPECT_EQ(messages_->last_text(), u"Der Text kann nicht in der Datei \u201E" + W(file) +
                                          u"\u201C gespeichert werden: No such file or directory.");
    EXPECT_TRUE(f.Editor()->document()->isModified());
    EXPECT_EQ(f.FFileName, u"Unbenannt");
  });
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST_F(LetterheadEditorTest, SaveWithAFileNameWritesItAndClearsTheModifiedFlag) {
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  Type(Editor(), QStringLiteral("Kopf"));
  const auto file = dir_ / "kopf.rtf";
  form_->FFileName = W(file);
  form_->FileSave();
  EXPECT_TRUE(files_->requests().empty());
  EXPECT_EQ(Text(zetrichtext::ReadRtf(zettest::ReadFile(file))), "Kopf");
  EXPECT_FALSE(Editor()->document()->isModified());
  EXPECT_EQ(form_->StatusText(1), QString());
  form_->close();
}

TEST_F(LetterheadEditorTest, NewAsksAndEmptiesTheLetterhead) {
  SetBriefkopf(LetterheadSample(1).rtf);
  Exec([&](TDBRtfForm& f) {
    f.FFileName = u"x.rtf";
    messages_->Answer(zetgui::mrNo);
    f.Command(QStringLiteral("&Neu"))->trigger();
    EXPECT_FALSE(f.Editor()->toPlainText().isEmpty());
    EXPECT_EQ(messages_->last_text(), u"Alles löschen?");
    EXPECT_EQ(messages_->calls().back().dlg.default_button, zetgui::TMsgDlgBtn::mbNo);
    messages_->Answer(zetgui::mrYes);
    f.Command(QStringLiteral("&Neu"))->trigger();
    EXPECT_TRUE(f.Editor()->toPlainText().isEmpty());
    EXPECT_EQ(f.FFileName, u"Unbenannt");
    EXPECT_EQ(f.Editor()->currentCharFormat().fontPointSize(), 10);
  });
  EXPECT_TRUE(Briefkopf()->IsNull());
}

TEST_F(LetterheadEditorTest, DraggingTheRulerHandlesSetsTheIndents) {
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  Type(Editor(), QStringLiteral("Zeile"));
  TRtfRuler* ruler = form_->Ruler();
  QWidget* left = ruler->LeftInd();
  ASSERT_EQ(left->x(), 2);
  // The left handle dragged by 40 pixels: 30 points, the first line stays.
  form_->RulerPress(left, left->x() + 4);
  form_->RulerMove(left, left->x() + 4 + 40);
  form_->RulerRelease(left);
  EXPECT_EQ(form_->FDragOfs, 4);
  EXPECT_EQ(form_->LeftIndent(), 30);
  EXPECT_EQ(form_->FirstIndent(), 0);
  EXPECT_EQ(left->x(), 42);
  // The first-line handle by 20 pixels: 15 points; the other lines stay.
  QWidget* first = ruler->FirstInd();
  form_->RulerPress(first, first->x() + 4);
  form_->RulerMove(first, first->x() + 4 + 20);
  form_->RulerRelease(first);
  EXPECT_EQ(form_->FirstIndent(), 15);
  EXPECT_EQ(form_->LeftIndent(), 15);
  // The right handle 40 pixels to the left: 30 points.
  QWidget* right = ruler->RightInd();
  EXPECT_EQ(right->x(), ruler->width() - 14);
  form_->RulerPress(right, right->x() + 4);
  form_->RulerMove(right, right->x() + 4 - 40);
  form_->RulerRelease(right);
  EXPECT_EQ(form_->RightIndent(), 30);
  EXPECT_EQ(right->x(), ruler->width() - 14 - 40);
  // Stored as RTF indents.
  const zetrichtext::RichParagraph p = GetRichDocument(Editor()->document()).paragraphs.at(0);
  EXPECT_EQ(p.left_indent, 30);
  EXPECT_EQ(p.first_indent, -15);
  EXPECT_EQ(p.right_indent, 30);
  EXPECT_NE(form_->StoredText().find("\\li600\\ri600\\fi-300"), std::string::npos);
  form_->close();
}

TEST_F(LetterheadEditorTest, FormattingCommandsReachTheStoredText) {
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  Type(Editor(), QStringLiteral("Titel"));
  Key(Editor(), Qt::Key_Return);
  Type(Editor(), QStringLiteral("Punkt"));
  QTextCursor c(Editor()->document());
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);  // "Titel"
  Editor()->setTextCursor(c);
  form_->Command(QStringLiteral("Fett"))->trigger();
  form_->Command(QStringLiteral("Kursiv"))->trigger();
  form_->Command(QStringLiteral("Unterstrichen"))->trigger();
  form_->Command(QStringLiteral("Zentriert"))->trigger();
  form_->FontName()->setCurrentText(QStringLiteral("Times New Roman"));
  emit form_->FontName()->textActivated(QStringLiteral("Times New Roman"));
  form_->FontSize()->setValue(18);
  form_->Command(QStringLiteral("Attr. Copy"))->trigger();
  // The font dialog starts with the selection's format and applies the
  // choice.
  fonts_->Answer({u"Courier New", 11, false, false, false, true, 0xFF0000});
  c.movePosition(QTextCursor::NextBlock);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);  // "Punkt"
  Editor()->setTextCursor(c);
  form_->Command(QStringLiteral("Schriftart"))->trigger();
  ASSERT_EQ(fonts_->requests().size(), 1u);
  EXPECT_EQ(fonts_->requests()[0].family, u"Arial");
  form_->Command(QStringLiteral("Rechts"))->trigger();
  form_->Command(QStringLiteral("Aufzählung"))->trigger();
  EXPECT_TRUE(form_->Command(QStringLiteral("Aufzählung"))->isChecked());
  EXPECT_EQ(form_->FontName()->currentText(), QStringLiteral("Courier New"));
  EXPECT_EQ(form_->FontSize()->value(), 11);

  const zetrichtext::RichDocument doc = zetrichtext::ReadRtf(form_->StoredText());
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  const zetrichtext::RichCharFormat title = doc.paragraphs[0].items.at(0).format;
  EXPECT_EQ(title, (zetrichtext::RichCharFormat{"Times New Roman", 18, true, true, true, false, 0}));
  EXPECT_EQ(doc.paragraphs[0].align, zetrichtext::RichAlign::kCenter);
  EXPECT_EQ(doc.paragraphs[1].items.at(0).format,
            (zetrichtext::RichCharFormat{"Courier New", 11, false, false, false, true, 0xFF0000}));
  EXPECT_EQ(doc.paragraphs[1].align, zetrichtext::RichAlign::kRight);
  EXPECT_TRUE(doc.paragraphs[1].bullet);
  EXPECT_EQ(doc.paragraphs[1].left_indent, 18);
  EXPECT_EQ(doc.paragraphs[1].first_indent, -18);

  // The copied attributes pasted onto the second line; bullets off again.
  form_->Command(QStringLiteral("Attr. Paste"))->trigger();
  form_->Command(QStringLiteral("Aufzählung"))->trigger();
  const zetrichtext::RichDocument again = zetrichtext::ReadRtf(form_->StoredText());
  EXPECT_EQ(again.paragraphs[1].items.at(0).format, title);
  EXPECT_FALSE(again.paragraphs[1].bullet);
  EXPECT_EQ(again.paragraphs[1].left_indent, 0);
  EXPECT_EQ(again.paragraphs[1].first_indent, 0);
  // Undo takes the last step back.
  Editor()->undo();
  EXPECT_TRUE(zetrichtext::ReadRtf(form_->StoredText()).paragraphs[1].bullet);
  form_->close();
}

// A size typed into the size field with a decimal separator is read as
// the user means it, under German and English settings alike: "10,5" is
// 10.5 points (half points are what the rich text keeps), never 105. A
// letter is not taken; a size the text holds is shown in the user's form.
TEST_F(LetterheadEditorTest, ATypedSizeWithADecimalSeparatorIsReadAsMeant) {
  struct Case {
    bool german;
    const char* typed;
    double size;
    const char* shown;
  } cases[] = {
      {true, "10,5", 10.5, "10,5"}, {true, "10.5", 10.5, "10,5"}, {true, "12", 12, "12"},
      {false, "10.5", 10.5, "10.5"}, {false, "10,5", 10.5, "10.5"}, {true, "1x4", 14, "14"},
  };
  form_->setDb(&firma_, u"Briefkopf");
  Type(Editor(), QStringLiteral("Titel"));
  QLineEdit* line = form_->FontSize()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    zet::ScopedFormatSettings settings(c.german ? zet::GermanFormatSettings() : zet::CEnglishFormatSettings());
    Editor()->selectAll();
    line->selectAll();
    Key(line, Qt::Key_Delete);
    Type(line, QString::fromLatin1(c.typed));
    Key(line, Qt::Key_Return);
    EXPECT_EQ(form_->FontSize()->value(), c.size);
    EXPECT_EQ(Editor()->textCursor().charFormat().fontPointSize(), c.size);
    EXPECT_EQ(Text(zetrichtext::ReadRtf(form_->StoredText())), "Titel");
    EXPECT_EQ(zetrichtext::ReadRtf(form_->StoredText()).paragraphs.at(0).items.at(0).format.size, c.size);
    EXPECT_EQ(line->text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(LetterheadEditorTest, SearchAndReplace) {
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  Type(Editor(), QStringLiteral("Muster AG, Musterweg 1, muster"));
  Editor()->moveCursor(QTextCursor::Start);
  TFindReplaceDialog* find = form_->ShowFind();
  find->FindText()->setText(QStringLiteral("Muster"));
  find->MatchCase()->setChecked(true);
  find->FindNextButton()->click();
  EXPECT_EQ(Editor()->textCursor().selectionStart(), 0);
  find->FindNextButton()->click();
  EXPECT_EQ(Editor()->textCursor().selectionStart(), 11);
  find->FindNextButton()->click();  // "muster" has another case
  EXPECT_EQ(messages_->last_text(), u"Text nicht gefunden: \"Muster\"");
  // Whole words only: "Musterweg" is no match.
  find->WholeWord()->setChecked(true);
  Editor()->moveCursor(QTextCursor::Start);
  EXPECT_TRUE(form_->FindNext(QStringLiteral("Muster"), find->Flags()));
  EXPECT_FALSE(form_->FindNext(QStringLiteral("Muster"), find->Flags()));

  TFindReplaceDialog* replace = form_->ShowReplace();
  EXPECT_TRUE(replace->Replacing());
  replace->WholeWord()->setChecked(false);
  replace->MatchCase()->setChecked(false);
  replace->FindText()->setText(QStringLiteral("muster"));
  replace->ReplaceText()->setText(QStringLiteral("Beispiel"));
  replace->ReplaceAllButton()->click();
  EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("Beispiel AG, Beispielweg 1, Beispiel"));
  // One step to undo.
  Editor()->undo();
  EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("Muster AG, Musterweg 1, muster"));
  // Replace one at a time: the selected match is replaced, the next selected.
  Editor()->moveCursor(QTextCursor::Start);
  replace->ReplaceText()->setText(QStringLiteral("X"));
  replace->ReplaceButton()->click();  // finds the first
  replace->ReplaceButton()->click();  // replaces it, finds the second
  EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("X AG, Musterweg 1, muster"));
  EXPECT_EQ(Editor()->textCursor().selectedText(), QStringLiteral("Muster"));
  find->close();
  form_->close();
}

TEST_F(LetterheadEditorTest, ChangesOfAReadOnlyRecordAreDropped) {
  SetBriefkopf(LetterheadSample(0).rtf);
  firma_.SetReadOnly(true);
  Exec([&](TDBRtfForm& f) {
    Type(f.Editor(), QStringLiteral("x"));
    EXPECT_FALSE(f.Editor()->document()->isModified());
    EXPECT_EQ(f.StatusText(1), QString());
  });
  EXPECT_EQ(Briefkopf()->BlobBytes(), LetterheadSample(0).rtf);
}

// "Ausschneiden" and "Kopieren" follow the selection and "Rückgängig" what
// there is to undo, from the moment the window opens; nothing that changes
// a read-only text is offered.
TEST_F(LetterheadEditorTest, CutCopyAndUndoFollowTheSelectionAndWhatWasDone) {
  SetBriefkopf(LetterheadSample(0).rtf);
  struct State {
    bool cut, copy, undo;
    bool operator==(const State&) const = default;
  };
  const auto state = [](TDBRtfForm& f) {
    return State{f.Command(QStringLiteral("&Ausschneiden"))->isEnabled(),
                 f.Command(QStringLiteral("&Kopieren"))->isEnabled(),
                 f.Command(QStringLiteral("&R\u00FCckg\u00E4ngig"))->isEnabled()};
  };
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    firma_.SetReadOnly(read_only);
    Exec([&](TDBRtfForm& f) {
      EXPECT_TRUE(state(f) == (State{false, false, false}));
      Type(f.Editor(), QStringLiteral("x"));
      EXPECT_TRUE(state(f) == (State{false, false, !read_only}));
      QTest::keyClick(f.Editor(), Qt::Key_A, Qt::ControlModifier);
      ASSERT_TRUE(f.Editor()->textCursor().hasSelection());
      EXPECT_TRUE(state(f) == (State{!read_only, true, !read_only}));
      QTest::mouseClick(f.Editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
      ASSERT_FALSE(f.Editor()->textCursor().hasSelection());
      EXPECT_TRUE(state(f) == (State{false, false, !read_only}));
      if (!read_only) {
        f.Command(QStringLiteral("&R\u00FCckg\u00E4ngig"))->trigger();
        EXPECT_TRUE(state(f) == (State{false, false, false}));
      }
    });
  }
}

TEST_F(LetterheadEditorTest, TheStatusBarShowsLineAndColumn) {
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  Type(Editor(), QStringLiteral("ab"));
  Key(Editor(), Qt::Key_Return);
  Type(Editor(), QStringLiteral("cde"));
  EXPECT_EQ(form_->StatusText(0), QStringLiteral(" 2 / 4 "));
  Editor()->moveCursor(QTextCursor::Start);
  EXPECT_EQ(form_->StatusText(0), QStringLiteral(" 1 / 1 "));
  // Cut and copy need a selection.
  EXPECT_FALSE(form_->Command(QStringLiteral("&Kopieren"))->isEnabled());
  SelectAll();
  EXPECT_TRUE(form_->Command(QStringLiteral("&Kopieren"))->isEnabled());
  form_->close();
}

TEST_F(LetterheadEditorTest, PrintingGoesThroughThePrintDialogWithTheFileNameAsTitle) {
  const auto pdf = dir_ / "printed.pdf";
  std::vector<zetgui::PrintJob> jobs;
  const auto previous = zetreport::SetPrinterFactory([&](const zetgui::PrintJob& job) {
    jobs.push_back(job);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf.string()));
    return printer;
  });
  SetBriefkopf(LetterheadSample(2).rtf);
  form_->setDb(&firma_, u"Briefkopf");
  form_->show();
  form_->Command(QStringLiteral("&Drucken"))->trigger();  // cancelled
  EXPECT_TRUE(jobs.empty());
  form_->FFileName = u"kopf.rtf";
  zetgui::PrintJob office;
  office.printer = u"Büro";
  print_->AnswerPrint(office);
  form_->Command(QStringLiteral("&Drucken"))->trigger();
  zetreport::SetPrinterFactory(previous);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, u"Büro");
  EXPECT_EQ(print_->dialog_page_counts(), (std::vector<int>{1, 1}));
  const auto info = zettest::RunCommand({"pdfinfo", pdf.string()});
  EXPECT_NE(info.output.find("kopf.rtf"), std::string::npos) << info.output;
  const auto text = zettest::RunCommand({"pdftotext", pdf.string(), "-"});
  EXPECT_NE(text.output.find(LetterheadSample(2).lines.at(0)), std::string::npos) << text.output;
  form_->close();
}

}  // namespace
}  // namespace zetapp
