// The document outline, link annotations, attached files and PDF/A output,
// judged by qpdf (its JSON view and its checks), poppler and the PDF/A rule
// script tests/pdf/tools/check_pdfa.py.
#include <gtest/gtest.h>

#include <sstream>

#include "pdf/pdf_export.h"
#include "pdf/srgb_profile.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

std::string RunOracle(const std::vector<std::string>& argv) {
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.output;
  return r.output;
}

// Python over qpdf's JSON view of the file: `code` sees `j` (the JSON) and
// `objs` (the objects by "n 0 R") and prints what the test compares.
std::string Inspect(const std::filesystem::path& file, const std::string& code,
                    const std::string& password = {}) {
  std::string program =
      "import json, subprocess, sys\n"
      "args = ['qpdf', '--json=2', '--json-stream-data=inline', '--decode-level=generalized']\n"
      "if sys.argv[2]: args.append('--password=' + sys.argv[2])\n"
      "j = json.loads(subprocess.run(args + [sys.argv[1]], capture_output=True).stdout)\n"
      "objs = {k[4:]: v for k, v in j['qpdf'][1].items() if k.startswith('obj:')}\n" + code;
  return RunOracle({zettest::Python3(), "-c", program, file.string(), password});
}

std::filesystem::path CheckedFile(const zettest::TempDir& dir, const std::string& name,
                                  const std::string& pdf, const std::string& password = {}) {
  const std::filesystem::path file = dir / name;
  zettest::WriteFile(file, pdf);
  std::vector<std::string> argv = {"qpdf", "--check", file.string()};
  if (!password.empty()) argv.insert(argv.begin() + 1, "--password=" + password);
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output;  // 0: no errors and no warnings
  return file;
}

TrpxMemoView& AddLinkedMemo(TrpxReportPage& page, long double y, zet::WideString url) {
  auto& memo = page.Add<TrpxMemoView>();
  memo.ZorLeft = 100;
  memo.ZorTop = y;
  memo.Width = 200;
  memo.Height = 20;
  memo.Memo = {u"Verweis"};
  memo.URL = std::move(url);
  return memo;
}

// Three pages; an outline of two top-level entries, the first with one
// child; links of every kind on the first page.
void BuildLinkedReport(TrpxReport& report) {
  for (int i = 0; i < 3; ++i) AddSquarePage(report);
  report.Outline.Items = {
      {u"Zettelons", 0, 100, {{u"Nr. 2 (Bar)", 1, 200, {}}}},
      {u"Journal \u00FCber alles", 2, 0, {}},
  };
  report.Anchors.Items = {{u"Ende", 2, 400}};
  TrpxReportPage& first = report.PreparedPages.Page(0);
  AddLinkedMemo(first, 40, u"https://example.com/zettelon?nr=1&x=(a)\\b");
  AddLinkedMemo(first, 80, u"#Ende");
  AddLinkedMemo(first, 120, u"@3");
  AddLinkedMemo(first, 160, u"https://example.com/M\u00FCller S\u00F6hne");
  AddLinkedMemo(first, 200, u"").Hyperlink = {hkPageNumber, u"2"};
  AddLinkedMemo(first, 240, u"#Nirgends");  // no such anchor: no link
}

const char* kListLinks =
    "for k in sorted(objs, key=lambda r: int(r.split()[0])):\n"
    "  v = objs[k].get('value')\n"
    "  if isinstance(v, dict) and v.get('/Subtype') == '/Link':\n"
    "    a = v.get('/A', {})\n"
    "    d = v.get('/Dest')\n"
    "    page = [p['pageposfrom1'] for p in j['pages'] if d and p['object'] == d[0]]\n"
    "    print(a.get('/URI', ''), page[0] if page else '-', d[3] if d else '-', v.get('/F', '-'))\n";

