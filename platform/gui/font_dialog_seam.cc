#include "platform/gui/font_dialog_seam.h"

namespace zetgui {

namespace {

// Without windows nobody chooses: the dialog counts as cancelled.
class HeadlessFontDialogSeam : public FontDialogSeam {
 public:
  bool FontDialog(FontChoice&) override { return false; }
};

}  // namespace

std::shared_ptr<FontDialogSeam> FontDialogSeam::MakeHeadless() {
  return std::make_shared<HeadlessFontDialogSeam>();
}

}  // namespace zetgui
