// Pictures, raster fallback and metafile views.
//
// A picture view's picture becomes one image object per document: the
// picture's own JPEG bytes where it is a JPEG shown at its own pixels
// (passed through in the colour space its frame declares; a CMYK JPEG is
// turned into RGB in a PDF/A document, whose output intent is sRGB),
// otherwise its pixels decoded and encoded as JPEG at the export's quality. Transparency
// becomes a soft mask: a picture's alpha channel when the view is
// transparent and the export allows transparency, or its pixels of the
// view's transparent colour. Colours are kept straight, never composited
// on white, so the masks carry no /Matte; a picture whose transparency is
// not wanted is composited on the view's background instead.
//
// Placement: a stretched picture fills the view (keeping its aspect ratio
// when asked), any other is shown at its own size (one pixel per report
// pixel) and clipped to the view; a centred one is centred in the view.
//
// A transparent PNG drawn with its transparency is always resampled to the
// size it is shown at plus one pixel (three times that, plus three, when
// optimised for print), so print optimisation reaches it too.
//
// Metafile views (a picture holding a metafile, the rich-text letterhead,
// any view that gives one) are converted record by record into page
// content, inside the view's fill and frame.
//
// Views that neither give a metafile nor hold a picture (a memo with HTML
// tags, a view of a kind this writer does not know) have no drawing here:
// the installed view rasterizer (platform/report/view_rasterizer.h) paints
// them, without their frame, into a bitmap of the area they really paint,
// at one image pixel per report pixel (three for memos with a plain
// background, and for any view with a plain background when optimised for
// print; two, shifted by two pixels, for bar codes otherwise). The bitmap
// becomes a JPEG image between the view's fill and frame; a view without a
// colour of its own keeps its transparent parts as a soft mask when the
// export allows transparency, and is laid over white otherwise. Without a
// rasterizer such a view gets its fill and frame only.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "pdf/emf_to_pdf.h"
#include "pdf/export_helpers.h"
#include "pdf/md5.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writers.h"
#include "pdf/picture_codecs.h"
#include "platform/report/rich_view.h"
#include "platform/report/view_rasterizer.h"