TEST(PdfDocumentExtras, OutlineAndLinks) {
  TrpxReport report;
  BuildLinkedReport(report);
  TrpxPDFExport pdf;
  pdf.SetOutline(true);
  zettest::TempDir dir;
  const Exported e = ExportPages(pdf, report);
  const std::filesystem::path file = CheckedFile(dir, "linked.pdf", e.pdf);
  EXPECT_EQ(Inspect(file,
                    "def walk(items, depth):\n"
                    "  for o in items:\n"
                    "    print(depth, o['title'], o['destpageposfrom1'], o['dest'][3])\n"
                    "    walk(o['kids'], depth + 1)\n"
                    "walk(j['outlines'], 0)\n"),
            // y = 600 - 0.75 * top
            "0 Zettelons 1 525\n1 Nr. 2 (Bar) 2 450\n0 Journal \xC3\xBC" "ber alles 3 600\n");
  // Pre-order numbers: the root R, then R + 1, its child R + 2, then R + 3.
  const std::size_t root_at = e.pdf.find("/Type /Outlines");
  ASSERT_NE(root_at, std::string::npos);
  const std::size_t header = e.pdf.rfind(" 0 obj", root_at);
  const int r = std::stoi(e.pdf.substr(e.pdf.rfind('\n', header) + 1));
  auto object = [&](int n) {
    const std::size_t at = e.pdf.find("\n" + std::to_string(n) + " 0 obj\r\n");
    return e.pdf.substr(at, e.pdf.find("endobj", at) - at);
  };
  const std::string first = object(r + 1);
  EXPECT_NE(first.find("/Next " + std::to_string(r + 3) + " 0 R"), std::string::npos) << first;
  EXPECT_NE(first.find("/First " + std::to_string(r + 2) + " 0 R\r\n/Last " + std::to_string(r + 2) +
                       " 0 R\r\n/Count 1"),
            std::string::npos)
      << first;
  EXPECT_NE(e.pdf.find("/Outlines " + std::to_string(r) + " 0 R\r\n"), std::string::npos);

  // Web addresses as URIs (UTF-8, percent-encoded), anchors and page
  // numbers as destinations; an unknown anchor makes no link.
  EXPECT_EQ(Inspect(file, kListLinks),
            "u:https://example.com/zettelon?nr=1&x=(a)%5Cb - - -\n"
            " 3 300 -\n"
            " 3 600 -\n"
            "u:https://example.com/M%C3%BCller%20S%C3%B6hne - - -\n"
            " 2 600 -\n");

  // Only pages 1 and 2: the entry on page 3 is left out, and so is the
  // destination of links to it.
  pdf.SetPageNumbers("1-2");
  const std::filesystem::path part = CheckedFile(dir, "part.pdf", ExportPages(pdf, report).pdf);
  EXPECT_EQ(Inspect(part, "print(len(j['outlines']), len(j['outlines'][0]['kids']))\n"), "1 1\n");
  EXPECT_EQ(Inspect(part, kListLinks),
            "u:https://example.com/zettelon?nr=1&x=(a)%5Cb - - -\n - - -\n - - -\n"
            "u:https://example.com/M%C3%BCller%20S%C3%B6hne - - -\n 2 600 -\n");
  // No entry in the export: no outline at all.
  pdf.SetPageNumbers("3");
  report.Outline.Items.pop_back();
  const std::string none = ExportPages(pdf, report).pdf;
  EXPECT_EQ(none.find("/Outlines"), std::string::npos);
  EXPECT_NE(none.find("/PageMode /UseOutlines"), std::string::npos);
}

// An outline nested three deep: every entry is open, so the outline's and
// each entry's /Count is the number of entries below it (not of its
// children only), as the readers' own walk of /First and /Next finds them;
// an entry without children has neither /First nor /Count.
// An entry on a page outside the export goes with everything below it.
TEST(PdfDocumentExtras, OutlineCountsFollowTheOpenEntriesBelow) {
  TrpxReport report;
  for (int i = 0; i < 4; ++i) AddSquarePage(report);
  report.Outline.Items = {
      {u"A", 0, 0, {{u"A.1", 1, 0, {{u"A.1.a", 1, 40, {}}, {u"A.1.b", 1, 80, {}}}}}},
      {u"B", 3, 0, {{u"B.1", 1, 0, {}}}},  // page 4 is not exported
      {u"C", 2, 0, {{u"C.1", 2, 10, {}}, {u"C.2", 2, 20, {{u"C.2.a", 0, 0, {}}}}}},
      {u"D", 2, 0, {{u"D.1", 3, 0, {}}}},  // its only child is not exported
  };
  TrpxPDFExport pdf;
  pdf.SetOutline(true);
  pdf.SetPageNumbers("1-3");
  zettest::TempDir dir;
  const std::filesystem::path file = CheckedFile(dir, "deep.pdf", ExportPages(pdf, report).pdf);
  EXPECT_EQ(Inspect(file,
                    "root = objs[j['qpdf'][1]['trailer']['value']['/Root']]['value']\n"
                    "def below(ref):\n"
                    "  n, kid = 0, objs[ref]['value'].get('/First')\n"
                    "  while kid:\n"
                    "    n += 1 + below(kid)\n"
                    "    kid = objs[kid]['value'].get('/Next')\n"
                    "  return n\n"
                    "def walk(ref, depth):\n"
                    "  v = objs[ref]['value']\n"
                    "  title = v['/Title'][2:] if '/Title' in v else '(root)'\n"
                    "  print(depth, title, v.get('/Count', '-'), below(ref))\n"
                    "  kid = v.get('/First')\n"
                    "  while kid:\n"
                    "    walk(kid, depth + 1)\n"
                    "    kid = objs[kid]['value'].get('/Next')\n"
                    "walk(root['/Outlines'], 0)\n"),
            "0 (root) 9 9\n"
            "1 A 3 3\n2 A.1 2 2\n3 A.1.a - 0\n3 A.1.b - 0\n"
            "1 C 3 3\n2 C.1 - 0\n2 C.2 1 1\n3 C.2.a - 0\n1 D - 0\n");
  // qpdf's outline: all of it open, each entry on its page.
  EXPECT_EQ(Inspect(file,
                    "def walk(items, depth):\n"
                    "  for o in items:\n"
                    "    print(depth, o['title'], o['open'], o['destpageposfrom1'])\n"
                    "    walk(o['kids'], depth + 1)\n"
                    "walk(j['outlines'], 0)\n"),
            "0 A True 1\n1 A.1 True 2\n2 A.1.a True 2\n2 A.1.b True 2\n"
            "0 C True 3\n1 C.1 True 3\n1 C.2 True 3\n2 C.2.a True 1\n0 D True 3\n");
}

