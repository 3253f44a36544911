// Numbers and small geometry shared by everything that writes PDF content.
//
// Every coordinate, width and colour component in a page's content goes
// through PdfNumber or PdfFixed, so their output is the number syntax of the
// whole file. They never consult the locale: the digits come from
// std::to_chars (exact, "C" notation) and the rounding is done on those
// digits with integer arithmetic.
#pragma once

#include <string>

#include "platform/report/report_view.h"

namespace zetpdf {

using zetreport::TrpxPoint;
using zetreport::TrpxRect;

// `Value` in fixed notation with exactly `Digits` decimals (0..18; values
// outside are clamped). The value is taken to 18 significant digits and then
// rounded at the last requested decimal, halves away from zero. "." is the
// separator, there is no grouping, a magnitude below 1 has the integer digit
// "0", and "-" is written only when the rounded value is not zero. Infinite
// and NaN values, which have no PDF form, are written as zero.
std::string PdfFixed(long double Value, int Digits);

// PdfFixed, then trailing zeros of the fraction and a bare "." removed:
// PdfNumber(12.5, 3) is "12.5", PdfNumber(-0.0004, 3) is "0".
std::string PdfNumber(long double Value, int Digits);

// PdfNumber(X, 3), a blank, PdfNumber(Y, 3).
std::string PdfPair(long double X, long double Y);
std::string PdfPoint(const TrpxPoint& Point);

// A rotation about a centre, for rotated content.
class TRotation2D {
 public:
  // Prepares a rotation by `Radian` about `Center` and sets Matrix.
  void Init(long double Radian, const TrpxPoint& Center);
  // `DP` rotated about the centre.
  TrpxPoint Turn(const TrpxPoint& DP) const;
  // PdfPoint(Turn(DP)).
  std::string Turn2Str(const TrpxPoint& DP) const;
  // The six operands of a "cm" matrix for the rotation, each with exactly
  // four decimals, separated by blanks. The centre maps to itself.
  const std::string& Matrix() const { return FMatrix; }

 private:
  TrpxPoint FCenter;
  std::string FMatrix;
  long double Sinus = 0;
  long double Cosinus = 1;
  long double C1 = 0;
  long double C2 = 0;
};

// True when `View` is a transparent picture view holding a PNG whose
// transparency is by bit or partial.
bool HasTransparentPng(const zetreport::TrpxComponent& View);

// The area a view paints, report pixels: Left and Top absolute, Width and
// Height without the drop shadow, Right = Left + Width, Bottom = Top + Height.
struct TPdfViewArea {
  long double Left = 0, Top = 0, Width = 0, Height = 0, Right = 0, Bottom = 0;
};
TPdfViewArea PdfViewArea(const zetreport::TrpxView& View);

// Whether `View` is a shape view whose kind is in `Kinds`.
bool IsShapeKind(const zetreport::TrpxComponent& View, zetreport::TrpxShapeKinds Kinds);
// A shape view with a closed outline (every kind but the two diagonals).
bool IsClosedShape(const zetreport::TrpxComponent& View);

}  // namespace zetpdf
