// The PDF objects of one font, written when the document is finished:
//
//   font program (/FontFile2, the subset, its name tagged "ABCDEF+"; only
//   when fonts are embedded)
//   font descriptor
//   ToUnicode CMap (glyph index -> the character it stands for)
//   CIDSystemInfo dictionary
//   CIDFontType2 with its width array
//   Type0 font, at the number reserved when a page first listed the font
//
// All numbers are in glyph space, thousandths of the text size. Only a font
// program with TrueType outlines is embedded as /FontFile2; a font file the
// subsetter could not parse as TrueType is not embedded at all.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/export_helpers.h"
#include "pdf/md5.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_font.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/pdf_writers.h"

namespace zetpdf {

namespace {

std::string Int(long long n) { return std::to_string(n); }

std::string Hex4(char16_t u) { return UnicodeToHex(std::u16string_view(&u, 1)); }

// The tag that marks a font program as a subset: six upper-case letters and
// "+", taken from the digest of the font's PDF name, its resource name and
// the glyphs it keeps. The same subset always gets the same tag; two
// subsets of one document differ in their resource names.
std::string SubsetTag(const TrpxPDFFont& Font, const std::string& name) {
  std::string key = name + '\0' + Font.Name + '\0';
  for (std::uint16_t g : Font.UsedAlphabet()) {
    key += static_cast<char>(g >> 8);
    key += static_cast<char>(g & 0xFF);
  }
  std::uint8_t digest[16];
  MD5Digest(key.data(), key.size(), digest);
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += static_cast<char>('A' + digest[i] % 26);
  return tag + "+";
}

}  // namespace

void TrpxPDFExport::WriteFontObjects(TrpxPDFFont& Font) {
  zetreport::TrpxStream& out = Out();
  const bool embed = FPOH->EmbeddedFonts();
  if (embed) Font.GetFontFile();  // a font never shaped is embedded all the same

  // 1. The font program.
  int file = 0;
  if (embed && Font.ttf() != nullptr) {
    Font.PackTTFFont();
    file = FPOH->UpdateXRef();
    PdfWriteLn(out, PdfObjHeader(file));
    // /Length1, the length of the program before compression, is required
    // for TrueType font programs.
    PdfWrite(out, "<</Length1 " + Int(static_cast<long long>(Font.FontDataSize())));
    WriteStreamObject(out, *Font.FontData(), file, FCompressed, FProtection, false, true);
  }
  // An embedded subset is named with its tag, as readers expect.
  std::string name = Font.GetFontName();
  if (file != 0 && Font.IsSubset()) name = SubsetTag(Font, name) + name;

  // 2. The font descriptor.
  const zetfonts::OutlineMetrics& m = Font.TextMetric();
  const int descriptor = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(descriptor));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /FontDescriptor");
  PdfWriteLn(out, "/FontName /" + name);
  PdfWriteLn(out, "/Flags 32");
  PdfWriteLn(out, "/FontBBox [" + Int(m.font_box_left) + " " + Int(m.font_box_bottom) + " " +
                      Int(m.font_box_right) + " " + Int(m.font_box_top) + " ]");
  PdfWriteLn(out, "/ItalicAngle " + PdfNumber(m.italic_angle, 2));
  PdfWriteLn(out, "/Ascent " + Int(m.ascent));
  PdfWriteLn(out, "/Descent " + Int(m.descent));
  PdfWriteLn(out, "/Leading " + Int(m.internal_leading));
  PdfWriteLn(out, "/CapHeight " + Int(m.cap_height));
  const double stem = static_cast<double>(m.weight) / 65.0;
  PdfWriteLn(out, "/StemV " + Int(static_cast<long long>(std::nearbyint(stem * stem)) + 50));
  PdfWriteLn(out, "/AvgWidth " + Int(m.avg_char_width));
  PdfWriteLn(out, "/MaxWidth " + Int(m.max_char_width));
  PdfWriteLn(out, "/MissingWidth " + Int(m.avg_char_width));
  if (file != 0) PdfWriteLn(out, "/FontFile2 " + PdfObjRef(file));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");

