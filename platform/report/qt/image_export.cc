// Page images: each page drawn into a QImage, encoded at FinishPage and
// written into its own pending stream of the transport.
#include "platform/report/qt/image_export.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <stdexcept>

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
  image_ = QImage(w, h, QImage::Format_RGB32);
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
  const std::string bytes = Encode(image_);
  image_ = QImage();
  TrpxStream* stream = IOTransport().GetStream(PageFileName(++pages_));
  streams_.push_back(stream);
  stream->Write(bytes);
}

void TrpxImageExportFilter::Finish() { Release(true); }

void TrpxImageExportFilter::Abort() noexcept { Release(false); }

void TrpxImageExportFilter::Release(bool save) {
  painter_.reset();
  image_ = QImage();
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

namespace {

std::string QtEncode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    throw std::runtime_error("The page image cannot be written: " + writer.errorString().toStdString());
  }
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int GifOutput(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                   static_cast<std::size_t>(length));
  return length;
}

[[noreturn]] void GifFail(int error) {
  const char* text = GifErrorString(error);
  throw std::runtime_error(std::string("The GIF image cannot be written: ") + (text != nullptr ? text : "?"));
}

}  // namespace

TrpxJPEGExport::TrpxJPEGExport() {
  SetFilterDesc("JPEG-Grafikdatei (*.jpg,*.jpeg)|*.jpg;*.jpeg");
  SetDefaultExt(".jpg");
}

std::string TrpxJPEGExport::Encode(const QImage& image) { return QtEncode(image, "jpg", Quality); }

TrpxBMPExport::TrpxBMPExport() {
  SetFilterDesc("Bitmaps (*.bmp)|*.bmp");
  SetDefaultExt(".bmp");
}

std::string TrpxBMPExport::Encode(const QImage& image) { return QtEncode(image, "bmp", -1); }

TrpxGIFExport::TrpxGIFExport() {
  SetFilterDesc("Gif-Datei (*.gif)|*.gif");
  SetDefaultExt(".gif");
}

std::string TrpxGIFExport::Encode(const QImage& image) {
  const QImage indexed =
      image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor | Qt::AvoidDither);
  const QList<QRgb> table = indexed.colorTable();
  // A GIF palette has a power-of-two size of at least 2 entries.
  int size = 2;
  while (size < table.size()) size *= 2;
  std::vector<GifColorType> colors(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (qsizetype i = 0; i < table.size(); ++i) {
    colors[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(table[i])),
                                                       static_cast<GifByteType>(qGreen(table[i])),
                                                       static_cast<GifByteType>(qBlue(table[i]))};
  }
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifOutput, &error);
  if (gif == nullptr) GifFail(error);
  // The file is closed (and its memory freed) on every path.
  struct Closer {
    GifFileType*& gif;
    ~Closer() {
      if (gif != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
      }
    }
  } closer{gif};
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  if (map == nullptr) GifFail(E_GIF_ERR_NOT_ENOUGH_MEM);
  EGifSetGifVersion(gif, true);
  const int w = indexed.width(), h = indexed.height();
  const bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok) GifFail(gif->Error);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uchar* row = indexed.constScanLine(y);
    std::copy(row, row + w, line.begin());
    if (EGifPutLine(gif, line.data(), w) != GIF_OK) GifFail(gif->Error);
  }
  GifFileType* closing = gif;
  gif = nullptr;
  if (EGifCloseFile(closing, &error) != GIF_OK) GifFail(error);
  return out;
}

}  // namespace zetreport
