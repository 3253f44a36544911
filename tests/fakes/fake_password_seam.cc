/*
 * Answers password requests from a queue of optionals, oldest first.
 */
#include "tests/fakes/fake_password_seam.h"

namespace zetgui {

void FakePasswordSeam::AnswerOk(std::u16string password) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.emplace_back(std::move(password));
}

void FakePasswordSeam::AnswerCancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty optional means Cancel and differs from an empty password, for which
  // AskDatabasePassword still returns true.
  answers_.emplace_back(std::nullopt);
}

std::vector<std::u16string> FakePasswordSeam::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool FakePasswordSeam::AskDatabasePassword(const std::u16string& name_text, std::u16string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(name_text);
  if (answers_.empty()) return false;
  std::optional<std::u16string> answer = std::move(answers_.front());
  answers_.pop_front();
  // A queued cancel has used up its entry by now, and `password` keeps the caller's value.
  if (!answer) return false;
  password = std::move(*answer);
  return true;
}

}  // namespace zetgui
