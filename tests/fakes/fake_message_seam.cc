/*
 * Stands in for three kinds of message dialog that share one call list and one answer queue.
 * Because the queue is shared, answers must be queued in the order of the requests, whatever their
 * kind. A request is recorded first, then takes an answer through Next or falls back to a default
 * of its own kind.
 */
#include "tests/fakes/fake_message_seam.h"

namespace zetgui {

void FakeMessageSeam::Answer(TModalResult result) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(DlgBoxResult{result, {}});
}

void FakeMessageSeam::AnswerDlgBox(TModalResult result, std::vector<std::u16string> texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(DlgBoxResult{result, std::move(texts)});
}

std::vector<FakeMessageSeam::Call> FakeMessageSeam::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t FakeMessageSeam::pending_answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_.size();
}

std::u16string FakeMessageSeam::last_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (calls_.empty()) return std::u16string();
  const Call& call = calls_.back();
  // Only the member that matches `kind` was filled by the request; the other two are defaults.
  switch (call.kind) {
    case Kind::kMessageDlg: return call.dlg.text;
    case Kind::kMessageBox: return call.box.text;
    case Kind::kDlgBox: return call.spec.message;
  }
  return std::u16string();
}

// The caller must already hold mutex_: it is not recursive, so it cannot be locked again here. On
// false, `*answer` is untouched.
bool FakeMessageSeam::Next(DlgBoxResult* answer) {
  if (answers_.empty()) return false;
  *answer = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

TModalResult FakeMessageSeam::MessageDlg(const MessageDlgRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Call call;
  call.kind = Kind::kMessageDlg;
  call.dlg = request;
  calls_.push_back(std::move(call));
  DlgBoxResult answer;
  // Only the result is used; input texts queued with AnswerDlgBox are dropped.
  return Next(&answer) ? answer.result : EscapeResult(request.buttons);
}

TModalResult FakeMessageSeam::MessageBox(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Call call;
  call.kind = Kind::kMessageBox;
  call.box = request;
  calls_.push_back(std::move(call));
  DlgBoxResult answer;
  if (Next(&answer)) return answer.result;
  return request.yes_no ? mrNo : mrOk;
}

DlgBoxResult FakeMessageSeam::ShowDlgBox(const DlgBoxSpec& spec) {
  std::lock_guard<std::mutex> lock(mutex_);
  Call call;
  call.kind = Kind::kDlgBox;
  call.spec = spec;
  calls_.push_back(std::move(call));
  DlgBoxResult answer;
  if (!Next(&answer)) answer = DlgBoxResult{mrCancel, {}};
  return answer;
}

}  // namespace zetgui
