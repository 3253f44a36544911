// Raising the framework's errors and routing exceptions that must not
// propagate to the application's handler.
#include "platform/dataset/db_error.h"

#include <mutex>
#include <utility>

#include "platform/dataset/component.h"

namespace zetdb {
namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

ExceptionHandler& Handler() {
  static ExceptionHandler h;
  return h;
}

}  // namespace

zet::AnsiString FormatMessage(std::string_view format, std::initializer_list<zet::FormatArg> args) {
  try {
    return zet::Format(format, args);
  } catch (const zet::EFormatError&) {
    return zet::AnsiString(format);
  }
}

void DatabaseError(const zet::AnsiString& message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(component->Name() + ": " + message);
  }
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<zet::FormatArg> args,
                      const TComponent* component) {
  DatabaseError(FormatMessage(format, args), component);
}

ExceptionHandler SetExceptionHandler(ExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

void HandleException(std::exception_ptr error) noexcept {
  ExceptionHandler h;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    h = Handler();
  }
  if (!h) return;
  try {
    h(error);
  } catch (...) {
    // A handler that raises has nowhere to report to; the error it was
    // given was already handed over.
  }
}

}  // namespace zetdb
