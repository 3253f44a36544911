// The PDF export filter: document structure, settings and the protocol.
//
// Layout of a file without PDF/A and without protection: the header; per
// page its content stream and its page object; then the pages tree (object
// 1, reserved at Start so every page can name its parent), the information
// dictionary, the catalog, the cross-reference table and the trailer. A
// protected file adds the encryption dictionary after the information
// dictionary. Object numbers are taken immediately before each header line,
// so the numbers follow the order of the objects in the file.
#include "pdf/pdf_export.h"

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "pdf/export_helpers.h"
#include "pdf/md5.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/pdf_writers.h"
#include "platform/os/guid.h"

namespace zetpdf {

namespace {

// The program's own name, the default creator of its documents.
zet::WideString ProgramName() {
  // Each non-ASCII byte becomes one question mark, so a two-byte UTF-8 character gives two of
  // them. ASCII bytes widen to the same code unit.
  zet::WideString name;
  for (const char* p = program_invocation_short_name; p != nullptr && *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    name.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'?');
  }
  return name;
}

}  // namespace

TrpxPDFExport::TrpxPDFExport()
    : FAuthor(u"Quarzon"),
      FSubject(u"Quarzon PDF export"),
      FCreator(ProgramName()),
      FPOH(std::make_unique<TPDFObjectsHelper>()) {
  SetFilterDesc("Adobe PDF file (*.pdf)|*.pdf");
  SetDefaultExt(".pdf");
  // The numeric permission value is derived from the flags here and again in SetProtectionFlags.
  // Code that changes the flags another way must refresh it too, because FEncBits is what goes
  // into the key and the /P entry.
  FEncBits = PdfPermissionValue(FProtectionFlags);
}

// An export that was started but not finished gives its transport stream back unsaved.
TrpxPDFExport::~TrpxPDFExport() { Abort(); }

// --- settings ------------------------------------------------------------

void TrpxPDFExport::SetEmbeddedFonts(bool v) {
  // PDF/A requires embedded fonts, so under such a standard a request to switch them off is
  // overridden.
  FEmbeddedFonts = IsPDFA() || v;
  FPOH->SetEmbeddedFonts(FEmbeddedFonts);
}

// PDF/A-1 forbids transparency. The later PDF/A parts accept the caller's value.
void TrpxPDFExport::SetTransparency(bool v) { FTransparency = IsPDFA_1() ? false : v; }

void TrpxPDFExport::SetProtectionFlags(TrpxPDFEncBits v) {
  FProtectionFlags = v;
  FEncBits = PdfPermissionValue(v);
}

// True selects level 2b whatever standard was set before, so it also replaces a chosen 1b or 3b.
// False drops any standard.
void TrpxPDFExport::SetPdfA(bool v) {
  FPdfA = v;
  SetPDFStandard(v ? psPDFA_2b : psNone);
}

// The standard wins over related settings: it fixes the version, turns font embedding on and, for
// PDF/A-1, turns transparency off. Returning to psNone does not bring back the earlier font and
// transparency values.
void TrpxPDFExport::SetPDFStandard(TPDFStandard v) {
  // The A levels need a structure tree of the content: their B level.
  if (v == psPDFA_1a) v = psPDFA_1b;
  if (v == psPDFA_2a) v = psPDFA_2b;
  if (v == psPDFA_3a) v = psPDFA_3b;
  FPDFStandard = v;
  PDFVersionForStandard(v, FPDFVersion);
  if (IsPDFA()) SetEmbeddedFonts(true);
  if (IsPDFA_1()) FTransparency = false;
  FPdfA = IsPDFA();
}

void TrpxPDFExport::SetPDFVersion(TPDFVersion v) {
  // With a standard in force the call is silently ignored, because the version was derived from
  // that standard.
  if (FPDFStandard == psNone) FPDFVersion = v;
}

// --- geometry ------------------------------------------------------------

std::string TrpxPDFExport::PagePoint(long double x, long double y) const {
  return PdfPair(PdfX(x), PdfY(y));
}

// The rectangle is given as left, top, right, bottom in page coordinates. The shadow lies inside
// the view's width and height, so it is taken off the right and bottom edges only.
zetreport::TrpxRect TrpxPDFExport::ViewRect(const TrpxView& View) const {
  const long double shadow = View.ShadowSize();
  return {PdfX(View.ZorLeft), PdfY(View.ZorTop), PdfX(View.ZorLeft + View.Width - shadow),
          PdfY(View.ZorTop + View.Height - shadow)};
}

