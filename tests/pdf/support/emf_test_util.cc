/*
 * Builds Windows metafiles byte by byte, runs them through the PDF converter and checks what comes
 * out. EmfBytes collects little-endian fields, and EmfBuilder wraps them in records behind a
 * header whose totals Finish patches in at the end. The conversion helpers play such a metafile
 * either into a bare content stream or into a whole document. The checkers split a content stream
 * into tokens and return the first fault found, or an empty string, while the readers run mutool
 * or pdftotext on a saved file and parse the text they print.
 */
#include "tests/pdf/support/emf_test_util.h"

#include <cstring>

#include "pdf/pdf_export.h"
#include "platform/report/report_page.h"

namespace zetpdf_test {

EmfBytes& EmfBytes::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return *this;
}

EmfBytes& EmfBytes::U16(std::uint16_t v) {
  bytes_.push_back(static_cast<char>(v & 0xFF));
  bytes_.push_back(static_cast<char>(v >> 8));
  return *this;
}

EmfBytes& EmfBytes::F32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}

EmfBytes& EmfBytes::Bytes(std::string_view b) {
  bytes_.append(b);
  return *this;
}

EmfBytes& EmfBytes::Wide(std::u16string_view s) {
  for (char16_t c : s) U16(c);
  return *this;
}

// Counts from the start of this buffer. In a record body that also aligns within the record, as
// the header before it takes 8 bytes.
EmfBytes& EmfBytes::Pad4() {
  while (bytes_.size() % 4 != 0) bytes_.push_back('\0');
  return *this;
}

EmfBuilder::EmfBuilder(std::int32_t frame_right, std::int32_t frame_bottom, std::uint16_t handles) {
  // 96 dpi: 1000 x 1000 pixels on 264.58 x 264.58 mm.
  EmfBytes h;
  // The frame is in hundredths of a millimetre, so 2540 is one inch and gives 96 pixels. The
  // product is 32-bit, which limits the frame to 22369621.
  h.I32(0).I32(0).I32(frame_right * 96 / 2540).I32(frame_bottom * 96 / 2540);  // rclBounds
  h.I32(0).I32(0).I32(frame_right).I32(frame_bottom);                          // rclFrame
  // The last two zeros land at file offsets 48 and 52, after the 8-byte record header and 40 bytes
  // of body; Finish relies on those places.
  h.U32(0x464D4520).U32(0x10000).U32(0).U32(0);                                // signature, version, bytes, records
  h.U16(handles).U16(0).U32(0).U32(0).U32(0);                                  // handles, reserved, description, palette
  h.I32(1000).I32(1000).I32(264).I32(264);                                     // szlDevice, szlMillimeters
  h.U32(0).U32(0).U32(0).I32(264583).I32(264583);                              // pixel format, OpenGL, micrometres
  Record(1, h);
}

// The size field covers the 8 bytes of type and size as well as the body. Nothing is padded here,
// so a body whose length is not a multiple of four must be padded by the caller.
EmfBuilder& EmfBuilder::Record(std::uint32_t type, const EmfBytes& body) {
  EmfBytes r;
  r.U32(type).U32(static_cast<std::uint32_t>(8 + body.size())).Bytes(body.str());
  bytes_ += r.str();
  ++records_;
  return *this;
}

EmfBuilder& EmfBuilder::Record(std::uint32_t type, std::initializer_list<std::int32_t> words) {
  EmfBytes b;
  for (std::int32_t w : words) b.I32(w);
  return Record(type, b);
}

EmfBuilder& EmfBuilder::Raw(std::string_view bytes) {
  bytes_ += bytes;
  ++records_;
  return *this;
}

// Call it once, last: the closing record is added to the builder itself, and a second call would
// add another. The totals go only into the returned copy, so Partial goes on showing zeros.
std::string EmfBuilder::Finish() {
  Record(14, {0, 16, 20});
  std::string out = bytes_;
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(48, static_cast<std::uint32_t>(out.size()));
  put(52, records_);
  return out;
}

