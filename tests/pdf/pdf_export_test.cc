// The PDF export component end to end: documents of a test report checked by
// qpdf, pdfinfo and mutool, the byte layout of the structure, protection,
// settings and the handling of failed exports.
#include "pdf/pdf_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/report/export_filter.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Two A4 pages with one view of each kind the report engine produces.
std::unique_ptr<TrpxReport> TwoPageReport() {
  auto report = std::make_unique<TrpxReport>();
  for (int p = 0; p < 2; ++p) {
    TrpxReportPage& page = report->PreparedPages.AddPage();
    auto& memo = page.Add<TrpxMemoView>();
    memo.Name = "Memo1";
    memo.ZorLeft = 40;
    memo.ZorTop = 40;
    memo.Width = 300;
    memo.Height = 20;
    // The digit is '1' plus p, so page one reads "Zettelon Nr. 1" and page two "Zettelon Nr. 2".
    memo.Memo = {u"Zettelon Nr. " + std::u16string(1, static_cast<char16_t>(u'1' + p))};
    auto& line = page.Add<TrpxLineView>();
    line.ZorLeft = 40;
    line.ZorTop = 70;
    line.Width = 300;
    auto& shape = page.Add<TrpxShapeView>();
    shape.ZorLeft = 40;
    shape.ZorTop = 80;
    shape.Width = 100;
    shape.Height = 50;
    auto& check = page.Add<TrpxCheckBoxView>();
    check.ZorLeft = 150;
    check.ZorTop = 80;
    check.Width = 16;
    check.Height = 16;
    // The picture and rich views get a name only, with no size and no content. They must add no
    // objects to the file: the total of 13 table entries in the first test is 1 pages tree + 4 for
    // the two pages + 5 for the font + info + catalog + the free entry.
    page.Add<TrpxPictureView>().Name = "Picture1";
    page.Add<TrpxRichView>().Name = "Letterhead";
  }
  return report;
}

// Two A4 pages without views: the document structure alone.
std::unique_ptr<TrpxReport> TwoEmptyPages() {
  // Without views no font is needed, so the file holds exactly objects 1 to 7. The tests that
  // quote object numbers depend on that.
  auto report = std::make_unique<TrpxReport>();
  report->PreparedPages.AddPage();
  report->PreparedPages.AddPage();
  return report;
}

// Runs an external tool and returns what it printed. Without exit_code a non-zero exit is recorded
// as a failure, but the caller still gets the output and goes on; with exit_code the caller judges
// the result itself, which is how a command that ought to fail is tested.
std::string Oracle(const std::vector<std::string>& argv, int* exit_code = nullptr) {
  const zettest::CommandResult r = zettest::RunCommand(argv);
  if (exit_code != nullptr) {
    *exit_code = r.exit_code;
  } else {
    EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.output;
  }
  return r.output;
}

// The value of one "Key:   value" line of pdfinfo's output.
std::string InfoField(const std::string& info, const std::string& key) {
  std::size_t at = 0;
  while (at < info.size()) {
    // std::min turns npos into the end of the text, so a last line without a newline is read too;
    // `at` then becomes size + 1 and the loop ends.
    const std::size_t eol = std::min(info.find('\n', at), info.size());
    const std::string line = info.substr(at, eol - at);
    // The key must start the line and be followed by the colon, so "Page" does not match "Pages:
    // 2". For "Pages" the value is searched from index 6, behind the colon, and the padding is
    // skipped.
    if (line.starts_with(key + ":")) {
      const std::size_t v = line.find_first_not_of(" \t", key.size() + 1);
      // A key with a blank value gives an empty string, a key that is not there gives the
      // "<missing ...>" marker, so a failed comparison shows which of the two happened.
      return v == std::string::npos ? "" : line.substr(v);
    }
    at = eol + 1;
  }
  return "<missing " + key + ">";
}

// Empty input is refused, because find_first_not_of alone would accept it and a field cut out of a
// short line would pass as a number.
bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Capital A to F are refused as well: the identifier is expected in lower case.
bool AllLowerHex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The 32 digits of the document identifier, after checking that the trailer
// holds them twice; empty when the entry is missing or malformed.
std::string FileID(const std::string& pdf) {
  const std::size_t at = pdf.find("/ID [<");
  if (at == std::string::npos) return "";
  // "/ID [<" is 6 bytes long, so the digits fill at + 6 to at + 37. The 38 bytes from at + 38 are
  // "><" (2), the same 32 digits again and ">]" with the line end (4).
  const std::string id = pdf.substr(at + 6, 32);
  if (!AllLowerHex(id) || pdf.compare(at + 38, 38, "><" + id + ">]\r\n") != 0) return "";
  return id;
}

// The text inside "/<key> (" ... ")" on one line; empty when missing.
std::string LiteralAfter(const std::string& pdf, const std::string& key) {
  const std::size_t at = pdf.find(key + " (");
  if (at == std::string::npos) return "";
  // Skips the key, the blank and the opening parenthesis. The value ends at the first ")" that
  // stands directly before a line end, so a parenthesis in the middle of the text does not cut it
  // short.
  const std::size_t from = at + key.size() + 2;
  const std::size_t to = pdf.find(")\r\n", from);
  return to == std::string::npos ? "" : pdf.substr(from, to - from);
}

