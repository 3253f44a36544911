// The preview control: a prepared report shown page by page.
//
// One page at a time stands in a scroll area at the chosen zoom (1.0: one
// screen pixel per report pixel); the mouse wheel scrolls it. The zoom
// modes page width and whole page fit the page into the visible area and
// follow the control's size. Thumbnails, when shown, list every page in a
// column at the left; choosing one shows that page. Page numbers are
// 1-based; a number beyond the last page shows the last, one below 1 the
// first.
//
// The control reads the report's prepared pages and does not own them;
// SetReport(nullptr) or Clear() lets go before the report changes them,
// except while the report is being prepared: then it shows only the pages
// that are complete (SetReadyPages), and the report only adds pages.
//
// Thumbnails are drawn when their place in the list comes into view, so a
// report of thousands of pages shows its list at once.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/report/report_page.h"

class QListWidget;
class QScrollArea;

namespace zetreport {

class TrpxPreview : public QWidget {
 public:
  enum TZoomMode { zmDefault, zmPageWidth, zmWholePage };

  explicit TrpxPreview(QWidget* parent = nullptr);
  ~TrpxPreview() override;

  // Shows the report's prepared pages from the first (null: nothing); only
  // the first `ready` of them while the report is still being prepared
  // (-1: all).
  void SetReport(const TrpxReport* report, int ready = -1);
  // More pages of the report being prepared are complete (-1: all are).
  void SetReadyPages(int ready);
  const TrpxReport* Report() const { return report_; }
  // Reads the pages again (after the report was prepared anew).
  void Refresh();
  void Clear() { SetReport(nullptr); }

  int PageNo() const { return page_no_; }
  int PageCount() const;
  void SetPageNo(int page);
  void First() { SetPageNo(1); }
  void Prior() { SetPageNo(page_no_ - 1); }
  void Next() { SetPageNo(page_no_ + 1); }
  void Last() { SetPageNo(PageCount()); }

  double Zoom() const { return zoom_; }
  // Sets a fixed zoom (0.25 .. 6) and the default zoom mode.
  void SetZoom(double zoom);
  TZoomMode ZoomMode() const { return zoom_mode_; }
  void SetZoomMode(TZoomMode mode);

  bool ThumbnailsVisible() const;
  void SetThumbnailsVisible(bool visible);

  // The page as the control draws it (for tests and for the page image).
  const TrpxReportPage* CurrentPage() const;

  std::function<void()> OnPageChanged;
  std::function<void()> OnClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PageWidget;
  void UpdatePage();
  void ApplyZoomMode();
  void FillThumbnails();
  void AddThumbnails();
  void DrawVisibleThumbnails();

  const TrpxReport* report_ = nullptr;
  int ready_ = -1;  // the pages shown while the report is prepared; -1 all
  int page_no_ = 0;
  double zoom_ = 1.0;
  TZoomMode zoom_mode_ = zmDefault;
  QScrollArea* scroll_ = nullptr;
  PageWidget* page_ = nullptr;
  QListWidget* thumbnails_ = nullptr;
};

}  // namespace zetreport