EmfBuilder& EmfBuilder::Font(std::uint32_t index, std::int32_t height, std::u16string_view face,
                             std::int32_t weight, bool italic, std::int32_t escapement, bool underline) {
  EmfBytes b;
  b.U32(index).I32(height).I32(0).I32(escapement).I32(escapement).I32(weight);
  b.Bytes(std::string{static_cast<char>(italic ? 1 : 0), static_cast<char>(underline ? 1 : 0), 0, 0, 0, 0, 0, 0});
  std::u16string name(face);
  name.resize(32, u'\0');
  b.Wide(name);
  // The fields from the height to the name take 20 + 8 + 64 = 92 bytes; zeros bring the font block
  // to 320.
  b.Bytes(std::string(320 - 92, '\0'));
  return Record(82, b);
}

EmfBuilder& EmfBuilder::TextOutW(std::int32_t x, std::int32_t y, std::u16string_view text,
                                 const std::vector<std::int32_t>& dx, std::uint32_t options,
                                 std::uint32_t graphics_mode) {
  // Offsets count from the start of the record: 8 bytes of header and 68 of fixed fields put the
  // text at 76. A change to the fields below must change this too.
  const std::uint32_t off_string = 76;
  // Rounded up to four bytes, as Pad4 does below: three characters take 6 bytes and fill 8, so the
  // advances start at 84.
  const std::uint32_t string_bytes = static_cast<std::uint32_t>((2 * text.size() + 3) / 4 * 4);
  const std::uint32_t off_dx = dx.empty() ? 0 : off_string + string_bytes;
  EmfBytes b;
  b.I32(0).I32(0).I32(-1).I32(-1);           // rclBounds
  b.U32(graphics_mode).F32(1).F32(1);        // graphics mode, scales
  b.I32(x).I32(y).U32(static_cast<std::uint32_t>(text.size())).U32(off_string).U32(options);
  b.I32(0).I32(0).I32(0).I32(0);             // rcl
  b.U32(off_dx);
  b.Wide(text).Pad4();
  for (std::int32_t d : dx) b.I32(d);
  return Record(84, b);
}

std::string EmfToContent(const std::string& emf, const zetreport::TrpxRect& rect,
                         const std::function<void(zetpdf::TEMFtoPDFExport&)>& configure, std::string* objects) {
  zetreport::TrpxMemoryStream file, content;
  zetpdf::TPDFObjectsHelper poh;
  // The object table is given its stream before the converter is built on it, and configure runs
  // before playing so that its settings are in place for the records.
  poh.SetPdfStream(&file);
  zetpdf::TEMFtoPDFExport conv(emf, false, poh, rect, content);
  if (configure) configure(conv);
  conv.PlayMetaFile();
  if (objects != nullptr) *objects = file.Bytes();
  return content.Bytes();
}

std::string EmfToDocument(const std::string& emf, const zetreport::TrpxRect& rect,
                          const std::function<void(zetpdf::TEMFtoPDFExport&)>& configure,
                          long double paper_width_mm, long double paper_height_mm, bool transparency,
                          const std::string& user_password) {
  zetreport::TrpxMemoryStream out;
  zetpdf::TrpxPDFExport pdf;
  // Settings come before Start, and the converter is made only once StartPage has run, since it
  // writes into that page's content. configure follows SetTransparency and so can override it.
  pdf.SetStream(&out);
  pdf.SetTransparency(transparency);
  pdf.SetEmbeddedFonts(true);
  pdf.SetUserPassword(user_password);
  pdf.Start();
  zetreport::TrpxReportPage page;
  page.PaperWidth = paper_width_mm;
  page.PaperHeight = paper_height_mm;
  pdf.StartPage(page, 0);
  zetpdf::TEMFtoPDFExport conv(emf, pdf.IsPDFA(), pdf.ObjectsHelper(), rect, pdf.PageContent());
  conv.SetTransparency(transparency);
  if (configure) configure(conv);
  conv.PlayMetaFile();
  pdf.FinishPage(page, 0);
  pdf.Finish();
  return out.TakeBytes();
}

