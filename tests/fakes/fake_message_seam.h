// A scriptable message provider for tests: it records every request and
// answers from a queue the test fills, so code that asks the user can be
// driven through each of its answers without windows.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/message_seam.h"

namespace zetgui {

class FakeMessageSeam : public MessageSeam {
 public:
  enum class Kind { kMessageDlg, kMessageBox, kDlgBox };
  struct Call {
    Kind kind = Kind::kMessageDlg;
    MessageDlgRequest dlg;  // for kMessageDlg
    MessageBoxRequest box;  // for kMessageBox
    DlgBoxSpec spec;        // for kDlgBox
  };

  // Queues the answer to the next request of any kind. A request that finds
  // the queue empty is answered as by Escape (and still recorded).
  void Answer(TModalResult result);
  // Queues an answer with input texts for the next composed dialog.
  void AnswerDlgBox(TModalResult result, std::vector<std::u16string> texts);

  std::vector<Call> calls() const;
  size_t pending_answers() const;
  // The text of the last request, "" when none.
  std::u16string last_text() const;

  TModalResult MessageDlg(const MessageDlgRequest& request) override;
  TModalResult MessageBox(const MessageBoxRequest& request) override;
  DlgBoxResult ShowDlgBox(const DlgBoxSpec& spec) override;

 private:
  bool Next(DlgBoxResult* answer);

  mutable std::mutex mutex_;
  std::deque<DlgBoxResult> answers_;
  std::vector<Call> calls_;
};

}  // namespace zetgui
