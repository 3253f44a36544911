// Band sweeps over rectangle sets.
#include "pdf/emf_region.h"

#include <algorithm>
#include <cmath>

#include "pdf/emf_records.h"
#include "platform/richtext/emf_format.h"

namespace zetpdf {

namespace {

[[noreturn]] void TooLarge() { throw EEmfError(kEmfFormatError); }

// The intervals of `a` and `b` (sorted pairs) combined by `op`: a point is
// inside the result when op(inside a, inside b). One walk over both edge
// lists in order: each edge turns its list's inside on or off.
template <typename Op>
std::vector<double> CombineIntervals(const std::vector<double>& a, const std::vector<double>& b, Op op) {
  // `op(false, false)` has to be false, as it is for all four modes: then the last edge closes
  // what is open and `out` holds whole pairs. XOR of {0, 10} and {5, 15} gives {0, 5, 10, 15}.
  std::vector<double> out;
  out.reserve(a.size() + b.size());
  std::size_t ia = 0, ib = 0;
  bool in_a = false, in_b = false, open = false;
  while (ia < a.size() || ib < b.size()) {
    const double x = ib == b.size() || (ia < a.size() && a[ia] < b[ib]) ? a[ia] : b[ib];
    // Both lists pass every edge at x before `op` is asked, so edges that coincide leave no seam:
    // {0, 5} OR {5, 10} gives {0, 10}.
    for (; ia < a.size() && a[ia] == x; ++ia) in_a = !in_a;
    for (; ib < b.size() && b[ib] == x; ++ib) in_b = !in_b;
    const bool in = op(in_a, in_b);
    if (in != open) {
      out.push_back(x);
      open = in;
    }
  }
  return out;
}

bool Valid(const TRegionRect& r) {
  // The finite test is needed beside the order test: an infinite right edge would pass `right >
  // left`.
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom) && r.right > r.left && r.bottom > r.top;
}

}  // namespace

void TEmfRegionWork::Charge(std::uint64_t Units) {
  // Compared before subtracting, since the unsigned budget would wrap round to a huge one.
  if (Units > FLeft) TooLarge();
  FLeft -= Units;
}

// Bands must arrive from top to bottom, as only the last one is looked at for merging. An empty
// slab is dropped, and the gap it leaves keeps equal bands above and below it apart.
void TEmfRegion::Append(double Top, double Bottom, std::vector<double> Xs) {
  if (Xs.empty() || Bottom <= Top) return;
  if (!FBands.empty() && FBands.back().bottom == Top && FBands.back().xs == Xs) {
    FBands.back().bottom = Bottom;
    return;
  }
  // Reached only for a new band; lengthening the last one adds no rectangles.
  FRects += Xs.size() / 2;
  if (FRects > kMaxRects) TooLarge();
  FBands.push_back({Top, Bottom, std::move(Xs)});
}

TEmfRegion TEmfRegion::FromRect(double Left, double Top, double Right, double Bottom) {
  TEmfRegion out;
  if (Valid({Left, Top, Right, Bottom})) out.Append(Top, Bottom, {Left, Right});
  return out;
}

TEmfRegion TEmfRegion::FromRects(const std::vector<TRegionRect>& Rects, TEmfRegionWork& Work) {
  Work.Charge(Rects.size());
  std::vector<TRegionRect> rects;
  rects.reserve(Rects.size());
  for (const TRegionRect& r : Rects) {
    if (Valid(r)) rects.push_back(r);
  }
  std::vector<double> ys;
  ys.reserve(2 * rects.size());
  for (const TRegionRect& r : rects) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Sweep: rectangles sorted by top enter the active list at their top
  // and leave it at their bottom.
  std::sort(rects.begin(), rects.end(), [](const TRegionRect& a, const TRegionRect& b) { return a.top < b.top; });
  TEmfRegion out;
  // Points into `rects`, which must not be sorted or resized from here on.
  std::vector<const TRegionRect*> active;
  std::size_t next = 0;
  // Between neighbouring ys no rectangle starts or ends, so one interval list describes the whole
  // slab. Writing `k + 1 <` also copes with an empty `ys`, where `size() - 1` would wrap.
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y0 = ys[k], y1 = ys[k + 1];
    while (next < rects.size() && rects[next].top <= y0) active.push_back(&rects[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](const TRegionRect* r) { return r->bottom <= y0; }),
                 active.end());
    // The sum over all slabs can grow with the square of the rectangle count, so each slab is paid
    // for before its spans are built; the 1 covers slabs with nothing active.
    Work.Charge(active.size() + 1);
    std::vector<std::pair<double, double>> spans;
    spans.reserve(active.size());
    for (const TRegionRect* r : active) spans.emplace_back(r->left, r->right);
    std::sort(spans.begin(), spans.end());
    std::vector<double> xs;
    for (const auto& [l, r] : spans) {
      // Sorted by left edge, a span can only extend the last interval or start a new one. Touching
      // spans join, and `max` keeps a nested span from shrinking it: (0, 10), (2, 4), (10, 12)
      // give {0, 12}.
      if (!xs.empty() && l <= xs.back()) {
        xs.back() = std::max(xs.back(), r);
      } else {
        xs.push_back(l);
        xs.push_back(r);
      }
    }
    out.Append(y0, y1, std::move(xs));
  }
  return out;
}

