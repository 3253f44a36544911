// A scriptable font dialog for tests: it records the format each dialog
// started with and answers from a queue (an empty queue cancels).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/gui/font_dialog_seam.h"

namespace zetgui {

class FakeFontDialogSeam : public FontDialogSeam {
 public:
  // The next dialog chooses this format.
  void Answer(FontChoice font);
  // The formats the dialogs started with.
  std::vector<FontChoice> requests() const;

  bool FontDialog(FontChoice& font) override;

 private:
  mutable std::mutex mutex_;
  std::deque<FontChoice> answers_;
  std::vector<FontChoice> requests_;
};

}  // namespace zetgui
