// A scriptable password dialog for tests: it records every request and
// answers from a queue the test fills (a password for OK, nothing for
// Cancel); a request that finds the queue empty is cancelled.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/password_seam.h"

namespace zetgui {

class FakePasswordSeam : public PasswordSeam {
 public:
  void AnswerOk(std::u16string password);
  void AnswerCancel();

  // The name lines of the requests so far.
  std::vector<std::u16string> requests() const;

  bool AskDatabasePassword(const std::u16string& name_text, std::u16string& password) override;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::u16string>> answers_;
  std::vector<std::u16string> requests_;
};

}  // namespace zetgui
