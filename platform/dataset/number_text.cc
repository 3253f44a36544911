// The framework's errors over the shared number readers.
#include "platform/dataset/number_text.h"

#include "platform/dataset/db_error.h"

namespace zetdb {

// Wraps the shared Try readers so that text or a value they refuse raises EConvertError naming the
// input, instead of returning false.
double StrToFloat(std::string_view text, const zet::FormatSettings& fs) {
  double v = 0;
  if (!TryStrToFloat(text, v, fs)) throw EConvertError(FormatMessage(msg::kInvalidFloat, {text}));
  return v;
}

// Fetches the format settings at each call, so a change to them takes effect on the next
// conversion.
double StrToFloat(std::string_view text) { return StrToFloat(text, *zet::GetFormatSettings()); }

int64_t StrToInt64(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) throw EConvertError(FormatMessage(msg::kInvalidInteger, {text}));
  return v;
}

int32_t StrToInt(std::string_view text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) throw EConvertError(FormatMessage(msg::kInvalidInteger, {text}));
  return v;
}

// The message needs text, so the refused number is formatted first.
int64_t RoundToInt64(double value) {
  int64_t v = 0;
  if (!zet::TryRoundToInt64(value, v)) throw EConvertError(FormatMessage(msg::kInvalidInteger, {FloatToStr(value)}));
  return v;
}

}  // namespace zetdb
