// The plain-text export: every text of a page in reading order.
//
// The lines of all memos and rich texts of a page (as they are wrapped on
// the page) are sorted by their baselines into text rows: lines whose
// baselines lie within half a text row of each other form one row. Inside a
// row the pieces stand left to right at the character column of their x
// position on the page (kColumnWidth pixels per column), with at least one
// blank between two pieces. With DeleteEmptyColumns, columns that are blank
// in every row of the page are deleted: the margin left of the leftmost
// text goes, and each run of them between texts shrinks to one blank, so
// the texts close up and stay apart, and a column stays a column from row
// to row. Empty rows are not written, and there are no frames. Pages are
// separated by a form feed. The file is UTF-8 with LF line ends.
#pragma once

#include <string>
#include <vector>

#include "platform/report/stream_export_filter.h"

namespace zetreport {

class TrpxSimpleTextExport : public TrpxStreamExportFilter {
 public:
  static constexpr long double kColumnWidth = 7;

  TrpxSimpleTextExport();
  std::string GetDescription() const override { return "Text file"; }

  // Columns blank in every row of a page are deleted (see above).
  bool DeleteEmptyColumns = false;

  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;
  void FinishPage(const TrpxReportPage& Page, int Index) override;

 private:
  struct Piece {
    long double x, y;
    zet::WideString text;
  };
  void ResetDocument() noexcept override;

  std::vector<Piece> pieces_;
  int pages_written_ = 0;
};

}  // namespace zetreport