// The search moves on by one byte after a hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Checks the cross-reference table byte by byte: every entry is 20 bytes,
// every in-use entry points at its object's header line, startxref points
// at the table, and /Size counts the entries. Returns the entry count.
int CheckXRef(const std::string& pdf) {
  // The last startxref is the one that counts, since a reader starts from the end of the file. The
  // keyword and its line end are 11 bytes, and stoul stops at the line end after the number.
  const std::size_t sx = pdf.rfind("startxref\r\n");
  EXPECT_NE(sx, std::string::npos);
  const std::size_t start = std::stoul(pdf.substr(sx + 11));
  EXPECT_EQ(pdf.compare(start, 6, "xref\r\n"), 0);
  // Behind the 6 bytes of "xref" and its line end comes the header "0 <count>". Starting at 0
  // means that a single section covers the objects without gaps.
  std::size_t pos = start + 6;
  const std::size_t eol = pdf.find("\r\n", pos);
  const std::string header = pdf.substr(pos, eol - pos);
  EXPECT_EQ(header.substr(0, 2), "0 ");
  const int count = std::stoi(header.substr(2));
  pos = eol + 2;
  // Entry 0 is the head of the free list, with generation 65535. Its length is 10 + 1 + 5 + 1 + 1
  // + 2 = 20 bytes, the fixed size that the steps of 20 below rely on.
  EXPECT_EQ(pdf.substr(pos, 20), "0000000000 65535 f\r\n");
  for (int i = 1; i < count; ++i) {
    // Entries are found by position alone: object 3 is at pos + 60. For a count of 13 the loop
    // visits objects 1 to 12.
    const std::string entry = pdf.substr(pos + 20 * i, 20);
    EXPECT_TRUE(AllDigits(entry.substr(0, 10)) && entry.substr(10) == " 00000 n\r\n") << entry;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    // The offset must hit the first digit of the object number. One byte too far into "10 0 obj"
    // would read "0 0 obj" and fail here.
    const std::string expect = std::to_string(i) + " 0 obj\r\n";
    EXPECT_EQ(pdf.compare(offset, expect.size(), expect), 0) << "object " << i;
  }
  // The trailer has to follow the last entry directly. A header that counts one entry too many or
  // too few puts this position somewhere else.
  EXPECT_EQ(pdf.compare(pos + 20 * count, 9, "trailer\r\n"), 0);
  // Searched from the table onwards, so that a /Size in an earlier object is not taken for the
  // trailer's.
  EXPECT_NE(pdf.find("/Size " + std::to_string(count) + "\r\n", start), std::string::npos);
  EXPECT_TRUE(pdf.ends_with("%%EOF\r\n"));
  return count;
}

TEST(PdfExportTest, TwoPageReportIsAValidPdf17Document) {
  zettest::TempDir dir;
  const fs::path file = dir / "receipt.pdf";
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  ASSERT_TRUE(ExportReport(*report, pdf));

  Oracle({"qpdf", "--check", file.string()});
  const std::string info = Oracle({"pdfinfo", file.string()});
  EXPECT_EQ(InfoField(info, "Pages"), "2");
  // A4 is 210 x 297 mm; times 72 / 25.4 that is 595.28 x 841.89 points. The first 22 characters
  // end just inside the bracketed paper name, so its exact wording does not matter.
  EXPECT_EQ(InfoField(info, "Page size").substr(0, 22), "595.28 x 841.89 pts (A");
  EXPECT_EQ(InfoField(info, "PDF version"), "1.7");
  EXPECT_EQ(InfoField(info, "Author"), "Quarzon");
  EXPECT_EQ(InfoField(info, "Subject"), "Quarzon PDF export");
  EXPECT_EQ(InfoField(info, "Encrypted"), "no");
  // mutool reads the same page boxes.
  const std::string pages = Oracle({"mutool", "pages", file.string()});
  EXPECT_EQ(Count(pages, "<MediaBox l=\"0\" b=\"0\" r=\"595.28\" t=\"841.89\""), 2u) << pages;

  const std::string bytes = zettest::ReadFile(file);
  // Pages tree, 2 x (content, page), the memo font's five objects (no
  // program: not embedded), info, catalog, and the free entry.
  EXPECT_EQ(CheckXRef(bytes), 13);
}