  // 3. The ToUnicode CMap, every mapping in one block.
  const int to_unicode = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(to_unicode));
  {
    std::string cmap_name = name;
    for (char& c : cmap_name) {
      if (c == ',') c = '+';
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\r\n"
        "12 dict begin\r\n"
        "begincmap\r\n"
        "/CIDSystemInfo\r\n"
        "<< /Registry (Adobe)\r\n"
        "/Ordering (UCS)\r\n"
        "/Supplement 0\r\n"
        ">> def\r\n"
        "/CMapName /" + cmap_name + " def\r\n"
        "/CMapType 2 def\r\n"
        "1 begincodespacerange\r\n"
        "<0000> <FFFF>\r\n"
        "endcodespacerange\r\n";
    // Glyphs that stand for nothing have no entry. A glyph that stands for
    // several units (a ligature, a character outside the BMP) maps to the
    // whole UTF-16BE string.
    const auto& glyphs = Font.UsedAlphabet();
    const auto& unicode = Font.UsedAlphabetUnicode();
    std::vector<std::size_t> mapped;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (!unicode[i].empty()) mapped.push_back(i);
    }
    // A CMap section holds at most 100 mappings; larger alphabets take several.
    constexpr std::size_t kMaxSection = 100;
    for (std::size_t start = 0; start < mapped.size(); start += kMaxSection) {
      const std::size_t end = std::min(mapped.size(), start + kMaxSection);
      cmap += Int(static_cast<long long>(end - start)) + " beginbfchar\r\n";
      for (std::size_t k = start; k < end; ++k) {
        const std::size_t i = mapped[k];
        cmap += '<';
        cmap += Hex4(glyphs[i]);
        cmap += "> <";
        cmap += UnicodeToHex(unicode[i]);
        cmap += ">\r\n";
      }
      cmap += "endbfchar\r\n";
    }
    cmap +=
        "endcmap\r\n"
        "CMapName currentdict /CMap defineresource pop\r\n"
        "end\r\n"
        "end\r\n";
    WriteStreamObject(out, std::move(cmap), to_unicode, FCompressed, FProtection, true, true);
  }

  // 4. The CIDSystemInfo dictionary.
  const int system_info = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(system_info));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Registry (Adobe) /Ordering (Identity) /Supplement 0");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");

  // 5. The CIDFont: one entry per used glyph in the width array.
  const int cid_font = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(cid_font));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Font");
  PdfWriteLn(out, "/Subtype /CIDFontType2");
  PdfWriteLn(out, "/BaseFont /" + name);
  PdfWriteLn(out, "/CIDToGIDMap /Identity");
  PdfWriteLn(out, "/CIDSystemInfo " + PdfObjRef(system_info));
  PdfWriteLn(out, "/FontDescriptor " + PdfObjRef(descriptor));
  {
    std::string w = "/W [ ";
    const auto& glyphs = Font.UsedAlphabet();
    const auto& widths = Font.Widths();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      // A combining glyph (-1) draws without advancing.
      w += Int(glyphs[i]) + " [" + Int(widths[i] == -1 ? 0 : widths[i]) + "] ";
    }
    PdfWrite(out, w);
  }
  PdfWriteLn(out, "]");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");

  // 6. The Type0 font at its reserved number.
  FPOH->SetXRefOffset(Font.Reference, out.Position());
  PdfWriteLn(out, PdfObjHeader(Font.Reference));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Font");
  PdfWriteLn(out, "/Subtype /Type0");
  PdfWriteLn(out, "/BaseFont /" + name);
  PdfWriteLn(out, "/Encoding /Identity-H");
  PdfWriteLn(out, "/DescendantFonts [" + PdfObjRef(cid_font) + "]");
  PdfWriteLn(out, "/ToUnicode " + PdfObjRef(to_unicode));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
}

}  // namespace zetpdf
