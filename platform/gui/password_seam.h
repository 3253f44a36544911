// The password seam: the database engine's password dialog "Database
// authentication" behind an interface (see seam.h for the family).
//
// The dialog shows a name line set by the caller, the label "Password:" and
// a password field that starts empty; OK takes the typed password, Cancel
// or closing the window leaves the caller's password as it was.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/seam.h"

namespace zetgui {

class PasswordSeam {
 public:
  virtual ~PasswordSeam() = default;
  // Shows the dialog modally; true with the typed text in `password` when
  // it closed with OK, false (and `password` untouched) otherwise.
  virtual bool AskDatabasePassword(const std::u16string& name_text, std::u16string& password) = 0;

  // Nobody to ask: the answer of Cancel.
  static std::shared_ptr<PasswordSeam> MakeHeadless();
};

inline std::shared_ptr<PasswordSeam> Passwords() { return Installed<PasswordSeam>::Get(); }

}  // namespace zetgui
