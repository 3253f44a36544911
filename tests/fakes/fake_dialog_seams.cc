/*
 * Plays the user for the file, clipboard and printer seams without opening a window. A test queues
 * answers beforehand; a dialog call records its request and takes the oldest answer, so answers
 * must be queued in the order the code will ask. Save and open dialogs have separate queues, and
 * so have print and printer set-up. Each object guards its state with its own mutex and reads
 * return copies, so one thread can queue or inspect while another asks.
 */
#include "tests/fakes/fake_dialog_seams.h"

namespace zetgui {

void FakeFileDialogSeam::AnswerSave(std::u16string file_name, int filter_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back({true, std::move(file_name), filter_index});
}

void FakeFileDialogSeam::CancelSave() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A queued cancel carries filter index 1 whatever the request held; only a cancel from an empty
  // queue echoes the request's index.
  answers_.push_back({false, {}, 1});
}

std::vector<SaveDialogRequest> FakeFileDialogSeam::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

SaveDialogResult FakeFileDialogSeam::SaveDialog(const SaveDialogRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the queue is looked at, so a dialog that ends as cancelled still shows in
  // requests().
  requests_.push_back(request);
  if (answers_.empty()) return {false, {}, request.filter_index};
  SaveDialogResult answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void FakeFileDialogSeam::AnswerOpen(std::u16string file_name, int filter_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_answers_.push_back({true, std::move(file_name), filter_index});
}

void FakeFileDialogSeam::CancelOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_answers_.push_back({false, {}, 1});
}

std::vector<OpenDialogRequest> FakeFileDialogSeam::open_requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_requests_;
}

FileDialogResult FakeFileDialogSeam::OpenDialog(const OpenDialogRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_requests_.push_back(request);
  if (open_answers_.empty()) return {false, {}, request.filter_index};
  FileDialogResult answer = std::move(open_answers_.front());
  open_answers_.pop_front();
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

void FakePrintSeam::SetSelectedPrinter(std::u16string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  selected_ = std::move(name);
}

void FakePrintSeam::AnswerPrint(PrintJob job) {
  std::lock_guard<std::mutex> lock(mutex_);
  print_answers_.push_back(std::move(job));
}

void FakePrintSeam::AnswerSetup(std::u16string printer) {
  std::lock_guard<std::mutex> lock(mutex_);
  setup_answers_.push_back(std::move(printer));
}

int FakePrintSeam::print_dialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // There is no separate counter: PrintDialog adds one page count per call, cancelled or not.
  return static_cast<int>(page_counts_.size());
}

int FakePrintSeam::setup_dialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return setup_dialogs_;
}

std::vector<int> FakePrintSeam::dialog_page_counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_counts_;
}

bool FakePrintSeam::PrintDialog(PrintJob& job, int page_count) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_counts_.push_back(page_count);
  // On cancel `job` stays as the caller passed it.
  if (print_answers_.empty()) return false;
  job = std::move(print_answers_.front());
  print_answers_.pop_front();
  return true;
}

bool FakePrintSeam::PrinterSetupDialog(std::u16string& printer) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++setup_dialogs_;
  if (setup_answers_.empty()) return false;
  printer = std::move(setup_answers_.front());
  setup_answers_.pop_front();
  // The choice becomes the selected printer too, so SelectedPrinter returns it afterwards. A
  // cancelled set-up has returned above and changes neither.
  selected_ = printer;
  return true;
}

std::u16string FakePrintSeam::SelectedPrinter() {
  std::lock_guard<std::mutex> lock(mutex_);
  return selected_;
}

}  // namespace zetgui
