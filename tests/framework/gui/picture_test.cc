// Pictures: saving by extension, conversions between the formats (GIF by
// giflib), and pictures in BLOB fields. Files are read back by Qt's image
// readers, which share no code with the writers under test for GIF.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/file_type.h"
#include "framework/gui/field_picture.h"
#include "framework/gui/picture.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/codepage.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/test_util.h"

namespace {

using zetfw::Picture;

// Four colour blocks and a transparent corner.
QImage Sample() {
  QImage image(40, 20, QImage::Format_ARGB32);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      QRgb c = x < 20 ? (y < 10 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) : (y < 10 ? qRgb(0, 128, 0) : qRgb(0, 0, 0));
      if (x >= 36 && y < 4) c = qRgba(0, 0, 0, 0);
      image.setPixel(x, y, c);
    }
  }
  return image;
}

std::string Encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

QImage ReadBack(const std::filesystem::path& file, QByteArray* format = nullptr) {
  QImageReader reader(QString::fromStdString(file.string()));
  if (format != nullptr) *format = reader.format();
  return reader.read();
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { zettest::TestApp(); }
  std::u16string File(const char* name) { return zet::Utf8ToWide((dir_ / name).string()); }
  zettest::TempDir dir_;
};

TEST_F(PictureTest, SavingFollowsTheExtension) {
  Picture png;
  const std::string png_bytes = Encoded(Sample(), "png");
  ASSERT_TRUE(png.LoadFromBytes(png_bytes));
  EXPECT_EQ(png.kind(), Picture::Kind::kPng);
  // A PNG saved as .png is written as it was loaded.
  EXPECT_TRUE(zetfw::SavePicture(png, File("same.png")));
  EXPECT_EQ(zettest::ReadFile(dir_ / "same.png"), png_bytes);

  struct Case {
    const char* file;
    Picture::Kind kind;
    const char16_t* type;
    const char* reader_format;
  } cases[] = {
      {"x.bmp", Picture::Kind::kBitmap, u"bmp", "bmp"},   {"x.jpg", Picture::Kind::kJpeg, u"jpg", "jpeg"},
      {"x.JPEG", Picture::Kind::kJpeg, u"jpg", "jpeg"},   {"x.gif", Picture::Kind::kGif, u"gif", "gif"},
      {"x.png", Picture::Kind::kPng, u"png", "png"},      {"x.dat", Picture::Kind::kBitmap, u"bmp", "bmp"},
  };
  Picture bitmap;
  bitmap.Assign(Sample().convertToFormat(QImage::Format_RGB32), Picture::Kind::kBitmap);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p = bitmap;
    EXPECT_TRUE(zetfw::SavePicture(p, File(c.file)));
    EXPECT_EQ(p.kind(), c.kind);
    const std::string bytes = zettest::ReadFile(dir_ / c.file);
    EXPECT_EQ(zetfw::FileType(bytes.substr(0, 12)), c.type);
    QByteArray format;
    const QImage back = ReadBack(dir_ / c.file, &format);
    EXPECT_EQ(format, QByteArray(c.reader_format));
    ASSERT_EQ(back.size(), QSize(40, 20));
    if (c.kind != Picture::Kind::kJpeg) {  // lossless: the very pixels
      EXPECT_EQ(back.pixel(5, 5), qRgb(255, 0, 0));
      EXPECT_EQ(back.pixel(25, 15), qRgb(0, 0, 0));
      EXPECT_EQ(back.pixel(25, 5), qRgb(0, 128, 0));
    }
  }
  Picture empty;
  EXPECT_FALSE(zetfw::SavePicture(empty, File("empty.png")));
  EXPECT_FALSE(zetfw::SavePicture(bitmap, File("no/such/folder/x.bmp")));
}

