/*
 * Hands out queued font choices oldest first, one per dialog.
 */
#include "tests/fakes/fake_font_dialog_seam.h"

namespace zetgui {

void FakeFontDialogSeam::Answer(FontChoice font) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(font));
}

std::vector<FontChoice> FakeFontDialogSeam::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool FakeFontDialogSeam::FontDialog(FontChoice& font) {
  std::lock_guard<std::mutex> lock(mutex_);
  // `font` is both input and output, so the starting format must be copied before the answer
  // overwrites it.
  requests_.push_back(font);
  if (answers_.empty()) return false;
  font = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

}  // namespace zetgui
