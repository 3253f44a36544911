// Text of memo views.
//
// A memo's text is laid out into lines by the report's text layout
// (platform/report/text_layout.h, the layout the preview breaks lines by)
// and each line is one
// text object in the memo's Type0 font, placed by its alignment, indent and
// character spacing, with the memo's underline and strike-out. Rotated
// memos, and memos whose gaps are negative, go the second road: the memo is
// turned into text-output records (a position relative to the view, the
// text and its length), each written as a positioned, possibly rotated text
// object. Every memo is drawn inside the clip of its view.
//
// Character spacing is written as "Tc", which readers add after every
// glyph; each glyph inside a grapheme (a letter before its marks, the parts
// of a syllable) takes it back through a "TJ" correction, so the spacing
// falls between graphemes only, as the preview draws it. A justified line
// widens the spaces of its text, however many glyphs its characters became.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "pdf/export_helpers.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/pdf_writers.h"
#include "platform/report/text_layout.h"

namespace zetpdf {

namespace {

using namespace zetreport;

std::string F2(long double v) { return PdfFixed(v, 2); }

// The value readers take from F2(v): the character spacing as written with
// "Tc", which they apply after every glyph.
long double AsWritten(long double v) {
  const std::string written = F2(v);
  long double out = 0;
  std::from_chars(written.data(), written.data() + written.size(), out);
  return out;
}

// The size written with "Tf" for a font of `size` points.
long double TfSize(long double size) { return std::trunc((size - size * 0.00357L) * 10) / 10; }

// The font a memo's text is drawn in: the highlight's while the value is
// highlighted.
TrpxFont MemoFont(const TrpxCustomMemoView& view) {
  const TrpxHighlight& highlight = view.GetHighlight();
  return highlight.Active && highlight.HasFont ? highlight.Font : view.Font;
}

// The memo as text-output records. The text is laid out as the preview
// lays a rotated memo out: in a box of the view's size (its sides swapped
// for a quarter turn) turned about the view's centre, each line where an
// unrotated memo of the box's size has it (alignment, indent, baseline). A
// record's cell corner lies 1.2 font sizes above its baseline, across the
// text, as the record writer expects; its width holds `char_spacing`
// (pixels) between its graphemes.
std::vector<TTextRecord> TextRecords(const TrpxCustomMemoView& view, const TrpxFont& font,
                                     long double wa, long double ha, long double char_spacing) {
  const int angle = view.ReducedAngle();
  const long double r = angle * std::numbers::pi_v<long double> / 180;
  const long double c = std::cos(r), s = std::sin(r);
  const bool swapped = angle == 90 || angle == 270;
  TrpxCustomMemoView box = view;  // the unturned memo the lines belong to
  box.Font = font;
  box.Width = swapped ? view.Height : view.Width;
  box.Height = swapped ? view.Width : view.Height;
  const long double bw = swapped ? ha : wa, bh = swapped ? wa : ha;
  const TrpxTextLayout layout = LayoutMemo(box);
  const std::vector<TrpxTextLine>& lines = layout.Lines;
  const bool same_count = lines.size() == view.Memo.size();
  const long double size = font.Size;
  std::vector<TTextRecord> records;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Text.empty()) continue;
    const bool first = same_count ? i == 0 : (lines[i].Flags & kLineFirstOfParagraph) != 0;
    const long double indent = first ? view.ParagraphGap : 0;
    const long double room = bw - 2 * view.GapX - indent;
    long double along = view.GapX + indent;
    // The line as drawn: with the spacing "Tc" carries between its
    // graphemes.
    long double width = DrawnWidth(layout.Metrics, lines[i].Text, char_spacing, view.RTLReading);
    if (view.HAlign == haRight) along += room - width;
    if (view.HAlign == haCenter) along += (room - width) / 2;
    // A justified line but a paragraph's last, with a blank to widen, fills
    // the room: the record writer widens its blanks to the record's width.
    if (view.HAlign == haBlock && !same_count && (lines[i].Flags & kLineLastOfParagraph) == 0 &&
        lines[i].Text.find(u' ') != zet::WideString::npos) {
      width = room;
    }
    const long double down = MemoBaseline(box, layout, i) - 1.2L * size;
    // From the box's top left (around the view's centre) along the turned
    // baseline (c, -s) and down across it (s, c).
    const long double u = along - bw / 2, v = down - bh / 2;
    TTextRecord rec;
    rec.X = wa / 2 + u * c + v * s;
    rec.Y = ha / 2 - u * s + v * c;
    rec.Options = (view.Clipped ? TTextRecord::kClipped : 0) | (view.RTLReading ? TTextRecord::kRightToLeft : 0);
    rec.Text = StripControlCharacters(lines[i].Text);
    rec.TextLength = width;
    records.push_back(std::move(rec));
  }
  return records;
}

}  // namespace