std::string HugeNumbersEmf() {
  using namespace zetemf;
  constexpr std::int32_t kMax = INT32_MAX;
  EmfBuilder b(2540, 2540, 8);
  b.Record(EMR_ExtCreatePen, EmfBytes().U32(1).U32(0).U32(0).U32(0).U32(0).U32(PS_GEOMETRIC | PS_DASH)
                                 .U32(0xFFFFFFFF).U32(BS_SOLID).U32(0x0000FF).U32(0).U32(0));
  b.Record(EMR_SelectObject, {1});
  b.Font(2, -20, u"Liberation Sans").Record(EMR_SelectObject, {2});
  // The drawing: a line, a rectangle, an ellipse, text and a bitmap.
  const auto draw = [&] {
    b.Record(EMR_Polyline, {0, 0, 0, 0, 2, 0, 0, 1, 1});
    b.Record(EMR_Rectangle, {-1, -1, 1, 1});
    b.Record(EMR_Ellipse, {0, 0, 2, 1});
    b.TextOutW(0, 0, u"AB", {kMax, kMax});
    const std::string info =
        EmfBytes().U32(40).I32(1).I32(1).U16(1).U16(32).U32(0).U32(4).I32(0).I32(0).U32(0).U32(0).str();
    EmfBytes sd;
    // 8 bytes of header and 72 of fields place the bitmap header at 80; its 40 bytes place the
    // single 4-byte pixel at 120.
    sd.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(1).U32(80).U32(40).U32(120).U32(4);
    sd.U32(0).U32(SRCCOPY).I32(kMax).I32(kMax).Bytes(info).Bytes(std::string("\x10\x20\x30\xFF", 4));
    b.Record(EMR_StretchDIBits, sd);
  };
  // The map mode goes first, because Windows ignores window and viewport extents in fixed modes
  // such as MM_TEXT.
  b.Record(EMR_SetMapMode, {MM_ANISOTROPIC}).Record(EMR_SetWindowExtEx, {1, 1});
  b.Record(EMR_SetViewPortExtEx, {kMax, kMax});
  draw();
  // Drops the huge extents so that the second drawing meets the world transform alone, which sends
  // (1, 1) to about (2e30, 0).
  b.Record(EMR_SetMapMode, {MM_TEXT});
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(1e30f).F32(0).F32(0).F32(1e30f).F32(1e30f).F32(-1e30f));
  draw();
  return b.Finish();
}

std::string StripRegionEmf(int strips, int cycles, int exclusions) {
  using namespace zetemf;
  EmfBuilder b(2540, 2540, 8);
  // Strips are one pixel wide with a one-pixel gap, and strip i starts at 2i. XOR of both
  // directions keeps the pixels with exactly one even coordinate, a chequerboard: 3 strips give 18
  // single pixels in a 6 x 6 square.
  const auto region = [&](std::uint32_t mode, bool vertical) {
    EmfBytes r;
    const std::uint32_t n = static_cast<std::uint32_t>(strips);
    r.U32(32 + 16 * n).U32(mode).U32(32).U32(1).U32(n).U32(16 * n);
    r.I32(0).I32(0).I32(2 * strips).I32(2 * strips);
    for (int i = 0; i < strips; ++i) {
      if (vertical) {
        r.I32(2 * i).I32(0).I32(2 * i + 1).I32(2 * strips);
      } else {
        r.I32(0).I32(2 * i).I32(2 * strips).I32(2 * i + 1);
      }
    }
    b.Record(EMR_ExtSelectClipRgn, r);
  };
  region(RGN_COPY, true);
  region(RGN_XOR, false);
  for (int i = 0; i < exclusions; ++i) {
    // Walks the square row by row and wraps: with 3 strips, i = 8 is pixel (2, 1) and i = 36 is
    // (0, 0) again. strips must be above zero when there are exclusions, as it divides here.
    const std::int32_t x = i % (2 * strips), y = i / (2 * strips) % (2 * strips);
    b.Record(EMR_ExcludeClipRect, {x, y, x + 1, y + 1});
  }
  for (int i = 0; i < cycles; ++i) {
    b.Record(EMR_SaveDC, {}).Record(EMR_Rectangle, {0, 0, 10, 10}).Record(EMR_RestoreDC, {-1});
  }
  return b.Finish();
}

}  // namespace zetpdf_test

