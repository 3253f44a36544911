// Prepared pages and the report that holds them.
//
// A prepared page knows its paper (millimetres), orientation and margins and
// owns its views in drawing order. Its size in report pixels follows from the
// paper: 96 pixels per inch, so an A4 page is about 793.7 by 1122.5 pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_outline.h"
#include "platform/report/report_view.h"

namespace zetreport {

enum TPrinterOrientation : std::uint8_t { poPortrait, poLandscape };

// Report pixels per millimetre (96 per inch).
inline constexpr long double kPixelsPerMM = 96.0L / 25.4L;

class TrpxReportPage : public TrpxComponent {
 public:
  std::string ClassName() const override { return "TrpxReportPage"; }

  // Paper size in millimetres as the page is oriented: a landscape page has
  // the longer side as its width.
  long double PaperWidth = 210;
  long double PaperHeight = 297;
  // Margins in millimetres.
  long double LeftMargin = 10;
  long double RightMargin = 10;
  long double TopMargin = 10;
  long double BottomMargin = 10;
  bool MirrorMargins = false;  // odd pages swap left and right margins
  TColor Color = clNone;       // the page colour
  TrpxFrame Frame;             // frame around the printable area

  TPrinterOrientation Orientation() const { return orientation_; }
  // Changing the orientation swaps the paper's width and height.
  void SetOrientation(TPrinterOrientation o);

  // Page size in report pixels.
  long double Width() const { return PaperWidth * kPixelsPerMM; }
  long double Height() const { return PaperHeight * kPixelsPerMM; }

  // The views in drawing order; the page owns them.
  const std::vector<std::unique_ptr<TrpxComponent>>& Objects() const { return objects_; }
  // Appends a view and returns it, for filling in.
  template <typename T>
  T& Add() {
    auto obj = std::make_unique<T>();
    T& ref = *obj;
    objects_.push_back(std::move(obj));
    return ref;
  }
  void Add(std::unique_ptr<TrpxComponent> obj) { objects_.push_back(std::move(obj)); }

 private:
  TPrinterOrientation orientation_ = poPortrait;
  std::vector<std::unique_ptr<TrpxComponent>> objects_;
};

class TrpxPreparedPages {
 public:
  int Count() const { return static_cast<int>(pages_.size()); }
  // Page `index` (0-based); the index must be below Count().
  TrpxReportPage& Page(int index) const;
  TrpxReportPage& AddPage();
  void Clear() { pages_.clear(); }
  // Drops the last page (nothing when there is none).
  void RemoveLast() {
    if (!pages_.empty()) pages_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<TrpxReportPage>> pages_;
};

class TrpxReport {
 public:
  TrpxPreparedPages PreparedPages;
  TrpxPreparedOutline Outline;  // the prepared report's outline
  TrpxAnchors Anchors;          // named places hyperlinks refer to
};

// The page-range text of an export ("1,3,5-12", "7-") turned into the
// 1-based numbers of the pages it selects, in the order given, each at most
// once and none outside 1..pageCount. A blank text selects every page. Items
// that are neither numbers nor ranges are ignored.
std::vector<int> ParsePageNumbers(const std::string& text, int pageCount);

}  // namespace zetreport