// Moves each edge of the view by an amount that depends on its own frame line. A positive inset
// pushes the edge outward and a negative one, used for Inner, pulls it inside the line. BeginClip
// uses the inner form so that clipped content stays off the frame.
zetreport::TrpxRect TrpxPDFExport::FrameRect(const TrpxView& View, bool Inner) const {
  const zetreport::TrpxFrame& f = View.Frame;
  auto inset = [&](zetreport::TrpxFrameType side, const zetreport::TrpxFrameLine& line) {
    if (!f.Typ.Contains(side)) return 0.0L;
    const long double w = line.Width;
    // For a line of width 2, a single line gives 1 and a double line gives 1.5 * 2 + 0.3 = 3.3.
    // With Inner these become -(1 + 1) = -2 and -(1 + 3.3) = -4.3. A side without a line stays at
    // 0.
    long double d = line.Style == zetreport::fsDouble ? 1.5L * w + 0.3L : w / 2;
    if (Inner) d = -(w / 2 + d);
    return d;
  };
  const long double dl = inset(zetreport::ftLeft, f.LeftLine);
  const long double dt = inset(zetreport::ftTop, f.TopLine);
  const long double dr = inset(zetreport::ftRight, f.RightLine);
  const long double db = inset(zetreport::ftBottom, f.BottomLine);
  const long double s = f.DropShadow ? f.ShadowWidth : 0;
  return {PdfX(View.ZorLeft - dl), PdfY(View.ZorTop - dt), PdfX(View.ZorLeft + View.Width + dr - s),
          PdfY(View.ZorTop + View.Height + db - s)};
}

// --- strings and streams -------------------------------------------------

std::string TrpxPDFExport::CryptString(std::string_view Bytes, int ObjNumber,
                                       bool Protected) const {
  // Encryption comes before escaping, because the cipher can produce parentheses and backslashes
  // that would break the literal string. ObjNumber must be the number of the object that holds the
  // string, since a reader derives the key from it.
  if (Protected) return EscapeString(PdfCryptBytes(FEncKey, ObjNumber, Bytes));
  return EscapeString(Bytes);
}

std::string TrpxPDFExport::EncodeTextString(const zet::WideString& Text, int ObjNumber) const {
  // The leading FE FF marks the string as big-endian UTF-16, so the letter A becomes FE FF 00 41.
  // Surrogate pairs need no special care because they already arrive as two units.
  std::string bytes = "\xFE\xFF";
  bytes.reserve(2 + 2 * Text.size());
  for (char16_t u : Text) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  std::string out = "(";
  out += CryptString(bytes, ObjNumber, FProtection);
  out += ')';
  return out;
}

// Writes the stream dictionary, the data and the end of the object; the caller has already written
// the object header. With OpenDict false the caller must also have opened the dictionary, which
// lets it put its own entries before /Length.
void TrpxPDFExport::WriteStreamObject(zetreport::TrpxStream& Target, std::string Source,
                                      int ObjNumber, bool Compressed, bool Protected,
                                      bool OpenDict, bool CloseDict) const {
  if (OpenDict) PdfWrite(Target, "<<");
  if (Compressed) Source = PdfDeflate(Source);
  // The length is taken after compression and before encryption. That is correct only while the
  // cipher keeps the byte count, as the RC4 scheme declared by /V 2 does.
  PdfWrite(Target, "/Length " + PdfInt(static_cast<long long>(Source.size())));
  if (Compressed) PdfWrite(Target, "/Filter/FlateDecode");
  if (CloseDict) PdfWriteLn(Target, ">>");
  PdfWriteLn(Target, "stream");
  if (Protected) {
    PdfCryptStream(Source, Target, FEncKey, ObjNumber);
  } else {
    PdfWriteRaw(Target, Source);
  }
  // This line break only separates the data from the keyword and is not counted in /Length.
  PdfWriteRaw(Target, "\n");
  PdfWriteLn(Target, "endstream");
  PdfWriteLn(Target, "endobj");
}

// --- the protocol --------------------------------------------------------