#include <cmath>
#include <set>
#include <sstream>

#include "tests/support/test_util.h"

namespace zetpdf_test {

namespace {

// The tokens of a content stream: operands and operators (strings,
// arrays and hexadecimal strings as single tokens).
std::vector<std::string> Tokens(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      ++i;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '[' || c == '<' || c == '(') {
      const char close = c == '[' ? ']' : c == '<' ? '>' : ')';
      // Runs to the first closing character, so [<0041> -12 <0042>] stays one token; without one
      // it takes the rest of the stream.
      const std::size_t end = s.find(close, i + 1);
      const std::size_t stop = end == std::string_view::npos ? s.size() : end + 1;
      out.emplace_back(s.substr(i, stop - i));
      i = stop;
    } else {
      const std::size_t start = i;
      // The first character is none of these stops, so at least one is taken. The outer loop thus
      // advances, and no token is empty, which the reads of t[0] below rely on.
      while (i < s.size() && s[i] != ' ' && s[i] != '\r' && s[i] != '\n' && s[i] != '[' && s[i] != '<' &&
             s[i] != '(') {
        ++i;
      }
      out.emplace_back(s.substr(start, i - start));
    }
  }
  return out;
}

bool IsOperand(const std::string& t) {
  const char c = t[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == '[' || c == '<' || c == '(';
}

}  // namespace

// One pass with three pieces of state. Inside a path only operands, construction, clipping and
// painting may follow, so "0 0 m BT" fails at BT. An operator the branches do not name is let
// through outside a path.
std::string ContentStructureFault(std::string_view content) {
  static const std::set<std::string> kConstruct = {"m", "l", "c", "v", "y", "re", "h"};
  static const std::set<std::string> kPaint = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"};
  int depth = 0;
  bool in_path = false, in_text = false;
  for (const std::string& t : Tokens(content)) {
    if (IsOperand(t)) continue;
    if (in_path) {
      if (kPaint.count(t) != 0) {
        in_path = false;
        continue;
      }
      if (kConstruct.count(t) != 0 || t == "W" || t == "W*") continue;
      return "operator " + t + " inside a path object";
    }
    if (kConstruct.count(t) != 0) {
      in_path = true;
    } else if (t == "q") {
      ++depth;
    } else if (t == "Q") {
      // Checked at each Q, since "Q q" would still sum to zero at the end.
      if (--depth < 0) return "Q without q";
    } else if (t == "BT") {
      if (in_text) return "BT inside a text object";
      in_text = true;
    } else if (t == "ET") {
      if (!in_text) return "ET without BT";
      in_text = false;
    } else if (kPaint.count(t) != 0 || t == "W" || t == "W*") {
      return "painting " + t + " without a path";
    }
  }
  if (in_path) return "unpainted path at the end";
  if (in_text) return "unclosed text object";
  if (depth != 0) return "unbalanced q/Q: " + std::to_string(depth);
  return "";
}

