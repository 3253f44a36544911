/*
 * Answers message dialogs where there are no windows, and maps buttons to modal results. Each
 * headless dialog prints its text and returns at once with a declining or closing answer, so a
 * caller's question is never answered with Yes.
 */
#include "platform/gui/message_seam.h"

#include <cstdio>
#include <string>

#include "platform/text/codepage.h"

namespace zetgui {

namespace {

// Without windows the text goes to standard error and the answer is the one
// Escape would give; nobody is asked, so nothing waits.
class HeadlessMessageSeam : public MessageSeam {
 public:
  TModalResult MessageDlg(const MessageDlgRequest& request) override {
    Print(request.text);
    return EscapeResult(request.buttons);
  }
  TModalResult MessageBox(const MessageBoxRequest& request) override {
    Print(request.caption.empty() ? request.text : request.caption + u": " + request.text);
    return request.yes_no ? mrNo : mrOk;
  }
  DlgBoxResult ShowDlgBox(const DlgBoxSpec& spec) override {
    Print(spec.message);
    // No texts come back even when the spec has input fields, so look at the result before reading
    // them by position.
    return DlgBoxResult{mrCancel, {}};
  }

 private:
  static void Print(const std::u16string& text) {
    std::string line = zet::WideToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
    case TMsgDlgBtn::mbAll: return mrAll;
    case TMsgDlgBtn::mbNoToAll: return mrNoToAll;
    case TMsgDlgBtn::mbYesToAll: return mrYesToAll;
    case TMsgDlgBtn::mbHelp: return mrHelp;
    case TMsgDlgBtn::mbClose: return mrClose;
  }
  // Reached only by a value that is none of the enumerators, since the switch names each of them.
  return mrNone;
}

TModalResult EscapeResult(TMsgDlgButtons buttons) {
  if (buttons.Contains(TMsgDlgBtn::mbCancel)) return mrCancel;
  if (buttons.Contains(TMsgDlgBtn::mbNo)) return mrNo;
  if (buttons.Contains(TMsgDlgBtn::mbOK)) return mrOk;
  // Also the answer for an empty set or for Abort and Retry alone, so mrCancel can come back
  // without a Cancel button.
  return mrCancel;
}

std::shared_ptr<MessageSeam> MessageSeam::MakeHeadless() {
  return std::make_shared<HeadlessMessageSeam>();
}

}  // namespace zetgui
