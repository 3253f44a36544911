// Object numbering and image resources of the object table.
#include "pdf/pdf_objects.h"

#include <gtest/gtest.h>

#include "platform/report/report_stream.h"

namespace zetpdf {
namespace {

// Offsets count every byte written, line ends included: "%PDF-1.7" plus CR LF is 10, and "filler"
// plus CR LF brings it to 18.
TEST(PdfObjectsTest, NumbersAreDenseAndRecordWhereObjectsBegin) {
  zetreport::TrpxMemoryStream out;
  TPDFObjectsHelper poh;
  poh.SetPdfStream(&out);
  PdfWriteLn(out, "%PDF-1.7");
  EXPECT_EQ(poh.UpdateXRef(), 1);
  PdfWriteLn(out, "filler");
  EXPECT_EQ(poh.UpdateXRef(), 2);
  EXPECT_EQ(poh.XRef()[0], "0000000010");
  EXPECT_EQ(poh.XRef()[1], "0000000018");
  // Object numbers start at 1 but XRef() is indexed from 0, so object 1 is entry 0.
  poh.SetXRefOffset(1, 123);
  EXPECT_EQ(poh.XRef()[0], "0000000123");
  poh.Clear();
  EXPECT_EQ(poh.XRefCount(), 0);
  // Clear restarts the numbering as well as emptying the table.
  EXPECT_EQ(poh.UpdateXRef(), 1);
}

TEST(PdfObjectsTest, AnImageDrawnTwiceOnAPageIsOneObjectAndOneResourceName) {
  zetreport::TrpxMemoryStream out;
  TPDFObjectsHelper poh;
  poh.SetPdfStream(&out);
  const std::string jpeg = "\xFF\xD8 not really a jpeg \xFF\xD9";
  const auto hash = PdfStreamHash(jpeg);

  // Page 1: drawn twice; the second drawing finds the first image.
  poh.ClearUsedXObjects();
  EXPECT_EQ(poh.FindXObject(hash), -1);
  const int first = poh.OutXObjectImage(hash, jpeg, 4, 3, false, 0);
  poh.AddUsedObject(first);
  const int again = poh.FindXObject(hash);
  EXPECT_EQ(again, first);
  // Marking the same index twice must still give one entry in the resource dictionary.
  poh.AddUsedObject(again);
  const std::size_t before = out.Bytes().size();
  poh.OutUsedXObjects();
  EXPECT_EQ(out.Bytes().substr(before), "/XObject << /Im0 1 0 R >>\r\n");
  // The first and last match coincide only if the image was not written a second time.
  EXPECT_EQ(out.Bytes().find("/Subtype /Image"), out.Bytes().rfind("/Subtype /Image"));
  // With the mask flag false, /Length follows /Height directly, with no /SMask between them.
  EXPECT_NE(out.Bytes().find("/Width 4\r\n/Height 3\r\n/Length " + std::to_string(jpeg.size()) +
                             "\r\n>>\r\nstream\r\n" + jpeg + "\r\nendstream\r\nendobj\r\n"),
            std::string::npos);
  // Forgets the hashes but not the counters, so the next image gets index 1, name Im1 and object
  // 2.
  poh.ClearXObject();

  // Page 2: the same bytes are written anew under a new name.
  poh.ClearUsedXObjects();
  EXPECT_EQ(poh.FindXObject(hash), -1);
  const int second = poh.OutXObjectImage(hash, jpeg, 4, 3, false, 0);
  EXPECT_EQ(second, 1);
  poh.AddUsedObject(second);
  const std::size_t mark = out.Bytes().size();
  poh.OutUsedXObjects();
  EXPECT_EQ(out.Bytes().substr(mark), "/XObject << /Im1 2 0 R >>\r\n");
}

TEST(PdfObjectsTest, NoImagesNoResourceEntry) {
  zetreport::TrpxMemoryStream out;
  TPDFObjectsHelper poh;
  poh.SetPdfStream(&out);
  poh.OutUsedXObjects();
  // Not even an empty /XObject dictionary may be written.
  EXPECT_TRUE(out.Empty());
}

TEST(PdfObjectsTest, ProtectedImageKeepsItsLengthAndIsEncrypted) {
  zetreport::TrpxMemoryStream out;
  TPDFObjectsHelper poh;
  poh.SetPdfStream(&out);
  const TPdfSecurity s = PdfPrepareSecurity("o", "u", -4, TPdfFileID{});
  poh.SetProtection(true);
  poh.SetEncKey(s.EncKey);
  const std::string jpeg = "0123456789";
  poh.OutXObjectImage(PdfStreamHash(jpeg), jpeg, 1, 1, true, 7);
  const std::string& b = out.Bytes();
  // The mask object number 7 is passed through as a reference, and encryption leaves the 10 bytes
  // at 10.
  EXPECT_NE(b.find("/SMask 7 0 R\r\n/Length 10\r\n"), std::string::npos);
  // Skips the 8 characters of "stream" and its CR LF to reach the first data byte.
  const std::size_t body = b.find("stream\r\n") + 8;
  // The 1 matches the image's object number, as it is the first object in this table.
  EXPECT_EQ(b.substr(body, 10), PdfCryptBytes(s.EncKey, 1, jpeg));
}

}  // namespace
}  // namespace zetpdf
