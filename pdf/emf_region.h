// Clip regions of a metafile's playback: sets of axis-parallel rectangles
// in the metafile's device units.
//
// A region is kept in a canonical band form: horizontal bands from top to
// bottom, none overlapping, each a sorted list of disjoint x intervals, and
// no two touching bands with the same intervals. Every operation builds a
// new region from its operands by sweeping their band edges, so a region
// is never changed once made: the drawing states that share one (a saved
// state and its copy) can never see each other's changes.
#pragma once

#include <cstdint>
#include <vector>

namespace zetpdf {

struct TRegionRect {
  double left = 0, top = 0, right = 0, bottom = 0;  // right > left, bottom > top
};

class TEmfRegion {
 public:
  // Regions of more rectangles are taken as their bounding rectangle.
  static constexpr std::size_t kMaxRects = 8192;

  TEmfRegion() = default;  // empty
  // The union of the rectangles; empty and inverted ones count as nothing.
  static TEmfRegion FromRects(const std::vector<TRegionRect>& Rects);
  static TEmfRegion FromRect(double Left, double Top, double Right, double Bottom);

  // This region combined with `Other` by a region mode (RGN_AND, RGN_OR,
  // RGN_XOR, RGN_DIFF: this first; RGN_COPY: `Other`); any other mode
  // gives an empty region.
  TEmfRegion Combine(const TEmfRegion& Other, std::uint32_t Mode) const;
  TEmfRegion Offset(double Dx, double Dy) const;

  bool Empty() const { return FBands.empty(); }
  // The rectangles, band by band from the top, each band from the left.
  std::vector<TRegionRect> Rects() const;
  bool operator==(const TEmfRegion& Other) const;

 private:
  struct Band {
    double top = 0, bottom = 0;
    std::vector<double> xs;  // interval pairs [x0, x1), sorted
    bool operator==(const Band&) const = default;
  };
  void Append(double Top, double Bottom, std::vector<double> Xs);
  std::vector<Band> FBands;
};

}  // namespace zetpdf
