// The preset text lists: the list frame TfTextList and the window TTextList
// that edits "Name.dat" and "Text.dat", whose lines the receipt entry offers
// as "received from" and "received for" texts.
//
// The frame keeps a list of entries (one line each) with an entry field,
// and a value field ("entry=value") that this program keeps hidden. Its
// tool bar inserts, changes, removes, sorts and moves entries; items can be
// dragged within the list. Every question goes through the message seam,
// the frame's own open and save through the file dialog seam.
//
// Files are plain text, one entry per line: read as UTF-8 when valid, else
// as Windows-1252 (older lists); written as UTF-8 through a new file that
// replaces the old one in one step, so a crash or a full disk never leaves
// half a list.
//
// The lists edited from a file are saved when the window closes; a list
// that cannot be saved there (a write-protected folder) is still returned,
// and when the user changed it, the failure is shown in the program's words.
//
// Use from the program (the window is created once, reused):
//   std::vector<WideString> names = lists.exec(FullFile(u"Name.dat"));
//   // ... become the items of the "received from" combo box
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

class QAction;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;

namespace zetapp {

using zet::WideString;

// The list: items move by dragging within it; drags from elsewhere are
// refused.
class TTextListBox : public QListWidget {
 public:
  explicit TTextListBox(QWidget* parent);
  std::function<void()> OnMoved;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TfTextList : public QWidget {
 public:
  explicit TfTextList(QWidget* parent = nullptr);

  // --- the frame's state ---
  bool geaendert = false;  // the list was changed
  bool gesichert = false;  // saved through the frame's own save button
  WideString delem;        // entry/value separator; "=" when empty

  // Shows or hides the new, open and save buttons.
  void SetShowDialog(bool show);
  // The lines as one text without trailing line breaks and blanks; writing
  // replaces the list.
  WideString Text() const;
  void SetText(std::u16string_view text);
  std::vector<WideString> Lines() const;
  void SetLines(const std::vector<WideString>& lines);
  // The entry field's text, with the value when the value field is shown.
  WideString EntryText() const;

  // --- commands of the buttons ---
  void btNewClick();
  void btOpenClick();
  void btSaveClick();
  void btInsertClick();
  void btChgClick();
  void btDeleteClick();
  void btSortClick();
  void btUpClick();
  void btDownClick();
  void ListeClick();

  // --- components ---
  TTextListBox* Liste() const { return liste_; }
  QLineEdit* eText() const { return e_text_; }
  QLineEdit* eValue() const { return e_value_; }
  QLabel* lValue() const { return l_value_; }
  QToolBar* ToolBar() const { return tool_bar_; }
  // The button of that caption ("Einfügen" ...); null when none.
  QAction* Button(const QString& caption) const;
  QAction* btClose() const { return bt_close_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* AddButton(const QString& caption, const QString& hint, void (TfTextList::*slot)());
  void LayoutFields();

  TTextListBox* liste_ = nullptr;
  QWidget* panel_ = nullptr;
  QLineEdit* e_text_ = nullptr;
  QLineEdit* e_value_ = nullptr;
  QLabel* l_text_ = nullptr;
  QLabel* l_value_ = nullptr;
  QToolBar* tool_bar_ = nullptr;
  QAction* bt_new_ = nullptr;
  QAction* bt_open_ = nullptr;
  QAction* bt_save_ = nullptr;
  QAction* file_separator_ = nullptr;  // shown and hidden with the file buttons
  QAction* bt_close_ = nullptr;
};

class TTextList : public QDialog {
 public:
  explicit TTextList(QWidget* parent = nullptr);

  // Edits the list file `file` (resolved against the document folder) and
  // writes it back when the window closes, changed or not (a missing file
  // is created, even for an empty list); the edited lines. A file that
  // cannot be written raises zet::OsError.
  std::vector<WideString> exec(std::u16string_view file);
  // Edits `list`; true when it was changed, and `list` then holds the
  // result.
  bool exec(std::vector<WideString>& list);
  // Edits `list`; the edited lines, also written to `file` when one is
  // given.
  std::vector<WideString> exec(const std::vector<WideString>& list, std::u16string_view file);

  TfTextList* fTL() const { return frame_; }
  QStatusBar* StatusBar() const { return status_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TfTextList* frame_;
  QStatusBar* status_;
};

}  // namespace zetapp
