// TrpxPDFExport: the export filter that writes a report's prepared pages as
// one PDF file.
//
// The report's export loop drives it through the filter protocol (Start,
// per page StartPage / ExportObject / BeginClip / EndClip / FinishPage, then
// Finish). The file is written in one forward pass: each page's images,
// content stream and page object as the page finishes, then at Finish the
// fonts, the pages tree (object 1, reserved at Start), for PDF/A the
// attached files, structure tree root, XMP metadata and output intent, the
// information dictionary, the encryption dictionary when protected, the
// outline, the link annotations (numbered when their page met them), the
// catalog, the cross-reference table and the trailer. Nothing already
// written is patched; only the in-memory offsets of reserved objects are.
//
// Each view of a page is written by one writer, chosen by the dispatcher
// (pdf_page_content.cc): memo text (pdf_memo_text.cc), lines, shapes and
// check boxes (pdf_shapes.cc), metafiles and pictures (pdf_pictures.cc);
// its output is one graphics state of its own.
//
// The component keeps its settings between exports and an export leaves
// them as they were: what an export decides for itself (whether it is
// protected, whether fonts are embedded, the owner password it uses) lives
// in the document state, which is reset at both ends of an export.
//
// A named file is written through the output transport, which exposes the
// document under its name only when Finish has written all of it; a failed
// export (Abort, or the next Start) discards the partial output.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/pdf_objects.h"
#include "pdf/pdf_standards.h"
#include "pdf/security_handler.h"
#include "platform/report/export_filter.h"
#include "platform/text/basic_types.h"

namespace zetpdf {

using zetreport::TrpxComponent;
using zetreport::TrpxReportPage;
using zetreport::TrpxView;

// One exported page as the document writer remembers it.
struct TrpxPDFPage {
  long double Height = 0;     // points
  long double MarginTop = 0;  // the page's vertical offset, points
  int Index = 0;              // its 0-based position in the prepared report
};

// One entry of the document outline, built and written when the document
// is finished; the root node stands for the outline dictionary and is no
// entry. A node owns its first child and its next sibling, so the root owns
// the whole tree; `Last`, `Prev` and `Parent` are links within it.
// Destroying a node destroys its Next chain and its First subtree, without
// recursion, whatever their length and depth.
struct TrpxPDFOutlineNode {
  int Number = 0;        // object number: the root's + 1, + 2, ... in pre-order
  int Dest = -1;         // 0-based position of its page in the document; -1 for the root
  long double Top = 0;   // position on that page, report pixels from its top
  int CountTree = 0;     // entries in the subtree below the node
  int Count = 0;         // direct children
  zet::WideString Title;
  std::unique_ptr<TrpxPDFOutlineNode> First;  // first child
  TrpxPDFOutlineNode* Last = nullptr;          // last child
  std::unique_ptr<TrpxPDFOutlineNode> Next;   // next sibling
  TrpxPDFOutlineNode* Prev = nullptr;          // previous sibling
  TrpxPDFOutlineNode* Parent = nullptr;        // null for the root

