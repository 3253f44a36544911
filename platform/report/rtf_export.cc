// RTF: positioned frames and shapes per page section. Report pixels are
// 15 twips (96 per inch); shape line widths are EMU (9525 per pixel).
#include "platform/report/rtf_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/report/view_rasterizer.h"
#include "platform/text/codepage.h"

namespace zetreport {

namespace {

long long Twips(long double px) {
  // NaN and infinity become 0, and the clamp keeps the product well inside the integer range: 10
  // pixels give 150 twips, and the largest result is 15000000.
  if (!std::isfinite(px)) return 0;
  return static_cast<long long>(std::llround(std::clamp(px, -1.0e6L, 1.0e6L) * 15));
}
std::string T(long double px) { return std::to_string(Twips(px)); }

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Two digits per byte plus one line break after each full 64 bytes, so the string does not have
  // to grow.
  out.reserve(bytes.size() * 2 + bytes.size() / 64);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    if (i % 64 == 63) out += '\n';
  }
  return out;
}

std::string AsciiText(const std::string& utf8) { return RtfText(zet::Utf8ToWide(utf8)); }

}  // namespace

std::string RtfText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // These three characters are RTF syntax; unescaped, they would open or close groups or start
    // control words in the middle of the text.
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\n') {
      out += "\\line ";
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Other control characters, a carriage return included, become a space.
      out += ' ';
    } else {
      unsigned char byte = 0;
      char buf[16];
      if (c < 0x100 && zet::WideCharToCp1252(c, &byte)) {
        std::snprintf(buf, sizeof buf, "\\'%02x", byte);
      } else {
        std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(c)));
      }
      out += buf;
    }
  }
  return out;
}

TrpxRTFExport::TrpxRTFExport() {
  SetFilterDesc("Word Dokument (*.rtf)|*.rtf");
  SetDefaultExt(".rtf");
  SetShowDialog(false);
}

// The body holds indexes into the font and colour tables, so all of them are cleared together.
void TrpxRTFExport::ResetDocument() noexcept {
  body_.clear();
  shapes_.clear();
  fonts_.clear();
  colors_.clear();
  pages_ = 0;
  shape_id_ = 0;
}

// Fonts are only appended while pages are written, so an index already in the body stays valid
// when EndDocument lists them in the same order.
int TrpxRTFExport::FontIndex(const std::string& name) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i] == name) return static_cast<int>(i);
  }
  fonts_.push_back(name);
  return static_cast<int>(fonts_.size() - 1);
}

int TrpxRTFExport::ColorIndex(TColor color) {
  // Resolving first lets a system colour share the entry of its equal RGB value, and clNone counts
  // as black here.
  const TColor rgb = ColorToRGB(color == clNone ? clBlack : color);
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    if (colors_[i] == rgb) return static_cast<int>(i + 1);  // entry 0 is "auto"
  }
  colors_.push_back(rgb);
  return static_cast<int>(colors_.size());
}

void TrpxRTFExport::StartPage(const TrpxReportPage& Page, int) {
  Out();
  // The break goes before every page but the first, so no empty section follows the last one.
  if (pages_++ > 0) body_ += "\\sect\n";
  // The section margins are zero because view positions are absolute on the page and already
  // include the margins.
  body_ += "\\sectd\\sbkpage\\pgwsxn" + T(Page.Width()) + "\\pghsxn" + T(Page.Height()) +
           "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\\headery0\\footery0" +
           (Page.Orientation() == poLandscape ? "\\lndscpsxn" : "") + "\n";
  shapes_.clear();
}

// The text goes in as RTF, so callers escape plain text first; PictureFrame passes a whole picture
// group. The minus after \absh asks for an exact height, and the minimum of one pixel keeps a
// second minus sign from appearing there.
void TrpxRTFExport::TextFrame(const TrpxView& v, const std::string& format, const std::string& text) {
  std::string s = "{\\pard\\plain\\pvpg\\phpg\\posx" + T(v.ZorLeft) + "\\posy" + T(v.ZorTop) + "\\absw" +
                  T(std::max<long double>(v.Width, 1)) + "\\absh-" + T(std::max<long double>(v.Height, 1)) +
                  "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
  const struct {
    TrpxFrameType side;
    const TrpxFrameLine* line;
    const char* word;
  } sides[] = {{ftTop, &v.Frame.TopLine, "\\brdrt"},
               {ftLeft, &v.Frame.LeftLine, "\\brdrl"},
               {ftBottom, &v.Frame.BottomLine, "\\brdrb"},
               {ftRight, &v.Frame.RightLine, "\\brdrr"}};
  for (const auto& side : sides) {
    if (!v.Frame.Typ.Contains(side.side) || side.line->Color == clNone) continue;
    // Styles other than solid, dot and double all fall back to a dashed border.
    const char* style = side.line->Style == fsDouble ? "\\brdrdb"
                        : side.line->Style == fsDot  ? "\\brdrdot"
                        : side.line->Style == fsSolid ? "\\brdrs"
                                                      : "\\brdrdash";
    // The border width is held to 1..255 twips: a line of 1 pixel gives 15, one of 20 pixels would
    // give 300 and is cut to 255.
    s += std::string(side.word) + style + "\\brdrw" + std::to_string(std::clamp(Twips(side.line->Width), 1LL, 255LL)) +
         "\\brdrcf" + std::to_string(ColorIndex(side.line->Color));
  }
  s += format + " " + text + "\\par}\n";
  body_ += s;
}

