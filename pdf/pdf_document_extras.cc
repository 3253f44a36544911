// The document-level extras of a PDF: link annotations of views with
// hyperlinks, the document outline from the report's outline, files
// attached to a PDF/A-3 document, and the objects that make a file PDF/A
// (structure tree root, XMP metadata, output intent with an sRGB profile).
//
// Every string of these objects goes through the security handler like any
// other string of the document: link addresses and attachment names are
// encrypted in a protected document. Link addresses are written as URIs,
// ASCII with everything else percent-encoded from UTF-8. XMP values are
// escaped as XML text, and the metadata repeats the information dictionary
// entry for entry (the author as dc:creator, the dates with the same UTC
// offset), as PDF/A asks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "pdf/export_helpers.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writers.h"
#include "pdf/srgb_profile.h"
#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using namespace zetreport;

// UTF-8 of the text with every byte that has no place in a URI written as
// "%" and two hexadecimal digits.
std::string UriBytes(const zet::WideString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on UTF-8 bytes, so one character may become several escapes: U+00E9 gives "%C3%A9". "%"
  // itself passes unchanged, which keeps an address that already contains "%20" from turning into
  // "%2520".
  for (char ch : zet::WideToUtf8(text)) {
    // Unsigned, because a plain char may be negative from 0x80 up and would then index kHex out of
    // range.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Text as XML character data or attribute value: the markup characters as
// entities, characters XML does not allow left out.
std::string XmlText(const zet::WideString& text) {
  std::string out;
  for (char ch : zet::WideToUtf8(text)) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters count as 0x80 and above and pass
    // the control character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Of the control characters only tab, line feed and carriage return are kept; a 0x01, for
        // instance, disappears without an error.
        if (c >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') out += ch;
    }
  }
  return out;
}

// The last two decimal digits, zero-padded: 7 gives "07", 123 gives "23". `v` must not be
// negative, or the remainders would give characters below '0'.
std::string Two(int v) { return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

// An XMP date, "yyyy-mm-ddThh:mm:ss+hh:mm" in local time with its offset:
// the same moment as the information dictionary's dates.
std::string XmpDate(std::time_t moment) {
  std::tm local{};
  // localtime_r need not read the time zone setting itself, so it is loaded first.
  tzset();
  localtime_r(&moment, &local);
  // Seconds east of UTC, daylight saving included. The sign is written separately from the
  // magnitude: -12600 gives 210 minutes and so "-03:30".
  const long offset = local.tm_gmtoff;
  const long minutes = std::labs(offset) / 60;
  const int year = local.tm_year + 1900;
  // Two gives only two digits, so the year goes out in halves: 2031 as "20" and "31". A leap
  // second, 60, is written as 59.
  return Two(year / 100) + Two(year % 100) + "-" + Two(local.tm_mon + 1) + "-" + Two(local.tm_mday) + "T" +
         Two(local.tm_hour) + ":" + Two(local.tm_min) + ":" + Two(std::min(local.tm_sec, 59)) +
         (offset < 0 ? "-" : "+") + Two(static_cast<int>(minutes / 60)) + ":" +
         Two(static_cast<int>(minutes % 60));
}

// Indexed by the enumerator's value without a range check: the names must stay in the order of
// TEmbeddedRelation, and a new relation needs its name at the same position.
const char* RelationName(TEmbeddedRelation r) {
  static const char* const kNames[] = {"Data", "Source", "Alternative", "Supplement", "Unspecified"};
  return kNames[r];
}

// Same rule as RelationName: the order follows TZUGFeRD_ConformanceLevel.
const char* LevelName(TZUGFeRD_ConformanceLevel l) {
  static const char* const kNames[] = {"BASIC", "COMFORT", "EXTENDED"};
  return kNames[l];
}

// A whole number of a text, or nothing.
std::optional<int> Number(const zet::WideString& text) {
  const std::string s = zet::WideToUtf8(text);
  int v = 0;
  // from_chars accepts a minus sign but no leading blank or "+", and it stops at the first
  // character that is not a digit. Comparing `end` therefore refuses "12a", while an empty text or
  // an overflow is reported through `ec`.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// --- links -----------------------------------------------------------------

std::unordered_map<int, int> TrpxPDFExport::ExportedPositions() const {
  std::unordered_map<int, int> out;
  // Maps a report page index to its position in FPages. emplace keeps the first entry if an index
  // occurs twice, which agrees with the scan in ExportedPosition.
  for (std::size_t k = 0; k < FPages.size(); ++k) out.emplace(FPages[k].Index, static_cast<int>(k));
  return out;
}

int TrpxPDFExport::ExportedPosition(int index) const {
  for (std::size_t k = 0; k < FPages.size(); ++k) {
    if (FPages[k].Index == index) return static_cast<int>(k);
  }
  // -1 tells the caller that the page is not part of the export.
  return -1;
}

void TrpxPDFExport::RecordLink(std::string uri, int dest_index, long double dest_top) {
  TrpxPDFAnnot annot;
  // Reserving the number now lets FPageAnnots refer to the object before it exists; WriteAnnots
  // supplies its offset later.
  annot.Number = FPOH->UpdateXRef();  // the object is written at Finish
  PdfWriteLn(FPageAnnots, PdfObjRef(annot.Number));
  // Takes the four strings as they stand at this moment, so they must already describe the linked
  // view when AddLink is called.
  annot.Rect = stLeft + " " + stBottom + " " + stRight + " " + stTop;
  // A non-empty URI decides the kind of link in WriteAnnots; the destination is looked at only
  // when the URI is empty.
  annot.URI = std::move(uri);
  annot.DestIndex = dest_index;
  annot.DestTop = dest_top;
  FAnnots.push_back(std::move(annot));
}

void TrpxPDFExport::AddLink(const TrpxView& view) {
  TrpxHyperlinkKind kind;
  zet::WideString value;
  // Hyperlink has precedence; URL counts only when the hyperlink has no value.
  if (!view.Hyperlink.Value.empty()) {
    kind = view.Hyperlink.Kind;
    value = view.Hyperlink.Value;
  } else if (!view.URL.empty()) {
    value = view.URL;
    kind = hkURL;
    // The first character of a URL selects the kind: "#totals" is the anchor "totals", "@3" is
    // page 3, anything else an address. The prefix is removed only after both tests, since both
    // read it.
    if (value[0] == u'#') kind = hkAnchor;
    if (value[0] == u'@') kind = hkPageNumber;
    if (kind != hkURL) value.erase(0, 1);
  } else {
    return;
  }
  switch (kind) {
    case hkURL:
      if (!value.empty()) RecordLink(UriBytes(value), -1, 0);
      break;
    case hkAnchor:
      if (Report() != nullptr) {
        // An unknown anchor, like a missing report, records nothing, so the view gets no
        // annotation at all.
        if (const TrpxAnchor* anchor = Report()->Anchors.FindAnchor(value)) {
          RecordLink({}, anchor->Page, anchor->Top);
        }
      }
      break;
    case hkPageNumber:
      // Page numbers in links count from 1 and page indexes from 0, so "3" leads to index 2. Text
      // that is not a whole number makes no link.
      if (const std::optional<int> page = Number(value)) RecordLink({}, *page - 1, 0);
      break;
    default:
      break;
  }
}

void TrpxPDFExport::WriteAnnots() {
  zetreport::TrpxStream& out = Out();
  for (const TrpxPDFAnnot& a : FAnnots) {
    // The offset must be taken immediately before the header is written, because the
    // cross-reference table has to point at the first byte of the object.
    FPOH->SetXRefOffset(a.Number, out.Position());
    PdfWriteLn(out, PdfObjHeader(a.Number));
    PdfWriteLn(out, "<<");
    PdfWriteLn(out, "/Type /Annot");
    PdfWriteLn(out, "/Subtype /Link");
    // Flag 4 is Print, which PDF/A requires on annotations.
    if (IsPDFA()) PdfWriteLn(out, "/F 4");
    PdfWriteLn(out, "/Rect [" + a.Rect + "]");
    if (!a.URI.empty()) {
      PdfWriteLn(out, "/BS << /W 0 >>");
      PdfWriteLn(out, "/A <<");
      // The string goes with the number of the object that contains it, as PDF encryption can
      // derive a separate key for each object. Another number would make the address unreadable in
      // such a document.
      PdfWriteRawLn(out, "/URI (" + CryptString(a.URI, a.Number, FProtection) + ")");
      PdfWriteLn(out, "/Type /Action");
      PdfWriteLn(out, "/S /URI");
      PdfWriteLn(out, ">>");
    } else if (const int k = ExportedPosition(a.DestIndex); k >= 0) {
      // A link to a page outside the export goes nowhere.
      const TrpxPDFPage& page = FPages[static_cast<std::size_t>(k)];
      // PDF measures upwards from the bottom of the page, the report downwards from the top, and
      // 0.75 turns pixels at 96 per inch into points at 72. With height 842, top margin 20 and
      // DestTop 400, y is 842 - 20 - 300 = 522.
      const long double y = std::nearbyint(page.Height - page.MarginTop - a.DestTop * 0.75L);
      PdfWriteLn(out, "/Border [16 16 0]");
      PdfWriteLn(out, "/Dest [" + FPagesRef[static_cast<std::size_t>(k)] + " 0 R /XYZ null " +
                          PdfInt(static_cast<long long>(y)) + " null]");
    }
    PdfWriteLn(out, ">>");
    PdfWriteLn(out, "endobj");
  }
}

// --- outline ---------------------------------------------------------------

TrpxPDFOutlineNode::~TrpxPDFOutlineNode() {
  // Unlink what this node owns and free it node by node: a long chain of
  // siblings or a deep outline must not nest destructor calls.
  std::vector<std::unique_ptr<TrpxPDFOutlineNode>> pending;
  if (First) pending.push_back(std::move(First));
  if (Next) pending.push_back(std::move(Next));
  while (!pending.empty()) {
    std::unique_ptr<TrpxPDFOutlineNode> node = std::move(pending.back());
    pending.pop_back();
    // Both links are moved out before `node` goes out of scope, so its own destructor finds
    // nothing to free and the nesting stays one level deep whatever the size of the tree.
    if (node->First) pending.push_back(std::move(node->First));
    if (node->Next) pending.push_back(std::move(node->Next));
  }
}

std::unique_ptr<TrpxPDFOutlineNode> TrpxPDFExport::BuildOutline() const {
  auto root = std::make_unique<TrpxPDFOutlineNode>();
  // Predicts the number that the next UpdateXRef will return, without reserving it. No other
  // object may be numbered between this call and the end of WriteOutline, or the references
  // between entries would point to the wrong objects.
  root->Number = FPOH->XRefCount() + 1;
  if (Report() == nullptr) return root;
  const std::unordered_map<int, int> exported = ExportedPositions();
  int next = root->Number;
  // Numbers are given in pre-order: a node, then its subtree, then its
  // next sibling. The walk goes as deep as the report's outline nests.
  auto walk = [&](auto& self, const std::vector<TrpxOutlineItem>& items, TrpxPDFOutlineNode& parent) -> void {
    for (const TrpxOutlineItem& item : items) {
      const auto page = exported.find(item.Page);
      // An item whose page is not exported is dropped together with its children. It takes no
      // number, so the numbering stays without gaps.
      if (page == exported.end()) continue;
      auto node = std::make_unique<TrpxPDFOutlineNode>();
      node->Number = ++next;
      node->Dest = page->second;
      node->Top = item.Top;
      node->Title = item.Text;
      node->Parent = &parent;
      // Must be read before parent.Last moves on to the new node; for a first child it is null.
      node->Prev = parent.Last;
      // The reference is taken while `node` still owns the object, since the next statement moves
      // the pointer into the tree.
      TrpxPDFOutlineNode& added = *node;
      (parent.Last != nullptr ? parent.Last->Next : parent.First) = std::move(node);
      parent.Last = &added;
      self(self, item.Children, added);
      ++parent.Count;
      // Added after the recursion, when the child's own total is complete. An entry with two
      // children, one of which has a child itself, ends with Count 2 and CountTree 3.
      parent.CountTree += added.CountTree + 1;
    }
  };
  walk(walk, Report()->Outline.Items, *root);
  return root;
}

int TrpxPDFExport::WriteOutline() {
  const std::unique_ptr<TrpxPDFOutlineNode> root = BuildOutline();
  // Returns before any number is taken; 0 tells the caller that there is no outline.
  if (root->CountTree == 0) return 0;

  zetreport::TrpxStream& out = Out();
  const int number = FPOH->UpdateXRef();  // equals root->Number
  PdfWriteLn(out, PdfObjHeader(number));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /Outlines");
  // Every entry is open, so all of them show.
  PdfWriteLn(out, "/Count " + PdfInt(root->CountTree));
  // First and Last cannot be null here, because a CountTree above zero means at least one
  // top-level entry.
  PdfWriteLn(out, "/First " + PdfObjRef(root->First->Number));
  PdfWriteLn(out, "/Last " + PdfObjRef(root->Last->Number));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
  // Depth first, in the order the numbers were given.
  for (const TrpxPDFOutlineNode* n = root->First.get(); n != nullptr;) {
    const int entry = FPOH->UpdateXRef();  // equals n->Number
    PdfWriteLn(out, PdfObjHeader(entry));
    PdfWriteLn(out, "<<");
    PdfWriteRawLn(out, "/Title " + EncodeTextString(n->Title, entry));
    PdfWriteLn(out, "/Parent " + PdfObjRef(n->Parent->Number));
    if (n->Prev != nullptr) PdfWriteLn(out, "/Prev " + PdfObjRef(n->Prev->Number));
    // May refer to an object that is not written yet: BuildOutline has numbered the whole tree
    // beforehand.
    if (n->Next) PdfWriteLn(out, "/Next " + PdfObjRef(n->Next->Number));
    if (n->Count > 0) {
      PdfWriteLn(out, "/First " + PdfObjRef(n->First->Number));
      PdfWriteLn(out, "/Last " + PdfObjRef(n->Last->Number));
      // An open entry counts every entry that shows below it: its whole
      // subtree, all of it open (the number of direct children alone would
      // be wrong for any entry with grandchildren).
      PdfWriteLn(out, "/Count " + PdfInt(n->CountTree));
    }
    // Dest is already a position among the exported pages, not a report page index, so it serves
    // FPages and FPagesRef alike.
    const std::size_t k = static_cast<std::size_t>(n->Dest);
    const long double y = std::nearbyint(FPages[k].Height - n->Top * 0.75L);
    // A zoom of 0 means the same as null: the viewer keeps its current zoom.
    PdfWriteLn(out, "/Dest [" + FPagesRef[k] + " 0 R /XYZ 0 " +
                        PdfInt(static_cast<long long>(y)) + " 0]");
    PdfWriteLn(out, ">>");
    PdfWriteLn(out, "endobj");
    // Children come first. Without any, the loop below climbs until a node has a next sibling or
    // the root is reached. If A holds B, B holds C, and D follows A, the walk goes from C up to A
    // and on to D.
    if (n->First) {
      n = n->First.get();
      continue;
    }
    while (n != root.get() && !n->Next) n = n->Parent;
    n = n == root.get() ? nullptr : n->Next.get();
  }
  return number;
}

// --- attached files --------------------------------------------------------

void TrpxPDFExport::AddEmbeddedFile(zet::WideString Name, zet::WideString Description,
                                    std::time_t ModDate, TEmbeddedRelation Relation,
                                    std::string MIME, std::string Data) {
  TEmbeddedFile f;
  f.FName = std::move(Name);
  f.FDescription = std::move(Description);
  f.FModDate = ModDate;
  f.FRelation = Relation;
  f.FMIME = std::move(MIME);
  f.FData = std::move(Data);
  // Only queues the file; nothing is written until WriteEmbeddedFiles runs, and then only if
  // AttachesFiles agrees.
  FEmbeddedFiles.push_back(std::move(f));
}

void TrpxPDFExport::AddEmbeddedXML(zet::WideString Name, zet::WideString Description,
                                   std::time_t ModDate, std::string Data,
                                   TZUGFeRD_ConformanceLevel Level) {
  AddEmbeddedFile(std::move(Name), std::move(Description), ModDate, erAlternative, "text/xml",
                  std::move(Data));
  // Refers to the entry just added. It is valid only until the vector grows again, so it must not
  // be kept.
  TEmbeddedFile& invoice = FEmbeddedFiles.back();
  invoice.FZUGFeRD_ConformanceLevel = Level;
  // Replaces any earlier description: after several calls the metadata describes the last XML
  // file. WriteMetadata inserts this text as it is, so the file name has to be escaped here.
  FZUGFeRDDescription =
      "<rdf:Description xmlns:zf=\"urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#\" rdf:about=\"\" "
      "zf:ConformanceLevel=\"" + std::string(LevelName(invoice.FZUGFeRD_ConformanceLevel)) +
      "\" zf:DocumentFileName=\"" + XmlText(invoice.FName) +
      "\" zf:DocumentType=\"INVOICE\" zf:Version=\"1.0\"/>";
}

// Asked by both WriteEmbeddedFiles and WriteMetadata, so that the metadata describes an invoice
// only in a document that carries its file.
bool TrpxPDFExport::AttachesFiles() const {
  // PDF/A-1 admits no attached file and PDF/A-2 only PDF/A documents: only
  // a PDF/A-3 document carries them.
  return !FEmbeddedFiles.empty() && (FPDFStandard == psPDFA_3a || FPDFStandard == psPDFA_3b);
}

void TrpxPDFExport::WriteEmbeddedFiles() {
  if (!AttachesFiles()) return;
  zetreport::TrpxStream& out = Out();
  for (TEmbeddedFile& f : FEmbeddedFiles) {
    // Each file takes two objects: the stream with its data, then the file specification that
    // refers to it. The stream comes first because its number is needed in /EF.
    const int e = FPOH->UpdateXRef();
    PdfWriteLn(out, PdfObjHeader(e));
    // /Size is the length of the data before compression, so it is taken from FData and not from
    // the written stream.
    PdfWriteRaw(out, "<< /Params << /ModDate (" + CryptString(PdfDateString(f.FModDate), e, FProtection) +
                         ") /Size " + PdfInt(static_cast<long long>(f.FData.size())));
    PdfWriteLn(out, " >>");
    PdfWriteLn(out, "/Subtype " + EscapeName(f.FMIME));
    PdfWriteLn(out, "/Type /EmbeddedFile");
    // The dictionary opened above is still open at this point; closing it is left to
    // WriteStreamObject, so no ">>" may be written before the call.
    WriteStreamObject(out, f.FData, e, FCompressed, FProtection, false, true);

    // Kept in the entry because the name tree and the list after the loop refer to the
    // specification, not to the stream.
    f.FXRef = FPOH->UpdateXRef();
    const int n = f.FXRef;
    PdfWriteLn(out, PdfObjHeader(n));
    PdfWriteLn(out, "<< /AFRelationship /" + std::string(RelationName(f.FRelation)));
    PdfWriteRawLn(out, "/Desc " + EncodeTextString(f.FDescription, n));
    PdfWrite(out, "/EF <<");
    PdfWrite(out, " /F " + PdfObjRef(e));
    PdfWrite(out, " /UF " + PdfObjRef(e));
    PdfWriteLn(out, " >>");
    // /F carries the name in the ANSI code page for readers that do not know /UF, which holds the
    // full Unicode name.
    PdfWriteRawLn(out, "/F (" + CryptString(zet::WideToAnsi(f.FName), n, FProtection) + ")");
    PdfWriteLn(out, "/Type /Filespec");
    PdfWriteRawLn(out, "/UF " + EncodeTextString(f.FName, n));
    PdfWriteLn(out, ">>");
    PdfWriteLn(out, "endobj");
  }
  // The name tree's keys in ascending order of their bytes, as a name tree
  // requires.
  std::vector<std::size_t> order(FEmbeddedFiles.size());
  // Positions are sorted instead of the files themselves, so FEmbeddedFiles keeps the order in
  // which the files were added, and the list written last follows it.
  std::iota(order.begin(), order.end(), 0);
  // UTF-16 code units compare as their big-endian bytes do.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return FEmbeddedFiles[a].FName < FEmbeddedFiles[b].FName; });
  FAttachmentsNamesId = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(FAttachmentsNamesId));
  PdfWrite(out, "<< /Names [");
  for (std::size_t i : order) {
    // The name is encoded anew with the number of this object. The string written in the file
    // specification belongs to another object and could not be reused in an encrypted document.
    PdfWriteRaw(out, " " + EncodeTextString(FEmbeddedFiles[i].FName, FAttachmentsNamesId) + " " +
                         PdfObjRef(FEmbeddedFiles[i].FXRef));
  }
  PdfWriteLn(out, " ] >>");
  PdfWriteLn(out, "endobj");
  // A bare array of the same specifications, in the order they were added. Unlike the name tree it
  // needs no sorting.
  FAttachmentsListId = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(FAttachmentsListId));
  PdfWrite(out, "[ ");
  for (const TEmbeddedFile& f : FEmbeddedFiles) PdfWrite(out, PdfObjRef(f.FXRef) + " ");
  PdfWriteLn(out, "]");
  PdfWriteLn(out, "endobj");
}

// --- PDF/A -----------------------------------------------------------------

void TrpxPDFExport::WriteStructTree() {
  zetreport::TrpxStream& out = Out();
  const int role_map = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(role_map));
  // The list holds the whole object body, from "<<" to "endobj". Each entry maps a structure type
  // that PDF does not define to a standard one, for example a footnote to /Note.
  for (const char* line :
       {"<<", "/Footnote /Note", "/Endnote /Note", "/Textbox /Sect", "/Header /Sect", "/Footer /Sect",
        "/InlineShape /Sect", "/Annotation /Sect", "/Artifact /Sect", "/Workbook /Document",
        "/Worksheet /Part", "/Macrosheet /Part", "/Chartsheet /Part", "/Dialogsheet /Part",
        "/Slide /Part", "/Chart /Sect", "/Diagram /Figure", ">>", "endobj"}) {
    PdfWriteLn(out, line);
  }
  FStructId = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(FStructId));
  PdfWriteLn(out, "<<");
  PdfWriteLn(out, "/Type /StructTreeRoot");
  // The role map is written first so that its number is known here.
  PdfWriteLn(out, "/RoleMap " + PdfObjRef(role_map));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
}

