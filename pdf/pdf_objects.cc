// Object numbering and image XObjects.
#include "pdf/pdf_objects.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <stdexcept>

#include "pdf/picture_codecs.h"

namespace zetpdf {

// Numbers the objects of a PDF, writes images and soft masks to the stream, and reuses those
// already written. OutTransparentPNG goes through OutRaster, which encodes the pixels and calls
// OutImage; that searches by hash and, on a miss, has OutSoftMask or OutXObjectImage write the
// object. Both writers take a number from UpdateXRef and record it with AddXObject, whose index
// callers get back. Indexes passed to AddUsedObject are later listed by OutUsedXObjects. Writing
// without a stream set throws.
TrpxStream& TPDFObjectsHelper::Out() const {
  if (FpdfStream == nullptr) throw std::logic_error("PDF object table has no output stream");
  return *FpdfStream;
}

// Numbering restarts at 1 afterwards, but FXObjects still holds object numbers from before;
// ClearXObject must also run before a new document, or FindXObject could return an image that
// document does not contain.
void TPDFObjectsHelper::Clear() {
  FXRef.clear();
  FFonts.Clear();
}

int TPDFObjectsHelper::UpdateXRef() {
  FXRef.push_back(PdfXRefOffset(Out().Position()));
  // The size after the push is the number: the first object is 1 and sits in entry 0.
  return static_cast<int>(FXRef.size());
}

void TPDFObjectsHelper::SetXRefOffset(int N, std::uint64_t Offset) {
  assert(N >= 1 && N <= XRefCount());
  // Object 3 is entry 2. Where asserts are compiled out, at() still throws on a number that was
  // not handed out.
  FXRef.at(static_cast<std::size_t>(N - 1)) = PdfXRefOffset(Offset);
}

int TPDFObjectsHelper::AddXObject(int Id, const TrpxPDFXObjectHash& Hash) {
  FXObjects.push_back({Id, Hash});
  return static_cast<int>(FXObjects.size()) - 1;
}

int TPDFObjectsHelper::FindXObject(const TrpxPDFXObjectHash& Hash) const {
  for (std::size_t i = 0; i < FXObjects.size(); ++i) {
    if (FXObjects[i].Hash == Hash) return static_cast<int>(i);
  }
  return -1;
}

int TPDFObjectsHelper::GetXObjectsId(int Index) const {
  return FXObjects.at(static_cast<std::size_t>(Index)).ObjId;
}

void TPDFObjectsHelper::ClearXObject() {
  // Entries are blanked in place, not erased: after three images the next one still gets index 3
  // and the name "/Im3".
  for (TrpxPDFXObject& x : FXObjects) {
    x.ObjId = 0;
    x.Hash.fill(0);
  }
}

void TPDFObjectsHelper::AddUsedObject(int Index) {
  assert(Index >= 0 && Index < XObjectsCount());
  FUsedXObjects.push_back(Index);
}

void TPDFObjectsHelper::OutUsedXObjects() {
  if (FUsedXObjects.empty()) return;
  TrpxStream& out = Out();
  PdfWrite(out, "/XObject << ");
  // Keeps the order of first use: drawings 2, 0, 2 list "/Im2" and then "/Im0".
  std::vector<int> listed;
  for (int k : FUsedXObjects) {
    // A resource dictionary may hold each name only once.
    if (std::find(listed.begin(), listed.end(), k) != listed.end()) continue;
    listed.push_back(k);
    PdfWrite(out, "/Im" + PdfInt(k) + " " + PdfObjRef(GetXObjectsId(k)) + " ");
  }
  PdfWriteLn(out, ">>");
}

int TPDFObjectsHelper::OutXObjectImage(const TrpxPDFXObjectHash& XObjectHash, std::string_view Jpg,
                                       int Width, int Height, bool IsTransparent, int MaskId,
                                       TPdfImageColors Colors) {
  TrpxStream& out = Out();
  const int n = UpdateXRef();
  const int index = AddXObject(n, XObjectHash);
  PdfWriteLn(out, PdfObjHeader(n));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /XObject");
  PdfWriteLn(out, "/Subtype /Image");
  switch (Colors) {
    case TPdfImageColors::Gray: PdfWriteLn(out, "/ColorSpace /DeviceGray"); break;
    case TPdfImageColors::Rgb: PdfWriteLn(out, "/ColorSpace /DeviceRGB"); break;
    case TPdfImageColors::Cmyk: PdfWriteLn(out, "/ColorSpace /DeviceCMYK"); break;
    case TPdfImageColors::CmykInverted:
      PdfWriteLn(out, "/ColorSpace /DeviceCMYK");
      PdfWriteLn(out, "/Decode [1 0 1 0 1 0 1 0]");
      break;
  }
  PdfWriteLn(out, "/BitsPerComponent 8");
  PdfWriteLn(out, "/Filter /DCTDecode");
  PdfWriteLn(out, "/Width " + PdfInt(Width));
  PdfWriteLn(out, "/Height " + PdfInt(Height));
  if (IsTransparent) PdfWriteLn(out, "/SMask " + PdfObjRef(MaskId));
  PdfWriteLn(out, "/Length " + PdfInt(static_cast<long long>(Jpg.size())));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "stream");
  // The object number is part of the encryption call, so n must be the one in the header. /Length
  // was already written from the plain size, so the encrypted bytes must be equally many.
  if (FProtection) {
    PdfCryptStream(Jpg, out, FEncKey, n);
  } else {
    PdfWriteRaw(out, Jpg);
  }
  PdfWriteLn(out, "");
  PdfWriteLn(out, "endstream");
  PdfWriteLn(out, "endobj");
  return index;
}

