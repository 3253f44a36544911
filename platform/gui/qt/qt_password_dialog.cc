// The password dialog, laid out as the engine's form describes it.
#include "platform/gui/qt/qt_password_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

bool QtPasswordSeam::AskDatabasePassword(const std::u16string& name_text, std::u16string& password) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("ZORPassDialog"));
  dialog.setWindowTitle(QStringLiteral("Database authentication"));
  dialog.setFixedSize(216, 118);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* name = new QLabel(ToQString(name_text), &dialog);
  name->setObjectName(QStringLiteral("lbName"));
  name->setGeometry(8, 8, 193, 13);
  name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  auto* label = new QLabel(QStringLiteral("Password:"), &dialog);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(8, 36, 60, 13);
  auto* pass = new QLineEdit(&dialog);
  pass->setObjectName(QStringLiteral("Pass"));
  pass->setGeometry(72, 32, 130, 21);
  pass->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("cbOk"));
  ok->setGeometry(8, 72, 75, 25);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("cbCancel"));
  cancel->setGeometry(128, 72, 75, 25);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  pass->setFocus();

  if (dialog.exec() != QDialog::Accepted) return false;
  password = FromQString(pass->text());
  return true;
}

}  // namespace zetgui
