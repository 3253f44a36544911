// The object table of one PDF document.
//
// Every indirect object gets its number from UpdateXRef, called right before
// its header line: numbers are dense, start at 1 and follow the order in
// which objects begin in the file, and the recorded offset is where the
// header line starts. An object referred to before it is written (the pages
// tree, fonts, annotations) reserves its number early and has its offset
// replaced with SetXRefOffset when it is finally written.
//
// The table also writes image XObjects and keeps which images the current
// page draws, and counts the current page's text as readers that turn
// right-to-left runs around count it to take the page's direction
// (reader_order.h), whichever writer shows it. An image is identified by the MD5 of its bytes; a page draws
// an image it already wrote by reference, and its resource name "/Im<k>" is
// its index in the image array, which only grows, so names stay unique
// across the whole document (and across exports with the same table).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_font_registry.h"
#include "pdf/pdf_writers.h"
#include "pdf/security_handler.h"

namespace zetpdf {

// The colour space a JPEG image is declared in: the one its own frame has.
// Adobe writes CMYK JPEGs inverted, which /Decode [1 0 ...] undoes.
enum class TPdfImageColors : std::uint8_t { Gray, Rgb, Cmyk, CmykInverted };

struct TPdfRaster;

struct TrpxPDFXObject {
  int ObjId = 0;             // object number of the image XObject
  TrpxPDFXObjectHash Hash{};  // identity of its content
};

class TPDFObjectsHelper {
 public:
  TPDFObjectsHelper() = default;
  TPDFObjectsHelper(const TPDFObjectsHelper&) = delete;
  TPDFObjectsHelper& operator=(const TPDFObjectsHelper&) = delete;

  // The stream being written; must be set before objects are begun.
  void SetPdfStream(TrpxStream* Stream) { FpdfStream = Stream; }
  TrpxStream* pdfStream() const { return FpdfStream; }
  // Stream bodies are encrypted with the file key.
  void SetProtection(bool Value) { FProtection = Value; }
  bool Protection() const { return FProtection; }
  void SetEncKey(const TPdfFileKey& Key) { FEncKey = Key; }
  const TPdfFileKey& EncKey() const { return FEncKey; }
  // Whether font programs are embedded in this export (read by the fonts).
  bool EmbeddedFonts() const { return FEmbedded; }
  void SetEmbeddedFonts(bool Value) { FEmbedded = Value; }
  // JPEG quality for pictures the table encodes itself.
  void SetQuality(int Value) { FQuality = Value; }
  int Quality() const { return FQuality; }
  // Soft masks are deflated.
  void SetCompressed(bool Value) { FCompressed = Value; }

  // Forgets the cross-reference list and the fonts. The image array is
  // kept.
  void Clear();

  // Records the current stream position as the start of a new object and
  // returns the object's number.
  int UpdateXRef();
  // Replaces the recorded offset of object `N` (1-based) with `Offset`.
  void SetXRefOffset(int N, std::uint64_t Offset);
  // One entry per object: its offset as ten digits; entry i is object i + 1.
  const std::vector<std::string>& XRef() const { return FXRef; }
  int XRefCount() const { return static_cast<int>(FXRef.size()); }

  // --- fonts (pdf_font_registry.h) ---
  TrpxPDFFont& GetGlobalFont(const zetreport::TrpxFont& Font) { return FFonts.GetGlobalFont(Font); }
  int GetObjFontNumber(const zetreport::TrpxFont& Font) { return FFonts.GetObjFontNumber(Font); }
  TrpxPDFFont& Fonts(int Index) const { return FFonts.Fonts(Index); }
  TrpxPDFFont& PageFonts(int Index) const { return FFonts.PageFonts(Index); }
  int FontsCount() const { return FFonts.FontsCount(); }
  int PageFontsCount() const { return FFonts.PageFontsCount(); }

  // --- images ---
  int AddXObject(int Id, const TrpxPDFXObjectHash& Hash);
  // The lowest index whose hash equals `Hash`, or -1.
  int FindXObject(const TrpxPDFXObjectHash& Hash) const;
  int GetXObjectsId(int Index) const;
  int XObjectsCount() const { return static_cast<int>(FXObjects.size()); }
  // Forgets the identities of all written images (an image written before
  // is written anew); the array keeps its length so names stay unique. An
  // export calls it when it starts: within one document an image is written
  // once and every page that draws it refers to that one object.
  void ClearXObject();
  // Records that the current page draws image `Index`.
  void AddUsedObject(int Index);
  void ClearUsedXObjects() { FUsedXObjects.clear(); }
  // Writes the page's "/XObject << ... >>" resource entry, naming each
  // image the page draws once; nothing when the page draws none.
  void OutUsedXObjects();

  // --- the current page's text (reader_order.h) ---
  // Adds a shown string's TRemapedString::ReaderBalance.
  void CountPageText(int Balance) { FPageBalance += Balance; }
  // Whether such readers take the text counted since the last call for
  // left to right (ties too); starts the count anew.
  bool TakePageLeftToRight() {
    const bool left_to_right = FPageBalance >= 0;
    FPageBalance = 0;
    return left_to_right;
  }
  // Writes one JPEG image (the encoded bytes, never recompressed) of
  // `Width` by `Height` pixels in the colour space its frame has, with a
  // soft mask reference (object number `MaskId`) when `IsTransparent`;
  // records it and returns its index.
  int OutXObjectImage(const TrpxPDFXObjectHash& XObjectHash, std::string_view Jpg, int Width,
                      int Height, bool IsTransparent, int MaskId,
                      TPdfImageColors Colors = TPdfImageColors::Rgb);
  // Writes an alpha plane (Width x Height bytes, rows from the top) as an
  // 8-bit grey soft mask; records it and returns its index. The colour it
  // masks is straight (not premultiplied), so the mask has no /Matte.
  int OutSoftMask(const TrpxPDFXObjectHash& Hash, std::string_view Plane, int Width, int Height);
  // A JPEG image (`Colors` its colour space) of `Width` by `Height`
  // pixels with the soft mask `Plane` (its alpha plane, rows from the top;
  // none when empty): the mask is shared by every image with the same
  // plane, the image by every drawing of the same plane and JPEG bytes.
  // Returns the image's index.
  int OutImage(std::string_view Jpg, int Width, int Height, TPdfImageColors Colors, std::string_view Plane);
  // A picture with an alpha channel as a JPEG colour image (at Quality)
  // with its alpha as a soft mask (OutImage). Returns the image's index.
  int OutTransparentPNG(const TPdfRaster& Rgba);
  // The pixels as a JPEG at `Quality`, grey when every pixel is grey and
  // else RGB, with the soft mask `Plane` (none when empty): OutImage.
  int OutRaster(const TPdfRaster& Raster, int Quality, std::string_view Plane);

 private:
  TrpxStream& Out() const;

  TrpxStream* FpdfStream = nullptr;
  bool FProtection = false;
  TPdfFileKey FEncKey{};
  bool FEmbedded = false;
  int FQuality = 95;
  bool FCompressed = false;
  std::vector<std::string> FXRef;
  TPDFFontRegistry FFonts;
  std::vector<TrpxPDFXObject> FXObjects;
  std::vector<int> FUsedXObjects;  // one entry per drawing
  long long FPageBalance = 0;
};

}  // namespace zetpdf
