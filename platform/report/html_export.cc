// HTML: absolutely placed boxes per page; vector views as inline SVG.
#include "platform/report/html_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/report/view_rasterizer.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace zetreport {

// Works on the UTF-8 bytes: the escaped characters are all ASCII, so the bytes of longer sequences
// pass through unchanged. Both kinds of quote are escaped, so the result can also stand in an
// attribute value.
std::string HtmlEscape(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : zet::WideToUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters other than tab have no place in HTML text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          // Line feeds are kept as well as tabs; a CR becomes a space. The unsigned cast in the
          // test keeps bytes from 0x80 up from looking like negative control characters.
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

// A CSS or SVG length: two decimals at most, "." whatever the locale.
std::string Num(long double v) {
  // Infinite, NaN and huge values become 0. This also bounds the digits: the longest result,
  // "-1000000000.00", fits the buffer with room to spare, so the to_chars result needs no check.
  if (!std::isfinite(v) || std::fabs(v) > 1e9L) v = 0;
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
  std::string s(buf, res.ptr);
  // Trims only behind the decimal point: "12.50" becomes "12.5" and "100.00" becomes "100",
  // because the loop ends once the dot is gone.
  while (s.size() > 1 && s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    const bool dot = s.back() == '.';
    s.pop_back();
    if (dot) break;
  }
  // A tiny negative value such as -0.001 is formatted as "-0.00" and trimmed to "-0".
  return s == "-0" ? "0" : s;
}

std::string Css(TColor c) {
  const TColor rgb = ColorToRGB(c);
  // Exactly "#", six hex digits and the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return buf;
}

// Frame styles without a CSS border of their own share another one: the dash-dot kinds are dashed,
// fsSquare is dotted.
const char* BorderStyle(TrpxFrameStyle s) {
  switch (s) {
    case fsDash: case fsDashDot: case fsDashDotDot: return "dashed";
    case fsDot: case fsAltDot: case fsSquare: return "dotted";
    case fsDouble: return "double";
    default: return "solid";
  }
}

// CSS rejects a negative width or height and would drop the declaration, so the sizes are written
// without their sign.
std::string Box(const TrpxView& v) {
  return "left:" + Num(v.ZorLeft) + "px;top:" + Num(v.ZorTop) + "px;width:" + Num(std::fabs(v.Width)) +
         "px;height:" + Num(std::fabs(v.Height)) + "px;";
}

// Each side has its own line and is written only when Typ contains it and it has a colour. A solid
// black left side of width 1 gives "border-left:1px solid #000000;". The box-sizing rule in
// BeginDocument keeps these borders inside the view's box.
std::string FrameCss(const TrpxView& v) {
  std::string css;
  const struct {
    TrpxFrameType side;
    const TrpxFrameLine* line;
    const char* name;
  } sides[] = {{ftLeft, &v.Frame.LeftLine, "left"},
               {ftTop, &v.Frame.TopLine, "top"},
               {ftRight, &v.Frame.RightLine, "right"},
               {ftBottom, &v.Frame.BottomLine, "bottom"}};
  for (const auto& s : sides) {
    if (!v.Frame.Typ.Contains(s.side) || s.line->Color == clNone) continue;
    css += std::string("border-") + s.name + ":" + Num(s.line->Width) + "px " +
           BorderStyle(s.line->Style) + " " + Css(s.line->Color) + ";";
  }
  return css;
}

// An image of the view's box from picture bytes, as a data URL; nothing for
// a kind a browser does not show (a metafile).
void Image(TrpxStream& out, const TrpxView& v, const TrpxPicture& picture, const std::string& style,
           const std::string& alt) {
  const char* mime = picture.Kind == gkPng      ? "image/png"
                     : picture.Kind == gkJpeg   ? "image/jpeg"
                     : picture.Kind == gkBitmap ? "image/bmp"
                                                : nullptr;
  if (mime == nullptr || picture.Empty()) return;
  // alt and style are put into quoted attributes as they are, so the caller must pass alt already
  // escaped.
  out.Write("<img class=\"v\" alt=\"" + alt + "\" style=\"" + Box(v) + style + "\" src=\"data:" + mime + ";base64,");
  out.Write(zet::Base64Encode(picture.Data));
  out.Write("\">\n");
}

// A frame without a colour is stroked in black here, whereas FrameCss leaves out a side without
// one.
std::string Stroke(const TrpxView& v) {
  return "stroke=\"" + Css(v.Frame.Color == clNone ? clBlack : v.Frame.Color) + "\" stroke-width=\"" +
         Num(v.Frame.Width) + "\"";
}

}  // namespace