  TrpxPDFOutlineNode() = default;
  TrpxPDFOutlineNode(const TrpxPDFOutlineNode&) = delete;
  TrpxPDFOutlineNode& operator=(const TrpxPDFOutlineNode&) = delete;
  ~TrpxPDFOutlineNode();
};

// One link annotation, written when the document is finished.
struct TrpxPDFAnnot {
  int Number = 0;       // object number, reserved when the link was met
  std::string Rect;     // left bottom right top, points
  std::string URI;      // the web address as ASCII bytes; empty for internal links
  int DestIndex = -1;   // the prepared page an internal link goes to
  long double DestTop = 0;  // report pixels from that page's top
};

// What an attached file is to the document (PDF/A-3 /AFRelationship).
enum TEmbeddedRelation : std::uint8_t { erData, erSource, erAlternative, erSupplement, erUnspecified };
enum TZUGFeRD_ConformanceLevel : std::uint8_t { clBASIC, clCOMFORT, clEXTENDED };

struct TEmbeddedFile {
  zet::WideString FName;
  zet::WideString FDescription;
  std::time_t FModDate = 0;
  TEmbeddedRelation FRelation = erAlternative;
  std::string FMIME = "text/xml";
  std::string FData;  // the file's bytes
  int FXRef = 0;      // object number of its file specification
  // The invoice's level, for a file attached as an electronic invoice.
  TZUGFeRD_ConformanceLevel FZUGFeRD_ConformanceLevel = clBASIC;
};

// One text-output record of a memo drawn through records (a rotated memo):
// where a line's cell starts relative to the view (its top left corner
// before rotation, report pixels), its text and its width (report pixels).
struct TTextRecord {
  static constexpr int kClipped = 4;        // Options: clipped to the view
  static constexpr int kRightToLeft = 128;  // Options: right-to-left reading
  long double X = 0, Y = 0;
  int Options = 0;
  zet::WideString Text;
  long double TextLength = 0;
};

class TrpxPDFExport : public zetreport::TrpxBaseDialogExportFilter {
 public:
  TrpxPDFExport();
  ~TrpxPDFExport() override;  // discards an unfinished export

  // --- the filter protocol ---
  // False, writing nothing, when neither FileName nor Stream is set.
  bool Start() override;
  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;
  void BeginClip(const TrpxView& Obj) override;
  void EndClip() override;
  void FinishPage(const TrpxReportPage& Page, int Index) override;
  void Finish() override;
  void Abort() noexcept override;
  std::string GetDescription() const override { return "PDF file"; }

  // Files attached to the document. They are written into PDF/A-3
  // documents only, the one kind that admits any attached file; they stay
  // attached for later exports.
  void AddEmbeddedFile(zet::WideString Name, zet::WideString Description, std::time_t ModDate,
                       TEmbeddedRelation Relation, std::string MIME, std::string Data);
  // An electronic invoice (ZUGFeRD 1.0 XML), described in the metadata.
  void AddEmbeddedXML(zet::WideString Name, zet::WideString Description, std::time_t ModDate,
                      std::string Data, TZUGFeRD_ConformanceLevel Level);
  const std::vector<TEmbeddedFile>& EmbeddedFiles() const { return FEmbeddedFiles; }

  bool IsPDFA() const { return StandardIsPDFA(FPDFStandard); }
  bool IsPDFA_1() const { return StandardIsPDFA_1(FPDFStandard); }

  // --- settings ---
  // Page contents and other streams are deflated.
  bool Compressed() const { return FCompressed; }
  void SetCompressed(bool v) { FCompressed = v; }
  // Font programs are embedded; always true for a PDF/A standard.
  bool EmbeddedFonts() const { return FEmbeddedFonts; }
  void SetEmbeddedFonts(bool v);
  // What a protected export uses instead of EmbeddedFonts.
  bool EmbedFontsIfProtected() const { return FEmbedFontsIfProtected; }
  void SetEmbedFontsIfProtected(bool v) { FEmbedFontsIfProtected = v; }
  bool PrintOptimized() const { return FPrintOptimized; }
  void SetPrintOptimized(bool v) { FPrintOptimized = v; }
  bool Outline() const { return FOutline; }
  void SetOutline(bool v) { FOutline = v; }
  bool Background() const { return FBackground; }
  void SetBackground(bool v) { FBackground = v; }
  bool HTMLTags() const { return FHTMLTags; }
  void SetHTMLTags(bool v) { FHTMLTags = v; }
  int Quality() const { return FQuality; }
  void SetQuality(int v) { FQuality = v; }
  // Always false for PDF/A-1.
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool v);

  // Document information.
  const zet::WideString& Title() const { return FTitle; }
  void SetTitle(zet::WideString v) { FTitle = std::move(v); }
  const zet::WideString& Author() const { return FAuthor; }
  void SetAuthor(zet::WideString v) { FAuthor = std::move(v); }
  const zet::WideString& Subject() const { return FSubject; }
  void SetSubject(zet::WideString v) { FSubject = std::move(v); }
  const zet::WideString& Keywords() const { return FKeywords; }
  void SetKeywords(zet::WideString v) { FKeywords = std::move(v); }
  const zet::WideString& Creator() const { return FCreator; }
  void SetCreator(zet::WideString v) { FCreator = std::move(v); }
  const zet::WideString& Producer() const { return FProducer; }
  void SetProducer(zet::WideString v) { FProducer = std::move(v); }