namespace zetpdf {

namespace {

using namespace zetreport;

std::string F2(long double v) { return PdfFixed(v, 2); }

TPdfRaster Decode(const TrpxPicture& picture) {
  switch (picture.Kind) {
    case gkJpeg: return DecodeJpeg(picture.Data);
    case gkPng: return DecodePng(picture.Data);
    case gkBitmap: return DecodeBmp(picture.Data);
    default: throw EPictureError("Invalid picture: unknown graphic format");
  }
}

TPdfImageColors JpegColors(const TJpegInfo& info) {
  if (info.Components == 1) return TPdfImageColors::Gray;
  if (info.Components == 3) return TPdfImageColors::Rgb;
  return info.AdobeMarker ? TPdfImageColors::CmykInverted : TPdfImageColors::Cmyk;
}

// Alpha composited onto an opaque background colour.
void Flatten(TPdfRaster& r, TColor background) {
  const TColor rgb = ColorToRGB(background);
  const int bg[3] = {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
  for (std::size_t i = 0; i < r.Rgba.size(); i += 4) {
    const int a = r.Rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      r.Rgba[i + c] = static_cast<std::uint8_t>((r.Rgba[i + c] * a + bg[c] * (255 - a) + 127) / 255);
    }
    r.Rgba[i + 3] = 255;
  }
}

// How far the area a view really paints reaches past its own on one axis
// (before its start): none when it is as large or starts where the view
// does; half the excess when it ends elsewhere than the view (spread over
// both sides), else all of it.
long double Overhang(long double size, long double own, long double from, long double to, long double own_from) {
  if (size == own || from == own_from) return 0;
  return to != own_from + own ? (size - own) / 2 : size - own;
}

std::string HexDigest(std::string_view bytes) {
  const TrpxPDFXObjectHash h = PdfStreamHash(bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : h) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace

void TrpxPDFExport::WritePicture(const TrpxPictureView& view, bool alpha) {
  const TrpxPicture& picture = view.Picture;
  // The area the view really paints, and how far it reaches past its own.
  const TrpxRect real = view.GetRealBounds();
  const long double wr = real.Right - real.Left, hr = real.Bottom - real.Top;
  const long double d = Overhang(wr, view.Width, real.Left, real.Right, view.ZorLeft);
  const long double e = Overhang(hr, view.Height, real.Top, real.Bottom, view.ZorTop);
  const long double L = view.ZorLeft - d, T = view.ZorTop - e;

  const bool wants_alpha = alpha && FTransparency;
  const bool colour_key = FTransparency && view.Transparent && view.TransparentColor != clNone;
  // A transparent PNG drawn with its transparency is made at the size it
  // is shown, whatever SaveOriginalImages says.
  const bool transparent_png = wants_alpha && HasTransparentPng(view);
  const bool resample = !FSaveOriginalImages || transparent_png;
  TColor background = clWhite;
  if (view.Fill.FillType == ftBrush && view.Fill.Brush.BackColor != clNone) {
    background = view.Fill.Brush.BackColor;
  }
  // The picture's own size: from its JPEG frame, or from its pixels, which
  // are then kept for making the image.
  const std::string digest = HexDigest(picture.Data);
  std::optional<TPdfRaster> decoded;
  int pw, ph;
  if (const auto known = FPictureSizes.find(digest); known != FPictureSizes.end()) {
    std::tie(pw, ph) = known->second;
  } else {
    if (picture.Kind == gkJpeg) {
      const TJpegInfo info = ReadJpegInfo(picture.Data);
      pw = info.Width;
      ph = info.Height;
    } else {
      decoded = Decode(picture);
      pw = decoded->Width;
      ph = decoded->Height;
    }
    FPictureSizes.emplace(digest, std::make_pair(pw, ph));
  }

  long double w = pw, h = ph;
  if (view.Stretched) {
    w = wr;
    h = hr;
    if (view.KeepAspectRatio) {
      const long double s = std::min(wr / pw, hr / ph);
      w = pw * s;
      h = ph * s;
    }
  }
  long double x = L, y = T;
  if (view.Center) {
    x += (wr - w) / 2;
    y += (hr - h) / 2;
  }
  const bool clip = x < L || y < T || x + w > L + wr + 0.001L || y + h > T + hr + 0.001L;
  if (!(w > 0 && h > 0)) return;

  // How the image is made: at its own pixels, or resampled to the shown
  // size (three pixels per report pixel when optimised for print; a
  // transparent PNG gets one more pixel, three more when optimised).
  const long double m = FPrintOptimized ? 3 : 1;
  const long double extra = transparent_png ? m : 0;
  const int rw = std::max(1, static_cast<int>(std::nearbyint(std::min(extra + m * w, 16384.0L))));
  const int rh = std::max(1, static_cast<int>(std::nearbyint(std::min(extra + m * h, 16384.0L))));
  std::string key = digest + "|";
  if (wants_alpha) key += 'a';
  if (colour_key) key += 'k' + PdfInt(view.TransparentColor);
  if (resample) key += 'r' + PdfInt(rw) + 'x' + PdfInt(rh);
  key += '|' + PdfInt(background);
  int index;
  if (const auto found = FPictureImages.find(key); found != FPictureImages.end()) {
    index = found->second;
  } else {
    // A PDF/A document with an sRGB output intent may not use CMYK: a CMYK
    // JPEG is converted to RGB there.
    const bool original_jpeg = picture.Kind == gkJpeg && !resample &&
                               !(IsPDFA() && ReadJpegInfo(picture.Data).Components == 4);
    if (original_jpeg && !colour_key) {
      // Passed through unchanged.
      const TJpegInfo info = ReadJpegInfo(picture.Data);
      index = FPOH->OutImage(picture.Data, info.Width, info.Height, JpegColors(info), {});
    } else {
      TPdfRaster raster = decoded ? std::move(*decoded) : Decode(picture);
      if (resample) raster = ResampleRaster(raster, rw, rh);
      std::string plane;
      const bool alpha_plane = wants_alpha && raster.HasTransparency();
      if (alpha_plane) {
        plane = raster.AlphaPlane();
      } else if (colour_key) {
        const TColor rgb = ColorToRGB(view.TransparentColor);
        const std::uint8_t k[3] = {static_cast<std::uint8_t>(GetRValue(rgb)),
                                   static_cast<std::uint8_t>(GetGValue(rgb)),
                                   static_cast<std::uint8_t>(GetBValue(rgb))};
        plane.assign(static_cast<std::size_t>(raster.Width) * raster.Height, '\xFF');
        bool any = false;
        for (std::size_t i = 0; i < plane.size(); ++i) {
          const std::uint8_t* px = &raster.Rgba[4 * i];
          if (px[0] == k[0] && px[1] == k[1] && px[2] == k[2]) {
            plane[i] = '\0';
            any = true;
          }
        }
        if (!any) plane.clear();
      }
      // The colour under a soft mask stays as it is; transparency that is
      // not masked is painted onto the view's background.
      if (!alpha_plane && raster.HasTransparency()) Flatten(raster, background);
      index = original_jpeg ? FPOH->OutImage(picture.Data, raster.Width, raster.Height,
                                             JpegColors(ReadJpegInfo(picture.Data)), plane)
                            : FPOH->OutRaster(raster, FQuality, plane);
    }
    FPictureImages.emplace(key, index);
  }
  FPOH->AddUsedObject(index);

  std::string out = "q\r\n";
  if (clip) {
    out += PdfRect({PdfX(L), PdfY(T), PdfX(L + wr), PdfY(T + hr)}) + " re\r\nW\r\nn\r\n";
  }
  out += F2(w * 0.75L) + " 0 0 " + F2(h * 0.75L) + " " + F2(PdfX(x)) + " " + F2(PdfY(y + h)) +
         " cm\r\n/Im" + PdfInt(index) + " Do\r\nQ\r\n";
  PdfWrite(OutStream, out);
}

void TrpxPDFExport::WriteTransparentPicture(const TrpxPictureView& view) {
  WriteFill(view);
  WritePicture(view, true);
  WriteFrame(view.Frame, ViewRect(view));
}

void TrpxPDFExport::WriteRasterView(const TrpxView& view) {
  const auto* picture = dynamic_cast<const TrpxPictureView*>(&view);
  const auto* rich = dynamic_cast<const TrpxRichView*>(&view);
  const std::shared_ptr<const TrpxViewRasterizer> rasterizer = InstalledViewRasterizer();
  // A picture is drawn from its own pixels; a rich view without text has
  // nothing but its fill.
  if (picture != nullptr || rasterizer == nullptr || (rich != nullptr && rich->RichText.empty())) {
    WriteFill(view);
    if (picture != nullptr && !picture->Picture.Empty() && picture->Picture.Kind != gkMetafile) {
      WritePicture(*picture, picture->Transparent);
    }
    WriteFrame(view.Frame, ViewRect(view));
    return;
  }
  // The area the view really paints, and how far it reaches past its own.
  const TrpxRect real = view.GetRealBounds();
  const long double wr = real.Right - real.Left, hr = real.Bottom - real.Top;
  const long double d = Overhang(wr, view.Width, real.Left, real.Right, view.ZorLeft);
  const long double e = Overhang(hr, view.Height, real.Top, real.Bottom, view.ZorTop);
  WriteFill(view);
  if (!(wr > 0 && hr > 0 && wr < 1e7L && hr < 1e7L)) {
    WriteFrame(view.Frame, ViewRect(view));
    return;
  }
  // Pixels per report pixel, and the bar code's shift.
  const bool plain = view.Fill.Brush.Style == bsSolid || view.Fill.Brush.Style == bsClear;
  const bool memo = dynamic_cast<const TrpxCustomMemoView*>(&view) != nullptr;
  const bool bar_code = view.ClassName() == "TrpxBarCodeView";
  long double m = (FPrintOptimized || memo) && plain ? 3 : 1;
  long double o = 0;
  if (bar_code && !FPrintOptimized) {
    m = 2;
    o = 2;
  }
  // A view too large for a bitmap is made at fewer pixels.
  const long double most = std::min<long double>(
      {1, 16384 / (m * wr), 16384 / (m * hr), std::sqrt(kMaxRasterPixels / (m * wr * m * hr))});
  m *= most;
  const int w = std::max(1, static_cast<int>(std::nearbyint(m * wr)));
  const int h = std::max(1, static_cast<int>(std::nearbyint(m * hr)));
  TrpxBitmap bitmap =
      rasterizer->DrawClipped(view, w, h, static_cast<double>(m),
                              static_cast<double>(o - std::nearbyint((view.ZorLeft - d) * m)),
                              static_cast<double>(-std::nearbyint((view.ZorTop - e) * m)));
  if (bitmap.Width != w || bitmap.Height != h || bitmap.Rgba.size() != static_cast<std::size_t>(w) * h * 4) {
    WriteFrame(view.Frame, ViewRect(view));
    return;
  }
  TPdfRaster raster;
  raster.Width = w;
  raster.Height = h;
  raster.Rgba = std::move(bitmap.Rgba);
  // A view without a colour of its own shows what lies under its
  // transparent parts, when transparency is allowed; else it is opaque,
  // over white.
  std::string plane;
  if (view.Color == clNone && FTransparency && raster.HasTransparency()) {
    plane = raster.AlphaPlane();
  } else {
    Flatten(raster, clWhite);
  }
  const int index = FPOH->OutRaster(raster, std::min(100, bar_code ? FQuality + 5 : FQuality), plane);
  FPOH->AddUsedObject(index);
  PdfWrite(OutStream, "q\r\n" + F2(wr * 0.75L) + " 0 0 " + F2(hr * 0.75L) + " " + F2(PdfX(view.ZorLeft - d)) + " " +
                          F2(PdfY(view.ZorTop - e + hr)) + " cm\r\n/Im" + PdfInt(index) + " Do\r\nQ\r\n");
  WriteFrame(view.Frame, ViewRect(view));
}

void TrpxPDFExport::WriteMetafileView(const TrpxView& view, const std::string& graphic) {
  WriteFill(view);
  // A metafile fills the view's export bounds; the letterhead's metafile is
  // its layout at the view's width, shown at its own height from the view's
  // top left as the preview shows it, and clipped to the view.
  TrpxRect target = ExportRect(view);
  const auto* rich = dynamic_cast<const TrpxRichView*>(&view);
  if (rich != nullptr) {
    const std::shared_ptr<const zetrichtext::RichLayout> layout = LayoutRichView(*rich);
    target = {PdfX(view.ZorLeft), PdfY(view.ZorTop),
              PdfX(view.ZorLeft + static_cast<long double>(layout->width)),
              PdfY(view.ZorTop + static_cast<long double>(layout->height))};
    PdfWriteLn(OutStream, "q");
    PdfWriteLn(OutStream, PdfRect(ViewRect(view)) + " re");
    PdfWriteLn(OutStream, "W");
    PdfWriteLn(OutStream, "n");
  }
  TEMFtoPDFExport converter(graphic, IsPDFA(), *FPOH, target, OutStream);
  std::string kind = view.ClassName();
  std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
  const bool bar_code = kind == "TRPXBARCODEVIEW" || kind == "TRPXBARCODE2DVIEW";
  converter.SetForceMitterLineJoin(bar_code);
  converter.SetForceButtLineCap(bar_code);
  converter.SetForceNullBrush(dynamic_cast<const TrpxShapeView*>(&view) != nullptr);
  converter.SetTransparency(FTransparency);
  // Text keeps its whole characters in PDF/A too: cutting them to one byte
  // would make the text read back wrong.
  converter.PlayMetaFile();
  if (rich != nullptr) PdfWriteLn(OutStream, "Q");
  WriteFrame(view.Frame, ViewRect(view));
}

}  // namespace zetpdf
