// The Qt provider of the password seam: the dialog "Database
// authentication" (ZORPassDialog), 216 x 118 pixels, with the caller's name
// line, "Password:" and a masked password field, OK and Cancel.
//
// Modal, owned by the active window; the GUI thread with a QApplication.
#pragma once

#include "platform/gui/password_seam.h"

namespace zetgui {

class QtPasswordSeam : public PasswordSeam {
 public:
  bool AskDatabasePassword(const std::u16string& name_text, std::u16string& password) override;
};

}  // namespace zetgui
