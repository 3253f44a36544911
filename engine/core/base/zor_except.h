// EZORException: the one exception that engine code raises.
//
// Its message is English text that always ends in " - Native error: " and a
// numeric code. Every raise site passes a code of its own, so callers can
// recognise one particular failure by NativeError() without parsing text.
//
// Two constructors build the message differently, and both forms are part of
// what users and callers see:
//   EZORException(code, text)        text + " - Native error: " + "%.5d" of code
//   EZORException(code, format, args)
//                                    Format(format, args) + " - Native error: "
//                                    + "%5d" of code
// The second form never fails on a bad format: when the format text does not
// fit its arguments, the text is the format text itself followed by
// " Arguments are invalid!".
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

#include "platform/text/format.h"

namespace zor {

class EZORException : public std::exception {
 public:
  EZORException(int32_t native_error, std::string_view message);
  EZORException(int32_t native_error, std::string_view format,
                std::initializer_list<zet::FormatArg> args);
  EZORException(int32_t native_error, std::string_view format,
                std::span<const zet::FormatArg> args);

  // Copies share the message. There is no move: a moved-from exception
  // would have no message left to show.
  EZORException(const EZORException&) noexcept = default;
  EZORException& operator=(const EZORException&) noexcept = default;

  // The whole message, code ending included (Windows-1252 text).
  const char* what() const noexcept override { return message_->c_str(); }
  const std::string& Message() const noexcept { return *message_; }
  int32_t NativeError() const noexcept { return native_error_; }

 private:
  std::shared_ptr<const std::string> message_;
  int32_t native_error_;
};

}  // namespace zor