std::string ContentNumberFault(std::string_view content) {
  const std::vector<std::string> tokens = Tokens(content);
  const auto fault = [](const std::string& number, long double limit) -> std::string {
    std::size_t digits = 0, points = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
      const char c = number[i];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.') {
        ++points;
      } else if (!((c == '-' || c == '+') && i == 0)) {
        return "not a number: " + number;
      }
    }
    // Only digits, points and a leading sign get this far, so 1e5 has already failed; this refuses
    // "-" and "1.2.3" before stold has to read them.
    if (digits == 0 || points > 1) return "not a number: " + number;
    if (std::fabs(std::stold(number)) > limit) return "out of range: " + number;
    return "";
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t[0] == '[') {
      // The numbers of an array, between its hexadecimal strings.
      const bool adjustments = i + 1 < tokens.size() && tokens[i + 1] == "TJ";
      std::string numbers;
      bool in_hex = false;
      for (char c : std::string_view(t).substr(1, t.size() - 2)) {
        if (c == '<' || c == '>') {
          in_hex = c == '<';
          // Without the space, 12<00>7 would be read as the single number 127.
          numbers += ' ';
        } else if (!in_hex) {
          numbers += c;
        }
      }
      std::istringstream words(numbers);
      for (std::string w; words >> w;) {
        // A dash array such as [3.5 2] may hold fractions and gets the 32767 limit; -12.5 before
        // TJ is refused.
        if (adjustments && w.find('.') != std::string::npos) return "fractional adjustment: " + w;
        if (std::string f = fault(w, adjustments ? 2147483647.0L : 32767.0L); !f.empty()) return f;
      }
    } else if ((t[0] >= '0' && t[0] <= '9') || t[0] == '-' || t[0] == '+' || t[0] == '.') {
      if (std::string f = fault(t, 32767); !f.empty()) return f;
    }
  }
  return "";
}

namespace {

// The value of attribute `name` in an XML line ("" when absent).
std::string Attr(const std::string& line, const std::string& name) {
  // The leading space keeps a search for x from matching the end of a longer attribute name such
  // as bbox.
  const std::string key = " " + name + "=\"";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return line.substr(start, line.find('"', start) - start);
}

std::string Unescape(std::string w) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                                 {"&quot;", "\""}}) {
    for (std::size_t at = w.find(from); at != std::string::npos; at = w.find(from, at + 1)) w.replace(at, from.size(), to);
  }
  if (w.rfind("&#x", 0) == 0) {
    // stoul stops at the semicolon. Example: 20ac takes the three-byte branch and becomes E2 82
    // AC.
    const unsigned long u = std::stoul(w.substr(3), nullptr, 16);
    w.clear();
    if (u < 0x80) {
      w += static_cast<char>(u);
    } else if (u < 0x800) {
      w += static_cast<char>(0xC0 | (u >> 6));
      w += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      w += static_cast<char>(0xE0 | (u >> 12));
      w += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      w += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return w;
}

}  // namespace

std::vector<StextChar> MuPdfChars(const std::string& pdf_path) {
  const zettest::CommandResult r = zettest::RunCommand({"mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf_path});
  std::vector<StextChar> out;
  // Direction and size come from the last line and font elements read, and each char takes the
  // values in force. Elements must start their line, and a missing size or position makes
  // std::stod throw.
  double dx = 1, dy = 0, size = 0;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("<line ", 0) == 0) {
      std::istringstream(Attr(line, "dir")) >> dx >> dy;
    } else if (line.rfind("<font ", 0) == 0) {
      size = std::stod(Attr(line, "size"));
    } else if (line.rfind("<char ", 0) == 0) {
      out.push_back({std::stod(Attr(line, "x")), std::stod(Attr(line, "y")), size, dx, dy, Unescape(Attr(line, "c"))});
    }
  }
  return out;
}

std::vector<BboxWord> PdfToTextWords(const std::string& pdf_path) {
  const zettest::CommandResult r = zettest::RunCommand({"pdftotext", "-bbox", pdf_path, "-"});
  std::vector<BboxWord> out;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    // The element may be indented, so it is searched for in the line; at most the first word of a
    // line is taken.
    const std::size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const std::size_t text_start = line.find('>', open) + 1;
    const std::string text = line.substr(text_start, line.find("</word>") - text_start);
    out.push_back({std::stod(Attr(line, "xMin")), std::stod(Attr(line, "yMin")), std::stod(Attr(line, "xMax")),
                   std::stod(Attr(line, "yMax")), Unescape(text)});
  }
  return out;
}

}  // namespace zetpdf_test
