/*
 * Rounds amounts to a step and spells the digits of whole amounts as German words. Both ZahlWort
 * forms first reduce the amount to a string of digits and then share DigitWords.
 */
#include "framework/money.h"

#include <charconv>
#include <cmath>

#include "framework/text_convert.h"
#include "platform/text/codepage.h"

namespace zetfw {

namespace {

constexpr std::u16string_view kDigitWords[10] = {u"null", u"eins", u"zwei",   u"drei", u"vier",
                                                 u"f\u00FCnf", u"sechs", u"sieben", u"acht", u"neun"};

WideString DigitWords(std::u16string_view digits) {
  WideString words = u"** ";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) words += u'-';
    char16_t c = digits[i];
    if (c >= u'0' && c <= u'9') words += kDigitWords[c - u'0'];
  }
  words += u" **";
  return words;
}

}  // namespace

double RoundStep(long double value, long double step) {
  // The same cent a caller passes: the double 0.01, not the closer 0.01L.
  if (step == 0) step = 0.01;
  // With step 1, 2.5 gives 2 and 3.5 gives 4. The ties follow the floating-point rounding mode in
  // force, so code that changes the mode changes these results.
  long double quotient = value / step;
  return static_cast<double>(std::nearbyint(quotient) * step);
}

bool NearZero(double value) { return value > -0.001 && value < 0.001; }

WideString ZahlWort(std::u16string_view amount) { return DigitWords(IntStr(StrInt64(amount))); }

WideString ZahlWort(long double amount) {
  // Infinity and NaN have no digits and are spelled as zero.
  if (!std::isfinite(amount)) amount = 0;
  long double whole = std::trunc(amount);
  if (whole == 0) whole = 0;  // no "-0"
  // Fixed notation of an integral value prints every digit exactly.
  char buffer[5000];
  // The largest 80-bit value has 4933 digits, so the buffer also has room for a sign.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
  if (ec != std::errc()) return DigitWords(u"0");
  return DigitWords(zet::AnsiToWide(std::string_view(buffer, static_cast<size_t>(end - buffer))));
}

}  // namespace zetfw