TEmfRegion TEmfRegion::Combine(const TEmfRegion& Other, std::uint32_t Mode, TEmfRegionWork& Work) const {
  switch (Mode) {
    case zetemf::RGN_COPY: return Other;
    case zetemf::RGN_AND: case zetemf::RGN_OR: case zetemf::RGN_XOR: case zetemf::RGN_DIFF: break;
    default: return {};
  }
  // Two edges per band, the number of ys collected below.
  Work.Charge(2 * (FBands.size() + Other.FBands.size()));
  std::vector<double> ys;
  for (const TEmfRegion* r : {this, &Other}) {
    for (const Band& b : r->FBands) {
      ys.push_back(b.top);
      ys.push_back(b.bottom);
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Static so that the references `a` and `b` can bind to it where an operand has no band.
  static const std::vector<double> kNone;
  TEmfRegion out;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y0 = ys[k], y1 = ys[k + 1];
    while (ia < FBands.size() && FBands[ia].bottom <= y0) ++ia;
    while (ib < Other.FBands.size() && Other.FBands[ib].bottom <= y0) ++ib;
    // The skipping loops leave a band ending below y0; if it also starts at or above y0 it spans
    // the slab, because its own edges are among the ys.
    const std::vector<double>& a = ia < FBands.size() && FBands[ia].top <= y0 ? FBands[ia].xs : kNone;
    const std::vector<double>& b =
        ib < Other.FBands.size() && Other.FBands[ib].top <= y0 ? Other.FBands[ib].xs : kNone;
    Work.Charge(a.size() + b.size() + 1);
    std::vector<double> xs;
    switch (Mode) {
      case zetemf::RGN_AND: xs = CombineIntervals(a, b, [](bool p, bool q) { return p && q; }); break;
      case zetemf::RGN_OR: xs = CombineIntervals(a, b, [](bool p, bool q) { return p || q; }); break;
      case zetemf::RGN_XOR: xs = CombineIntervals(a, b, [](bool p, bool q) { return p != q; }); break;
      // Only RGN_DIFF gets here, the first switch having returned for other modes.
      default: xs = CombineIntervals(a, b, [](bool p, bool q) { return p && !q; }); break;
    }
    // Slabs cut only by the other operand's edges grow together again here when their intervals
    // match.
    out.Append(y0, y1, std::move(xs));
  }
  return out;
}

TEmfRegion TEmfRegion::Offset(double Dx, double Dy) const {
  if (!std::isfinite(Dx) || !std::isfinite(Dy)) return *this;
  // Copying keeps `FRects` right, as a shift changes no interval count.
  TEmfRegion out = *this;
  for (Band& b : out.FBands) {
    b.top += Dy;
    b.bottom += Dy;
    for (double& x : b.xs) x += Dx;
  }
  return out;
}

std::vector<TRegionRect> TEmfRegion::Rects() const {
  std::vector<TRegionRect> out;
  for (const Band& b : FBands) {
    for (std::size_t i = 0; i + 1 < b.xs.size(); i += 2) out.push_back({b.xs[i], b.top, b.xs[i + 1], b.bottom});
  }
  return out;
}

// Comparing bands is enough because of the canonical form: (0, 0, 10, 5) with (0, 5, 10, 10) is
// stored as the same single band as (0, 0, 10, 10).
bool TEmfRegion::operator==(const TEmfRegion& Other) const { return FBands == Other.FBands; }

}  // namespace zetpdf
