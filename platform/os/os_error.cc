/*
 * Composes the exceptions' message texts. The constructors here all end in the four-argument
 * OsError, which builds what() with Describe and also keeps the parts as fields, so a catcher can
 * rebuild the error with another path.
 */
#include "platform/os/os_error.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace zet {

namespace {

// "open", "/a" and "No such file" give "open '/a' failed: No such file"; an empty path drops the
// quoted part.
std::string Describe(const std::string& operation, const std::string& path,
                     const std::string& message) {
  std::string text = operation;
  if (!path.empty()) text += " '" + path + "'";
  text += " failed: " + message;
  return text;
}

}  // namespace

std::string SystemErrorText(int error) {
  return std::system_category().message(error);
}

OsError::OsError(std::string operation, std::string path, int error)
    : OsError(std::move(operation), std::move(path), error, SystemErrorText(error)) {}

// Bases are initialized before members, so Describe reads the strings before they are moved into
// the fields.
OsError::OsError(std::string operation, std::string path, int error, std::string message)
    : std::runtime_error(Describe(operation, path, message)),
      operation_(std::move(operation)),
      path_(std::move(path)),
      error_(error),
      system_message_(std::move(message)) {}

FileInUseError::FileInUseError(std::string operation, std::string path)
    : OsError(std::move(operation), std::move(path), EBUSY,
              "the file is in use by another open handle (" + SystemErrorText(EBUSY) + ")") {}

EndOfFileError::EndOfFileError(std::string path, int64_t offset, size_t requested,
                               size_t transferred)
    : OsError("read", std::move(path), 0,
              "end of file after " + std::to_string(transferred) + " of " +
                  std::to_string(requested) + " bytes at offset " + std::to_string(offset)),
      offset_(offset),
      requested_(requested),
      transferred_(transferred) {}

}  // namespace zet