int TPDFObjectsHelper::OutSoftMask(const TrpxPDFXObjectHash& Hash, std::string_view Plane, int Width,
                                   int Height) {
  TrpxStream& out = Out();
  const int n = UpdateXRef();
  const int index = AddXObject(n, Hash);
  // Compression comes before encryption, and /Length counts the compressed body. The hash passed
  // in was taken from the raw plane, so sharing does not depend on FCompressed.
  std::string body = FCompressed ? PdfDeflate(Plane) : std::string(Plane);
  PdfWriteLn(out, PdfObjHeader(n));
  PdfWriteLn(out, "<< /Type /XObject");
  PdfWriteLn(out, "/Subtype /Image");
  PdfWriteLn(out, "/Width " + PdfInt(Width));
  PdfWriteLn(out, "/Height " + PdfInt(Height));
  PdfWriteLn(out, "/ColorSpace /DeviceGray");
  PdfWriteLn(out, "/BitsPerComponent 8");
  PdfWriteLn(out, "/Interpolate false");
  if (FCompressed) PdfWriteLn(out, "/Filter /FlateDecode");
  PdfWriteLn(out, "/Length " + PdfInt(static_cast<long long>(body.size())) + " >>");
  PdfWriteLn(out, "stream");
  if (FProtection) {
    PdfCryptStream(body, out, FEncKey, n);
  } else {
    PdfWriteRaw(out, body);
  }
  PdfWriteRaw(out, "\r\nendstream\r\n");
  PdfWriteLn(out, "endobj");
  return index;
}

int TPDFObjectsHelper::OutImage(std::string_view Jpg, int Width, int Height, TPdfImageColors Colors,
                                std::string_view Plane) {
  if (Plane.empty()) {
    const TrpxPDFXObjectHash hash = PdfStreamHash(Jpg);
    const int found = FindXObject(hash);
    return found >= 0 ? found : OutXObjectImage(hash, Jpg, Width, Height, false, 0, Colors);
  }
  const TrpxPDFXObjectHash mask_hash = PdfStreamHash(Plane);
  int mask = FindXObject(mask_hash);
  // The mask must be complete before the image begins, since objects are written one after another
  // and the image needs the mask's object number, which GetXObjectsId gets from this index.
  if (mask < 0) mask = OutSoftMask(mask_hash, Plane, Width, Height);
  // The plane is part of the identity, so one JPEG drawn with two different masks becomes two
  // image objects, each with its own /SMask.
  std::string identity(Plane);
  identity += Jpg;
  const TrpxPDFXObjectHash hash = PdfStreamHash(identity);
  const int found = FindXObject(hash);
  return found >= 0 ? found : OutXObjectImage(hash, Jpg, Width, Height, true, GetXObjectsId(mask), Colors);
}

int TPDFObjectsHelper::OutTransparentPNG(const TPdfRaster& Rgba) {
  return OutRaster(Rgba, FQuality, Rgba.AlphaPlane());
}

int TPDFObjectsHelper::OutRaster(const TPdfRaster& Raster, int Quality, std::string_view Plane) {
  // One flag drives both the encoder and the declared colour space, so the two cannot disagree on
  // the number of components.
  const bool gray = Raster.IsGray();
  return OutImage(EncodeJpeg(Raster, Quality, gray), Raster.Width, Raster.Height,
                  gray ? TPdfImageColors::Gray : TPdfImageColors::Rgb, Plane);
}

}  // namespace zetpdf
