/*
 * Builds the engine's exception message as text, a fixed ending and the native code, and can cut
 * that ending off again. The constructors funnel into two, one for finished text and one for a
 * format with arguments, and both finish in SetMessage.
 */
#include "engine/core/base/zor_except.h"

#include "engine/core/base/zor_error_codes.h"

namespace zor {
namespace {

constexpr std::string_view kNativeErrorEnding = " - Native error: ";

}  // namespace

EZORException::EZORException(const ZORError& error) : EZORException(error, error.Text) {}

EZORException::EZORException(const ZORError& error, std::initializer_list<zet::FormatArg> args)
    : EZORException(error, error.Text, args) {}

EZORException::EZORException(const ZORError& error, std::span<const zet::FormatArg> args)
    : EZORException(error, error.Text, args) {}

// The message is never formatted, so a percent sign in it stays. The code is zero-padded: 2011
// shows as 02011.
EZORException::EZORException(const ZORError& error, std::string_view message) : native_error_(error.Code) {
  SetMessage(std::string(message), "%.5d", error.Code);
}

EZORException::EZORException(const ZORError& error, std::string_view format, std::initializer_list<zet::FormatArg> args)
    : EZORException(error, format, std::span<const zet::FormatArg>(args.begin(), args.size())) {}

EZORException::EZORException(const ZORError& error, std::string_view format, std::span<const zet::FormatArg> args)
    : native_error_(error.Code) {
  std::string text;
  // A format that does not match its arguments must not replace the error being raised, so the raw
  // format is kept.
  try {
    text = zet::Format(format, args);
  } catch (const zet::EFormatError&) {
    text = std::string(format) + " Arguments are invalid!";
  }
  SetMessage(std::move(text), "%5d", error.Code);
}

void EZORException::SetMessage(std::string text, const char* code_format, int32_t code) {
  // Taken before the ending is appended, so it marks where the bare text stops.
  text_length_ = text.size();
  text += kNativeErrorEnding;
  text += zet::Format(code_format, {code});
  message_ = std::make_shared<const std::string>(std::move(text));
}

std::string_view WithoutNativeErrorEnding(std::string_view message) {
  // Searches from the back, so an earlier ending quoted inside the text survives.
  const size_t ending = message.rfind(kNativeErrorEnding);
  if (ending == std::string_view::npos) return message;
  const std::string_view code = message.substr(ending + kNativeErrorEnding.size());
  // Spaces are accepted because "%5d" pads short codes with them, but at least one digit is
  // required.
  const bool numeric = !code.empty() && code.find_first_not_of(" -0123456789") == std::string_view::npos &&
                       code.find_first_of("0123456789") != std::string_view::npos;
  return numeric ? message.substr(0, ending) : message;
}

}  // namespace zor