void TrpxPDFExport::WriteMemo(const TrpxCustomMemoView& view) {
  WriteFill(view);
  const long double shadow = view.Frame.DropShadow ? view.Frame.ShadowWidth : 0;
  if (view.ReducedAngle() != 0 || std::min(view.GapX, view.GapY) < 0) {
    WriteVectorText(view);
    WriteFrame(view.Frame, ViewRect(view));
    return;
  }
  // The highlight's font replaces the memo's while the value is highlighted;
  // the view itself is left as it is.
  const TrpxFont font = MemoFont(view);

  const long double wa = view.Width - shadow, ha = view.Height - shadow;
  const TrpxFrame& frame = view.Frame;
  // The memo's PDF font; a memo without text does not list it among the
  // page's fonts.
  const bool has_text = std::any_of(view.Memo.begin(), view.Memo.end(),
                                    [](const zet::WideString& l) { return !l.empty(); });
  TrpxPDFFont* pdf_font = has_text ? &FPOH->PageFonts(FPOH->GetObjFontNumber(font)) : nullptr;
  long double layout_width;
  {
    // The layout rectangle in whole pixels, inside the frame lines.
    const long double fw = frame.Width;
    const long double p = std::nearbyint((fw - 1) / 2), q = std::nearbyint(fw / 2);
    const long double left = std::nearbyint(view.ZorLeft);
    long double right = left + std::ceil(view.Width);
    if (frame.Typ.Contains(ftRight)) right -= q;
    const long double gx = std::nearbyint(view.GapX);
    layout_width = (right - gx + 1) - (left + (frame.Typ.Contains(ftLeft) ? p : 0) + gx);
  }
  const TrpxTextLayout layout =
      LayoutText(font, view.Memo, layout_width, view.WordWrap, view.WordBreak, view.CharSpacing,
                 view.LineSpacing, view.ParagraphGap, view.RTLReading);
  const long double lh = layout.LineHeight - (view.Memo.size() == 1 ? view.LineSpacing : 0);
  const std::vector<TrpxTextLine>& lines = layout.Lines;
  const bool rules = view.GetUnderlines() && lh > 0 && view.Height >= lh;
  if (!rules && std::all_of(lines.begin(), lines.end(),
                            [](const TrpxTextLine& l) { return l.Text.empty(); })) {
    // Nothing to clip for.
    WriteFrame(frame, ViewRect(view));
    return;
  }
  PdfWriteLn(OutStream, "q");
  ClipToView(view);

  if (rules) {
    const long long n = static_cast<long long>(view.Height / lh);
    const std::string head = ColorToPdf(frame.Color) + " RG\r\n" + F2(frame.Width * 0.75L) + " w\r\n";
    for (long long k = 1; k <= n; ++k) {
      const std::string y = F2(PdfY(view.ZorTop + view.GapY + 1 + k * lh - view.LineSpacing));
      PdfWrite(OutStream, head + stLeft + " " + y + " m\r\n" + stRight + " " + y + " l\r\nS\r\n");
    }
  }

  const bool rewrapped = lines.size() != view.Memo.size();
  const long double S = font.Size;
  const long double s = view.CharSpacing * 0.75L;
  const long double tc = AsWritten(s);
  std::string name, tf;
  const TColor color = font.Color == clNone ? clBlack : font.Color;
  std::string italic_head, bold_ops;
  const bool italic = ItalicSimulation(font, italic_head);
  const bool bold = BoldSimulation(font, bold_ops);
  if (pdf_font != nullptr) {
    name = pdf_font->Name;
    tf = F2(TfSize(S));
    if (s != 0) PdfWriteLn(OutStream, F2(s) + " Tc");
  }
  // Right and centred lines start left of their glyphs by the spacing
  // between their graphemes, as "Tc" carries it, so they end (or centre)
  // where they would without spacing.
  long double si = 0;
  if (view.HAlign == haCenter) si = tc / 2;
  if (view.HAlign == haRight) si = tc;
  const long double count = static_cast<long double>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The text the font draws (and the spaces a justified line widens).
    const zet::WideString text = StripControlCharacters(lines[i].Text);
    if (text.empty()) continue;  // still takes its place
    long double d = 0;
    if (!rewrapped) {
      d = i == 0 ? view.ParagraphGap : 0;
    } else if ((lines[i].Flags & 1) != 0) {
      d = view.ParagraphGap;
    }
    const TRemapedString glyphs = pdf_font->SoftRemapString(text, view.RTLReading, IsPDFA(), false);
    long double D = S * glyphs.Width / 0.75L / 1000;
    const long double E = wa - 2 * view.GapX - d;
    long double x0 = view.ZorLeft + view.GapX + d;
    if (view.HAlign == haRight) x0 += E - D;
    if (view.HAlign == haCenter) x0 += (E - D) / 2;
    // The character spacing goes between graphemes (a letter with its
    // marks), never between a letter and its marks.
    const long double graphemes = static_cast<long double>(GraphemeCount(glyphs));
    const long double x = PdfX(x0) - std::max(graphemes - 1, 0.0L) * si;
    std::vector<long long> spacing = GraphemeSpacingCorrections(glyphs, tc, TfSize(S));
    const long double base = view.ZorTop + view.GapY - 0.1L * S;
    const long double h = ha - 2 * view.GapY;
    const long double li = static_cast<long double>(i);
    long double y0 = base + (li + 1) * lh;
    if (view.VAlign == vaBottom) y0 = base + h - (count - li - 1) * lh;
    if (view.VAlign == vaCenter) y0 = base + (h - lh * count) / 2 + (li + 1) * lh;
    const long double y = PdfY(y0);

    std::string out = "BT\r\n" + name + " " + tf + " Tf\r\n[] 0 d\r\n" + ColorToPdf(color) + " rg\r\n";
    if (si != 0) out += F2(s) + " Tc\r\n";
    out += F2(x) + " " + F2(y) + " Td\r\n";
    if (italic) out += italic_head + " " + PdfNumber(x, 3) + " " + PdfNumber(y, 3) + " Tm\r\n";
    if (bold) out += bold_ops + "\r\n";
    if (view.HAlign == haBlock && rewrapped && (lines[i].Flags & 2) == 0 && glyphs.SpacesCount > 0) {
      // The spaces widen the line to the full width at the size it is
      // drawn at (less the character spacing between its graphemes), so
      // justified lines end flush with the right edge.
      const long double between = std::max(graphemes - 1, 0.0L) * tc;
      const long double extra = pdf_font->SpaceAdjustment(glyphs, E * 0.75L - between, TfSize(S));
      D = E;
      const std::vector<long long> spaced = SpacedCorrections(SpacesByGlyph(glyphs), glyphs.Data.size(), extra);
      for (std::size_t k = 0; k < spacing.size() && k < spaced.size(); ++k) spacing[k] += spaced[k];
    }
    out += ShowRemaped(glyphs, TfSize(S), spacing) + "ET\r\n";
    FPOH->CountPageText(glyphs.ReaderBalance);
    if (bold) out += "0 Tr\r\n";
    if (font.Style.Contains(fsUnderline)) {
      const std::string uy = F2(y - 0.12L * S);
      out += "[] 0 d\r\n" + ColorToPdf(color) + " RG\r\n" + F2(S * 0.08L) + " w\r\n" + F2(x) + " " +
             uy + " m\r\n" + F2(x + 0.75L * D) + " " + uy + " l\r\nS\r\n";
    }
    if (font.Style.Contains(fsStrikeOut)) {
      const std::string sy = F2(y + 0.28L * S);
      out += ColorToPdf(color) + " RG\r\n" + F2(S * 0.08L) + " w\r\n" + F2(x) + " " + sy +
             " m\r\n" + F2(x + 0.75L * D) + " " + sy + " l\r\nS\r\n";
    }
    PdfWrite(OutStream, out);
  }
  PdfWriteLn(OutStream, "Q");
  WriteFrame(frame, ViewRect(view));
}