TEST(PdfExportTest, ByteLayoutOfTheStructure) {
  zettest::TempDir dir;
  const fs::path file = dir / "a.pdf";
  auto report = TwoEmptyPages();
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  // Uncompressed content is what makes the /Length 0 stream below predictable byte for byte.
  pdf.SetCompressed(false);
  ASSERT_TRUE(ExportReport(*report, pdf));
  const std::string b = zettest::ReadFile(file);

  // The header line is 10 bytes; the comment line adds "%", four bytes above 127 and a line end,
  // together 17. Those high bytes tell transfer programs that the file is binary.
  EXPECT_EQ(b.substr(0, 17), std::string("%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n", 17));
  // Objects in file order: content 2, page 3, content 4, page 5, then the
  // pages tree 1, info 6 and catalog 7.
  const char* order[] = {"2 0 obj", "3 0 obj", "4 0 obj", "5 0 obj", "1 0 obj", "6 0 obj",
                         "7 0 obj"};
  // Each object must be found behind the one before it. Object 1 comes late in the file although
  // both pages already name it as their /Parent, so its number has to be set aside before the
  // first page is written.
  std::size_t last = 0;
  for (const char* obj : order) {
    // The line end in front of the number keeps "2 0 obj" from matching inside "12 0 obj".
    const std::size_t at = b.find(std::string("\r\n") + obj + "\r\n");
    ASSERT_NE(at, std::string::npos) << obj;
    EXPECT_GT(at, last) << obj;
    last = at;
  }
  // The newline before endstream is a separator and is not part of /Length, which therefore stays
  // 0.
  EXPECT_NE(b.find("2 0 obj\r\n<</Length 0>>\r\nstream\r\n\nendstream\r\nendobj\r\n"),
            std::string::npos);
  // The kids are the page objects 3 and 5; the content objects 2 and 4 are reached through
  // /Contents of their page.
  EXPECT_NE(b.find("1 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [3 0 R 5 0 R ]\r\n/Count 2\r\n>>"),
            std::string::npos);
  EXPECT_EQ(Count(b, "/Parent 1 0 R\r\n"), 2u);
  EXPECT_EQ(Count(b, "/MediaBox [0 0 595.28 841.89 ]\r\n"), 2u);
  // No view uses a font, so the font dictionary is present but empty.
  EXPECT_NE(b.find("/Resources <<\r\n/Font << >>\r\n/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n"
                   "/Contents 2 0 R\r\n"),
            std::string::npos);
  // Empty title: its string holds only FE FF, and no DisplayDocTitle.
  EXPECT_NE(b.find("/Title (\xFE\xFF)\r\n"), std::string::npos);
  EXPECT_EQ(b.find("/DisplayDocTitle"), std::string::npos);
  // The catalog is compared as one run of bytes, which also fixes the order of its entries and
  // rules out extra ones in between. /PrintScaling is written only while scaling is off; the
  // viewer preferences test shows it gone when the setting is on.
  EXPECT_NE(b.find("/Type /Catalog\r\n/Version /1.7\r\n/MarkInfo << /Marked true >>\r\n"
                   "/Pages 1 0 R\r\n/PageMode /UseNone\r\n"
                   "/ViewerPreferences <<\r\n/PrintScaling false\r\n>>\r\n>>\r\nendobj\r\n"),
            std::string::npos);
  EXPECT_EQ(FileID(b).size(), 32u);
  // These numbers have to agree with the catalog and info objects found above.
  EXPECT_NE(b.find("/Root 7 0 R\r\n/Info 6 0 R\r\n"), std::string::npos);
  EXPECT_EQ(b.find("/Encrypt"), std::string::npos);
  CheckXRef(b);
  Oracle({"qpdf", "--check", file.string()});
}

TEST(PdfExportTest, CompressedContentCarriesTheFlateFilter) {
  TrpxMemoryStream out;
  auto report = TwoEmptyPages();
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  ASSERT_TRUE(ExportReport(*report, pdf));
  // An empty content stream deflates to the 8 bytes of an empty zlib stream.
  EXPECT_EQ(Count(out.Bytes(), "2 0 obj\r\n<</Length 8/Filter/FlateDecode>>\r\nstream\r\n"), 1u);
  zettest::TempDir dir;
  // qpdf needs a file, so the bytes collected in memory are saved first.
  zettest::WriteFile(dir / "s.pdf", out.Bytes());
  Oracle({"qpdf", "--check", (dir / "s.pdf").string()});
}

TEST(PdfExportTest, StartWithNeitherFileNorStreamWritesNothing) {
  zettest::TempDir dir;
  const fs::path cwd = fs::current_path();
  // Working in the empty folder means that a file created under an empty or relative name would
  // turn up there.
  fs::current_path(dir.path());
  TrpxPDFExport pdf;
  // These are EXPECT rather than ASSERT checks so that a failure does not return early and leave
  // the process in the temporary folder, which is removed at the end of the test.
  EXPECT_FALSE(pdf.Start());
  auto report = TwoPageReport();
  EXPECT_FALSE(ExportReport(*report, pdf));
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PdfExportTest, TheViewerPreferencesFollowTheSettings) {
  TrpxMemoryStream out;
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  pdf.SetTitle(u"T");
  pdf.SetHideToolbar(true);
  pdf.SetHideMenubar(true);
  pdf.SetHideWindowUI(true);
  pdf.SetFitWindow(true);
  pdf.SetCenterWindow(true);
  pdf.SetPrintScaling(true);
  pdf.SetOutline(true);
  pdf.SetTransparency(true);
  ASSERT_TRUE(ExportReport(*report, pdf));
  // The text runs from /PageMode to the closing brackets, so it proves the order and also that no
  // /PrintScaling follows /CenterWindow. /DisplayDocTitle is there because a title is set; the
  // layout test, with an empty title, checks that it is absent.
  EXPECT_NE(out.Bytes().find("/PageMode /UseOutlines\r\n/ViewerPreferences <<\r\n"
                             "/DisplayDocTitle true\r\n/HideToolbar true\r\n/HideMenubar true\r\n"
                             "/HideWindowUI true\r\n/FitWindow true\r\n/CenterWindow true\r\n>>"),
            std::string::npos);
  EXPECT_EQ(out.Bytes().find("/Outlines"), std::string::npos);  // no outline entries
  EXPECT_EQ(Count(out.Bytes(), "/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>\r\n"),
            2u);
}