  // A non-empty password protects the document (never a PDF/A one).
  const zet::AnsiString& UserPassword() const { return FUserPassword; }
  void SetUserPassword(zet::AnsiString v) { FUserPassword = std::move(v); }
  const zet::AnsiString& OwnerPassword() const { return FOwnerPassword; }
  void SetOwnerPassword(zet::AnsiString v) { FOwnerPassword = std::move(v); }
  TrpxPDFEncBits ProtectionFlags() const { return FProtectionFlags; }
  void SetProtectionFlags(TrpxPDFEncBits v);
  // The permission value /P of the current ProtectionFlags.
  std::int32_t EncBits() const { return FEncBits; }

  // Viewer preferences.
  bool HideToolbar() const { return FHideToolbar; }
  void SetHideToolbar(bool v) { FHideToolbar = v; }
  bool HideMenubar() const { return FHideMenubar; }
  void SetHideMenubar(bool v) { FHideMenubar = v; }
  bool HideWindowUI() const { return FHideWindowUI; }
  void SetHideWindowUI(bool v) { FHideWindowUI = v; }
  bool FitWindow() const { return FFitWindow; }
  void SetFitWindow(bool v) { FFitWindow = v; }
  bool CenterWindow() const { return FCenterWindow; }
  void SetCenterWindow(bool v) { FCenterWindow = v; }
  bool PrintScaling() const { return FPrintScaling; }
  void SetPrintScaling(bool v) { FPrintScaling = v; }

  // Standards and version. PdfA true selects PDF/A-2b, false none. Only
  // the B (basic) conformance levels are written: the documents carry no
  // structure tree of their content, which the A levels require, so asking
  // for an A level selects the B level of the same part. A PDF/A standard
  // fixes the version (1.4 for PDF/A-1, else 1.7), embeds fonts, and
  // PDF/A-1 switches transparency off; SetPDFVersion is ignored while a
  // standard is selected.
  bool PdfA() const { return FPdfA; }
  void SetPdfA(bool v);
  TPDFStandard PDFStandard() const { return FPDFStandard; }
  void SetPDFStandard(TPDFStandard v);
  TPDFVersion PDFVersion() const { return FPDFVersion; }
  void SetPDFVersion(TPDFVersion v);
  bool SaveOriginalImages() const { return FSaveOriginalImages; }
  void SetSaveOriginalImages(bool v) { FSaveOriginalImages = v; }

  // --- for the writers of page content ---
  // Report pixels to points, and report coordinates to page coordinates of
  // the current page (y upwards from the bottom edge).
  long double PdfLen(long double v) const { return v * 0.75L; }
  long double PdfX(long double x) const { return x * 0.75L + FMarginLeft; }
  long double PdfY(long double y) const { return FHeight - FMarginTop - y * 0.75L; }
  std::string PagePoint(long double x, long double y) const;
  // The view's rectangle (without its drop shadow) in page coordinates.
  zetreport::TrpxRect ViewRect(const TrpxView& View) const;
  // ViewRect widened to the outer edge of the frame lines, or (Inner)
  // narrowed to lie inside them.
  zetreport::TrpxRect FrameRect(const TrpxView& View, bool Inner) const;
  // The current page's printable rectangle in points.
  const zetreport::TrpxRect& PageRect() const { return FPageRect; }

  // Writes a stream object's dictionary tail and body after its header
  // line (and, unless OpenDict, the first keys): "/Length", the deflate
  // filter when Compressed, the body encrypted with ObjNumber's key when
  // Protected, and "endstream"/"endobj".
  void WriteStreamObject(zetreport::TrpxStream& Target, std::string Source, int ObjNumber,
                         bool Compressed, bool Protected, bool OpenDict, bool CloseDict) const;
  // A text string: FE FF and the UTF-16BE units, encrypted with
  // ObjNumber's key when the document is protected, escaped, in
  // parentheses.
  std::string EncodeTextString(const zet::WideString& Text, int ObjNumber) const;
  // Bytes encrypted with ObjNumber's key when Protected, then escaped.
  std::string CryptString(std::string_view Bytes, int ObjNumber, bool Protected) const;

