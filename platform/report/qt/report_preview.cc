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

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 6.0;
constexpr int kPageMargin = 10;   // grey border around the page, pixels
constexpr double kThumbDpi = 10;  // thumbnails: about 80 pixels wide for A4

}  // namespace

class TrpxPreview::PageWidget : public QWidget {
 public:
  explicit PageWidget(TrpxPreview& owner) : QWidget(nullptr), owner_(owner) {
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
  page_ = new PageWidget(*this);
  scroll_->setWidget(page_);
  layout->addWidget(scroll_, 1);
  QObject::connect(thumbnails_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row + 1 != page_no_) SetPageNo(row + 1);
  });
  setFocusPolicy(Qt::StrongFocus);
  UpdatePage();
}

TrpxPreview::~TrpxPreview() = default;

void TrpxPreview::SetReport(const TrpxReport* report) {
  report_ = report;
  page_no_ = PageCount() > 0 ? 1 : 0;
  if (ThumbnailsVisible()) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
  if (OnPageChanged) OnPageChanged();
}

void TrpxPreview::Refresh() {
  const int keep = page_no_;
  page_no_ = std::clamp(keep, PageCount() > 0 ? 1 : 0, PageCount());
  if (ThumbnailsVisible()) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
  if (OnPageChanged) OnPageChanged();
}

int TrpxPreview::PageCount() const { return report_ != nullptr ? report_->PreparedPages.Count() : 0; }

const TrpxReportPage* TrpxPreview::CurrentPage() const {
  if (page_no_ < 1 || page_no_ > PageCount()) return nullptr;
  return &report_->PreparedPages.Page(page_no_ - 1);
}

void TrpxPreview::SetPageNo(int page) {
  const int count = PageCount();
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
  if (!std::isfinite(zoom)) return;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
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
    page_->resize(static_cast<int>(std::ceil(static_cast<double>(page->Width()) * zoom_)) + 2 * kPageMargin,
                  static_cast<int>(std::ceil(static_cast<double>(page->Height()) * zoom_)) + 2 * kPageMargin);
  }
  page_->update();
}

bool TrpxPreview::ThumbnailsVisible() const { return thumbnails_->isVisibleTo(this); }

void TrpxPreview::SetThumbnailsVisible(bool visible) {
  if (visible == ThumbnailsVisible()) return;
  thumbnails_->setVisible(visible);
  if (visible) FillThumbnails();
  ApplyZoomMode();
  UpdatePage();
}

void TrpxPreview::FillThumbnails() {
  thumbnails_->blockSignals(true);
  thumbnails_->clear();
  for (int i = 0; i < PageCount(); ++i) {
    const QImage image = RenderPage(report_->PreparedPages.Page(i), kThumbDpi, TrpxPaintTarget::kPreview);
    thumbnails_->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString::number(i + 1)));
  }
  if (page_no_ > 0) thumbnails_->setCurrentRow(page_no_ - 1);
  thumbnails_->blockSignals(false);
}

void TrpxPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyZoomMode();
  UpdatePage();
}

}  // namespace zetreport
