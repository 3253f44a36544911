// Report templates: what a ".rp3" file describes, read and checked.
//
// A template is a list of template pages. Each has its paper, orientation
// and margins and a list of bands: page header and footer, column header
// and footer, master data bands over a data set, the summary, and child
// bands hanging under any band (printed right after their parent). A band
// holds views: memo text with expressions, rich text, pictures, lines,
// shapes and check boxes. Preparing (report_engine.h) turns a template and
// its data into pages of view objects.
//
// The file format, one element per object (numbers are report pixels at
// 96 per inch unless written with "mm"; the page's paper and margins are
// millimetres):
//
//   <report name="ZA4">
//     <page paper="A4" orientation="portrait" left-margin="15" ...>
//       <page-header height="40" stretch="true">
//         <rich left="0" top="0" width="680" height="40" field='dbFirma."Briefkopf"'/>
//         <child height="300"> <memo ...>Zettelon Nr. [dbReport."Nr"]</memo> </child>
//       </page-header>
//       <master-data dataset="frep.dbReport" height="18"> ... </master-data>
//       <column-footer> <memo format="%2.2n">[SUM(dbVar."Netto")]</memo> </column-footer>
//       <page-footer> <memo>Seite: [Page#]</memo> </page-footer>
//     </page>
//   </report>
//
// The elements and attributes are listed in template_loader.cc, which reads
// them strictly: an unknown element or attribute, a value out of its range,
// a bad expression or a data set the report does not have ends in an
// ETemplateError naming the line. Sizes, counts and nesting are bounded
// (the constants below), so a hostile file can cost only bounded memory and
// time.
//
// A loaded template is immutable and may be shared by several reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_data.h"
#include "platform/report/report_expression.h"
#include "platform/report/report_page.h"
#include "platform/report/template_error.h"

namespace zetreport {

inline constexpr std::size_t kMaxTemplateBytes = 8u << 20;
inline constexpr int kMaxTemplatePages = 16;
inline constexpr int kMaxTemplateBands = 256;
inline constexpr int kMaxTemplateViews = 4096;
inline constexpr int kMaxChildDepth = 8;
inline constexpr std::size_t kMaxMemoText = 64u << 10;   // characters
inline constexpr std::size_t kMaxPictureBytes = 4u << 20;
inline constexpr int kMaxPictureSide = 10000;            // pixels

enum class TrpxBandKind : std::uint8_t {
  kPageHeader, kPageFooter, kColumnHeader, kColumnFooter, kMasterData, kSummary, kChild
};

enum class TrpxViewKind : std::uint8_t { kMemo, kRich, kPicture, kLine, kShape, kCheckBox };

// A piece of memo text: literal text, or an expression in brackets.
struct TrpxMemoSegment {
  std::u16string literal;
  std::unique_ptr<TrpxExpression> expression;
};

struct TrpxTemplateView {
  TrpxViewKind kind = TrpxViewKind::kMemo;
  int line = 0;
  // The view as it is printed when nothing depends on data: position
  // relative to its band, frame, fill, font, alignment and so on. Preparing
  // copies it and fills in what depends on data.
  std::unique_ptr<TrpxView> prototype;
  bool stretch = false;  // grows with its content (memo, rich text)
  bool shift = false;    // moves down by the growth of stretched views above it
  std::unique_ptr<TrpxExpression> visible_when;

  // Memo text: the whole text in pieces, line breaks inside the literals.
  std::vector<TrpxMemoSegment> segments;
  zet::AnsiString display_format;  // "%2.2n", "%g%%", a date format; empty: none
  bool hide_zeros = false;

  // Rich text: the RTF; picture: the bytes; check box: whether it is checked.
  std::unique_ptr<TrpxExpression> value;

  // A copy of the prototype.
  std::unique_ptr<TrpxView> Instantiate() const;
};

struct TrpxTemplateBand {
  TrpxBandKind kind = TrpxBandKind::kChild;
  int line = 0;
  std::string name;
  long double height = 0;  // report pixels
  bool stretch = false;
  zet::WideString dataset;  // master data bands: the data set's path or name
  std::unique_ptr<TrpxExpression> visible_when;
  std::vector<TrpxTemplateView> views;
  std::unique_ptr<TrpxTemplateBand> child;
};

struct TrpxTemplatePage {
  int line = 0;
  // Millimetres, as the page is oriented.
  long double paper_width = 210, paper_height = 297;
  TPrinterOrientation orientation = poPortrait;
  long double left_margin = 10, right_margin = 10, top_margin = 10, bottom_margin = 10;
  bool mirror_margins = false;
  TColor color = clNone;
  // Top-level bands in document order.
  std::vector<std::unique_ptr<TrpxTemplateBand>> bands;

  // The first band of a kind, or null.
  const TrpxTemplateBand* Find(TrpxBandKind kind) const;
};

class TrpxTemplate {
 public:
  std::string name;
  std::vector<TrpxTemplatePage> pages;

  // Whether any expression reads TotalPages# (preparing then counts the
  // pages first).
  bool UsesTotalPages() const { return uses_total_pages_; }

  // Reads a template. `where` names it in errors. With `datasets`, every
  // data set the template names must be registered there. Throws
  // ETemplateError.
  static std::shared_ptr<const TrpxTemplate> Load(std::string_view bytes, const std::string& where,
                                                  const TrpxDataSets* datasets = nullptr);

 private:
  friend class TrpxTemplateLoader;
  bool uses_total_pages_ = false;
};

// Splits memo text into literal pieces and [expression] pieces. Throws
// ETrpxExpressionError (column = position in the text) for an unclosed
// bracket or a bad expression. With `expressions` false the whole text is
// one literal.
std::vector<TrpxMemoSegment> ParseMemoText(std::u16string_view text, bool expressions = true);

}  // namespace zetreport
