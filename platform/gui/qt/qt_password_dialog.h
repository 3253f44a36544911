// The Qt provider of the password seam and its dialog TZORPassDialog,
// "Database authentication" (form ZORPassDialog), 216 x 118 pixels, with
// the caller's name line lbName, "Password:" and the masked password field
// Pass, OK (cbOk) and Cancel (cbCancel).
//
// Modal, owned by the active window; the GUI thread with a QApplication.
#pragma once

#include <QDialog>

#include <string>

#include "platform/gui/password_seam.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zetgui {

class TZORPassDialog : public QDialog {
 public:
  // Shows the dialog modally with `name_text` in its name line and an
  // empty password field; true with the typed text in `password` when it
  // closed with OK, false (`password` untouched) when it was cancelled or
  // closed otherwise.
  static bool ShowDatabasePasswordDialog(const std::u16string& name_text, std::u16string& password);

 private:
  TZORPassDialog(QWidget* owner, const std::u16string& name_text, std::u16string& password);
  // OK: the typed text becomes the password, and the dialog closes.
  void cbOkClick();

  std::u16string& password_;  // the caller's
  QLabel* lbName = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Pass = nullptr;
  QPushButton* cbOk = nullptr;
  QPushButton* cbCancel = nullptr;
};

class QtPasswordSeam : public PasswordSeam {
 public:
  bool AskDatabasePassword(const std::u16string& name_text, std::u16string& password) override {
    return TZORPassDialog::ShowDatabasePasswordDialog(name_text, password);
  }
};

}  // namespace zetgui
