#include "tests/fakes/fake_dialog_seams.h"

namespace zetgui {

void FakeFileDialogSeam::Choose(std::u16string file, int filter_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(FileDialogResult{true, std::move(file), filter_index});
}

void FakeFileDialogSeam::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(FileDialogResult{false, {}, 1});
}

std::vector<FileDialogRequest> FakeFileDialogSeam::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t FakeFileDialogSeam::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_.size();
}

FileDialogResult FakeFileDialogSeam::Execute(const FileDialogRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  if (answers_.empty()) return FileDialogResult{false, {}, request.filter_index};
  FileDialogResult answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::u16string FakeClipboardSeam::GetText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void FakeClipboardSeam::SetText(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = std::u16string(text);
}

}  // namespace zetgui
