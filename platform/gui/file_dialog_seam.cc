#include "platform/gui/file_dialog_seam.h"

namespace zetgui {

namespace {

// Without windows nobody chooses a file: the dialog counts as cancelled.
class HeadlessFileDialogSeam : public FileDialogSeam {
 public:
  SaveDialogResult SaveDialog(const SaveDialogRequest& request) override {
    SaveDialogResult result;
    result.filter_index = request.filter_index;
    return result;
  }
};

}  // namespace

std::shared_ptr<FileDialogSeam> FileDialogSeam::MakeHeadless() {
  return std::make_shared<HeadlessFileDialogSeam>();
}

}  // namespace zetgui