void TrpxPDFExport::WriteMetadata() {
  // One moment serves as creation, modification and metadata date, so the three cannot differ.
  const std::string date = XmpDate(FCreationDateTime);
  // Describes one extension schema. Nothing is escaped here: the first three arguments must be
  // plain text without markup characters, while `properties` is finished XML from one or more
  // calls of `property`, simply joined.
  auto schema = [](const char* uri, const char* prefix, const char* name, const std::string& properties) {
    return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:namespaceURI>") + uri +
           "</pdfaSchema:namespaceURI><pdfaSchema:prefix>" + prefix +
           "</pdfaSchema:prefix><pdfaSchema:schema>" + name +
           "</pdfaSchema:schema><pdfaSchema:property><rdf:Seq>" + properties +
           "</rdf:Seq></pdfaSchema:property></rdf:li>";
  };
  // One entry of a schema's property list, inserted unescaped like the arguments of `schema`.
  auto property = [](const char* category, const char* description, const char* name, const char* type) {
    return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:category>") + category +
           "</pdfaProperty:category><pdfaProperty:description>" + description +
           "</pdfaProperty:description><pdfaProperty:name>" + name +
           "</pdfaProperty:name><pdfaProperty:valueType>" + type + "</pdfaProperty:valueType></rdf:li>";
  };
  // Document texts pass through XmlText, since a single "&" in a title would make the whole packet
  // malformed. The three bytes in the first line are the UTF-8 byte order mark, which tells
  // readers the encoding. PDF/A wants properties outside its predefined schemas described in the
  // packet itself, hence the list at the end; the zf schema is listed even when no invoice is
  // attached.
  const std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Zettelon PDF export\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:format>application/pdf</dc:format>"
      "<dc:creator><rdf:Seq><rdf:li>" + XmlText(FAuthor) + "</rdf:li></rdf:Seq></dc:creator>"
      "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(FSubject) +
      "</rdf:li></rdf:Alt></dc:description>"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(FTitle) +
      "</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
      "<xmp:CreatorTool>" + XmlText(FCreator) + "</xmp:CreatorTool>"
      "<xmp:CreateDate>" + date + "</xmp:CreateDate>"
      "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>"
      "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
      "<pdf:Keywords>" + XmlText(FKeywords) + "</pdf:Keywords>"
      "<pdf:Producer>" + XmlText(FProducer) + "</pdf:Producer>"
      "<pdf:PDFVersion>" + std::string(PDFVersionName(FPDFVersion)) + "</pdf:PDFVersion>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
      "<xmpMM:DocumentID>uuid:" + FFileID + "</xmpMM:DocumentID>"
      "<xmpMM:InstanceID>uuid:" + FFileID + "</xmpMM:InstanceID>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
      "<pdfaid:part>" + std::string(PDFAPart(FPDFStandard)) + "</pdfaid:part>"
      "<pdfaid:conformance>" + std::string(PDFAConformance(FPDFStandard)) + "</pdfaid:conformance>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
      "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
      "<pdfaExtension:schemas><rdf:Bag>" +
      schema("http://ns.adobe.com/pdf/1.3/", "pdf", "Adobe PDF Schema",
             property("internal", "A name object indicating whether the document has been modified to include trapping information", "Trapped", "Text")) +
      schema("http://ns.adobe.com/xap/1.0/mm/", "xmpMM", "XMP Media Management Schema",
             property("internal", "UUID based identifier for specific incarnation of a document", "InstanceID", "URI")) +
      schema("http://www.aiim.org/pdfa/ns/id/", "pdfaid", "PDF/A ID Schema",
             property("internal", "Part of PDF/A standard", "part", "Integer") +
                 property("internal", "Amendment of PDF/A standard", "amd", "Text") +
                 property("internal", "Conformance level of PDF/A standard", "conformance", "Text")) +
      schema("urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#", "zf", "ZUGFeRD PDFA Extension Schema",
             property("external", "name of the embedded XML invoice file", "DocumentFileName", "Text") +
                 property("external", "INVOICE", "DocumentType", "Text") +
                 property("external", "The actual version of the ZUGFeRD XML schema", "Version", "Text") +
                 property("external", "The conformance level of the embedded ZUGFeRD data", "ConformanceLevel", "Text")) +
      "</rdf:Bag></pdfaExtension:schemas></rdf:Description>" +
      // The invoice is described only where it is attached.
      (AttachesFiles() ? FZUGFeRDDescription : std::string()) +
      "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  zetreport::TrpxStream& out = Out();
  FMetaFileId = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(FMetaFileId));
  PdfWriteLn(out, "<< /Type /Metadata /Subtype /XML ");
  // The first `false` stands where other streams pass FCompressed: the packet stays uncompressed,
  // so that tools can find and read it as plain text without decoding the PDF.
  WriteStreamObject(out, packet + "\r\n", FMetaFileId, false, FProtection, false, true);
}

