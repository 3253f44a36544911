// The search and replace dialog of the letterhead editor: modeless, over
// the editor, like the platform's find and replace dialogs. It only asks;
// the editor searches (its callbacks).
//
// Find: "Suchen nach", whole words, case, direction; "Weitersuchen".
// Replace: also "Ersetzen durch", "Ersetzen" and "Alle ersetzen" (always
// forwards).
#pragma once

#include <QDialog>
#include <QTextDocument>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zetapp {

class TFindReplaceDialog : public QDialog {
 public:
  explicit TFindReplaceDialog(QWidget* parent);

  // Shows the dialog for finding or for replacing.
  void Open(bool replace);
  bool Replacing() const { return replacing_; }

  QLineEdit* FindText() const { return find_text_; }
  QLineEdit* ReplaceText() const { return replace_text_; }
  QCheckBox* WholeWord() const { return whole_word_; }
  QCheckBox* MatchCase() const { return match_case_; }
  QRadioButton* Up() const { return up_; }
  QPushButton* FindNextButton() const { return find_next_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* ReplaceAllButton() const { return replace_all_; }
  QTextDocument::FindFlags Flags() const;

  std::function<void(const QString& text, QTextDocument::FindFlags flags)> OnFind;
  std::function<void(const QString& text, const QString& replacement, QTextDocument::FindFlags flags)> OnReplace;
  std::function<void(const QString& text, const QString& replacement, QTextDocument::FindFlags flags)> OnReplaceAll;

 private:
  bool replacing_ = false;
  QLineEdit* find_text_;
  QLineEdit* replace_text_;
  QWidget* replace_label_;
  QCheckBox* whole_word_;
  QCheckBox* match_case_;
  QWidget* direction_;
  QRadioButton* up_;
  QPushButton* find_next_;
  QPushButton* replace_;
  QPushButton* replace_all_;
};

}  // namespace zetapp