void TrpxRTFExport::PictureFrame(const TrpxView& v, const TrpxPicture& picture) {
  if (picture.Empty()) return;
  std::string blip;
  std::string data = picture.Data;
  if (picture.Kind == gkPng) {
    blip = "\\pngblip";
  } else if (picture.Kind == gkJpeg) {
    blip = "\\jpegblip";
  } else if (picture.Kind == gkBitmap && data.size() > 14) {
    // A bitmap too short to have anything after its 14-byte file header falls through to the last
    // branch and writes nothing.
    blip = "\\dibitmap0";
    data = data.substr(14);  // a device-independent bitmap has no file header
  } else if (picture.Kind == gkMetafile) {
    blip = "\\emfblip";
  } else {
    return;
  }
  // The goal size in twips makes the picture fill the view, whatever its pixel size.
  TextFrame(v, "\\ql",
            "{\\pict" + blip + "\\picw" + std::to_string(picture.Width) + "\\pich" + std::to_string(picture.Height) +
                "\\picwgoal" + T(v.Width) + "\\pichgoal" + T(v.Height) + "\n" + Hex(data) + "}");
}

void TrpxRTFExport::ExportObject(const TrpxComponent& Obj) {
  Out();
  if (!Exported(Obj)) return;
  // The cast is unchecked, so only objects that are views may get past the test above.
  const auto& v = static_cast<const TrpxView&>(Obj);
  if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&v)) {
    const TrpxFont& f = memo->Font;
    // Indexed by TrpxHAlign, so the order must follow that enumeration: left, right, centre,
    // block.
    static constexpr const char* kAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
    // \fs counts half points, hence the doubled size: a 10 point font is written as \fs20.
    std::string fmt = std::string(kAlign[memo->HAlign]) + "\\li" + T(memo->GapX) + "\\ri" + T(memo->GapX) +
                      "\\sb" + T(memo->GapY) + "\\f" + std::to_string(FontIndex(f.Name)) + "\\fs" +
                      std::to_string(2 * f.Size) + "\\cf" + std::to_string(ColorIndex(f.Color));
    if (f.Style.Contains(fsBold)) fmt += "\\b";
    if (f.Style.Contains(fsItalic)) fmt += "\\i";
    if (f.Style.Contains(fsUnderline)) fmt += "\\ul";
    if (f.Style.Contains(fsStrikeOut)) fmt += "\\strike";
    TextFrame(v, fmt, RtfText(ViewPlainText(v)));
  } else if (dynamic_cast<const TrpxRichView*>(&v) != nullptr) {
    // The letterhead as the page shows it (fonts, sizes, logo), a picture
    // that holds the view's fill and frame; its text alone when it cannot
    // be drawn.
    TrpxPicture picture;
    if (ViewPicture(v, kPictureDpi, picture)) {
      // Copying only the base part is enough, as the frame code reads just position, size and
      // frame. The sides are cleared because the picture already shows them.
      TrpxView box = v;
      box.Frame.Typ = {};
      PictureFrame(box, picture);
    } else {
      TextFrame(v, "\\ql\\f" + std::to_string(FontIndex("Arial")) + "\\fs20", RtfText(ViewPlainText(v)));
    }
  } else if (const auto* pic = dynamic_cast<const TrpxPictureView*>(&v)) {
    PictureFrame(v, pic->Picture);
  } else if (const auto* box = dynamic_cast<const TrpxCheckBoxView*>(&v)) {
    TrpxView framed = *box;
    framed.Frame.Typ = {ftLeft, ftTop, ftRight, ftBottom};
    // The mark follows the shorter side: 20 pixels give \fs15, which is 7.5 points, and tiny boxes
    // stop at \fs4.
    const long double size = std::max<long double>(4, std::min(v.Width, v.Height) * 0.75L);
    TextFrame(framed, "\\qc\\f" + std::to_string(FontIndex("Arial")) + "\\fs" +
                          std::to_string(static_cast<int>(size)) + "\\cf" + std::to_string(ColorIndex(v.Frame.Color)),
              box->Checked ? "X" : "");
  } else if (dynamic_cast<const TrpxCustomLineView*>(&v) != nullptr ||
             dynamic_cast<const TrpxShapeView*>(&v) != nullptr) {
    const auto* shape = dynamic_cast<const TrpxShapeView*>(&v);
    int type = 20;  // line
    bool filled = false;
    if (shape != nullptr) {
      // Indexed by TrpxShapeKind, with the shape type numbers of the drawing format. Both
      // diagonals map to 20, a line, and are therefore not filled.
      static constexpr int kTypes[] = {1, 2, 3, 5, 4, 20, 20};
      type = kTypes[shape->Shape];
      filled = type != 20 && v.Fill.Brush.BackColor != clNone;
    }
    // Width and Height may be negative, so the corner is normalised: ZorLeft 100 with Width -30
    // spans 70 to 100.
    const long double x1 = std::min(v.ZorLeft, v.ZorLeft + v.Width);
    const long double y1 = std::min(v.ZorTop, v.ZorTop + v.Height);
    const TColor rgb = ColorToRGB(v.Frame.Color == clNone ? clBlack : v.Frame.Color);
    std::string s = "{\\shp{\\*\\shpinst\\shpleft" + T(x1) + "\\shptop" + T(y1) + "\\shpright" +
                    T(x1 + std::fabs(v.Width)) + "\\shpbottom" + T(y1 + std::fabs(v.Height)) +
                    "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0"
                    "\\shpz" + std::to_string(shape_id_) + "\\shplid" + std::to_string(1025 + shape_id_) +
                    "{\\sp{\\sn shapeType}{\\sv " + std::to_string(type) + "}}" +
                    "{\\sp{\\sn lineColor}{\\sv " + std::to_string(rgb) + "}}" +
                    "{\\sp{\\sn lineWidth}{\\sv " + std::to_string(std::llround(v.Frame.Width * 9525)) + "}}" +
                    "{\\sp{\\sn fFilled}{\\sv " + (filled ? "1" : "0") + "}}";
    // The counter runs on across pages, so shape ids stay unique in the document and later shapes
    // get a higher z-order.
    ++shape_id_;
    if (filled) s += "{\\sp{\\sn fillColor}{\\sv " + std::to_string(ColorToRGB(v.Fill.Brush.BackColor)) + "}}";
    // A line from its start to its end: the flips say which corners it joins.
    const bool flip_h = type == 20 && (shape != nullptr ? shape->Shape == skDiagonal1 : (v.Width < 0) != (v.Height < 0));
    // A line with Width -30 and Height 40 falls from right to left and needs the flip; with both
    // negative it lies on the unflipped diagonal again.
    if (flip_h) s += "{\\sp{\\sn fFlipH}{\\sv 1}}";
    shapes_ += s + "}}\n";
  }
}