  // The document's object table (fonts, images) and the content stream of
  // the current page, for the writers of page content.
  TPDFObjectsHelper& ObjectsHelper() { return *FPOH; }
  zetreport::TrpxMemoryStream& PageContent() { return OutStream; }
  // Keeps in the current page's content the form of each line told in two
  // (TActualText::LeftToRightPageText) that its page needs, now that the
  // page's text is written: FinishPage does it first. Done once, it
  // leaves the content as it is.
  void SettlePageText();

  // --- colours, dashes, frames (pdf_page_content.cc) ---
  // A colour as three components with two decimals ("0 0 0" for black,
  // "1 1 1" for white); remembers the last colour written.
  std::string ColorToPdf(zetreport::TColor c) const;
  // A colour as three components in hundredths, truncated ("0.50" for 128).
  static std::string ColorHundredths(zetreport::TColor c);
  // The "d" operator for a frame style and a line width in report pixels.
  static std::string DashPattern(zetreport::TrpxFrameStyle style, long double w);
  // The frame lines (and drop shadow) of `frame` around `rect` (points).
  void WriteFrame(const zetreport::TrpxFrame& frame, const zetreport::TrpxRect& rect);
  // "re W n" clipping to the view's frame rectangle.
  void ClipToView(const TrpxView& view);
  // The view's export bounds in page coordinates.
  zetreport::TrpxRect ExportRect(const TrpxView& view) const;

 private:
  zetreport::TrpxStream& Out() const;
  void ResetDocument();
  // Hands the output back to the transport; `save` makes it the file.
  void ReleaseOutput(bool save);
  void PrepareEncryption();
  void ExportView(const TrpxView& View);

  // Page content (pdf_page_content.cc).
  void WriteFrameLine(const zetreport::TrpxFrameLine& line, zetreport::TrpxFrameType side,
                      long double x1, long double y1, long double x2, long double y2);
  void WritePageBackground(zetreport::TColor color);
  // Fills, shapes, lines and check boxes (pdf_shapes.cc).
  void WriteFill(const TrpxView& view);
  void WriteHatch(const TrpxView& view, zetreport::TColor color, zetreport::TBrushStyle style);
  void WriteGradient(const TrpxView& view, const zetreport::TrpxGradientFill& fill);
  std::string ShapePath(const TrpxView& view) const;
  void WriteShape(const zetreport::TrpxShapeView& view);
  void WriteLine(const zetreport::TrpxCustomLineView& view);
  void WriteArrow(const zetreport::TrpxCustomLineView& view, long double x1, long double y1,
                  long double x2, long double y2);
  void WriteCheckBox(const zetreport::TrpxCheckBoxView& view);
  // Memo text (pdf_memo_text.cc).
  void WriteMemo(const zetreport::TrpxCustomMemoView& view);
  // A rotated memo, or one with negative gaps: its lines as text-output
  // records, each written by WriteTextRecord.
  void WriteVectorText(const zetreport::TrpxCustomMemoView& view);
  void WriteTextRecord(const zetreport::TrpxCustomMemoView& view, const TTextRecord& record);
  // Pictures and metafiles (pdf_pictures.cc).
  void WriteMetafileView(const TrpxView& view, const std::string& graphic);
  void WriteTransparentPicture(const zetreport::TrpxPictureView& view);
  void WriteRasterView(const TrpxView& view);
  // Draws a picture view's picture; `alpha`: its transparency becomes a
  // soft mask.
  void WritePicture(const zetreport::TrpxPictureView& view, bool alpha);
  // Links, outline, attachments and PDF/A (pdf_document_extras.cc).
  void AddLink(const TrpxView& view);
  void RecordLink(std::string uri, int dest_index, long double dest_top);
  // The exported position of a prepared page, or -1.
  int ExportedPosition(int index) const;
  // The exported position of every exported prepared page.
  std::unordered_map<int, int> ExportedPositions() const;
  // The report's outline as a tree of the entries on exported pages
  // (an entry on another page is left out with its subtree), numbered in
  // pre-order from the next object number + 1 on; the root's Number is the
  // next object number itself.
  std::unique_ptr<TrpxPDFOutlineNode> BuildOutline() const;
  int WriteOutline();  // the outline dictionary's number, 0 when none
  void WriteAnnots();
  // The document carries the attached files (a PDF/A-3 document with files).
  bool AttachesFiles() const;
  void WriteEmbeddedFiles();
  void WriteStructTree();
  void WriteMetadata();
  void WriteOutputIntent();
  // The objects of one font (pdf_font_objects.cc).
  void WriteFontObjects(TrpxPDFFont& Font);
  void WritePagesTree();
  int WriteInfo();
  int WriteEncryptionDictionary();
  int WriteCatalog(int outline);
  void WriteXRefAndTrailer(int catalog, int info, int encrypt);

