// EZORException: the one exception that engine code raises.
//
// Its message is English text that always ends in " - Native error: " and a
// numeric code. Every raise site passes a code of its own from the error
// registry (zor_error_codes.h), so callers can recognise one particular
// failure by NativeError() without parsing text.
//
// Two forms build the message differently, and both are part of what users
// and callers see:
//   EZORException(error)             text + " - Native error: " + "%.5d" of code
//   EZORException(error, args)       Format(text, args) + " - Native error: "
//                                    + "%5d" of code
// The text is the registry entry's. The formatted form never fails on a bad
// format: when the text does not fit its arguments, the message is the text
// itself followed by " Arguments are invalid!".
//
// The checked operations (stream, database file and metadata field reads and
// writes) raise the code their caller gives them with a text of their own
// that says what went wrong; they use the forms with an explicit text, which
// are otherwise the same. Constructors take only registry entries, never a
// bare number, so no raise site can bypass the registry.
//
// The message is immutable and shared between copies, so copying is cheap,
// never throws, and copies may be read from several threads at once.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "platform/text/format.h"

namespace zor {

class EZORException : public std::exception {
 public:
  explicit EZORException(const ZORError& error);
  EZORException(const ZORError& error, std::initializer_list<zet::FormatArg> args);
  EZORException(const ZORError& error, std::span<const zet::FormatArg> args);
  // With a text of the raise site's own instead of the entry's.
  EZORException(const ZORError& error, std::string_view message);
  EZORException(const ZORError& error, std::string_view format, std::initializer_list<zet::FormatArg> args);
  EZORException(const ZORError& error, std::string_view format, std::span<const zet::FormatArg> args);

  // Copies share the message. There is no move: a moved-from exception
  // would have no message left to show.
  EZORException(const EZORException&) noexcept = default;
  EZORException& operator=(const EZORException&) noexcept = default;

  // The whole message, code ending included (Windows-1252 text).
  const char* what() const noexcept override { return message_->c_str(); }
  const std::string& Message() const noexcept { return *message_; }
  // The message without its code ending, for a caller that puts the
  // failure into a message of its own.
  std::string_view Text() const noexcept { return std::string_view(*message_).substr(0, text_length_); }
  int32_t NativeError() const noexcept { return native_error_; }

 private:
  void SetMessage(std::string text, const char* code_format, int32_t code);

  std::shared_ptr<const std::string> message_;
  size_t text_length_ = 0;
  int32_t native_error_;
};

// Where the engine meets a failure that the platform's own routines report
// with their conversion and arithmetic errors (a date that cannot be
// encoded, a text that is no number, an integer result beyond its type, an
// invalid floating-point operation), it raises one of these kinds instead,
// with a code of the site's own. A caller that answers all of one kind in
// one way (a value conversion turns each into its cast error 30051) catches
// the kind; every other caller sees an EZORException like any other.
class EConvertError : public EZORException {
 public:
  using EZORException::EZORException;
};
class EIntOverflow : public EZORException {
 public:
  using EZORException::EZORException;
};
class EInvalidOp : public EZORException {
 public:
  using EZORException::EZORException;
};

// `message` without the code ending an EZORException gives its message
// (" - Native error: " and the code), when it has one: the text a wrapper
// passes on under a code of its own, so the message names one code.
std::string_view WithoutNativeErrorEnding(std::string_view message);

// A file that cannot be opened because another connection (of this
// process or another) holds it for itself, as a repair or a compaction
// does: 30364 like every failed open of a database file, told apart by its
// kind, so a caller can say that the file is busy and offer to try again.
class EZORFileInUse : public EZORException {
 public:
  using EZORException::EZORException;
};

}  // namespace zor
