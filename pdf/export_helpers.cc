// Number formatting on decimal digits.
//
// std::to_chars gives the exact value correctly rounded to 18 significant
// digits ("d.ddddddddddddddddde+x"), independent of the locale. Rounding to
// the requested decimals is then an increment on that digit string, so no
// binary arithmetic can turn 0.125 into 0.12 or 1.0005 into 1.000.
#include "pdf/export_helpers.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zetpdf {

namespace {

constexpr int kSignificant = 18;

// The magnitude of `value` rounded to `digits` decimals, as the decimal
// digits of an integer K with |value| ~ K / 10^digits (no leading zeros,
// "0" for zero).
std::string RoundedDigits(long double value, int digits) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, kSignificant - 1);
  assert(res.ec == std::errc());
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  // text: d '.' 17 digits 'e' sign exponent
  std::string mantissa;
  mantissa.reserve(kSignificant);
  std::size_t pos = 0;
  for (; pos < text.size() && text[pos] != 'e'; ++pos) {
    if (text[pos] != '.') mantissa.push_back(text[pos]);
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  if (mantissa.find_first_not_of('0') == std::string::npos) return "0";
  // Number of mantissa digits that lie at or above the last kept decimal.
  const long kept = static_cast<long>(exponent) + 1 + digits;
  std::string k;
  if (kept < 0) return "0";
  if (kept >= static_cast<long>(mantissa.size())) {
    k = mantissa;
    k.append(static_cast<std::size_t>(kept) - mantissa.size(), '0');
    return k;
  }
  k = mantissa.substr(0, static_cast<std::size_t>(kept));
  if (mantissa[static_cast<std::size_t>(kept)] >= '5') {
    // Increment the kept digits, carrying; "" + 1 is "1".
    int i = static_cast<int>(k.size()) - 1;
    while (i >= 0 && k[static_cast<std::size_t>(i)] == '9') {
      k[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      k.insert(k.begin(), '1');
    } else {
      ++k[static_cast<std::size_t>(i)];
    }
  }
  const std::size_t first = k.find_first_not_of('0');
  return first == std::string::npos ? "0" : k.substr(first);
}

// The digits of |value| x 10^digits rounded to a whole number, straight from
// the binary value, when that cannot differ from rounding its 18-digit
// decimal form: the scaled value is well inside the exact integer range and
// not within a millionth of a half. Empty otherwise.
std::string QuickRoundedDigits(long double value, int digits) {
  static constexpr long double kPowers[] = {1, 10, 100, 1000, 10000};
  if (digits > 4) return {};
  const long double scaled = std::fabs(value) * kPowers[digits];
  if (!(scaled < 1e15L)) return {};
  const long double whole = std::floor(scaled);
  const long double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5L) < 1e-6L) return {};
  const auto k = static_cast<unsigned long long>(whole) + (fraction > 0.5L ? 1 : 0);
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, k);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string PdfFixed(long double Value, int Digits) {
  Digits = std::clamp(Digits, 0, 18);
  if (!std::isfinite(Value)) Value = 0;
  std::string k = QuickRoundedDigits(Value, Digits);
  if (k.empty()) k = RoundedDigits(Value, Digits);
  const bool negative = std::signbit(Value) && k != "0";
  std::string int_part, frac_part;
  const std::size_t d = static_cast<std::size_t>(Digits);
  if (k.size() > d) {
    int_part = k.substr(0, k.size() - d);
    frac_part = k.substr(k.size() - d);
  } else {
    int_part = "0";
    frac_part = std::string(d - k.size(), '0') + k;
  }
  if (k == "0") frac_part.assign(d, '0');
  std::string out;
  out.reserve(int_part.size() + frac_part.size() + 2);
  if (negative) out.push_back('-');
  out += int_part;
  if (Digits > 0) {
    out.push_back('.');
    out += frac_part;
  }
  return out;
}

std::string PdfNumber(long double Value, int Digits) {
  std::string s = PdfFixed(Value, Digits);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string PdfPair(long double X, long double Y) {
  return PdfNumber(X, 3) + " " + PdfNumber(Y, 3);
}

std::string PdfPoint(const TrpxPoint& Point) { return PdfPair(Point.X, Point.Y); }

void TRotation2D::Init(long double Radian, const TrpxPoint& Center) {
  FCenter = Center;
  Sinus = std::sin(Radian);
  Cosinus = std::cos(Radian);
  const long double cx = Center.X, cy = Center.Y;
  C1 = cx - cx * Cosinus + cy * Sinus;
  C2 = cy - cx * Sinus - cy * Cosinus;
  FMatrix = PdfFixed(Cosinus, 4) + " " + PdfFixed(Sinus, 4) + " " + PdfFixed(-Sinus, 4) + " " +
            PdfFixed(Cosinus, 4) + " " + PdfFixed(C1, 4) + " " + PdfFixed(C2, 4);
}

TrpxPoint TRotation2D::Turn(const TrpxPoint& DP) const {
  const long double dx = DP.X - FCenter.X, dy = DP.Y - FCenter.Y;
  return {FCenter.X + dx * Cosinus + dy * Sinus, FCenter.Y - dx * Sinus + dy * Cosinus};
}

std::string TRotation2D::Turn2Str(const TrpxPoint& DP) const { return PdfPoint(Turn(DP)); }

bool HasTransparentPng(const zetreport::TrpxComponent& View) {
  const auto* picture = dynamic_cast<const zetreport::TrpxPictureView*>(&View);
  if (picture == nullptr || !picture->Transparent) return false;
  const zetreport::TrpxPicture& p = picture->Picture;
  if (p.Kind != zetreport::gkPng || p.Empty()) return false;
  return p.PngTransparency == zetreport::ptmBit || p.PngTransparency == zetreport::ptmPartial;
}

TPdfViewArea PdfViewArea(const zetreport::TrpxView& View) {
  TPdfViewArea a;
  a.Left = View.ZorLeft;
  a.Top = View.ZorTop;
  a.Width = View.Width - View.ShadowSize();
  a.Height = View.Height - View.ShadowSize();
  a.Right = a.Left + a.Width;
  a.Bottom = a.Top + a.Height;
  return a;
}

bool IsShapeKind(const zetreport::TrpxComponent& View, zetreport::TrpxShapeKinds Kinds) {
  const auto* shape = dynamic_cast<const zetreport::TrpxShapeView*>(&View);
  return shape != nullptr && Kinds.Contains(shape->Shape);
}

bool IsClosedShape(const zetreport::TrpxComponent& View) {
  using namespace zetreport;
  return IsShapeKind(View, {skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond});
}

}  // namespace zetpdf
