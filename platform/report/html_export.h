// The HTML export: all pages in one document, each a box of the page's
// fixed size in which every view stands at its place.
//
// Memo texts are absolutely placed boxes with the view's font, colours,
// alignment and frame (the browser wraps the text within the box's width);
// lines, shapes and check boxes are small inline SVG drawings; pictures are
// images embedded as data URLs in their own format (PNG, JPEG, BMP; a
// metafile has no browser format and is left out). A rich text (the
// letterhead) is a PNG image of the view drawn at kPictureDpi, its text the
// image's alternative; without a view rasterizer (view_rasterizer.h) it
// is a box of its plain text. The document is UTF-8; every text is escaped.
//
// The document begins with HeaderLines (the doctype, "<html><head>" and the
// meta elements the program wants: content type, generator), then the
// title, a style sheet, "</head><body>" and the pages.
#pragma once

#include <string>
#include <vector>

#include "platform/report/stream_export_filter.h"

namespace zetreport {

class TrpxHTMLExport : public TrpxStreamExportFilter {
 public:
  TrpxHTMLExport();
  std::string GetDescription() const override { return "HTML file"; }

  // The resolution of pictures drawn from views: sharp on screens of twice
  // the usual density.
  static constexpr double kPictureDpi = 192;

  // The document's first lines (UTF-8), up to and including the head's
  // meta elements.
  std::vector<std::string> HeaderLines;
  // The page title; the report's name when empty (UTF-8).
  std::string Title;
  // Page backgrounds and view fills are written.
  bool Background = true;
  // Pages are centred in the window.
  bool Centered = false;

  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;
  void FinishPage(const TrpxReportPage& Page, int Index) override;

 protected:
  void BeginDocument() override;
  void EndDocument() override;
};

// Text escaped for HTML element content and attribute values (UTF-8).
std::string HtmlEscape(std::u16string_view text);

}  // namespace zetreport
