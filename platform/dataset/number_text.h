// Number text of the data-set framework: the shared conversions
// (platform/text/number_text.h, which describes the formats and what the
// readers accept) and the readers that raise the framework's
// EConvertError.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/number_text.h"

namespace zetdb {

using zet::ffCurrency;
using zet::ffExponent;
using zet::ffFixed;
using zet::ffGeneral;
using zet::ffNumber;
using zet::FloatToStr;
using zet::FloatToStrF;
using zet::FormatFloat;
using zet::IntToStr;
using zet::TFloatFormat;
using zet::TryStrToFloat;
using zet::TryStrToInt;
using zet::TryStrToInt64;

// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text, const zet::FormatSettings& fs);
double StrToFloat(std::string_view text);
// EConvertError "'%s' is not a valid integer value".
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(std::string_view text);

// Rounds to the nearest integer, ties to even, refusing values that do not
// fit (EConvertError with the value's text).
int64_t RoundToInt64(double value);

}  // namespace zetdb