  // Settings.
  bool FCompressed = true;
  bool FEmbeddedFonts = false;
  bool FEmbedFontsIfProtected = true;
  bool FPrintOptimized = false;
  bool FOutline = false;
  bool FBackground = false;
  bool FHTMLTags = true;
  int FQuality = 95;
  bool FTransparency = false;
  zet::WideString FTitle, FAuthor, FSubject, FKeywords, FCreator, FProducer;
  zet::AnsiString FUserPassword, FOwnerPassword;
  TrpxPDFEncBits FProtectionFlags{ePrint, eModify, eCopy, eAnnot};
  std::int32_t FEncBits = -4;
  bool FHideToolbar = false, FHideMenubar = false, FHideWindowUI = false;
  bool FFitWindow = false, FCenterWindow = false, FPrintScaling = false;
  bool FPdfA = false;
  TPDFStandard FPDFStandard = psNone;
  TPDFVersion FPDFVersion = pv17;
  bool FSaveOriginalImages = true;
  // Which views go through their vector graphic: 0 all that reach the
  // test, 1 only those that declare themselves convertible.
  int FPDFviaEMF = 1;

  // Document state of one export.
  zetreport::TrpxStream* pdf = nullptr;
  bool FStreamFromTransport = false;
  std::unique_ptr<TPDFObjectsHelper> FPOH;
  std::vector<TrpxPDFPage> FPages;
  std::vector<std::string> FPagesRef;
  zetreport::TrpxMemoryStream OutStream;
  zetreport::TrpxMemoryStream FPageAnnots;
  long double FWidth = 0, FHeight = 0;
  long double FMarginLeft = 0, FMarginTop = 0;
  zetreport::TrpxRect FPageRect;
  std::string stLeft, stTop, stRight, stBottom;
  std::string FFileID;
  TPdfFileKey FEncKey{};
  TPdfCheckValue FOPass{}, FUPass{};
  // One-entry cache of ColorToPdf; lives as long as the component.
  mutable zetreport::TColor FLastColor = 0;
  mutable std::string FLastColorResult = "0 0 0";
  std::time_t FCreationDateTime = 0;
  bool FProtection = false;
  bool FExportEmbeddedFonts = false;  // EmbeddedFonts as this export applies it
  std::vector<TrpxPDFAnnot> FAnnots;
  std::vector<TEmbeddedFile> FEmbeddedFiles;
  std::string FZUGFeRDDescription;
  int FMetaFileId = 0, FStructId = 0, FColorProfileId = 0;
  int FAttachmentsNamesId = 0, FAttachmentsListId = 0;
  // The image written for a picture in a given form (its bytes' digest and
  // how it was prepared), so a picture on every page is prepared once.
  std::map<std::string, int> FPictureImages;
  // Pixel sizes of the pictures met, by their bytes' digest.
  std::map<std::string, std::pair<int, int>> FPictureSizes;
};

}  // namespace zetpdf