void TrpxPDFExport::WriteOutputIntent() {
  zetreport::TrpxStream& out = Out();
  const int profile = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(profile));
  PdfWriteLn(out, "<<");
  // The number of colour components of the profile: three, for red, green and blue. It has to
  // agree with the profile data that follows.
  PdfWriteLn(out, "/N 3");
  WriteStreamObject(out, std::string(SrgbIccProfile()), profile, FCompressed, FProtection, false, true);
  FColorProfileId = FPOH->UpdateXRef();
  PdfWriteLn(out, PdfObjHeader(FColorProfileId));
  // /GTS_PDFA1 is the subtype for every part of PDF/A, not just the first. The loop leaves the
  // dictionary open, because the reference to the profile is known only at run time and is added
  // after it.
  for (const char* line : {"<<", "/Type /OutputIntent", "/S /GTS_PDFA1", "/OutputCondition (sRGB IEC61966-2.1)",
                           "/OutputConditionIdentifier (sRGB IEC61966-2.1)", "/Info (sRGB IEC61966-2.1)"}) {
    PdfWriteLn(out, line);
  }
  PdfWriteLn(out, "/DestOutputProfile " + PdfObjRef(profile));
  PdfWriteLn(out, ">>");
  PdfWriteLn(out, "endobj");
}

}  // namespace zetpdf