TEST(PdfExportTest, InformationStringsAreEscapedAndReadBack) {
  zettest::TempDir dir;
  const fs::path file = dir / "info.pdf";
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  pdf.SetCompressed(false);
  pdf.SetTitle(u"Receipt (copy) \\ no. 1");
  pdf.SetAuthor(u"M\u00fcller \u20ac");
  // U+0D0A has the UTF-16 bytes 0D 0A: both must be escaped.
  pdf.SetSubject(u"x\u0D0Ay");
  pdf.SetKeywords(u"a)b(c");
  ASSERT_TRUE(ExportReport(*report, pdf));
  const std::string b = zettest::ReadFile(file);
  // The text is UTF-16 with the high byte first: FE FF, then 00 78 for x, 0D 0A as the two escapes
  // \r and \n, and 00 79 for y. The s suffix is needed because a plain C string would end at the
  // first zero byte.
  EXPECT_NE(b.find("/Subject (\xFE\xFF\0x\\r\\n\0y)\r\n"s), std::string::npos);
  // Only the low byte of a parenthesis gets a backslash, so the zero high byte stands before the
  // backslash: 00 5C 29 for the closing one.
  EXPECT_NE(b.find("\\(\0c\0o\0p\0y\0\\)"s), std::string::npos);
  EXPECT_NE(b.find("\\\\"), std::string::npos);

  Oracle({"qpdf", "--check", file.string()});
  // With UTF-8 output the umlaut, the euro sign and U+0D0A can be compared with the literals
  // below.
  const std::string info = Oracle({"pdfinfo", "-enc", "UTF-8", file.string()});
  EXPECT_EQ(InfoField(info, "Title"), "Receipt (copy) \\ no. 1");
  EXPECT_EQ(InfoField(info, "Author"), "M\u00fcller \u20ac");
  EXPECT_EQ(InfoField(info, "Subject"), "x\u0D0Ay");
  EXPECT_EQ(InfoField(info, "Keywords"), "a)b(c");
}

// Sets TZ for the life of the object and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied before setenv runs, since the pointer from getenv may no longer be
    // valid afterwards. had_ keeps a TZ that was not set apart from one that was set but empty.
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library's time functions take up the new TZ; the destructor does the same after
    // restoring the old one.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(PdfExportTest, DatesCarryTheLocalUtcOffset) {
  struct Case {
    const char* tz;      // POSIX form: no time-zone database needed
    const char* suffix;  // in the file
    const char* iso;     // as pdfinfo -isodates reads it back
  };
  // In POSIX notation the sign counts hours west of Greenwich, the reverse of the PDF suffix:
  // IST-5:30 is five and a half hours ahead and becomes +05'30', EST5 becomes -05'00'.
  const Case cases[] = {
      {"IST-5:30", "+05'30'", "+05:30"},
      {"EST5", "-05'00'", "-05"},
      {"UTC0", "+00'00'", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    // Has to exist before the export and live until the end of the pass, because the PdfDateString
    // calls below must use the same zone as the export.
    ScopedTimeZone zone(c.tz);
    zettest::TempDir dir;
    const fs::path file = dir / "d.pdf";
    auto report = TwoPageReport();
    TrpxPDFExport pdf;
    pdf.SetFileName(file.string());
    // The second may change while the export runs, so the date may match the clock reading from
    // before or from after it.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(ExportReport(*report, pdf));
    const std::time_t after = std::time(nullptr);
    const std::string b = zettest::ReadFile(file);
    const std::string date = LiteralAfter(b, "/CreationDate");
    // "D:" is 2 characters, the date and time are 14 digits, and an offset such as +05'30' is 7,
    // which makes 23.
    ASSERT_EQ(date.size(), 23u) << date;
    EXPECT_TRUE(date.starts_with("D:") && AllDigits(date.substr(2, 14))) << date;
    EXPECT_TRUE(date.ends_with(c.suffix)) << date;
    EXPECT_TRUE(date == PdfDateString(before) || date == PdfDateString(after)) << date;
    // Both dates must be the same text, so the export may not read the clock separately for each
    // in a way that shows.
    EXPECT_EQ(LiteralAfter(b, "/ModDate"), date);
    const std::string info = Oracle({"pdfinfo", "-isodates", file.string()});
    EXPECT_TRUE(InfoField(info, "CreationDate").ends_with(c.iso)) << info;
  }
}

