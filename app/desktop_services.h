// TDesktopServices: everything the program as shipped installs on the
// desktop before its first window, in one place. Code below the windows
// asks the user, prints, copies and opens through seams whose providers
// are installed at start-up; until then a headless provider answers, which
// writes messages to standard error and takes every question as Escape (see
// platform/gui/seam.h). Made by RunProgram (program.h) before the windows:
//
//   - the Qt dialogs: message boxes and the composed dialog, the open and
//     save dialogs, the print and printer set-up dialogs, the font dialog,
//     the engine's wait window and password dialog, and the clipboard;
//   - Qt's own German texts (the translation catalogue "qtbase_de" in Qt's
//     translations folder), whatever the system's locale: the program speaks
//     German, and so do the standard dialogs and the edits' context menus.
//     Without the catalogue they stay English;
//   - the desktop's opener of files and web pages for ShellOpen.
//
// A provider that a user meets is added here, as a member installed by the
// constructor, and nowhere else. Tests that answer in place of the user
// install fakes instead and start the windows with TZettelonProgram; the
// test of the program as shipped starts it through RunProgram, with these.
//
// The constructor needs a QApplication; the destructor puts back the
// providers that were installed before (in reverse order of installing),
// so one process can run the program more than once. GUI thread only.
#pragma once

#include <memory>

#include "framework/shell.h"
#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/font_dialog_seam.h"
#include "platform/gui/message_seam.h"
#include "platform/gui/password_seam.h"
#include "platform/gui/print_seam.h"
#include "platform/gui/seam.h"
#include "platform/gui/wait_seam.h"

class QTranslator;

namespace zetapp {

class TDesktopServices {
 public:
  TDesktopServices();
  ~TDesktopServices();
  TDesktopServices(const TDesktopServices&) = delete;
  TDesktopServices& operator=(const TDesktopServices&) = delete;

 private:
  zetgui::ScopedInstall<zetgui::MessageSeam> messages_;
  zetgui::ScopedInstall<zetgui::FileDialogSeam> file_dialogs_;
  zetgui::ScopedInstall<zetgui::PrintSeam> printing_;
  zetgui::ScopedInstall<zetgui::FontDialogSeam> font_dialogs_;
  zetgui::ScopedInstall<zetgui::WaitSeam> wait_windows_;
  zetgui::ScopedInstall<zetgui::PasswordSeam> passwords_;
  zetgui::ScopedInstall<zetgui::ClipboardSeam> clipboard_;
  zetfw::ShellOpener previous_opener_;
  std::unique_ptr<QTranslator> qt_german_;  // installed while loaded
};

}  // namespace zetapp
