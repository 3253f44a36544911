#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

constexpr std::string_view kNativeErrorEnding = " - Native error: ";

}  // namespace

EZORException::EZORException(int32_t native_error, std::string_view message)
    : native_error_(native_error) {
  std::string text(message);
  text += kNativeErrorEnding;
  text += zet::Format("%.5d", {native_error});
  message_ = std::make_shared<const std::string>(std::move(text));
}

EZORException::EZORException(int32_t native_error, std::string_view format,
                             std::initializer_list<zet::FormatArg> args)
    : EZORException(native_error, format,
                    std::span<const zet::FormatArg>(args.begin(), args.size())) {}

EZORException::EZORException(int32_t native_error, std::string_view format,
                             std::span<const zet::FormatArg> args)
    : native_error_(native_error) {
  std::string text;
  try {
    text = zet::Format(format, args);
  } catch (const zet::EFormatError&) {
    text = std::string(format) + " Arguments are invalid!";
  }
  text += kNativeErrorEnding;
  text += zet::Format("%5d", {native_error});
  message_ = std::make_shared<const std::string>(std::move(text));
}

}  // namespace zor
