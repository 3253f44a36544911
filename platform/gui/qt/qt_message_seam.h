// The Qt provider of the message seam: QMessageBox for the standard message
// dialog and the simple message box, a QDialog laid out by hand for the
// composed dialog. Captions and buttons are the German texts users know:
// "Warnung", "Fehler", "Informationen", "Bestätigen"; "OK", "&Ja", "&Nein".
//
// Dialogs are modal and owned by the active window. They must be shown on
// the GUI thread with a QApplication running.
#pragma once

#include <functional>

#include "platform/gui/message_seam.h"

namespace zetgui {

class QtMessageSeam : public MessageSeam {
 public:
  TModalResult MessageDlg(const MessageDlgRequest& request) override;
  TModalResult MessageBox(const MessageBoxRequest& request) override;
  DlgBoxResult ShowDlgBox(const DlgBoxSpec& spec) override;
};

// Runs `body` and shows any exception it raises as an error message, so
// nothing thrown in a slot ever reaches the Qt event loop. Every slot that
// calls program code goes through it. An error the program's route takes
// over (error_route.h) is not shown.
void Guarded(const std::function<void()>& body) noexcept;

}  // namespace zetgui