zetreport::TrpxStream& TrpxPDFExport::Out() const {
  // Several protocol methods call this only for the exception, so that a call at the wrong time
  // fails before anything is written.
  if (pdf == nullptr) throw std::logic_error("PDF export: protocol call outside Start..Finish");
  return *pdf;
}

// Clears what belongs to one document but leaves the settings and the output stream alone. The ids
// go back to 0, which WriteCatalog reads as "no attachments" for the attachment list.
void TrpxPDFExport::ResetDocument() {
  FPages.clear();
  FPagesRef.clear();
  FPageAnnots.Clear();
  OutStream.Clear();
  FPOH->Clear();
  FAnnots.clear();
  FMetaFileId = FStructId = FColorProfileId = FAttachmentsNamesId = FAttachmentsListId = 0;
  FPictureImages.clear();
  FPictureSizes.clear();
}

// Only a stream obtained from the transport is saved and freed here. A stream supplied by the
// caller is merely forgotten and remains the caller's.
void TrpxPDFExport::ReleaseOutput(bool save) {
  zetreport::TrpxStream* stream = pdf;
  const bool from_transport = FStreamFromTransport;
  // The members are cleared before the save, which may throw. A later Abort then finds nothing to
  // release and cannot free the stream a second time.
  pdf = nullptr;
  FStreamFromTransport = false;
  FPOH->SetPdfStream(nullptr);
  if (stream == nullptr || !from_transport) return;
  if (!save) {
    IOTransport().FreeStream(stream);
    return;
  }
  try {
    IOTransport().DoFilterSave(stream);
  } catch (...) {
    IOTransport().FreeStream(stream);
    // The stream is freed on failure as well, and the error still reaches the caller of Finish.
    throw;
  }
  IOTransport().FreeStream(stream);
}

void TrpxPDFExport::Abort() noexcept {
  ResetDocument();
  ReleaseOutput(false);
}

bool TrpxPDFExport::Start() {
  // Without a target nothing is touched, so an export already under way survives this failed call.
  if (FileName().empty() && Stream() == nullptr) return false;
  Abort();  // an export that never finished leaves nothing behind

  // PDF/A does not allow encryption, so passwords are ignored there. Otherwise either password
  // alone is enough to protect the file.
  FProtection = !IsPDFA() && (!FOwnerPassword.empty() || !FUserPassword.empty());
  FExportEmbeddedFonts = IsPDFA() || FEmbeddedFonts;
  FPOH->SetProtection(FProtection);

  if (Stream() != nullptr) {
    // A supplied stream takes precedence over the file name, and the ownership flag stays false
    // for it.
    pdf = Stream();
  } else {
    pdf = IOTransport().GetStream(FileName());
    FStreamFromTransport = true;
  }
  FPOH->SetPdfStream(pdf);
  FPOH->SetQuality(FQuality);
  FPOH->SetCompressed(FCompressed);
  // Images of an earlier export live in another file.
  FPOH->ClearXObject();
  ResetDocument();

  // The identifier must exist before PrepareEncryption, which mixes it into the key. The trailer
  // later writes the same value, from which a reader derives the key again.
  FFileID = MD5String(zet::NewGuidString());
  if (FProtection) {
    PrepareEncryption();
    // In a protected file this setting replaces the general one. PDF/A is unaffected, since
    // FProtection is false there.
    FExportEmbeddedFonts = FEmbedFontsIfProtected;
  }
  FPOH->SetEmbeddedFonts(FExportEmbeddedFonts);

  PdfWriteLn(*pdf, "%PDF-" + std::string(PDFVersionName(FPDFVersion)));
  // A comment with bytes above 127 tells transfer tools that the file is binary.
  PdfWriteRawLn(*pdf, "\x25\xE2\xE3\xCF\xD3");
  FPOH->UpdateXRef();  // object 1: the pages tree, written at Finish
  return true;
}

void TrpxPDFExport::PrepareEncryption() {
  // The owner password defaults to the user password for this export only.
  const TPdfSecurity s = PdfPrepareSecurity(FOwnerPassword, FUserPassword, FEncBits,
                                            PdfFileIDBytes(FFileID));
  FEncKey = s.EncKey;
  FOPass = s.OPass;
  FUPass = s.UPass;
  FPOH->SetEncKey(FEncKey);
}

