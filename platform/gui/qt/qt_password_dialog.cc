// The password dialog, laid out as the engine's form describes it.
#include "platform/gui/qt/qt_password_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

// The dialog keeps a reference to the caller's password string, which has to outlive it; the
// constructor neither reads nor changes the string.
TZORPassDialog::TZORPassDialog(QWidget* owner, const std::u16string& name_text, std::u16string& password)
    : QDialog(owner), password_(password) {
  setObjectName(QStringLiteral("ZORPassDialog"));
  setWindowTitle(QStringLiteral("Database authentication"));
  setFixedSize(216, 118);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbName = new QLabel(ToQString(name_text), this);
  lbName->setObjectName(QStringLiteral("lbName"));
  lbName->setGeometry(8, 8, 193, 13);
  lbName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  Label1 = new QLabel(QStringLiteral("Password:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 36, 60, 13);
  Pass = new QLineEdit(this);
  Pass->setObjectName(QStringLiteral("Pass"));
  Pass->setGeometry(72, 32, 130, 21);
  Pass->setEchoMode(QLineEdit::Password);
  cbOk = new QPushButton(QStringLiteral("OK"), this);
  cbOk->setObjectName(QStringLiteral("cbOk"));
  cbOk->setGeometry(8, 72, 75, 25);
  // Being the default button, OK also answers Enter pressed in the password field.
  cbOk->setDefault(true);
  cbCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cbCancel->setObjectName(QStringLiteral("cbCancel"));
  cbCancel->setGeometry(128, 72, 75, 25);
  QObject::connect(cbOk, &QPushButton::clicked, [this] { cbOkClick(); });
  // Cancel ends in the same reject as Escape, so neither way out touches the caller's string.
  QObject::connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
  Pass->setFocus();
}

// The text is stored before accept ends the modal loop, so the caller finds it in place when exec
// returns. An empty field is accepted and gives an empty password.
void TZORPassDialog::cbOkClick() {
  password_ = FromQString(Pass->text());
  accept();
}

// The dialog lives on the stack for one question, and its child widgets go with it.
bool TZORPassDialog::ShowDatabasePasswordDialog(const std::u16string& name_text, std::u16string& password) {
  TZORPassDialog dialog(QApplication::activeWindow(), name_text, password);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zetgui
