// Page images: each page drawn into a QImage, encoded at FinishPage and
// written into its own pending stream of the transport.
#include "platform/report/qt/image_export.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/gui/qt/image_codec.h"
#include "platform/report/qt/report_painter.h"

namespace zetreport {

TrpxImageExportFilter::TrpxImageExportFilter() { SetShowDialog(false); }

TrpxImageExportFilter::~TrpxImageExportFilter() { Release(false); }

std::string TrpxImageExportFilter::PageFileName(int n) const {
  if (n <= 1) return FileName();
  const std::filesystem::path path(FileName());
  std::filesystem::path name = path.stem();
  name += "_" + std::to_string(n);
  name += path.extension();
  return (path.parent_path() / name).string();
}

bool TrpxImageExportFilter::Start() {
  if (FileName().empty()) return false;
  Abort();
  return true;
}

void TrpxImageExportFilter::StartPage(const TrpxReportPage& Page, int) {
  const double scale = Resolution / 96.0;
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<double>(Page.Width()) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(Page.Height()) * scale)));
  if (static_cast<long long>(w) * h > 400LL * 1000 * 1000) {
    throw std::runtime_error("The page image would be larger than 400 megapixels.");
  }
  painter_.reset();
  // A picture whose encoding is done is drawn into again: a new one of a
  // page's size costs more to clear (fresh memory) than to draw.
  image_ = QImage();
  while (!spare_.empty() && image_.isNull()) {
    if (spare_.back().size() == QSize(w, h) && spare_.back().isDetached()) image_ = std::move(spare_.back());
    spare_.pop_back();
  }
  if (image_.isNull()) image_ = QImage(w, h, QImage::Format_RGB32);
  image_.setDotsPerMeterX(static_cast<int>(std::lround(Resolution / 0.0254)));
  image_.setDotsPerMeterY(static_cast<int>(std::lround(Resolution / 0.0254)));
  image_.fill(Qt::white);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->scale(scale, scale);
}

void TrpxImageExportFilter::ExportObject(const TrpxComponent& Obj) {
  const auto* view = dynamic_cast<const TrpxView*>(&Obj);
  if (view == nullptr || !painter_) return;
  if (view->Visibility.Contains(vsExport) || (ExportNotPrintable() && !view->Printable())) {
    PaintView(*painter_, *view);
  }
}

void TrpxImageExportFilter::FinishPage(const TrpxReportPage&, int) {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
  const QImage image = std::move(image_);
  image_ = QImage();
  // The encoding lets go of its picture when it is done, so the picture can
  // take a later page.
  encodings_.push_back({++pages_, image, std::async(std::launch::async, [encode = Encoder(), picture = image]() mutable {
                          std::string bytes = encode(picture);
                          picture = QImage();
                          return bytes;
                        })});
  // As many pages in the making as the processor encodes at once, and no
  // more than kMaxPixelsInFlight of pictures.
  constexpr long long kMaxPixelsInFlight = 64LL * 1000 * 1000;
  const long long pixels = std::max(1LL, static_cast<long long>(image.width()) * image.height());
  const auto threads = static_cast<long long>(std::max(1u, std::thread::hardware_concurrency()));
  const auto in_flight = static_cast<std::size_t>(std::max(1LL, std::min(threads, kMaxPixelsInFlight / pixels)));
  while (encodings_.size() > in_flight) WriteOldest();
}

void TrpxImageExportFilter::WriteOldest() {
  Encoding oldest = std::move(encodings_.front());
  encodings_.pop_front();
  const std::string bytes = oldest.bytes.get();
  spare_.push_back(std::move(oldest.image));
  TrpxStream* stream = IOTransport().GetStream(PageFileName(oldest.page));
  streams_.push_back(stream);
  stream->Write(bytes);
  IOTransport().Written(stream);
}

void TrpxImageExportFilter::Finish() {
  while (!encodings_.empty()) WriteOldest();
  Release(true);
}

void TrpxImageExportFilter::Abort() noexcept { Release(false); }

void TrpxImageExportFilter::Release(bool save) {
  painter_.reset();
  image_ = QImage();
  // Encodings still running end before the filter may go; their pages are
  // not written.
  for (Encoding& encoding : encodings_) {
    if (encoding.bytes.valid()) encoding.bytes.wait();
  }
  encodings_.clear();
  spare_.clear();
  std::vector<TrpxStream*> streams;
  streams.swap(streams_);
  pages_ = 0;
  try {
    if (save) {
      for (TrpxStream* s : streams) IOTransport().DoFilterSave(s);
    }
  } catch (...) {
    for (TrpxStream* s : streams) IOTransport().FreeStream(s);
    throw;
  }
  for (TrpxStream* s : streams) IOTransport().FreeStream(s);
}

TrpxJPEGExport::TrpxJPEGExport() {
  SetFilterDesc("JPEG-Grafikdatei (*.jpg,*.jpeg)|*.jpg;*.jpeg");
  SetDefaultExt(".jpg");
}

TrpxImageExportFilter::TEncoder TrpxJPEGExport::Encoder() const {
  return [quality = Quality](const QImage& image) { return zetgui::EncodeImage(image, "jpeg", quality); };
}

TrpxBMPExport::TrpxBMPExport() {
  SetFilterDesc("Bitmaps (*.bmp)|*.bmp");
  SetDefaultExt(".bmp");
}

TrpxImageExportFilter::TEncoder TrpxBMPExport::Encoder() const {
  return [](const QImage& image) { return zetgui::EncodeImage(image, "bmp"); };
}

TrpxGIFExport::TrpxGIFExport() {
  SetFilterDesc("Gif-Datei (*.gif)|*.gif");
  SetDefaultExt(".gif");
}

TrpxImageExportFilter::TEncoder TrpxGIFExport::Encoder() const {
  return [](const QImage& image) { return zetgui::EncodeGif(image); };
}

}  // namespace zetreport
