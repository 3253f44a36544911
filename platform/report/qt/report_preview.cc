// The preview control: a page widget in a scroll area and a thumbnail list.
#include "platform/report/qt/report_preview.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/report/qt/report_painter.h"

namespace zetreport {

namespace {

// Both limits bind the fitted zoom as well as a chosen one, so a fitted page can still be larger
// than a very small control.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 6.0;
constexpr int kPageMargin = 10;   // grey border around the page, pixels
constexpr double kThumbDpi = 10;  // thumbnails: about 80 pixels wide for A4
// A thumbnail's item holds true here once its picture is drawn.
constexpr int kThumbDrawnRole = Qt::UserRole;

}  // namespace

// Paints whatever the owner holds at that moment: page and zoom are read afresh in each paint
// event and not kept here. The owner therefore has to resize and update this widget after changing
// either, which UpdatePage does.
class TrpxPreview::PageWidget : public QWidget {
 public:
  explicit PageWidget(TrpxPreview& owner) : QWidget(nullptr), owner_(owner) {
    // Qt no longer clears the background with this attribute, so paintEvent must cover the whole
    // widget itself; its grey fill does that even when there is no page.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    const TrpxReportPage* page = owner_.CurrentPage();
    if (page == nullptr) return;
    const double z = owner_.zoom_;
    const QRectF paper(kPageMargin, kPageMargin, static_cast<double>(page->Width()) * z,
                       static_cast<double>(page->Height()) * z);
    p.fillRect(paper, Qt::white);
    // Moving before scaling keeps the margin at 10 screen pixels. The other way round it would
    // grow with the zoom, to 60 pixels at zoom 6.
    p.translate(paper.topLeft());
    p.scale(z, z);
    try {
      PaintPage(p, *page, TrpxPaintTarget::kPreview);
    } catch (...) {
      // A page that cannot be drawn stays blank; nothing may reach the
      // event loop from a paint event.
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (owner_.OnClick) owner_.OnClick();
    QWidget::mousePressEvent(event);
  }

 private:
  TrpxPreview& owner_;
};

TrpxPreview::TrpxPreview(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  thumbnails_ = new QListWidget(this);
  thumbnails_->setViewMode(QListView::IconMode);
  thumbnails_->setFlow(QListView::TopToBottom);
  thumbnails_->setWrapping(false);
  thumbnails_->setMovement(QListView::Static);
  thumbnails_->setFixedWidth(120);
  thumbnails_->setIconSize(QSize(90, 110));
  thumbnails_->hide();
  layout->addWidget(thumbnails_);
  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  // Created without a parent because the scroll area takes ownership in setWidget. Both must exist
  // before the UpdatePage call at the end of the constructor.
  page_ = new PageWidget(*this);
  scroll_->setWidget(page_);
  layout->addWidget(scroll_, 1);
  // Row -1 means no current item. The comparison with page_no_ ends the loop between list and
  // page: SetPageNo(5) stores 5 before it selects row 4, so the signal that follows finds nothing
  // to do.
  QObject::connect(thumbnails_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row + 1 != page_no_) SetPageNo(row + 1);
  });
  QObject::connect(thumbnails_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { DrawVisibleThumbnails(); });
  // The viewport gets its own resize and show events, which this control would not otherwise see;
  // they can bring undrawn thumbnails into view without any scrolling.
  thumbnails_->viewport()->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
  UpdatePage();
}

TrpxPreview::~TrpxPreview() = default;

void TrpxPreview::SetReport(const TrpxReport* report, int ready) {
  report_ = report;
  ready_ = ready;
  // PageCount reads report_ and ready_, so both are set first. Page 0 stands for nothing to show.
  page_no_ = PageCount() > 0 ? 1 : 0;
  if (ThumbnailsVisible()) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
  if (OnPageChanged) OnPageChanged();
}

void TrpxPreview::Refresh() {
  const int keep = page_no_;
  // Keeps the reader's place where possible: page 12 of a report that now has 8 pages becomes 8,
  // page 0 becomes 1 once there are pages, and an empty report gives 0.
  page_no_ = std::clamp(keep, PageCount() > 0 ? 1 : 0, PageCount());
  if (ThumbnailsVisible()) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
  if (OnPageChanged) OnPageChanged();
}

void TrpxPreview::SetReadyPages(int ready) {
  if (report_ == nullptr || ready == ready_) return;
  const int before = PageCount();
  ready_ = ready;
  if (PageCount() == before) return;
  if (ThumbnailsVisible()) AddThumbnails();
  // Only the arrival of the first pages changes what is shown. Later ones extend the list and the
  // count while the reader's page, zoom and scroll position stay untouched.
  if (page_no_ == 0) {
    page_no_ = 1;
    ApplyZoomMode();
    UpdatePage();
  }
  if (OnPageChanged) OnPageChanged();
}

int TrpxPreview::PageCount() const {
  if (report_ == nullptr) return 0;
  const int count = report_->PreparedPages.Count();
  // A ready count above the number of prepared pages is cut to that number, so CurrentPage cannot
  // index past the end.
  return ready_ < 0 ? count : std::min(ready_, count);
}

const TrpxReportPage* TrpxPreview::CurrentPage() const {
  if (page_no_ < 1 || page_no_ > PageCount()) return nullptr;
  return &report_->PreparedPages.Page(page_no_ - 1);
}

