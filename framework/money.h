// Money helpers: rounding to a step, the near-zero test and the German digit
// words printed on receipts.
//
// Amounts are rounded the way the processor does by default: the value is
// divided by the step in extended precision (80-bit long double), rounded to
// the nearest integer with ties to the even neighbour, and multiplied back.
// A value whose binary form lies just below a half step (1.005 is
// 1.00499999999999989...) therefore rounds down, exactly as before.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// `value` rounded to a multiple of `step` (0 means 0.01), ties to even.
double RoundStep(long double value, long double step);

// True when -0.001 < value < 0.001.
bool NearZero(double value);

// "** " + the words of the amount's integer digits joined by "-" + " **";
// a minus sign adds no word but keeps its "-" ("** -eins-zwei **" for -12).
// The text is read with the tolerant integer conversion over 64 bits, so
// "21.62" gives the words of 21.
WideString ZahlWort(std::u16string_view amount);
// The same for a number: its integer part, in full, never in exponent form.
WideString ZahlWort(long double amount);

}  // namespace zetfw
