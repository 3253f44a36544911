// The syntax writers: offsets, colours, rectangles, strings, names, dates,
// deflate, and the version and standard tables.
#include "pdf/pdf_writers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/pdf_standards.h"
#include "platform/report/report_stream.h"

namespace zetpdf {
namespace {

using namespace std::string_literals;

TEST(PdfWritersTest, LinesEndInCrLf) {
  zetreport::TrpxMemoryStream s;
  PdfWriteLn(s, "");
  PdfWriteLn(s, "abc");
  PdfWrite(s, "x");
  // The s suffix builds the string from the literal's full length, so the leading zero byte
  // reaches the stream; a plain char pointer would end there.
  PdfWriteRawLn(s, "\0\xFF"s);
  PdfWriteRaw(s, "y");
  EXPECT_EQ(s.Bytes(), "\r\nabc\r\nx\0\xFF\r\ny"s);
}

TEST(PdfWritersTest, ObjectsAndOffsets) {
  EXPECT_EQ(PdfObjHeader(12), "12 0 obj");
  EXPECT_EQ(PdfObjRef(1), "1 0 R");
  EXPECT_EQ(PdfXRefOffset(123), "0000000123");
  EXPECT_EQ(PdfXRefOffset(0), "0000000000");
  EXPECT_EQ(PdfXRefOffset(9999999999ull), "9999999999");
  // Ten digits is a minimum width: shorter offsets are padded with zeros, while an eleven-digit
  // one is written whole, not cut.
  EXPECT_EQ(PdfXRefOffset(12345678901ull), "12345678901");
}

TEST(PdfWritersTest, ColoursAndRectangles) {
  using namespace zetreport;
  EXPECT_EQ(PdfColor(clNone), "0 0 0");
  EXPECT_EQ(PdfColor(clWhite), "1 1 1");
  EXPECT_EQ(PdfColor(clBlack), "0 0 0");
  // Each channel is divided by 255 and rounded to three decimals, with trailing zeros dropped: 128
  // / 255 = 0.50196 gives 0.502.
  EXPECT_EQ(PdfColor(RGB(128, 0, 255)), "0.502 0 1");
  EXPECT_EQ(PdfColor(clBtnFace), "0.941 0.941 0.941");  // system colour resolved
  // The result is left, bottom, width and height: 60.25 - 10 = 50.25 wide and 100.5 - 20 = 80.5
  // high.
  EXPECT_EQ(PdfRect({10, 100.5L, 60.25L, 20}), "10 20 50.25 80.5");
}

TEST(PdfWritersTest, StringEscapes) {
  EXPECT_EQ(EscapeString("a(b)c\\d\ne\rf"), "a\\(b\\)c\\\\d\\ne\\rf");
  // Every other byte is copied, zero bytes included.
  const std::string raw("\x00\x01\xFE\xFF", 4);
  EXPECT_EQ(EscapeString(raw), raw);
}

TEST(PdfWritersTest, NameEscapes) {
  EXPECT_EQ(EscapeName("1.7"), "/1.7");
  EXPECT_EQ(EscapeName("text/xml"), "/text#2Fxml");
  // The # has to be escaped too, as it introduces the hex codes itself.
  EXPECT_EQ(EscapeName("A B#(x)"), "/A#20B#23#28x#29");
  // The byte must be taken as unsigned, or a signed char would widen to a negative value and not
  // give E4.
  EXPECT_EQ(EscapeName("\xE4"), "/#E4");
  EXPECT_EQ(EscapeName(""), "/");
}

TEST(PdfWritersTest, DatesCarryTheRealUtcOffset) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  // Months count from 0 in std::tm, so 2 comes out as 03.
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  struct Case {
    long offset;
    const char* text;
  };
  // Offsets are seconds east of UTC and leave the clock fields unshifted. The sign covers hours
  // and minutes together: -12600 is -03'30', where rounding the hours down would give -04'30'.
  const Case cases[] = {
      {0, "D:20240305070809+00'00'"},
      {3600, "D:20240305070809+01'00'"},
      {7200, "D:20240305070809+02'00'"},
      {-5 * 3600, "D:20240305070809-05'00'"},
      {5 * 3600 + 1800, "D:20240305070809+05'30'"},
      {-(3 * 3600 + 1800), "D:20240305070809-03'30'"},
      {12 * 3600 + 45 * 60, "D:20240305070809+12'45'"},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfDateString(t, c.offset), c.text);
}

TEST(PdfWritersTest, DeflateRoundTripsThroughZlib) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  for (const std::string& src : {std::string(), std::string("q\r\nQ\r\n"), input}) {
    const std::string z = PdfDeflate(src);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(z[0]) & 0x0F, 8);  // zlib format, deflate
    // The spare byte keeps the buffer from being empty for the empty input; uncompress then sets
    // len to the real size.
    std::string back(src.size() + 1, '\0');
    uLongf len = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                         reinterpret_cast<const Bytef*>(z.data()), z.size()),
              Z_OK);
    back.resize(len);
    EXPECT_EQ(back, src);
  }
}

TEST(PdfWritersTest, StreamHashIsMd5) {
  const auto h = PdfStreamHash("abc");
  // The MD5 digest of "abc" starts with 90 and ends with 72.
  EXPECT_EQ(h[0], 0x90);
  EXPECT_EQ(h[15], 0x72);
}

TEST(PdfStandardsTest, NamesAndLookups) {
  EXPECT_EQ(PDFVersionName(pv17), "1.7");
  EXPECT_EQ(PDFVersionByName("1.5"), pv15);
  EXPECT_EQ(PDFStandardByName("PDF/A-3b"), psPDFA_3b);
  EXPECT_EQ(PDFAPart(psPDFA_2b), "2");
  EXPECT_EQ(PDFAConformance(psPDFA_2b), "B");
  EXPECT_EQ(PDFAPart(psNone), "");
  try {
    PDFVersionByName("1.8");
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const EPDFError& e) {
    EXPECT_STREQ(e.what(), "Unknown/unsupported PDF version: \"1.8\"");
  }
  try {
    PDFStandardByName("pdf/a-1a");  // names are case-sensitive
    FAIL();
  } catch (const EPDFError& e) {
    EXPECT_STREQ(e.what(), "Unknown/unsupported PDF standard: \"pdf/a-1a\"");
  }
  TPDFVersion v = pv15;
  // With no standard, v keeps its value; a PDF/A standard overwrites it, even downwards from 1.5
  // to 1.4.
  EXPECT_FALSE(PDFVersionForStandard(psNone, v));
  EXPECT_EQ(v, pv15);
  EXPECT_TRUE(PDFVersionForStandard(psPDFA_1b, v));
  EXPECT_EQ(v, pv14);
  EXPECT_TRUE(PDFVersionForStandard(psPDFA_3a, v));
  EXPECT_EQ(v, pv17);
  EXPECT_TRUE(StandardIsPDFA_1(psPDFA_1a));
  EXPECT_FALSE(StandardIsPDFA_1(psPDFA_2a));
  EXPECT_FALSE(StandardIsPDFA(psNone));
}

}  // namespace
}  // namespace zetpdf