void TrpxPreview::SetPageNo(int page) {
  const int count = PageCount();
  // No pages is a case of its own, since std::clamp needs a lower bound not above the upper one.
  // Prior on page 1 asks for 0, is clamped to 1 and returns below as no change.
  const int target = count == 0 ? 0 : std::clamp(page, 1, count);
  if (target == page_no_) return;
  page_no_ = target;
  ApplyZoomMode();
  UpdatePage();
  scroll_->verticalScrollBar()->setValue(0);
  if (ThumbnailsVisible() && page_no_ > 0) thumbnails_->setCurrentRow(page_no_ - 1);
  if (OnPageChanged) OnPageChanged();
}

void TrpxPreview::SetZoom(double zoom) {
  // NaN would pass through std::clamp unchanged and end up in the page size.
  if (!std::isfinite(zoom)) return;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Leaving the fit mode keeps the next resize from replacing the chosen zoom.
  zoom_mode_ = zmDefault;
  UpdatePage();
}

void TrpxPreview::SetZoomMode(TZoomMode mode) {
  zoom_mode_ = mode;
  ApplyZoomMode();
  UpdatePage();
}

void TrpxPreview::ApplyZoomMode() {
  const TrpxReportPage* page = CurrentPage();
  // A fixed zoom is left alone. For example, a viewport of 820 by 620 and a page of 800 by 1100
  // give w = 1.0 and h = 0.55; page width takes 1.0, whole page the smaller 0.55.
  if (zoom_mode_ == zmDefault || page == nullptr) return;
  const QSize area = scroll_->viewport()->size();
  const double w = (area.width() - 2.0 * kPageMargin) / static_cast<double>(page->Width());
  const double h = (area.height() - 2.0 * kPageMargin) / static_cast<double>(page->Height());
  const double z = zoom_mode_ == zmPageWidth ? w : std::min(w, h);
  zoom_ = std::clamp(z, kMinZoom, kMaxZoom);
}

void TrpxPreview::UpdatePage() {
  const TrpxReportPage* page = CurrentPage();
  if (page == nullptr) {
    page_->resize(scroll_->viewport()->size());
  } else {
    // Rounded up so the last partial pixel of the paper still fits: width 794 at zoom 0.33 is
    // 262.02, hence 263 plus 20 for the margins.
    page_->resize(static_cast<int>(std::ceil(static_cast<double>(page->Width()) * zoom_)) + 2 * kPageMargin,
                  static_cast<int>(std::ceil(static_cast<double>(page->Height()) * zoom_)) + 2 * kPageMargin);
  }
  // Needed even when the size is unchanged, as between two pages of the same format, because
  // resize alone would not repaint then.
  page_->update();
}

// Asks relative to this control, so the answer is right even before the window itself is shown.
bool TrpxPreview::ThumbnailsVisible() const { return thumbnails_->isVisibleTo(this); }

void TrpxPreview::SetThumbnailsVisible(bool visible) {
  if (visible == ThumbnailsVisible()) return;
  thumbnails_->setVisible(visible);
  if (visible) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
}

void TrpxPreview::FillThumbnails() {
  // Clearing and refilling moves the current row; with signals on, the handler would take that for
  // the user choosing a page.
  thumbnails_->blockSignals(true);
  thumbnails_->clear();
  AddThumbnails();
  if (page_no_ > 0) thumbnails_->setCurrentRow(page_no_ - 1);
  thumbnails_->blockSignals(false);
}

void TrpxPreview::AddThumbnails() {
  // Each item starts blank; DrawVisibleThumbnails draws those in view.
  QPixmap blank(thumbnails_->iconSize());
  blank.fill(Qt::white);
  const QIcon placeholder(blank);
  // Starts after the items already there, so it serves both a cleared list and a growing one: with
  // 5 items and 8 pages it adds 6, 7 and 8.
  for (int i = thumbnails_->count(); i < PageCount(); ++i) {
    thumbnails_->addItem(new QListWidgetItem(placeholder, QString::number(i + 1)));
  }
  DrawVisibleThumbnails();
}

void TrpxPreview::DrawVisibleThumbnails() {
  if (!ThumbnailsVisible() || report_ == nullptr) return;
  const QRect area = thumbnails_->viewport()->rect();
  for (int row = 0; row < thumbnails_->count() && row < PageCount(); ++row) {
    QListWidgetItem* item = thumbnails_->item(row);
    // The mark makes each item render once until the list is rebuilt, so scrolling back costs
    // nothing.
    if (item->data(kThumbDrawnRole).toBool() || !thumbnails_->visualItemRect(item).intersects(area)) continue;
    const QImage image = RenderPage(report_->PreparedPages.Page(row), kThumbDpi, TrpxPaintTarget::kPreview);
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    item->setData(kThumbDrawnRole, true);
  }
}

bool TrpxPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == thumbnails_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    DrawVisibleThumbnails();
  }
  return QWidget::eventFilter(watched, event);
}

void TrpxPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyZoomMode();
  // Also needed at a fixed zoom: without a page, the widget is sized to fill the viewport.
  UpdatePage();
  DrawVisibleThumbnails();
}

}  // namespace zetreport
