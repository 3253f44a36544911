/*
 * Answers the database password question as cancelled where no window can ask, leaving the
 * caller's password untouched.
 */
#include "platform/gui/password_seam.h"

namespace zetgui {

namespace {

class HeadlessPasswordSeam : public PasswordSeam {
 public:
  bool AskDatabasePassword(const std::u16string&, std::u16string&) override { return false; }
};

}  // namespace

std::shared_ptr<PasswordSeam> PasswordSeam::MakeHeadless() { return std::make_shared<HeadlessPasswordSeam>(); }

}  // namespace zetgui