TEST_F(PictureTest, Conversions) {
  Picture png;
  ASSERT_TRUE(png.LoadFromBytes(Encoded(Sample(), "png")));
  // To a bitmap: the transparent corner is drawn on white.
  Picture bmp = png;
  EXPECT_TRUE(zetfw::PictureToBmp(bmp));
  EXPECT_EQ(bmp.kind(), Picture::Kind::kBitmap);
  EXPECT_EQ(bmp.image().pixel(38, 1), qRgb(255, 255, 255));
  Picture none;
  EXPECT_TRUE(zetfw::PictureToBmp(none));
  EXPECT_EQ(none.image().size(), QSize(200, 40));

  // With a file name the picture stays and the file gets the extension.
  EXPECT_TRUE(zetfw::PictureToGif(png, File("out.dat")));
  EXPECT_EQ(png.kind(), Picture::Kind::kPng);
  const std::string gif = zettest::ReadFile(dir_ / "out.gif");
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  const QImage back = ReadBack(dir_ / "out.gif");
  ASSERT_EQ(back.size(), QSize(40, 20));
  EXPECT_EQ(back.pixel(38, 1), qRgb(255, 255, 255));
  EXPECT_EQ(back.pixel(5, 15), qRgb(0, 0, 255));

  // JPEG: quality below 100 compresses; a JPEG at 100 is kept as it is.
  Picture jpg = png;
  EXPECT_TRUE(zetfw::PictureToJpg(jpg, {}, 100));
  const std::string at100 = jpg.Bytes();
  Picture kept = jpg;
  EXPECT_TRUE(zetfw::PictureToJpg(kept, {}, 250));  // out of range: 100
  EXPECT_EQ(kept.Bytes(), at100);
  Picture smaller = jpg;
  EXPECT_TRUE(zetfw::PictureToJpg(smaller, File("q.jpg"), 10));
  EXPECT_LT(zettest::ReadFile(dir_ / "q.jpg").size(), at100.size());
  EXPECT_FALSE(ReadBack(dir_ / "q.jpg").isNull());
  EXPECT_TRUE(zetfw::PictureToPng(jpg));
  EXPECT_EQ(zetfw::FileType(jpg.Bytes().substr(0, 12)), u"png");

  Picture empty;
  EXPECT_FALSE(zetfw::PictureToPng(empty));
  EXPECT_FALSE(zetfw::PictureToGif(empty));
  EXPECT_FALSE(zetfw::PictureToJpg(empty));
  EXPECT_FALSE(empty.LoadFromBytes("no picture at all"));
  EXPECT_TRUE(empty.Empty());

  // A metafile is kept as its bytes and cannot be drawn here: every
  // conversion refuses it and leaves it as it was.
  const std::string wmf = std::string("\xD7\xCD\xC6\x9A") + std::string(40, '\x01');
  Picture metafile;
  ASSERT_TRUE(metafile.LoadFromBytes(wmf));
  EXPECT_EQ(metafile.kind(), Picture::Kind::kMetafile);
  EXPECT_FALSE(zetfw::PictureToBmp(metafile));
  EXPECT_FALSE(zetfw::PictureToPng(metafile));
  EXPECT_FALSE(zetfw::PictureToGif(metafile));
  EXPECT_FALSE(zetfw::PictureToJpg(metafile));
  EXPECT_FALSE(zetfw::PictureToJpg(metafile, File("m.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "m.jpg"));
  EXPECT_EQ(metafile.Bytes(), wmf);
  // Saving it under the extension of a format it cannot be converted to
  // writes nothing (no metafile bytes under a JPEG's name); under any other
  // extension it is saved as it is.
  for (const char* name : {"s.jpg", "s.bmp", "s.png", "s.gif"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(zetfw::SavePicture(metafile, File(name)));
    EXPECT_FALSE(std::filesystem::exists(dir_ / name));
    EXPECT_EQ(metafile.Bytes(), wmf);
  }
  EXPECT_TRUE(zetfw::SavePicture(metafile, File("s.wmf")));
  EXPECT_EQ(zettest::ReadFile(dir_ / "s.wmf"), wmf);
}

TEST_F(PictureTest, PicturesInBlobFields) {
  zetdb::TMemoryDataSet ds;
  ds.FieldDefs().Add("Bild", zetdb::ftBlob);
  ds.FieldDefs().Add("Memo", zetdb::ftMemo);
  ds.CreateDataSet();
  ds.Append();
  ds.Post();
  zetfw::ResetDBModForTesting();

  Picture picture;
  std::u16string type = u"old";
  // An empty field loads as an empty picture, into which a first one goes.
  EXPECT_TRUE(zetfw::LoadFieldPicture(&ds, u"Bild", picture, type));
  EXPECT_EQ(type, u"");
  EXPECT_TRUE(picture.Empty());
  ASSERT_TRUE(picture.LoadFromBytes(Encoded(Sample(), "png")));
  EXPECT_TRUE(zetfw::SaveFieldPicture(picture, &ds, u"Bild"));
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  ds.Post();
  EXPECT_EQ(static_cast<zetdb::TBlobField*>(ds.FieldByName("Bild"))->BlobBytes(), picture.Bytes());

  Picture loaded;
  EXPECT_TRUE(zetfw::LoadFieldPicture(&ds, u"Bild", loaded, type));
  EXPECT_EQ(type, u"png");
  EXPECT_EQ(loaded.image().size(), QSize(40, 20));
  // Not a picture: the type word stays, the picture is empty.
  ds.Edit();
  static_cast<zetdb::TBlobField*>(ds.FieldByName("Bild"))->SetBlobBytes("%PDF-1.7 ...");
  ds.Post();
  EXPECT_FALSE(zetfw::LoadFieldPicture(&ds, u"Bild", loaded, type));
  EXPECT_EQ(type, u"pdf");
  EXPECT_TRUE(loaded.Empty());
  // An empty picture clears the field; a memo is no picture field.
  EXPECT_TRUE(zetfw::SaveFieldPicture(Picture(), &ds, u"Bild"));
  EXPECT_TRUE(ds.FieldByName("Bild")->IsNull());
  ds.Post();
  EXPECT_FALSE(zetfw::SaveFieldPicture(picture, &ds, u"Memo"));
  EXPECT_FALSE(zetfw::LoadFieldPicture(&ds, u"Memo", loaded, type));
}

}  // namespace