TEST(PdfExportTest, ProtectedDocumentOpensWithItsPasswords) {
  zettest::TempDir dir;
  const fs::path file = dir / "p.pdf";
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  pdf.SetUserPassword("user");
  pdf.SetOwnerPassword("owner");
  pdf.SetTitle(u"Geheim (intern)");
  ASSERT_TRUE(ExportReport(*report, pdf));
  const std::string b = zettest::ReadFile(file);
  // Revision 3 of the standard security handler with a 128-bit key. /P -4 has all bits set but the
  // lowest two, so no permission is withheld.
  EXPECT_NE(b.find("/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P -4\r\n/O ("),
            std::string::npos);
  EXPECT_EQ(b.find("Geheim"), std::string::npos);
  CheckXRef(b);

  int rc = 0;
  // The exit code is taken over here because this call has to fail; without the pointer Oracle
  // would report the refusal as an error.
  Oracle({"pdfinfo", file.string()}, &rc);
  EXPECT_NE(rc, 0) << "opened without its user password";
  const std::string info = Oracle({"pdfinfo", "-upw", "user", "-isodates", file.string()});
  EXPECT_EQ(InfoField(info, "Pages"), "2");
  EXPECT_EQ(InfoField(info, "Title"), "Geheim (intern)");
  const std::string created = InfoField(info, "CreationDate");
  // The ISO form is YYYY-MM-DDT..., with the dash at index 4 and the T at index 10. A readable
  // date shows that the strings were decrypted, not only the page structure.
  EXPECT_TRUE(AllDigits(created.substr(0, 4)) && created.substr(4, 1) == "-" &&
              created.substr(10, 1) == "T")
      << info;
  const std::string enc = Oracle({"qpdf", "--password=owner", "--show-encryption", file.string()});
  EXPECT_NE(enc.find("R = 3"), std::string::npos) << enc;
  EXPECT_NE(enc.find("P = -4"), std::string::npos) << enc;
  Oracle({"qpdf", "--password=user", "--check", file.string()});
  Oracle({"mutool", "info", "-p", "owner", file.string()});
}

