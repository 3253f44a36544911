/*
 * Turns a QImage into the bytes of an image file, held in a std::string. Formats that Qt writes go
 * through QImageWriter into a memory buffer. GIF goes through giflib: the picture is flattened
 * onto white and reduced to one palette, then written row by row through a callback that appends
 * to the result. Both ways report failure by an exception, so a caller gets no partial bytes.
 */
#include "platform/gui/qt/image_codec.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <stdexcept>

namespace zetgui {

namespace {

// giflib takes a count other than the requested length as a failed write, so the full length is
// returned.
int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return length;
}

}  // namespace

std::string EncodeImage(const QImage& image, const char* format, int quality) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    throw std::runtime_error("picture cannot be written as " + std::string(format) + ": " +
                             writer.errorString().toStdString());
  }
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

std::string EncodeGif(const QImage& image) {
  QImage on_white(image.size(), QImage::Format_RGB32);
  on_white.fill(Qt::white);
  {
    QPainter painter(&on_white);
    painter.drawImage(0, 0, image);
  }
  const QImage indexed = on_white.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const QList<QRgb> table = indexed.colorTable();
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  if (map == nullptr) throw std::runtime_error("GIF colour map cannot be made");
  for (int i = 0; i < 256; ++i) {
    // The colour table may be shorter than the map's 256 entries: with 40 colours, entries 40 to
    // 255 become black and no pixel refers to them.
    const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
    map->Colors[i] = GifColorType{static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                  static_cast<GifByteType>(qBlue(c))};
  }
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToString, &error);
  if (gif == nullptr) {
    GifFreeMapObject(map);
    throw std::runtime_error(std::string("GIF cannot be written: ") + GifErrorString(error));
  }
  EGifSetGifVersion(gif, true);  // GIF89a, the signature pictures are known by
  bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < indexed.height(); ++y) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
  }
  // Read before the close, because closing frees gif. The close also runs after a failed row, and
  // its own failure goes to error instead.
  const int failure = ok ? 0 : gif->Error;
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok || !closed) {
    throw std::runtime_error(std::string("GIF cannot be written: ") + GifErrorString(ok ? error : failure));
  }
  return out;
}

}  // namespace zetgui
