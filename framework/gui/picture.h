// Pictures: a graphic of one format (bitmap, PNG, GIF, JPEG; metafiles and
// icons are kept as their bytes) and the conversions between the formats.
//
// A picture keeps the bytes it was loaded from, so saving it in its own
// format writes them unchanged; a converted picture is encoded when it is
// saved: bitmaps, PNG and JPEG by Qt's image writers, GIF (which Qt only
// reads) by giflib as GIF89a with a palette of at most 256 colours.
// Conversions to a bitmap draw the graphic at the origin onto a white
// bitmap of its size (200 by 40 pixels for a picture without a graphic).
#pragma once

#include <string>
#include <string_view>

#include <QImage>

#include "platform/text/basic_types.h"

namespace zetfw {

class Picture {
 public:
  enum class Kind { kEmpty, kBitmap, kPng, kGif, kJpeg, kMetafile, kIcon, kOther };

  Kind kind() const { return kind_; }
  bool Empty() const { return kind_ == Kind::kEmpty; }
  // The decoded graphic (null for an empty picture and for metafiles).
  const QImage& image() const { return image_; }
  int jpeg_quality() const { return jpeg_quality_; }

  // Loads encoded bytes; the kind follows from the signature (FileType).
  // False, and the picture empty, when the bytes are no picture.
  bool LoadFromBytes(std::string bytes);
  // A new graphic of that kind.
  void Assign(QImage image, Kind kind, int jpeg_quality = 100);
  void Clear();

  // The picture in its own format; empty for an empty picture. Throws
  // std::runtime_error when the graphic cannot be encoded.
  std::string Bytes() const;

 private:
  Kind kind_ = Kind::kEmpty;
  QImage image_;
  std::string bytes_;  // as loaded; empty once the graphic changed
  int jpeg_quality_ = 100;
};

// Saves the picture under `file` (a full path) in the format its extension
// names (".bmp", ".jpg"/".jpeg", ".png", ".gif"), converting the picture
// itself first when it is of another format; any other extension saves it
// as it is. False, and nothing written, when there is nothing to save, the
// picture cannot be converted to the extension's format (a metafile), or
// the file cannot be written.
bool SavePicture(Picture& picture, std::u16string_view file);

// Converts to one format. With a file name the converted picture is saved
// under that name with the format's extension and the picture stays as it
// was; without one the picture itself is converted. PNG, GIF and JPEG
// refuse an empty picture (false); every format refuses a graphic kept only
// as its bytes (a metafile), which cannot be drawn here. A JPEG quality outside 1..100 is 100; a
// JPEG kept at quality 100 is not compressed again.
bool PictureToBmp(Picture& picture, std::u16string_view file = {});
bool PictureToPng(Picture& picture, std::u16string_view file = {});
bool PictureToGif(Picture& picture, std::u16string_view file = {});
bool PictureToJpg(Picture& picture, std::u16string_view file = {}, int quality = 100);

}  // namespace zetfw