// The tree frees itself node by node: a long chain of siblings does not
// nest a destructor call per node.
TEST(PdfDocumentExtras, OutlineNodesFreeLongChains) {
  auto root = std::make_unique<TrpxPDFOutlineNode>();
  TrpxPDFOutlineNode* last = nullptr;
  for (int i = 0; i < 200000; ++i) {
    auto node = std::make_unique<TrpxPDFOutlineNode>();
    node->Parent = root.get();
    node->Prev = last;
    TrpxPDFOutlineNode* added = node.get();
    (last != nullptr ? last->Next : root->First) = std::move(node);
    last = added;
    // Every tenth node also leads a short chain of children.
    if (i % 10 == 0) added->First = std::make_unique<TrpxPDFOutlineNode>();
  }
  root->Last = last;
  root.reset();
  SUCCEED();
}

// Every string is encrypted in a protected document, link addresses too.
TEST(PdfDocumentExtras, LinkAddressesAreEncryptedInProtectedDocuments) {
  TrpxReport report;
  BuildLinkedReport(report);
  TrpxPDFExport pdf;
  pdf.SetUserPassword("geheim");
  pdf.SetOutline(true);
  zettest::TempDir dir;
  const std::string bytes = ExportPages(pdf, report).pdf;
  const std::filesystem::path file = CheckedFile(dir, "protected.pdf", bytes, "geheim");
  EXPECT_EQ(bytes.find("example.com"), std::string::npos);
  EXPECT_EQ(bytes.find("Zettelons"), std::string::npos);
  const std::string links = Inspect(file, kListLinks, "geheim");
  EXPECT_NE(links.find("u:https://example.com/zettelon?nr=1&x=(a)%5Cb"), std::string::npos) << links;
  EXPECT_NE(links.find("u:https://example.com/M%C3%BCller%20S%C3%B6hne"), std::string::npos) << links;
}

std::string CheckPdfA(const std::filesystem::path& file) {
  const zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file.string()});
  return std::to_string(r.exit_code) + " " + r.output;
}

