// The RTF export: one section per page, every view where it stands on the
// page (a word processor opens it looking like the report).
//
// Memo texts (page headers and footers among them, since they are bands on
// the page) become frames placed on the page with the view's font, style,
// colour, alignment and frame lines; pictures become frames holding the
// picture (PNG and JPEG as they are, BMP as a device-independent bitmap, a
// metafile as it is); a rich text (the letterhead) becomes a frame holding
// a PNG picture of the view drawn at kPictureDpi, or its plain text without
// a view rasterizer (view_rasterizer.h); lines and shapes become drawing
// shapes; a check box is a framed box with an "X" when it is checked. Characters outside
// Windows-1252 are written as Unicode escapes. The font and colour tables
// come first, so the document is collected in memory and written at the
// end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/report/stream_export_filter.h"

namespace zetreport {

class TrpxRTFExport : public TrpxStreamExportFilter {
 public:
  TrpxRTFExport();
  std::string GetDescription() const override { return "RTF file"; }

  // The resolution of pictures drawn from views: print quality.
  static constexpr double kPictureDpi = 300;

  // Written as the document's generator (UTF-8).
  std::string Creator;
  std::string Title;

  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;
  void FinishPage(const TrpxReportPage& Page, int Index) override;

 protected:
  void EndDocument() override;
  void ResetDocument() noexcept override;

 private:
  int FontIndex(const std::string& name);
  int ColorIndex(TColor color);
  void TextFrame(const TrpxView& v, const std::string& format, const std::string& text);
  // A frame of the view's box holding the picture scaled to it.
  void PictureFrame(const TrpxView& v, const TrpxPicture& picture);

  std::string body_;
  std::string shapes_;  // the drawing shapes of the current page
  std::vector<std::string> fonts_;
  std::vector<TColor> colors_;
  int pages_ = 0;
  int shape_id_ = 0;
};

// `text` as RTF text: "\", "{" and "}" escaped, Windows-1252 characters as
// \'hh, the others as \uN? escapes, line breaks as \line.
std::string RtfText(std::u16string_view text);

}  // namespace zetreport