void TrpxPDFExport::WriteVectorText(const TrpxCustomMemoView& view) {
  if (std::all_of(view.Memo.begin(), view.Memo.end(), [](const zet::WideString& l) { return l.empty(); })) {
    return;
  }
  const long double shadow = view.Frame.DropShadow ? view.Frame.ShadowWidth : 0;
  // The lines hold the character spacing as "Tc" carries it.
  const long double tc = AsWritten(view.CharSpacing * 0.75L);
  const std::vector<TTextRecord> records =
      TextRecords(view, MemoFont(view), view.Width - shadow, view.Height - shadow, tc / 0.75L);
  if (records.empty()) return;
  PdfWriteLn(OutStream, "q");
  for (const TTextRecord& rec : records) WriteTextRecord(view, rec);
  PdfWriteLn(OutStream, "Q");
}

void TrpxPDFExport::WriteTextRecord(const TrpxCustomMemoView& view, const TTextRecord& rec) {
  if (rec.Text.empty()) return;
  const TrpxFont font = MemoFont(view);
  TrpxPDFFont& pdf_font = FPOH->PageFonts(FPOH->GetObjFontNumber(font));
  const long double S = font.Size, tf = TfSize(S);
  const int angle = view.ReducedAngle();
  const long double r = angle * std::numbers::pi_v<long double> / 180;
  const TColor color = font.Color == clNone ? clBlack : font.Color;
  std::string italic_head, bold_ops;
  const bool italic = ItalicSimulation(font, italic_head);
  const bool bold = BoldSimulation(font, bold_ops);
  // The character spacing, as the memo's road writes it: "Tc" after every
  // glyph, taken back inside graphemes.
  const long double s = view.CharSpacing * 0.75L;
  const long double tc = AsWritten(s);

  PdfWrite(OutStream, "q\r\n");
  if ((rec.Options & TTextRecord::kClipped) != 0) ClipToView(view);
  // The baseline lies 1.2 size below the cell's corner, across the text.
  TrpxPoint dp{PdfX(view.ZorLeft + rec.X + 1.2L * S * std::sin(r)), PdfY(view.ZorTop + rec.Y + 1.2L * S * std::cos(r))};
  std::string out;
  if (angle != 0) {
    // Rotate the text about its own start: the turned start point lands
    // on the baseline point again.
    TRotation2D rotation;
    rotation.Init(r, {rec.X, rec.Y});
    out += rotation.Matrix() + " cm\r\n";
    dp = rotation.Turn(dp);
  }
  out += "BT\r\n" + pdf_font.Name + " " + F2(tf) + " Tf\r\n" + ColorToPdf(color) + " rg\r\n";
  if (s != 0) out += F2(s) + " Tc\r\n";
  out += PdfPoint(dp) + " Td\r\n";
  const TRemapedString glyphs =
      pdf_font.SoftRemapString(rec.Text, (rec.Options & TTextRecord::kRightToLeft) != 0, IsPDFA(), false);
  if (italic) out += italic_head + " " + PdfPoint(dp) + " Tm\r\n";
  if (bold) out += bold_ops + "\r\n";
  std::vector<long long> spacing = GraphemeSpacingCorrections(glyphs, tc, tf);
  if (glyphs.Data.size() >= 2 && glyphs.SpacesCount > 0) {
    // The spaces fill the record's width, which holds the spacing
    // between its graphemes.
    const long double graphemes = static_cast<long double>(GraphemeCount(glyphs));
    const long double extra =
        pdf_font.SpaceAdjustment(glyphs, 0.75L * rec.TextLength - std::max(graphemes - 1, 0.0L) * tc, tf);
    const std::vector<long long> spaced = SpacedCorrections(SpacesByGlyph(glyphs), glyphs.Data.size(), extra);
    for (std::size_t k = 0; k < spacing.size() && k < spaced.size(); ++k) spacing[k] += spaced[k];
  }
  out += ShowRemaped(glyphs, tf, spacing);
  FPOH->CountPageText(glyphs.ReaderBalance);
  out += "ET\r\n";
  if (bold) out += "0 Tr\r\n";
  auto decoration = [&](long double offset, long double width) {
    const std::string y = F2(dp.Y + offset * tf);
    out += F2(width * tf) + " w\r\n" + F2(dp.X) + " " + y + " m\r\n\r\n" + F2(dp.X + 0.75L * rec.TextLength) + " " + y +
           " l\r\n\r\nS\r\n";
  };
  if (font.Style.Contains(fsUnderline) || font.Style.Contains(fsStrikeOut)) {
    out += "[] 0 d\r\n" + ColorToPdf(color) + " RG\r\n";
    if (font.Style.Contains(fsUnderline)) decoration(-0.175L, 0.12L);
    if (font.Style.Contains(fsStrikeOut)) decoration(0.24L, 0.06L);
  }
  out += "Q\r\n";
  PdfWrite(OutStream, out);
}

}  // namespace zetpdf