void TrpxPDFExport::StartPage(const TrpxReportPage& Page, int Index) {
  Out();
  FPOH->ClearUsedXObjects();
  // Page sizes are multiplied by 0.75 to give points, so a height of 1000 becomes 750.
  FPages.push_back({Page.Height() * 0.75L, Page.TopMargin * 0.05L, Index});
  FWidth = Page.Width() * 0.75L;
  FHeight = Page.Height() * 0.75L;
  FMarginLeft = Page.LeftMargin * 0.05L;
  FMarginTop = Page.TopMargin * 0.05L;
  long double left = Page.LeftMargin, right = Page.RightMargin;
  // On pages with an odd Index the side margins change places, which affects the frame rectangle
  // computed below.
  if (Page.MirrorMargins && Index % 2 != 0) std::swap(left, right);
  constexpr long double k = 72.0L / 25.4L;  // points per millimetre
  // PDF measures y upward from the bottom edge, so the top margin is subtracted from the height
  // while the bottom margin is used directly. A margin of 10 mm is about 28.35 points.
  FPageRect = {left * k + 0.5L, FHeight - Page.TopMargin * k, FWidth - right * k + 0.5L,
               Page.BottomMargin * k};
  OutStream.Clear();
  FPOH->TakePageLeftToRight();  // a count begins with its page
  // Later content paints over earlier content, so the background has to precede the frame and all
  // objects.
  if (FBackground && Page.Color != zetreport::clNone) WritePageBackground(Page.Color);
  WriteFrame(Page.Frame, FPageRect);
}

void TrpxPDFExport::ExportObject(const TrpxComponent& Obj) {
  const auto* view = dynamic_cast<const TrpxView*>(&Obj);
  if (view == nullptr) return;
  // A view qualifies through its export flag, or by being non-printable while such views are
  // requested. The second condition admits a view even when its export flag is missing.
  if (view->Visibility.Contains(zetreport::vsExport) ||
      (ExportNotPrintable() && !view->Printable())) {
    ExportView(*view);
  }
}

// Saves the graphics state with q, intersects the clip with the inner frame rectangle through W,
// and ends the path unpainted with n. Each call needs a matching EndClip, because only Q removes
// the clip again.
void TrpxPDFExport::BeginClip(const TrpxView& Obj) {
  Out();
  PdfWriteLn(OutStream, "q");
  PdfWriteLn(OutStream, PdfRect(FrameRect(Obj, true)) + " re");
  PdfWriteLn(OutStream, "W");
  PdfWriteLn(OutStream, "n");
}

void TrpxPDFExport::EndClip() {
  Out();
  PdfWriteLn(OutStream, "Q");
}

// Takes the page content out of the buffer, settles it and puts it back. This must happen before
// FinishPage compresses and measures the content.
void TrpxPDFExport::SettlePageText() {
  std::string content = OutStream.TakeBytes();
  SettleActualTexts(content, FPOH->TakePageLeftToRight());
  OutStream.Write(content.data(), content.size());
}

void TrpxPDFExport::FinishPage(const TrpxReportPage& Page, int Index) {
  SettlePageText();
  zetreport::TrpxStream& out = Out();
  // The number is needed before the data, as both the header and the encryption of the stream
  // depend on it.
  const int content = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(content));
  WriteStreamObject(out, OutStream.TakeBytes(), content, FCompressed, FProtection, true, true);

  // Every font used so far gets the number of its Type0 object; the
  // object itself is written at Finish.
  for (int i = 0; i < FPOH->PageFontsCount(); ++i) {
    TrpxPDFFont& font = FPOH->PageFonts(i);
    // A font seen on an earlier page keeps its number, so all pages refer to one object. The flag
    // also tells Finish which fonts to write.
    if (!font.Saved) {
      font.Reference = FPOH->UpdateXRef();
      font.Saved = true;
    }
  }
  const int page = FPOH->UpdateXRef();
  // Only the bare number is stored; WritePagesTree adds the rest of the reference.
  FPagesRef.push_back(PdfInt(page));
  PdfWriteLn(out, PdfObjHeader(page));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Page");
  PdfWriteLn(out, "/Parent " + PdfObjRef(1));
  PdfWriteLn(out, "/MediaBox [0 0 " + PdfFixed(FWidth, 2) + " " + PdfFixed(FHeight, 2) + " ]");
  if (!FPageAnnots.Empty()) {
    PdfWriteLn(out, "/Annots [");
    PdfWriteRaw(out, FPageAnnots.Bytes());
    PdfWriteLn(out, "]");
    // Without this the next page would repeat these annotations.
    FPageAnnots.Clear();
  }
  if (FTransparency) PdfWriteLn(out, "/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>");
  PdfWriteLn(out, "/Resources <<");
  PdfWrite(out, "/Font << ");
  for (int i = 0; i < FPOH->PageFontsCount(); ++i) {
    const TrpxPDFFont& font = FPOH->PageFonts(i);
    PdfWrite(out, font.Name + " " + PdfObjRef(font.Reference) + " ");
  }
  PdfWriteLn(out, ">>");
  FPOH->OutUsedXObjects();
  PdfWriteLn(out, "/ProcSet [/PDF /Text /ImageC ]");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "/Contents " + PdfObjRef(content));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
  // Images stay known: a later page draws them by reference.
}

