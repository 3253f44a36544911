/*
 * Reads and changes the process environment through getenv, setenv and unsetenv, each call
 * checking its name first and then holding one shared mutex; a bad name reads as unset but makes a
 * change throw EINVAL.
 */
#include "platform/os/environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/os/os_error.h"

namespace zet {

namespace {

std::mutex& EnvironmentMutex() {
  static std::mutex mutex;
  return mutex;
}

bool IsValidName(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> GetEnvironmentVariable(const std::string& name) {
  if (!IsValidName(name)) return std::nullopt;
  std::lock_guard<std::mutex> guard(EnvironmentMutex());
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // The copy is made before the guard is released, because a later setenv may invalidate the
  // pointer.
  return std::string(value);
}

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
  // setenv would stop at an embedded NUL and store "a\0b" as "a", so such a value is refused.
  if (!IsValidName(name) || value.find('\0') != std::string::npos) {
    throw OsError("set environment variable", name, EINVAL);
  }
  std::lock_guard<std::mutex> guard(EnvironmentMutex());
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    throw OsError("set environment variable", name, errno);
  }
}

void UnsetEnvironmentVariable(const std::string& name) {
  if (!IsValidName(name)) throw OsError("unset environment variable", name, EINVAL);
  std::lock_guard<std::mutex> guard(EnvironmentMutex());
  if (unsetenv(name.c_str()) != 0) throw OsError("unset environment variable", name, errno);
}

}  // namespace zet
