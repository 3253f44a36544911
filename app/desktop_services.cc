/*
 * Installs Qt-backed providers for as long as the object lives: the constructor's initializers do
 * the installing, and the destructor body undoes the translator and opener before the scoped
 * members are destroyed in reverse order.
 */
#include "app/desktop_services.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "framework/gui/desktop_opener.h"
#include "platform/gui/qt/qt_dialog_seams.h"
#include "platform/gui/qt/qt_font_dialog_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_password_dialog.h"
#include "platform/gui/qt/qt_wait_window.h"

namespace zetapp {

// Initializers run in the header's declaration order, whatever the order here.
TDesktopServices::TDesktopServices()
    : messages_(std::make_shared<zetgui::QtMessageSeam>()),
      file_dialogs_(std::make_shared<zetgui::QtFileDialogSeam>()),
      printing_(std::make_shared<zetgui::QtPrintSeam>()),
      font_dialogs_(std::make_shared<zetgui::QtFontDialogSeam>()),
      wait_windows_(std::make_shared<zetgui::QtWaitSeam>()),
      passwords_(std::make_shared<zetgui::QtPasswordSeam>()),
      clipboard_(std::make_shared<zetgui::QtClipboardSeam>()),
      previous_opener_(zetfw::InstallDesktopOpener()),
      qt_german_(std::make_unique<QTranslator>()) {
  if (qt_german_->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(qt_german_.get())) {
    return;
  }
  // Null records that no translator is installed, so the destructor skips the removal.
  qt_german_.reset();
}

TDesktopServices::~TDesktopServices() {
  // Qt doesn't own an installed translator; the member frees it only after this body.
  if (qt_german_ != nullptr) QCoreApplication::removeTranslator(qt_german_.get());
  // The opener has no scoped holder, so it is put back by hand.
  zetfw::SetShellOpener(std::move(previous_opener_));
}

}  // namespace zetapp