// Written last among the page structures because /Kids and /Count are known only after the final
// page. The tree is flat, so the count equals the number of direct children.
void TrpxPDFExport::WritePagesTree() {
  zetreport::TrpxStream& out = Out();
  // The position recorded when Start reserved object 1 is replaced by the place where the object
  // really begins.
  FPOH->SetXRefOffset(1, out.Position());
  PdfWriteLn(out, PdfObjHeader(1));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Pages");
  PdfWrite(out, "/Kids [");
  for (const std::string& ref : FPagesRef) PdfWrite(out, ref + " 0 R ");
  PdfWriteLn(out, "]");
  PdfWriteLn(out, "/Count " + PdfInt(static_cast<long long>(FPagesRef.size())));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
}

int TrpxPDFExport::WriteInfo() {
  zetreport::TrpxStream& out = Out();
  const int info = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(info));
  PdfWriteLn(out, "<<");
  const std::pair<const char*, const zet::WideString*> entries[] = {
      {"/Title ", &FTitle},     {"/Author ", &FAuthor},   {"/Subject ", &FSubject},
      {"/Keywords ", &FKeywords}, {"/Creator ", &FCreator}, {"/Producer ", &FProducer}};
  // Empty fields are written too, as strings holding just the FE FF mark. The raw write is needed
  // because the values contain arbitrary bytes.
  for (const auto& [key, value] : entries) PdfWriteRawLn(out, key + EncodeTextString(*value, info));
  // A date is an ASCII string; in a protected file it is encrypted like
  // every other string of the object.
  const std::string date = CryptString(PdfDateString(FCreationDateTime), info, FProtection);
  PdfWriteRawLn(out, "/CreationDate (" + date + ")");
  PdfWriteRawLn(out, "/ModDate (" + date + ")");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
  return info;
}

// Declares the standard handler with a 128-bit key. The /O and /U values are escaped but not
// encrypted, because a reader needs them before it has the key.
int TrpxPDFExport::WriteEncryptionDictionary() {
  zetreport::TrpxStream& out = Out();
  const int enc = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(enc));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Filter /Standard");
  PdfWriteLn(out, "/V 2");
  PdfWriteLn(out, "/R 3");
  PdfWriteLn(out, "/Length 128");
  // This must be the same value PrepareEncryption used, since a reader derives the key from it.
  PdfWriteLn(out, "/P " + PdfInt(FEncBits));
  const auto bytes = [](const TPdfCheckValue& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
  };
  PdfWriteRawLn(out, "/O (" + EscapeString(bytes(FOPass)) + ")");
  PdfWriteRawLn(out, "/U (" + EscapeString(bytes(FUPass)) + ")");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
  return enc;
}

