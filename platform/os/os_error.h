// Failures of the operating-system layer.
//
// Every call of this layer that can fail for a reason the caller did not
// cause (a missing file, a full disk, a broken handle) throws an OsError that
// names what was attempted, on which path, and the system's error number with
// its text. The engine turns these into its own exceptions and codes, so the
// layer keeps the raw facts and decides nothing about presentation.
//
// Three failures get their own types because callers branch on them:
//  - FileInUseError: a share-mode conflict (someone else has the file open in
//    a way that excludes us). The engine reports it as "cannot open".
//  - EndOfFileError: a read that must fill its buffer met the end of the
//    file first. It is not a system error (error() is 0); callers that treat
//    reading past the end as normal use File::ReadAt instead.
//  - FolderSyncError: a rename was made, but its folder could not be synced
//    afterwards: unlike any other failure of a rename, the new name is in
//    place (only a crash before the system writes the folder may undo it).
//
// Byte-range lock conflicts are not failures and never throw; see LockResult
// in file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zet {

class OsError : public std::runtime_error {
 public:
  // `error` is the errno value; the message is the system's text for it.
  OsError(std::string operation, std::string path, int error);
  // For failures the system does not describe (error may be 0): `message`
  // stands in for the system's text.
  OsError(std::string operation, std::string path, int error, std::string message);

  // The errno value, 0 when the failure carries no system error.
  int error() const { return error_; }
  // What was attempted: "open", "read", "write", "rename", ...
  const std::string& operation() const { return operation_; }
  // The file concerned (UTF-8), empty when none.
  const std::string& path() const { return path_; }
  // The system's text for error() (strerror), or the layer's own text.
  const std::string& system_message() const { return system_message_; }

 private:
  std::string operation_;
  std::string path_;
  int error_;
  std::string system_message_;
};

// The file is open elsewhere in a way that excludes this request (an
// exclusive open against any open, or any open against an exclusive one).
// error() is EBUSY.
class FileInUseError : public OsError {
 public:
  FileInUseError(std::string operation, std::string path);
};

// A read that had to fill its buffer reached the end of the file first.
class EndOfFileError : public OsError {
 public:
  EndOfFileError(std::string path, int64_t offset, size_t requested, size_t transferred);

  int64_t offset() const { return offset_; }
  size_t requested() const { return requested_; }
  // Bytes that were read (and stored at the front of the buffer).
  size_t transferred() const { return transferred_; }

 private:
  int64_t offset_;
  size_t requested_;
  size_t transferred_;
};

// A rename is done, but the folder that holds it could not be synced.
class FolderSyncError : public OsError {
 public:
  using OsError::OsError;
};

// The system's text for an errno value (thread-safe strerror).
std::string SystemErrorText(int error);

}  // namespace zet