TEST(PdfDocumentExtras, PdfA2bDocument) {
  TrpxReport report;
  BuildLinkedReport(report);
  auto& title = report.PreparedPages.Page(1).Add<TrpxMemoView>();
  title.ZorLeft = title.ZorTop = 50;
  title.Width = 300;
  title.Height = 30;
  title.Memo = {u"Zettelon f\u00FCr M\u00FCller & S\u00F6hne"};
  TrpxPDFExport pdf;
  pdf.SetPDFStandard(psPDFA_2a);  // asks for A, is written as B
  pdf.SetUserPassword("ignored");  // a PDF/A document is never protected
  pdf.SetOutline(true);
  // Values with markup characters must stay XML text.
  pdf.SetTitle(u"Zettelon <Nr. 1> & \"S\u00F6hne\"");
  pdf.SetAuthor(u"M\u00FCller & Co");
  pdf.SetKeywords(u"a<b");
  pdf.SetCreator(u"Zettelon");
  pdf.SetProducer(u"Zettelon PDF");
  pdf.AddEmbeddedFile(u"daten.xml", u"Daten", 0, erData, "text/xml", "<x/>");
  zettest::TempDir dir;
  const std::filesystem::path file = CheckedFile(dir, "a2b.pdf", ExportPages(pdf, report).pdf);
  EXPECT_EQ(CheckPdfA(file), "0 ");
  EXPECT_EQ(Inspect(file,
                    "import xml.etree.ElementTree as ET, base64\n"
                    "root = objs[j['qpdf'][1]['trailer']['value']['/Root']]['value']\n"
                    "x = ET.fromstring(base64.b64decode(objs[root['/Metadata']]['stream']['data']))\n"
                    "ns = {'dc': 'http://purl.org/dc/elements/1.1/', 'pdfaid': 'http://www.aiim.org/pdfa/ns/id/'}\n"
                    "print(x.findtext('.//pdfaid:part', namespaces=ns), x.findtext('.//pdfaid:conformance', namespaces=ns))\n"
                    "print(x.findtext('.//dc:title//{http://www.w3.org/1999/02/22-rdf-syntax-ns#}li', namespaces=ns))\n"
                    "print('/EmbeddedFiles' in str(root), 'trailer' in j['qpdf'][1] and '/Encrypt' in j['qpdf'][1]['trailer']['value'])\n"),
            "2 B\nZettelon <Nr. 1> & \"S\xC3\xB6hne\"\nFalse False\n");
  // The output intent carries the sRGB profile of icc-profiles-free.
  EXPECT_EQ(SrgbIccProfile(), zettest::ReadFile("/usr/share/color/icc/sRGB.icc"));
  const std::string profile = Inspect(
      file,
      "import base64\n"
      "root = objs[j['qpdf'][1]['trailer']['value']['/Root']]['value']\n"
      "oi = objs[root['/OutputIntents'][0]]['value']\n"
      "sys.stdout.buffer.write(base64.b64decode(objs[oi['/DestOutputProfile']]['stream']['data']))\n");
  EXPECT_TRUE(profile == SrgbIccProfile());
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(RunOracle({"pdffonts", file.string()}));
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    if (line.find("CID TrueType") != std::string::npos) {
      // Embedded as a subset (its name tagged) with a Unicode map.
      EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(Inspect(file, kListLinks).find(" -\n"), std::string::npos);  // every link has /F 4
}

// The rule script finds what it claims to find: each damage below (of the
// same length, so the file stays readable) breaks the rule named.
TEST(PdfDocumentExtras, TheRuleScriptCatchesBrokenRules) {
  TrpxReport report;
  BuildLinkedReport(report);
  TrpxPDFExport pdf;
  pdf.SetPDFStandard(psPDFA_1b);
  pdf.SetTitle(u"Titel");
  const std::string good = ExportPages(pdf, report).pdf;
  struct Case {
    const char* from;
    const char* to;
    const char* rule;
  };
  const Case cases[] = {
      {"%PDF-1.4", "%PDF-1.5", "header:"},
      {"/F 4\r\n", "/F 6\r\n", "annots:"},
      {"/N 3\r\n", "/N 4\r\n", "intent:"},
      {"<pdfaid:part>1<", "<pdfaid:part>7<", "metadata:"},
      {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Titel<",
       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Titan<", "info:"},
      {"<pdf:Keywords>", "<pdf:Keywords<", "metadata:"},
      {"/FontFile2 ", "/FontFile7 ", "fonts:"},
      {"/ID [<", "/XD [<", "trailer:"},
  };
  zettest::TempDir dir;
  EXPECT_EQ(CheckPdfA(CheckedFile(dir, "good.pdf", good)), "0 ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string bad = good;
    const std::size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, std::string(c.from).size(), c.to);
    const std::filesystem::path file = dir / "bad.pdf";
    zettest::WriteFile(file, bad);
    const std::string verdict = CheckPdfA(file);
    EXPECT_TRUE(verdict.starts_with("1 ")) << verdict;
    EXPECT_NE(verdict.find(c.rule), std::string::npos) << verdict;
  }
  // A file that is no PDF/A at all.
  TrpxPDFExport plain;
  const std::string verdict = CheckPdfA(CheckedFile(dir, "plain.pdf", ExportPages(plain, report).pdf));
  EXPECT_NE(verdict.find("metadata: the catalog has no /Metadata"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("intent: no GTS_PDFA1 output intent"), std::string::npos) << verdict;
}

TEST(PdfDocumentExtras, PdfA3bWithAnAttachedInvoice) {
  TrpxReport report;
  AddSquarePage(report);
  TrpxPDFExport pdf;
  pdf.SetPDFStandard(psPDFA_3b);
  const std::string invoice = "<?xml version=\"1.0\"?><rsm:CrossIndustryDocument/>";
  // A name that needs escaping in a PDF string and in XML.
  pdf.AddEmbeddedXML(u"Rechnung (1) \\ <&>.xml", u"Rechnung", 0, invoice, clCOMFORT);
  pdf.AddEmbeddedFile(u"Anhang.txt", u"Text", 0, erSupplement, "text/plain", "Hallo");
  // The invoice keeps its level, which the metadata names; a plain file
  // has the first.
  ASSERT_EQ(pdf.EmbeddedFiles().size(), 2u);
  EXPECT_EQ(pdf.EmbeddedFiles()[0].FZUGFeRD_ConformanceLevel, clCOMFORT);
  EXPECT_EQ(pdf.EmbeddedFiles()[1].FZUGFeRD_ConformanceLevel, clBASIC);
  zettest::TempDir dir;
  const std::filesystem::path file = CheckedFile(dir, "a3b.pdf", ExportPages(pdf, report).pdf);
  EXPECT_EQ(CheckPdfA(file), "0 ");
  EXPECT_EQ(RunOracle({"qpdf", "--list-attachments", file.string()}),
            "Anhang.txt -> 6,0\nRechnung (1) \\ <&>.xml -> 4,0\n");
  EXPECT_EQ(RunOracle({"qpdf", "--show-attachment=Rechnung (1) \\ <&>.xml", file.string()}), invoice);
  EXPECT_EQ(Inspect(file,
                    "import xml.etree.ElementTree as ET, base64\n"
                    "root = objs[j['qpdf'][1]['trailer']['value']['/Root']]['value']\n"
                    "x = ET.fromstring(base64.b64decode(objs[root['/Metadata']]['stream']['data']))\n"
                    "zf = '{urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#}'\n"
                    "d = [e for e in x.iter() if e.get(zf + 'DocumentFileName')][0]\n"
                    "print(d.get(zf + 'DocumentFileName'), d.get(zf + 'ConformanceLevel'))\n"
                    "print([objs[f]['value']['/AFRelationship'] for f in objs[root['/AF']]['value']])\n"),
            "Rechnung (1) \\ <&>.xml COMFORT\n['/Alternative', '/Supplement']\n");
}

// An invoice given to a document that cannot carry attachments (PDF/A-2b,
// PDF/A-1b) is neither attached nor named in its metadata: no invoice
// description, no file name, no conformance level; the PDF/A-3b document
// attaches and describes it.
TEST(PdfDocumentExtras, AnInvoiceIsDescribedOnlyWhereItIsAttached) {
  zettest::TempDir dir;
  for (const auto& [standard, attached] : {std::pair{psPDFA_1b, false}, std::pair{psPDFA_2b, false},
                                           std::pair{psPDFA_3b, true}}) {
    SCOPED_TRACE(static_cast<int>(standard));
    TrpxReport report;
    AddSquarePage(report);
    TrpxPDFExport pdf;
    pdf.SetPDFStandard(standard);
    pdf.AddEmbeddedXML(u"Rechnung.xml", u"Rechnung", 0, "<?xml version=\"1.0\"?><rsm:CrossIndustryDocument/>",
                       clEXTENDED);
    const std::filesystem::path file = CheckedFile(dir, "invoice.pdf", ExportPages(pdf, report).pdf);
    EXPECT_EQ(CheckPdfA(file), "0 ");
    EXPECT_EQ(zettest::RunCommand({"qpdf", "--list-attachments", file.string()}).output,
              attached ? "Rechnung.xml -> 4,0\n" : file.string() + " has no embedded files\n");
    // The metadata's attributes and elements of the invoice's namespace.
    EXPECT_EQ(Inspect(file,
                      "import xml.etree.ElementTree as ET, base64\n"
                      "root = objs[j['qpdf'][1]['trailer']['value']['/Root']]['value']\n"
                      "x = ET.fromstring(base64.b64decode(objs[root['/Metadata']]['stream']['data']))\n"
                      "zf = '{urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#}'\n"
                      "print(sorted(k[len(zf):] + '=' + v for e in x.iter() for k, v in e.attrib.items() if k.startswith(zf)) +\n"
                      "      [e.tag for e in x.iter() if e.tag.startswith(zf)])\n"),
              attached ? "['ConformanceLevel=EXTENDED', 'DocumentFileName=Rechnung.xml', 'DocumentType=INVOICE', 'Version=1.0']\n"
                       : "[]\n");
  }
}

}  // namespace
}  // namespace zetpdf
