// TDBRtfForm: the letterhead editor, a modal rich-text editor bound to a
// BLOB field of any data set (the program binds it to field "Briefkopf" of
// table "Firma").
//
// The field holds RTF. The editor shows it through the rich-text bridge
// (rich_text_bridge.h) and writes it back as RTF when the record is posted,
// like a data-aware control: the first change the user makes puts the data
// set into edit state (a change that cannot do so is dropped from the
// modified flag), a change of the record from outside shows the new value,
// and posting the record stores the editor's text when the user changed it.
// A field whose bytes came from a file ("Öffnen...", a dropped file) keeps
// those bytes unchanged until the user edits.
//
// Commands: new, open, save, save as, print, exit; cut, copy, paste, select
// all, undo; search and replace; the font dialog; copying and pasting
// character attributes; bold, italic, underline, alignment, bullets, font
// name and size; paragraph indents by dragging the ruler's handles. Every
// question goes through the dialog seams (messages, open and save dialogs,
// the font and print dialogs), and printing goes to the device the report
// layer's printer factory makes. Errors of the window's own commands are
// shown, never thrown into the event loop; the public command methods let
// them reach the caller.
//
// A field whose record cannot be changed (a write-protected document, or a
// table that is not open) is shown read-only: every command that would
// change the text is unavailable and a dropped file is not taken.
// "Rückgängig" is available only while there is something to undo, cut and
// copy only while text is selected.
//
// A letterhead is empty when it holds neither text nor a picture: closing
// the editor on an emptied letterhead stores NULL, and a logo alone is kept.
// "Speichern als..." writes what the editor shows, in the RTF "Speichern"
// writes.
//
// Use from the program (created once, reused):
//   form.exec(firma, u"Briefkopf");   // modal; posts the record afterwards
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QDoubleSpinBox;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace zetapp {

using zet::WideString;
using zetdb::TDataSet;

class TFindReplaceDialog;

// The ruler: three handles (first-line indent, left indent, right indent)
// over a scale; the form moves them (its FDrag... fields).
class TRtfRuler : public QWidget {
 public:
  explicit TRtfRuler(QWidget* parent);
  QWidget* FirstInd() const { return first_; }
  QWidget* LeftInd() const { return left_; }
  QWidget* RightInd() const { return right_; }
  QWidget* Line() const { return line_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* first_;
  QWidget* left_;
  QWidget* right_;
  QWidget* line_;
};

class TDBRtfForm : public QDialog {
 public:
  explicit TDBRtfForm(QWidget* parent = nullptr);
  ~TDBRtfForm() override;

  // Shows the editor modally on the BLOB field `field` of `dataset`; when
  // it closes, an emptied letterhead is stored as NULL and the record is
  // posted (a failed post is shown in an error box and leaves the record in
  // edit state).
  void exec(TDataSet* dataset, std::u16string_view field);
  // Binds the editor to the field and shows its content.
  void setDb(TDataSet* dataset, std::u16string_view field);
  // "int" hides the open, save and close buttons, "ext" shows them.
  void setBt(std::u16string_view word);

  // --- the window's state ---
  WideString FFileName;
  bool FUpdating = false;
  bool AutoFile = true;
  int FDragOfs = 0;
  bool FDragging = false;
  static constexpr std::u16string_view kUntitled = u"Unbenannt";
  static constexpr std::u16string_view kFilter = u"Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt";

  // --- commands (public for the program and tests) ---
  void FileNew();
  void FileOpen();
  void FileSave();
  void FileSaveAs();
  void FilePrint();
  // Loads a file into the field (or, unbound, into the editor); a missing
  // file only becomes the file name.
  void LoadFile(const WideString& name);
  // A file dropped on the window: the save offer, then LoadFile.
  void DropFile(const WideString& name);
  // The save offer before the editor's content is replaced or the window
  // closes: false when the user cancelled.
  bool SaveOffer();
  void SelectFont();
  void AttrCopy();
  void AttrPaste();
  // Switches between plain text and rich text (the hidden commands).
  void SetPlainText(bool plain);
  // The hidden database buttons.
  void dbCancelClick();
  void dbPostClick();
  // Search and replace on the editor's text, from the selection on. Finding
  // selects the text found; "not found" is reported to the user.
  bool FindNext(const QString& text, QTextDocument::FindFlags flags);
  bool ReplaceNext(const QString& text, const QString& replacement, QTextDocument::FindFlags flags);
  int ReplaceAll(const QString& text, const QString& replacement, QTextDocument::FindFlags flags);
  TFindReplaceDialog* ShowFind();
  TFindReplaceDialog* ShowReplace();
  // The ruler's handles pressed, moved and released at x (ruler pixels).
  void RulerPress(QWidget* handle, int x);
  void RulerMove(QWidget* handle, int x);
  void RulerRelease(QWidget* handle);

  // --- components ---
  QTextEdit* Editor() const { return editor_; }
  TRtfRuler* Ruler() const { return ruler_; }
  QComboBox* FontName() const { return font_name_; }
  QDoubleSpinBox* FontSize() const { return font_size_; }
  QToolBar* ToolBar() const { return tool_bar_; }
  // The status bar's panels: position, modified, spare.
  QString StatusText(int panel) const;
  // The command of that caption ("&Neu", "Fett" ...); null when none.
  QAction* Command(const QString& caption) const;
  // The bound data set and field (null when unbound).
  TDataSet* DataSet() const { return source_.DataSet(); }
  zetdb::TField* Field() const;
  // The editor's content as the field would store it.
  std::string StoredText() const;
  // The character format new text gets after "&Neu", and the one
  // "Attr. Copy" took.
  const QTextCharFormat& dfFont() const { return df_font_; }
  const QTextCharFormat& cFont() const { return c_font_; }
  // Paragraph indents of the selection in points, as the ruler shows them:
  // the first line's indent, the other lines' relative to it, the right one.
  int FirstIndent() const;
  int LeftIndent() const;
  int RightIndent() const;
  void SetIndents(int first, int left, int right);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class FieldLink;
  friend class FieldLink;

  void BuildWindow();
  QAction* AddCommand(const QString& caption, const QKeySequence& shortcut, void (TDBRtfForm::*slot)());
  void SetFileName(const WideString& name);
  void UpdateControls();   // step "controls from the selection"
  void UpdateStatus();
  void UpdateCursorPanel();
  // Cut and copy follow the selection, undo what there is to undo; none of
  // them changes a read-only text.
  void UpdateEditCommands();
  void PositionRuler();
  void EditorChanged();
  void LoadFromField();
  void StoreToField();
  void WriteFile(const WideString& name);
  void ClearField();
  bool IsBlank() const;
  void Guard(void (TDBRtfForm::*command)());

  // Formatting of the tool bar and fields.
  void BoldClick();
  void ItalicClick();
  void UnderlineClick();
  void AlignClick(int tag);
  void BulletsClick();
  void FontNameChange(const QString& name);
  void FontSizeChange(double size);

  zetdb::TDataSource source_;  // DBx
  std::unique_ptr<FieldLink> link_;
  std::u16string field_name_;
  // The stored bytes last said to be unreadable: read again (the record
  // refreshed), they are not said a second time.
  std::string unreadable_;
  bool loading_ = false;       // the editor is being filled by the program
  bool link_modified_ = false;  // the field must take the editor's text
  bool plain_text_ = false;
  qsizetype text_before_ = 0;
  QTextCharFormat df_font_;
  QTextCharFormat c_font_;

  QTextEdit* editor_ = nullptr;
  TRtfRuler* ruler_ = nullptr;
  QToolBar* tool_bar_ = nullptr;
  QComboBox* font_name_ = nullptr;
  QDoubleSpinBox* font_size_ = nullptr;
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  QMenu* file_menu_ = nullptr;
  QAction* new_ = nullptr;
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* save_menu_ = nullptr;  // "&Speichern" in the menu
  QAction* save_as_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* cut_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* bold_ = nullptr;
  QAction* italic_ = nullptr;
  QAction* underline_ = nullptr;
  QAction* align_[3] = {nullptr, nullptr, nullptr};  // by tag: left, right, centre
  QAction* bullets_ = nullptr;
  // Every command and control that changes the text: unavailable while the
  // bound record cannot be changed (a write-protected document).
  std::vector<QAction*> changing_commands_;
  std::vector<QWidget*> changing_controls_;
  QMenu* context_menu_ = nullptr;
  TFindReplaceDialog* find_ = nullptr;
};

}  // namespace zetapp