// Everything referenced here must already have its number, so Finish calls this after the other
// objects. An outline of 0 means there is none, and its entry is left out.
int TrpxPDFExport::WriteCatalog(int outline) {
  zetreport::TrpxStream& out = Out();
  const int catalog = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(catalog));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Catalog");
  PdfWriteLn(out, "/Version " + EscapeName(PDFVersionName(FPDFVersion)));
  PdfWriteLn(out, "/MarkInfo << /Marked true >>");
  PdfWriteLn(out, "/Pages " + PdfObjRef(1));
  PdfWriteLn(out, FOutline ? "/PageMode /UseOutlines" : "/PageMode /UseNone");
  if (outline != 0) PdfWriteLn(out, "/Outlines " + PdfObjRef(outline));
  if (IsPDFA()) {
    PdfWriteLn(out, "/Metadata " + PdfObjRef(FMetaFileId));
    if (FAttachmentsListId != 0) {
      PdfWrite(out, "/AF " + PdfObjRef(FAttachmentsListId));
      PdfWriteLn(out, " /Names << /EmbeddedFiles " + PdfObjRef(FAttachmentsNamesId) + " >>");
    }
    PdfWriteLn(out, "/OutputIntents [ " + PdfObjRef(FColorProfileId) + " ]");
    PdfWriteLn(out, "/StructTreeRoot " + PdfObjRef(FStructId));
  }
  PdfWriteLn(out, "/ViewerPreferences <<");
  if (!FTitle.empty()) PdfWriteLn(out, "/DisplayDocTitle true");
  if (FHideToolbar) PdfWriteLn(out, "/HideToolbar true");
  if (FHideMenubar) PdfWriteLn(out, "/HideMenubar true");
  if (FHideWindowUI) PdfWriteLn(out, "/HideWindowUI true");
  if (FFitWindow) PdfWriteLn(out, "/FitWindow true");
  if (FCenterWindow) PdfWriteLn(out, "/CenterWindow true");
  if (!FPrintScaling) PdfWriteLn(out, "/PrintScaling false");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
  return catalog;
}

// Must follow the last object, because an object added later would be absent from the table. The
// position of the xref keyword is remembered for startxref.
void TrpxPDFExport::WriteXRefAndTrailer(int catalog, int info, int encrypt) {
  zetreport::TrpxStream& out = Out();
  const std::uint64_t start = out.Position();
  // Entry 0, the head of the free list, is counted as well: three objects give "0 4" and a /Size
  // of 4.
  const long long size = FPOH->XRefCount() + 1;
  PdfWriteLn(out, "xref");
  PdfWriteLn(out, "0 " + PdfInt(size));
  PdfWriteLn(out, "0000000000 65535 f");
  // The entries carry no object numbers, so their order alone assigns them, starting with object
  // 1. The format fixes an entry at 20 bytes: ten digits of offset, the eight characters added
  // here and a two-byte line end.
  for (const std::string& offset : FPOH->XRef()) PdfWriteLn(out, offset + " 00000 n");
  PdfWriteLn(out, "trailer");
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Size " + PdfInt(size));
  PdfWriteLn(out, "/Root " + PdfObjRef(catalog));
  PdfWriteLn(out, "/Info " + PdfObjRef(info));
  // The two halves are equal in a newly created file; only a later update would change the second.
  PdfWriteLn(out, "/ID [<" + FFileID + "><" + FFileID + ">]");
  if (encrypt > 0) PdfWriteLn(out, "/Encrypt " + PdfObjRef(encrypt));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "startxref");
  PdfWriteLn(out, PdfInt(static_cast<long long>(start)));
  PdfWriteLn(out, "%%EOF");
}

void TrpxPDFExport::Finish() {
  Out();
  // Set before WriteInfo, which writes this time as both dates.
  FCreationDateTime = std::time(nullptr);
  for (int i = 0; i < FPOH->FontsCount(); ++i) {
    // A font no page listed has no object number and is not written.
    if (FPOH->Fonts(i).Saved) WriteFontObjects(FPOH->Fonts(i));
  }
  WritePagesTree();
  if (IsPDFA()) {
    WriteEmbeddedFiles();
    WriteStructTree();
    WriteMetadata();
    WriteOutputIntent();
  }
  const int info = WriteInfo();
  const int encrypt = FProtection ? WriteEncryptionDictionary() : 0;
  const int outline = FOutline ? WriteOutline() : 0;
  if (!FAnnots.empty()) WriteAnnots();
  const int catalog = WriteCatalog(outline);
  WriteXRefAndTrailer(catalog, info, encrypt);
  // The document state is cleared only after the table has been written from it, and before the
  // save, so a failing save leaves no old pages behind.
  ResetDocument();
  ReleaseOutput(true);
}

}  // namespace zetpdf