// The shapes are written while their section is still open, since the next StartPage begins with
// the section break.
void TrpxRTFExport::FinishPage(const TrpxReportPage&, int) {
  Out();
  // The anchor paragraph of the page's drawing shapes.
  body_ += "{\\pard\\plain\\fs2 " + shapes_ + "\\par}\n";
  shapes_.clear();
}

// The font and colour tables must precede the text but are complete only after the last page,
// which is why the body is held in memory until now.
void TrpxRTFExport::EndDocument() {
  std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  // \deff0 names font 0, so the table needs at least one entry even when no text was exported.
  if (fonts_.empty()) fonts_.push_back("Arial");
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    head += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + AsciiText(fonts_[i]) + ";}";
  }
  // The lone semicolon is the empty entry 0, which makes the first stored colour number 1, as
  // ColorIndex returns it.
  head += "}\n{\\colortbl;";
  for (TColor c : colors_) {
    head += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
            std::to_string(GetBValue(c)) + ";";
  }
  head += "}\n{\\*\\generator " + AsciiText(Creator) + ";}\n{\\info{\\title " + AsciiText(Title) + "}}\n";
  TrpxStream& out = Out();
  out.Write(head);
  out.Write(body_);
  out.Write("}\n");
}

}  // namespace zetreport
