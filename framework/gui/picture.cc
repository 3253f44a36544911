/*
 * Holds a graphic as a decoded image, as encoded bytes, or as both, and converts it between
 * formats. Loading keeps the bytes; Assign drops them, so that Bytes later encodes the image
 * according to its kind. The converters work on a copy, flatten it onto white where needed, and
 * then either write the copy to a file or move it into the caller's picture. SavePicture picks the
 * converter from the file extension.
 */
#include "framework/gui/picture.h"

#include <QPainter>
#include <stdexcept>

#include "framework/file_type.h"
#include "framework/folders.h"
#include "platform/gui/qt/image_codec.h"
#include "platform/os/whole_file.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

// Passes on at most twelve bytes; a shorter input is used whole. A type without a case here
// becomes kOther, which still loads if Qt can decode it.
Picture::Kind KindOf(std::string_view bytes) {
  const WideString type = FileType(bytes.substr(0, 12));
  if (type == u"bmp") return Picture::Kind::kBitmap;
  if (type == u"png") return Picture::Kind::kPng;
  if (type == u"gif") return Picture::Kind::kGif;
  if (type == u"jpg") return Picture::Kind::kJpeg;
  if (type == u"wmf") return Picture::Kind::kMetafile;
  if (type == u"ico") return Picture::Kind::kIcon;
  return Picture::Kind::kOther;
}

// The graphic drawn at the origin onto a white bitmap of its size.
QImage OnWhite(const QImage& image) {
  // RGB32 has no alpha channel, so transparent areas end up white.
  QImage bitmap(image.isNull() ? QSize(200, 40) : image.size(), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  if (!image.isNull()) {
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, image);
  }
  return bitmap;
}

// A graphic kept only as its bytes (a metafile): nothing here can draw it,
// so converting it would store a blank bitmap in its place.
bool Undrawable(const Picture& picture) { return !picture.Empty() && picture.image().isNull(); }

void MakeBitmap(Picture& picture) {
  if (picture.kind() != Picture::Kind::kBitmap) picture.Assign(OnWhite(picture.image()), Picture::Kind::kBitmap);
}

bool SaveAs(const Picture& picture, std::u16string_view file, std::u16string_view ext) {
  // The extension is replaced: "logo.png" saved as a bitmap becomes "logo.bmp". An encoding error
  // leaves as an exception, not as false.
  zet::WriteWholeFile(zet::WideToUtf8(ChangeFileExt(file, ext)), picture.Bytes());
  return true;
}

}  // namespace

bool Picture::LoadFromBytes(std::string bytes) {
  // Cleared first and filled only after decoding, so a failing return leaves an empty picture.
  Clear();
  if (bytes.empty()) return false;
  const Kind kind = KindOf(bytes);
  QImage image;
  // A metafile is accepted on its signature alone and keeps a null image, which Undrawable later
  // detects.
  if (kind != Kind::kMetafile) {
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    if (image.isNull()) return false;
  }
  kind_ = kind;
  image_ = std::move(image);
  bytes_ = std::move(bytes);
  return true;
}

void Picture::Assign(QImage image, Kind kind, int jpeg_quality) {
  kind_ = kind;
  image_ = std::move(image);
  // Otherwise Bytes would return the old encoding in place of the new image.
  bytes_.clear();
  jpeg_quality_ = jpeg_quality;
}

void Picture::Clear() {
  kind_ = Kind::kEmpty;
  image_ = QImage();
  bytes_.clear();
  jpeg_quality_ = 100;
}

std::string Picture::Bytes() const {
  // Loaded bytes come first, so a JPEG is not compressed again and an icon comes back unchanged;
  // the switch serves images set by Assign.
  if (!bytes_.empty() || kind_ == Kind::kEmpty) return bytes_;
  switch (kind_) {
    case Kind::kBitmap: return zetgui::EncodeImage(image_, "bmp");
    case Kind::kJpeg: return zetgui::EncodeImage(image_, "jpeg", jpeg_quality_);
    case Kind::kGif: return zetgui::EncodeGif(image_);
    default: return zetgui::EncodeImage(image_, "png");
  }
}

bool PictureToBmp(Picture& picture, std::u16string_view file) {
  if (Undrawable(picture)) return false;
  Picture converted = picture;
  // An empty picture gets this far, unlike in the other converters, and becomes a white bitmap of
  // 200 by 40.
  MakeBitmap(converted);
  if (!file.empty()) return SaveAs(converted, file, u".bmp");
  picture = std::move(converted);
  return true;
}

bool PictureToPng(Picture& picture, std::u16string_view file) {
  if (picture.Empty() || Undrawable(picture)) return false;
  Picture converted = picture;
  if (converted.kind() != Picture::Kind::kPng) {
    MakeBitmap(converted);
    converted.Assign(converted.image(), Picture::Kind::kPng);
  }
  if (!file.empty()) return SaveAs(converted, file, u".png");
  picture = std::move(converted);
  return true;
}

bool PictureToGif(Picture& picture, std::u16string_view file) {
  if (picture.Empty() || Undrawable(picture)) return false;
  Picture converted = picture;
  if (converted.kind() != Picture::Kind::kGif) {
    // A PNG goes to the GIF encoder as it is, with any transparency; other formats are flattened
    // first.
    if (converted.kind() != Picture::Kind::kPng) MakeBitmap(converted);
    converted.Assign(converted.image(), Picture::Kind::kGif);
  }
  if (!file.empty()) return SaveAs(converted, file, u".gif");
  picture = std::move(converted);
  return true;
}

bool PictureToJpg(Picture& picture, std::u16string_view file, int quality) {
  if (picture.Empty() || Undrawable(picture)) return false;
  if (quality < 1 || quality > 100) quality = 100;
  Picture converted = picture;
  // A quality of 0 has become 100 above, so a JPEG is kept; at 80 its decoded image is encoded
  // again.
  const bool keep = converted.kind() == Picture::Kind::kJpeg && quality == 100;
  if (!keep) {
    if (converted.kind() != Picture::Kind::kJpeg) MakeBitmap(converted);
    converted.Assign(converted.image(), Picture::Kind::kJpeg, quality);
  }
  if (!file.empty()) return SaveAs(converted, file, u".jpg");
  picture = std::move(converted);
  return true;
}

bool SavePicture(Picture& picture, std::u16string_view file) {
  // Lower case lets ".JPG" match. The converters below get no file name, so the caller's own
  // picture changes format.
  const WideString ext = zet::WideLowerCase(ExtractFileExt(file));
  // A conversion the extension asks for and the picture refuses writes
  // nothing: the file would hold another format than its name says.
  bool converted = true;
  if (ext == u".bmp" && picture.kind() != Picture::Kind::kBitmap) converted = PictureToBmp(picture);
  if ((ext == u".jpg" || ext == u".jpeg") && picture.kind() != Picture::Kind::kJpeg) {
    converted = PictureToJpg(picture, {}, 100);
  }
  if (ext == u".png" && picture.kind() != Picture::Kind::kPng) converted = PictureToPng(picture);
  if (ext == u".gif" && picture.kind() != Picture::Kind::kGif) converted = PictureToGif(picture);
  if (!converted) return false;
  const std::string bytes = picture.Bytes();
  if (bytes.empty()) return false;
  try {
    zet::WriteWholeFile(zet::WideToUtf8(file), bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace zetfw