TrpxHTMLExport::TrpxHTMLExport() {
  SetFilterDesc("HTML Dokument (*.htm,*.html)|*.htm;*.html");
  SetDefaultExt(".htm");
  SetShowDialog(false);
  // These lines must leave the head element open, since BeginDocument adds the title and the
  // styles before closing it. The charset has to match the UTF-8 that HtmlEscape returns.
  HeaderLines = {"<!DOCTYPE html>", "<html><head>",
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"};
}

// The header lines go out unescaped, as markup; only the title is escaped. The page rule's
// relative position makes each page the origin for the absolutely placed views in it. When
// Centered, the auto margins come after the margin shorthand, because the later declaration wins.
void TrpxHTMLExport::BeginDocument() {
  std::string head;
  for (const std::string& line : HeaderLines) head += line + "\n";
  head += "<title>" + HtmlEscape(zet::Utf8ToWide(Title)) + "</title>\n";
  head += "<style>\n"
          "body{background:#808080;margin:0;padding:10px}\n"
          ".page{position:relative;overflow:hidden;background:#ffffff;margin:0 0 10px 0" +
          std::string(Centered ? ";margin-left:auto;margin-right:auto" : "") +
          "}\n"
          ".v{position:absolute;box-sizing:border-box;overflow:hidden;white-space:pre-wrap;"
          "margin:0}\n"
          "</style>\n</head><body>\n";
  Out().Write(head);
}

void TrpxHTMLExport::EndDocument() { Out().Write("</body></html>\n"); }

// Opens the element that FinishPage closes; the objects must be written in between, as their
// coordinates are relative to the page. Without a background of its own the page keeps the white
// of the style sheet.
void TrpxHTMLExport::StartPage(const TrpxReportPage& Page, int) {
  std::string bg;
  if (Background && Page.Color != clNone) bg = "background:" + Css(Page.Color) + ";";
  Out().Write("<div class=\"page\" style=\"width:" + Num(Page.Width()) + "px;height:" +
              Num(Page.Height()) + "px;" + bg + "\">\n");
}

void TrpxHTMLExport::FinishPage(const TrpxReportPage&, int) { Out().Write("</div>\n"); }

// Picks the output by the view's dynamic type, in the order of the tests below; a view that
// matches none of them writes nothing.
void TrpxHTMLExport::ExportObject(const TrpxComponent& Obj) {
  if (!Exported(Obj)) return;
  const auto& v = static_cast<const TrpxView&>(Obj);
  TrpxStream& out = Out();
  std::string fill;
  // Only a solid brush becomes a background; other fills leave the box transparent. Memos and the
  // text form of rich views use this value, while shapes and check boxes work out their own fill.
  if (Background && v.Fill.FillType == ftBrush && v.Fill.Brush.BackColor != clNone &&
      v.Fill.Brush.Style == bsSolid) {
    fill = "background:" + Css(v.Fill.Brush.BackColor) + ";";
  }
  if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&v)) {
    const TrpxFont& f = memo->Font;
    std::string css = Box(v) + fill + FrameCss(v) + "padding:" + Num(memo->GapY) + "px " +
                      Num(memo->GapX) + "px;font-family:'" + HtmlEscape(zet::Utf8ToWide(f.Name)) +
                      "';font-size:" + std::to_string(f.Size) + "pt;color:" +
                      Css(f.Color == clNone ? clBlack : f.Color) + ";line-height:1.15;";
    if (f.Style.Contains(fsBold)) css += "font-weight:bold;";
    if (f.Style.Contains(fsItalic)) css += "font-style:italic;";
    // Both decorations go into one declaration, since a second text-decoration would replace the
    // first.
    if (f.Style.Contains(fsUnderline) || f.Style.Contains(fsStrikeOut)) {
      css += std::string("text-decoration:") + (f.Style.Contains(fsUnderline) ? "underline " : "") +
             (f.Style.Contains(fsStrikeOut) ? "line-through" : "") + ";";
    }
    static constexpr const char* kAlign[] = {"left", "right", "center", "justify"};
    // HAlign is used directly as the index, so kAlign must keep the order of the enumeration and
    // have an entry for each of its values.
    css += std::string("text-align:") + kAlign[memo->HAlign] + ";";
    // The inline style overrides the pre-wrap of class v, so long lines run on and are clipped at
    // the box.
    if (!memo->WordWrap) css += "white-space:pre;";
    // In a flex column justify-content works vertically, which moves the text to the middle or the
    // bottom.
    if (memo->VAlign != vaTop) {
      css += std::string("display:flex;flex-direction:column;justify-content:") +
             (memo->VAlign == vaBottom ? "flex-end" : "center") + ";";
    }
    std::string body;
    for (std::size_t i = 0; i < memo->Memo.size(); ++i) {
      if (i > 0) body += "<br>";
      body += HtmlEscape(memo->Memo[i]);
    }
    // The inner div makes the whole text one flex item. Without it, pieces of text between the
    // breaks could become separate items, and text-align would no longer act on them as lines of
    // one block.
    if (memo->VAlign != vaTop) body = "<div>" + body + "</div>";
    out.Write("<div class=\"v\" style=\"" + css + "\">" + body + "</div>\n");
  } else if (dynamic_cast<const TrpxRichView*>(&v) != nullptr) {
    // The letterhead as the page shows it (fonts, sizes, logo), a picture
    // with its text as the alternative; the text alone when it cannot be
    // drawn. The picture holds the view's fill and frame.
    const zet::WideString text = ViewPlainText(v);
    TrpxPicture picture;
    if (ViewPicture(v, kPictureDpi, picture)) {
      zet::WideString alt = text;
      // The alternative text is a single line, so line breaks become spaces.
      for (char16_t& c : alt) {
        if (c == u'\n') c = u' ';
      }
      Image(out, v, picture, "object-fit:fill", HtmlEscape(alt));
      return;
    }
    std::string body;
    std::size_t start = 0;
    for (;;) {
      // For the last piece nl is npos, so the length is larger than what is left and substr stops
      // at the end of the text. "a\nb" gives "a<br>b"; an empty text goes round once and gives an
      // empty body.
      const std::size_t nl = text.find(u'\n', start);
      body += HtmlEscape(std::u16string_view(text).substr(start, nl - start));
      if (nl == zet::WideString::npos) break;
      body += "<br>";
      start = nl + 1;
    }
    out.Write("<div class=\"v\" style=\"" + Box(v) + fill + FrameCss(v) +
              "padding:2px;font-family:'Arial';font-size:10pt\">" + body + "</div>\n");
  } else if (const auto* pic = dynamic_cast<const TrpxPictureView*>(&v)) {
    // An unstretched picture keeps its natural size and is cropped by the box. The position set
    // below matters for it and for "contain", which can leave part of the box empty.
    const std::string fit = pic->Stretched ? (pic->KeepAspectRatio ? "contain" : "fill") : "none";
    Image(out, v, pic->Picture, FrameCss(v) + "object-fit:" + fit + ";object-position:" +
                                    (pic->Center ? "center" : "left top"), "");
  } else if (const auto* line = dynamic_cast<const TrpxCustomLineView*>(&v)) {
    // The SVG covers the line's box; the line runs from its start to its end.
    const long double x = std::min(v.ZorLeft, v.ZorLeft + v.Width);
    const long double y = std::min(v.ZorTop, v.ZorTop + v.Height);
    // The padding keeps the stroke inside the SVG and gives a horizontal or vertical line a box
    // with some thickness. With ZorLeft 100, Width -40 and frame width 1, x is 60 and pad 3: the
    // SVG starts at 57 and is 46 wide, and the line runs from x1 = 43 back to x2 = 3.
    const long double w = std::fabs(v.Width), h = std::fabs(v.Height), pad = v.Frame.Width + 2;
    const long double x1 = v.ZorLeft - x + pad, y1 = v.ZorTop - y + pad;
    const long double x2 = x1 + v.Width, y2 = y1 + v.Height;
    std::string svg = "<svg class=\"v\" style=\"left:" + Num(x - pad) + "px;top:" + Num(y - pad) +
                      "px;width:" + Num(w + 2 * pad) + "px;height:" + Num(h + 2 * pad) +
                      "px\" xmlns=\"http://www.w3.org/2000/svg\">";
    // A double line is two strokes, each shifted 1.33 px across the line's direction, which stays
    // within the padding. A sloping line is drawn as a single stroke even in this style.
    if (line->Frame.Style == fsDouble && (v.Width == 0 || v.Height == 0)) {
      const long double dx = v.Height == 0 ? 0 : 1.33L, dy = v.Height == 0 ? 1.33L : 0;
      for (int s : {-1, 1}) {
        svg += "<line x1=\"" + Num(x1 + s * dx) + "\" y1=\"" + Num(y1 + s * dy) + "\" x2=\"" +
               Num(x2 + s * dx) + "\" y2=\"" + Num(y2 + s * dy) + "\" " + Stroke(v) + "/>";
      }
    } else {
      svg += "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
             Num(y2) + "\" " + Stroke(v) + "/>";
    }
    out.Write(svg + "</svg>\n");
  } else if (const auto* shape = dynamic_cast<const TrpxShapeView*>(&v)) {
    const long double w = std::fabs(v.Width), h = std::fabs(v.Height);
    // The comparison relies on the enumeration listing the closed shapes before the two diagonals,
    // which have no area to fill.
    const std::string fillc = Background && v.Fill.Brush.BackColor != clNone && shape->Shape < skDiagonal1
                                  ? Css(v.Fill.Brush.BackColor)
                                  : std::string("none");
    const std::string paint = "fill=\"" + fillc + "\" " + Stroke(v);
    std::string body;
    switch (shape->Shape) {
      case skRectangle:
        body = "<rect x=\"0\" y=\"0\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\" " + paint + "/>";
        break;
      case skRoundRectangle: {
        // A Curve of 5 gives a radius of 18.7 px. Only rx is written, since SVG uses it for ry too
        // when ry is absent.
        const long double r = shape->Curve == 0 ? 2 : 3.74L * shape->Curve;
        body = "<rect x=\"0\" y=\"0\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\" rx=\"" + Num(r) +
               "\" " + paint + "/>";
        break;
      }
      case skEllipse:
        body = "<ellipse cx=\"" + Num(w / 2) + "\" cy=\"" + Num(h / 2) + "\" rx=\"" + Num(w / 2) +
               "\" ry=\"" + Num(h / 2) + "\" " + paint + "/>";
        break;
      case skTriangle:
        // Apex in the middle of the top edge: a box of 40 by 20 gives "20,0 40,20 0,20".
        body = "<polygon points=\"" + Num(w / 2) + ",0 " + Num(w) + "," + Num(h) + " 0," + Num(h) +
               "\" " + paint + "/>";
        break;
      case skDiamond:
        body = "<polygon points=\"" + Num(w / 2) + ",0 " + Num(w) + "," + Num(h / 2) + " " + Num(w / 2) +
               "," + Num(h) + " 0," + Num(h / 2) + "\" " + paint + "/>";
        break;
      // Rises from the bottom left to the top right; skDiagonal2 falls from the top left to the
      // bottom right.
      case skDiagonal1:
        body = "<line x1=\"0\" y1=\"" + Num(h) + "\" x2=\"" + Num(w) + "\" y2=\"0\" " + Stroke(v) + "/>";
        break;
      case skDiagonal2:
        body = "<line x1=\"0\" y1=\"0\" x2=\"" + Num(w) + "\" y2=\"" + Num(h) + "\" " + Stroke(v) + "/>";
        break;
    }
    // SVG centres a stroke on its outline, so half of it lies outside the box; visible overflow
    // overrides the class's clipping and keeps that half.
    out.Write("<svg class=\"v\" style=\"" + Box(v) + "overflow:visible\" xmlns=\"http://www.w3.org/2000/svg\">" +
              body + "</svg>\n");
  } else if (const auto* box = dynamic_cast<const TrpxCheckBoxView*>(&v)) {
    const long double w = std::fabs(v.Width), h = std::fabs(v.Height);
    std::string body = "<rect x=\"0\" y=\"0\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\" fill=\"" +
                       (box->Color == clNone ? std::string("none") : Css(box->Color)) + "\" " +
                       Stroke(v) + "/>";
    // Checked decides which of the two styles counts, and both cross styles of each are drawn
    // alike. A state that matches no mark below shows the rectangle alone.
    const bool cross = box->Checked ? box->CheckStyle == csCross || box->CheckStyle == csLineCross
                                    : box->UncheckStyle == usCross || box->UncheckStyle == usLineCross;
    if (cross) {
      // Two strokes between the quarter points: in a box of 20 by 20, from 5,5 to 15,15 and from
      // 15,5 to 5,15.
      body += "<path d=\"M" + Num(w / 4) + " " + Num(h / 4) + "L" + Num(w * 3 / 4) + " " + Num(h * 3 / 4) +
              "M" + Num(w * 3 / 4) + " " + Num(h / 4) + "L" + Num(w / 4) + " " + Num(h * 3 / 4) + "\" " +
              Stroke(v) + "/>";
    } else if (box->Checked && box->CheckStyle == csCheck) {
      // The tick is an open path with a bend, which SVG would fill with black by default, hence
      // the explicit "none".
      body += "<path d=\"M" + Num(w / 5) + " " + Num(h / 2) + "L" + Num(w / 3) + " " + Num(h * 3 / 4) + "L" +
              Num(w * 4 / 5) + " " + Num(h / 7) + "\" fill=\"none\" " + Stroke(v) + "/>";
    } else if ((box->Checked && box->CheckStyle == csPlus) || (!box->Checked && box->UncheckStyle == usMinus)) {
      // Plus and minus share the horizontal bar; the vertical one is added only for a checked box.
      body += "<path d=\"M0 " + Num(h / 2) + "L" + Num(w) + " " + Num(h / 2);
      if (box->Checked) body += "M" + Num(w / 2) + " 0L" + Num(w / 2) + " " + Num(h);
      body += "\" " + Stroke(v) + "/>";
    }
    out.Write("<svg class=\"v\" style=\"" + Box(v) + "\" xmlns=\"http://www.w3.org/2000/svg\">" + body +
              "</svg>\n");
  }
}

}  // namespace zetreport
