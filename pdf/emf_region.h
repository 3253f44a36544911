// Clip regions of a metafile's playback: sets of axis-parallel rectangles
// in the metafile's device units.
//
// A region is kept in a canonical band form: horizontal bands from top to
// bottom, none overlapping, each a sorted list of disjoint x intervals, and
// no two touching bands with the same intervals. Every operation builds a
// new region from its operands by sweeping their band edges, so a region
// is never changed once made: the drawing states that share one (a saved
// state and its copy) can never see each other's changes.
//
// The regions come from untrusted metafiles, and combining regions can
// multiply their rectangles (n strips XOR n strips make n^2). So a region
// holds at most kMaxRects rectangles, and every operation counts the work
// it does against a TEmfRegionWork that its player sized by the metafile's
// length. Building a larger region or working past the limit raises
// EEmfError (kEmfFormatError), before anything of that size is allocated.
#pragma once

#include <cstdint>
#include <vector>

namespace zetpdf {

struct TRegionRect {
  double left = 0, top = 0, right = 0, bottom = 0;  // right > left, bottom > top
};

// The region work one metafile may cost, in interval edges handled.
class TEmfRegionWork {
 public:
  explicit TEmfRegionWork(std::uint64_t Limit) : FLeft(Limit) {}
  // Counts `Units` of work; raises EEmfError (kEmfFormatError) past the
  // limit.
  void Charge(std::uint64_t Units);

 private:
  std::uint64_t FLeft;
};

class TEmfRegion {
 public:
  static constexpr std::size_t kMaxRects = 8192;

  TEmfRegion() = default;  // empty
  // The union of the rectangles; empty and inverted ones count as nothing.
  static TEmfRegion FromRects(const std::vector<TRegionRect>& Rects, TEmfRegionWork& Work);
  static TEmfRegion FromRect(double Left, double Top, double Right, double Bottom);

  // This region combined with `Other` by a region mode (RGN_AND, RGN_OR,
  // RGN_XOR, RGN_DIFF: this first; RGN_COPY: `Other`); any other mode
  // gives an empty region.
  TEmfRegion Combine(const TEmfRegion& Other, std::uint32_t Mode, TEmfRegionWork& Work) const;
  TEmfRegion Offset(double Dx, double Dy) const;

  bool Empty() const { return FBands.empty(); }
  std::size_t RectCount() const { return FRects; }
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
  std::size_t FRects = 0;  // the intervals of all bands
};

}  // namespace zetpdf