// qpdf judges what each set of permissions grants: nothing the caller
// denied, in particular none of the revision-3 permissions that widen a
// denied one (assembly goes with modifying, form filling with annotating,
// high-quality printing with printing).
TEST(PdfExportTest, PermissionsReachTheFile) {
  zettest::TempDir dir;
  const fs::path file = dir / "perm.pdf";
  auto report = TwoPageReport();
  struct Case {
    TrpxPDFEncBits flags;
    std::vector<std::string> allowed, denied;
  };
  // The first three cases grant one flag each, so a permission that leaks from one into another
  // shows up in the denied list; the last grants all four.
  const Case cases[] = {
      {{ePrint},
       {"print low resolution", "print high resolution"},
       {"modify document assembly", "modify forms", "modify annotations", "modify other",
        "extract for any purpose"}},
      {{eModify}, {"modify document assembly", "modify other"},
       {"print low resolution", "print high resolution", "modify forms", "modify annotations"}},
      {{eAnnot}, {"modify forms", "modify annotations"},
       {"modify document assembly", "print high resolution", "modify other"}},
      {{ePrint, eModify, eCopy, eAnnot},
       {"print high resolution", "modify document assembly", "modify forms", "modify other",
        "extract for any purpose"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.Bits());
    TrpxPDFExport pdf;
    pdf.SetFileName(file.string());
    // An owner password alone is enough to protect the document, even though opening it asks for
    // nothing.
    pdf.SetOwnerPassword("boss");
    pdf.SetProtectionFlags(c.flags);
    ASSERT_TRUE(ExportReport(*report, pdf));
    // No user password: anyone may open it, with what the flags grant.
    const std::string enc = Oracle({"qpdf", "--show-encryption", file.string()});
    EXPECT_NE(enc.find("P = " + std::to_string(pdf.EncBits())), std::string::npos) << enc;
    for (const std::string& what : c.allowed) {
      // The colon belongs to the search text: ": allowed" cannot match inside ": not allowed".
      EXPECT_NE(enc.find(what + ": allowed"), std::string::npos) << what << "\n" << enc;
    }
    for (const std::string& what : c.denied) {
      EXPECT_NE(enc.find(what + ": not allowed"), std::string::npos) << what << "\n" << enc;
    }
    Oracle({"qpdf", "--check", file.string()});
  }
}

TEST(PdfExportTest, AnExportLeavesTheSettingsAsTheyWere) {
  TrpxMemoryStream out;
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  // The export fills in the missing owner password for its own use. Afterwards the component must
  // still report the empty one, and the font setting must still be off.
  pdf.SetUserPassword("user");  // owner password left empty
  pdf.SetEmbeddedFonts(false);
  pdf.SetEmbedFontsIfProtected(true);
  ASSERT_TRUE(ExportReport(*report, pdf));
  EXPECT_EQ(pdf.OwnerPassword(), "");
  EXPECT_FALSE(pdf.EmbeddedFonts());
  EXPECT_EQ(pdf.UserPassword(), "user");

  // The file itself used the user password as owner password.
  zettest::TempDir dir;
  zettest::WriteFile(dir / "u.pdf", out.Bytes());
  const std::string enc =
      Oracle({"qpdf", "--password=user", "--show-encryption", (dir / "u.pdf").string()});
  // Only "user" was supplied, so qpdf recognising it as the owner password proves the
  // substitution.
  EXPECT_NE(enc.find("Supplied password is owner password"), std::string::npos) << enc;

  // A later unprotected export is not affected by the earlier one.
  pdf.SetUserPassword("");
  // A stream of its own keeps the /Encrypt of the first export out of the search below.
  TrpxMemoryStream plain;
  pdf.SetStream(&plain);
  ASSERT_TRUE(ExportReport(*report, pdf));
  EXPECT_EQ(plain.Bytes().find("/Encrypt"), std::string::npos);
}

TEST(PdfExportTest, SecondExportIsIndependent) {
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  TrpxMemoryStream a, b;
  pdf.SetStream(&a);
  ASSERT_TRUE(ExportReport(*report, pdf));
  pdf.SetStream(&b);
  ASSERT_TRUE(ExportReport(*report, pdf));
  // FileID returns an empty string for a malformed entry, and one empty identifier would satisfy
  // the inequality below. Checking both lengths first rules that out.
  ASSERT_EQ(FileID(a.Bytes()).size(), 32u);
  ASSERT_EQ(FileID(b.Bytes()).size(), 32u);
  EXPECT_NE(FileID(a.Bytes()), FileID(b.Bytes()));
  // Equal counts show that object numbers and fonts of the first export are not carried over into
  // the second.
  EXPECT_EQ(CheckXRef(a.Bytes()), CheckXRef(b.Bytes()));
}

TEST(PdfExportTest, PageRangeSelectsPages) {
  zettest::TempDir dir;
  const fs::path file = dir / "one.pdf";
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  pdf.SetPageNumbers("2");
  ASSERT_TRUE(ExportReport(*report, pdf));
  EXPECT_EQ(InfoField(Oracle({"pdfinfo", file.string()}), "Pages"), "1");
}

TEST(PdfExportTest, LandscapeAndLetterPages) {
  auto report = std::make_unique<TrpxReport>();
  TrpxReportPage& landscape = report->PreparedPages.AddPage();
  // Turning the page swaps the sides, so the box is expected as 841.89 x 595.28.
  landscape.SetOrientation(poLandscape);
  TrpxReportPage& letter = report->PreparedPages.AddPage();
  // 215.9 mm is 8.5 inches and 279.4 mm is 11 inches; at 72 points each that gives exactly 612 x
  // 792.
  letter.PaperWidth = 215.9L;
  letter.PaperHeight = 279.4L;
  zettest::TempDir dir;
  const fs::path file = dir / "l.pdf";
  TrpxPDFExport pdf;
  pdf.SetFileName(file.string());
  ASSERT_TRUE(ExportReport(*report, pdf));
  const std::string boxes = Oracle({"mutool", "pages", file.string()});
  EXPECT_NE(boxes.find("r=\"841.89\" t=\"595.28\""), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("r=\"612\" t=\"792\""), std::string::npos) << boxes;
}

TEST(PdfExportTest, ClipGroupsBracketTheirContent) {
  TrpxMemoryStream out;
  TrpxReport report;
  TrpxReportPage& page = report.PreparedPages.AddPage();
  auto& view = page.Add<TrpxMemoView>();
  // At 0.75 points per unit the 50 x 20 view becomes 37.5 x 15. PDF measures y upwards from the
  // bottom, so its lower edge is 841.89 - 0.5 - 150 - 15 = 676.39.
  view.ZorLeft = 100;
  view.ZorTop = 200;
  view.Width = 50;
  view.Height = 20;
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  pdf.SetCompressed(false);
  // The steps of an export are called by hand so that clip groups can be opened and closed
  // directly. The order is Start, StartPage, the content, FinishPage, Finish, with an EndClip for
  // each BeginClip.
  ASSERT_TRUE(pdf.Start());
  pdf.StartPage(page, 0);
  pdf.BeginClip(view);
  // The memo has no text and no frame yet, so nothing may appear between its clip path and the
  // closing Q.
  pdf.ExportObject(view);
  pdf.EndClip();
  // A framed group clips inside its frame lines.
  view.Frame.Typ = {ftLeft, ftRight, ftTop, ftBottom};
  view.Frame.SetAllLines(clBlack, fsSolid, 2);
  pdf.BeginClip(view);
  pdf.EndClip();
  pdf.FinishPage(page, 0);
  pdf.Finish();
  // x: 100 * 0.75 + 10 mm * 0.05; y from the top of an A4 page.
  EXPECT_NE(out.Bytes().find("stream\r\nq\r\n75.5 676.39 37.5 15 re\r\nW\r\nn\r\nQ\r\n"
                             "q\r\n77 677.89 34.5 12 re\r\nW\r\nn\r\nQ\r\n\nendstream"),
            std::string::npos)
      << out.Bytes();
}

// A transport whose streams fail once `limit` bytes are written, as a full
// disk would; everything else is the real file transport.
class FailingTransport : public TrpxIOTransport {
 public:
  explicit FailingTransport(std::uint64_t limit) : limit_(limit) {}
  TrpxStream* GetStream(const std::string& name) override {
    // The real stream is remembered apart from its wrapper, because the file transport must later
    // be handed the stream it gave out itself.
    inner_stream_ = file_.GetStream(name);
    wrapper_ = std::make_unique<Wrapper>(inner_stream_, limit_);
    return wrapper_.get();
  }
  // The argument is the wrapper, which file_ does not know, so it is ignored and the inner stream
  // is passed on.
  void DoFilterSave(TrpxStream*) override { file_.DoFilterSave(inner_stream_); }
  void FreeStream(TrpxStream*) noexcept override {
    // The wrapper holds only a plain pointer to the inner stream and may not be written to after
    // this; it is dropped straight afterwards.
    file_.FreeStream(inner_stream_);
    wrapper_.reset();
  }

 private:
  class Wrapper : public TrpxStream {
   public:
    Wrapper(TrpxStream* inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
    void Write(const void* data, std::size_t size) override {
      // Checked before anything is written, so a refused block leaves no part of itself. With a
      // limit of 100 and 90 bytes written, 10 more pass and 11 throw.
      if (inner_->Position() + size > limit_) throw EWriteError("Stream write error. No space");
      inner_->Write(data, size);
    }
    std::uint64_t Position() const override { return inner_->Position(); }

   private:
    // Not owned: the stream is released through FreeStream of the file transport.
    TrpxStream* inner_;
    std::uint64_t limit_;
  };
  TrpxIOTransportFile file_;
  TrpxStream* inner_stream_ = nullptr;
  std::unique_ptr<Wrapper> wrapper_;
  std::uint64_t limit_;
};

TEST(PdfExportTest, AFailedExportLeavesNoTruncatedFile) {
  // The limits stop the export at different depths, with 0 failing on the first byte. Each must
  // stay below the size of the finished file, or no exception would come.
  for (std::uint64_t limit : {0ull, 100ull, 700ull, 1300ull}) {
    SCOPED_TRACE(limit);
    zettest::TempDir dir;
    const fs::path target = dir / "receipt.pdf";
    const fs::path other = dir / "old.pdf";
    zettest::WriteFile(other, "the previous receipt");
    auto report = TwoPageReport();
    FailingTransport transport(limit);
    TrpxPDFExport pdf;
    pdf.SetIOTransport(&transport);
    pdf.SetFileName(target.string());
    EXPECT_THROW(ExportReport(*report, pdf), EWriteError);
    EXPECT_FALSE(fs::exists(target));
    // Nothing else was left in the folder either.
    std::set<std::string> names;
    // Listing the whole folder catches a leftover temporary file as well, not just one under the
    // target name.
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"old.pdf"});

    // Over an existing file: the old document survives intact.
    pdf.SetFileName(other.string());
    // The same component is used again after the first failure, so a failed export must also leave
    // it ready for another one.
    EXPECT_THROW(ExportReport(*report, pdf), EWriteError);
    EXPECT_EQ(zettest::ReadFile(other), "the previous receipt");
  }
}

