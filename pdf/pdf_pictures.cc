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
// Metafile views (a picture holding a metafile, the rich-text letterhead,
// any view that gives one) are converted record by record into page
// content, inside the view's fill and frame.
//
// Views that neither give a metafile nor hold a picture (a memo with HTML
// tags, a view of a kind this writer does not know) have nothing that can
// be drawn here: they get their fill and frame only.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <tuple>

#include "pdf/emf_to_pdf.h"
#include "pdf/export_helpers.h"
#include "pdf/md5.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writers.h"
#include "pdf/picture_codecs.h"
#include "platform/report/rich_view.h"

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
  auto overhang = [](long double size, long double own, long double from, long double to,
                     long double own_from) -> long double {
    if (size == own || from == own_from) return 0;
    return to != own_from + own ? (size - own) / 2 : size - own;
  };
  const long double d = overhang(wr, view.Width, real.Left, real.Right, view.ZorLeft);
  const long double e = overhang(hr, view.Height, real.Top, real.Bottom, view.ZorTop);
  const long double L = view.ZorLeft - d, T = view.ZorTop - e;

  const bool wants_alpha = alpha && FTransparency;
  const bool colour_key = FTransparency && view.Transparent && view.TransparentColor != clNone;
  const bool resample = !FSaveOriginalImages;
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
  // size (three pixels per report pixel when optimised for print).
  const long double m = FPrintOptimized ? 3 : 1;
  const int rw = std::max(1, static_cast<int>(std::nearbyint(std::min(m * w, 16384.0L))));
  const int rh = std::max(1, static_cast<int>(std::nearbyint(std::min(m * h, 16384.0L))));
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
      const TrpxPDFXObjectHash hash = PdfStreamHash(picture.Data);
      index = FPOH->FindXObject(hash);
      if (index < 0) {
        index = FPOH->OutXObjectImage(hash, picture.Data, info.Width, info.Height, false, 0,
                                      JpegColors(info));
      }
    } else {
      TPdfRaster raster = decoded ? std::move(*decoded) : Decode(picture);
      if (resample) raster = ResampleRaster(raster, rw, rh);
      std::string plane;
      const bool alpha_plane = wants_alpha && raster.HasTransparency();
      if (alpha_plane) {
        plane.resize(static_cast<std::size_t>(raster.Width) * raster.Height);
        for (std::size_t i = 0; i < plane.size(); ++i) {
          plane[i] = static_cast<char>(raster.Rgba[4 * i + 3]);
        }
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
      std::string jpeg;
      TPdfImageColors colors;
      if (original_jpeg) {
        jpeg = picture.Data;
        colors = JpegColors(ReadJpegInfo(jpeg));
      } else {
        const bool gray = raster.IsGray();
        jpeg = EncodeJpeg(raster, FQuality, gray);
        colors = gray ? TPdfImageColors::Gray : TPdfImageColors::Rgb;
      }
      if (plane.empty()) {
        const TrpxPDFXObjectHash hash = PdfStreamHash(jpeg);
        index = FPOH->FindXObject(hash);
        if (index < 0) {
          index = FPOH->OutXObjectImage(hash, jpeg, raster.Width, raster.Height, false, 0, colors);
        }
      } else {
        const TrpxPDFXObjectHash mask_hash = PdfStreamHash(plane);
        int mask = FPOH->FindXObject(mask_hash);
        if (mask < 0) mask = FPOH->OutSoftMask(mask_hash, plane, raster.Width, raster.Height);
        const TrpxPDFXObjectHash hash = PdfStreamHash(plane + jpeg);
        index = FPOH->FindXObject(hash);
        if (index < 0) {
          index = FPOH->OutXObjectImage(hash, jpeg, raster.Width, raster.Height, true,
                                        FPOH->GetXObjectsId(mask), colors);
        }
      }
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
  WriteFill(view);
  const auto* picture = dynamic_cast<const TrpxPictureView*>(&view);
  if (picture != nullptr && !picture->Picture.Empty() && picture->Picture.Kind != gkMetafile) {
    WritePicture(*picture, picture->Transparent);
  }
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