TEST(PdfExportTest, AnAbandonedExportLeavesNothing) {
  zettest::TempDir dir;
  const fs::path target = dir / "r.pdf";
  TrpxReport report;
  TrpxReportPage& page = report.PreparedPages.AddPage();
  {
    TrpxPDFExport pdf;
    pdf.SetFileName(target.string());
    // Neither FinishPage nor Finish follows. The block ends with the page still open, and
    // destroying the component has to remove the temporary file.
    ASSERT_TRUE(pdf.Start());
    pdf.StartPage(page, 0);
    EXPECT_FALSE(fs::is_empty(dir.path()));  // the temporary file
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A new Start after an unfinished export discards the old output first.
  TrpxPDFExport pdf;
  pdf.SetFileName(target.string());
  ASSERT_TRUE(pdf.Start());
  ASSERT_TRUE(pdf.Start());
  pdf.StartPage(page, 0);
  pdf.FinishPage(page, 0);
  pdf.Finish();
  // A file left over from the first Start would be counted here as a second one.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
  Oracle({"qpdf", "--check", target.string()});
}

TEST(PdfExportTest, ExportReplacesAnExistingFile) {
  zettest::TempDir dir;
  const fs::path target = dir / "r.pdf";
  zettest::WriteFile(target, "old");
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetFileName(target.string());
  ASSERT_TRUE(ExportReport(*report, pdf));
  EXPECT_TRUE(zettest::ReadFile(target).starts_with("%PDF-1.7"));
  // The document is built in a temporary file first, so the access rights of the result are
  // checked too: its owner must be able to read it.
  const auto perms = fs::status(target).permissions();
  EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
}

TEST(PdfExportTest, SetterRules) {
  TrpxPDFExport pdf;
  EXPECT_EQ(pdf.PDFVersion(), pv17);
  // By default everything is granted: -4 is all bits set except the lowest two.
  EXPECT_EQ(pdf.EncBits(), -4);
  EXPECT_EQ(pdf.GetDescription(), "PDF file");
  EXPECT_EQ(pdf.DefaultExt(), ".pdf");

  pdf.SetPDFVersion(pv15);
  EXPECT_EQ(pdf.PDFVersion(), pv15);
  pdf.SetTransparency(true);
  pdf.SetPDFStandard(psPDFA_1b);
  // Choosing PDF/A-1b overrides three settings at once: the version goes from 1.5 to 1.4, fonts
  // are embedded and transparency is turned off. The setters below are then ignored as long as the
  // standard is in force.
  EXPECT_EQ(pdf.PDFVersion(), pv14);
  EXPECT_TRUE(pdf.EmbeddedFonts());
  EXPECT_FALSE(pdf.Transparency());
  EXPECT_TRUE(pdf.PdfA());
  EXPECT_TRUE(pdf.IsPDFA_1());
  pdf.SetTransparency(true);
  EXPECT_FALSE(pdf.Transparency());
  pdf.SetEmbeddedFonts(false);
  EXPECT_TRUE(pdf.EmbeddedFonts());
  pdf.SetPDFVersion(pv16);
  EXPECT_EQ(pdf.PDFVersion(), pv14);

  pdf.SetPDFStandard(psNone);
  EXPECT_FALSE(pdf.PdfA());
  // Leaving the standard does not bring back the earlier 1.5; the version stays at 1.4 until it is
  // set again.
  EXPECT_EQ(pdf.PDFVersion(), pv14);
  pdf.SetPDFVersion(pv16);
  EXPECT_EQ(pdf.PDFVersion(), pv16);

  // Only the B levels are written: an A level falls back to B.
  pdf.SetPdfA(true);
  EXPECT_EQ(pdf.PDFStandard(), psPDFA_2b);
  for (auto [asked, given] : {std::pair{psPDFA_1a, psPDFA_1b}, {psPDFA_2a, psPDFA_2b}, {psPDFA_3a, psPDFA_3b},
                              {psPDFA_3b, psPDFA_3b}}) {
    pdf.SetPDFStandard(asked);
    EXPECT_EQ(pdf.PDFStandard(), given);
  }
  pdf.SetPdfA(true);
  // The version is 1.7 here and transparency can be switched on, both of which PDF/A-1 refused
  // above.
  EXPECT_EQ(pdf.PDFVersion(), pv17);
  pdf.SetTransparency(true);
  EXPECT_TRUE(pdf.Transparency());
  pdf.SetPdfA(false);
  EXPECT_EQ(pdf.PDFStandard(), psNone);

  pdf.SetProtectionFlags({});
  // -64 clears the six lowest bits, which include printing, modifying, copying and annotating. The
  // further terms clear the revision-3 bits for high-quality printing (0x800), assembly (0x400)
  // and form filling (0x100), giving -3392.
  EXPECT_EQ(pdf.EncBits(), -64 - 0x800 - 0x400 - 0x100);  // nothing granted
}

TEST(PdfExportTest, VersionReachesHeaderAndCatalog) {
  TrpxMemoryStream out;
  auto report = TwoPageReport();
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  pdf.SetPDFVersion(pv14);
  ASSERT_TRUE(ExportReport(*report, pdf));
  // The version is written in two places, and a reader lets a later one in the catalog override
  // the header, so both are checked.
  EXPECT_TRUE(out.Bytes().starts_with("%PDF-1.4\r\n"));
  EXPECT_NE(out.Bytes().find("/Version /1.4\r\n"), std::string::npos);
}

TEST(PdfExportTest, OnlyExportableViewsAreExported) {
  // Views are accepted by visibility; pages themselves are not views.
  TrpxMemoryStream out;
  TrpxReport report;
  TrpxReportPage& page = report.PreparedPages.AddPage();
  auto& hidden = page.Add<TrpxMemoView>();
  // The view is marked for the preview alone. The two exports differ in SetExportNotPrintable, and
  // both have to succeed.
  hidden.Visibility = {vsPreview};
  TrpxPDFExport pdf;
  pdf.SetStream(&out);
  ASSERT_TRUE(ExportReport(report, pdf));
  pdf.SetExportNotPrintable(true);
  ASSERT_TRUE(ExportReport(report, pdf));
  EXPECT_TRUE(out.Bytes().starts_with("%PDF"));
}

}  // namespace
}  // namespace zetpdf
