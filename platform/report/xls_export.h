// The spreadsheet export: the texts of the report as cells in the binary
// spreadsheet format (spreadsheet_file.h).
//
// The left edges of all texts of the report give the columns (edges closer
// than kSnap pixels are one column); on each page the tops give the rows,
// and the pages follow each other with an empty row between them. A text
// that reads as a number under the user's settings ("1.234,50" in German,
// "17"; see CellNumber) becomes a number cell, every other text (dates
// among them) a text cell. A sheet holds at most 65,536 rows and 256
// columns: a page that does not fit the rest of a sheet begins the next
// sheet of the workbook ("Tabelle2", ...), so every text of the report is
// written; texts right of the last column join it. The workbook is written
// at the end, when all columns are known. With PageBreaks each report page
// after the first on its sheet begins a printed page of the sheet.
#pragma once

#include <string>
#include <vector>

#include "platform/report/stream_export_filter.h"
#include "platform/text/format_settings.h"

namespace zetreport {

class TrpxXLSExport : public TrpxStreamExportFilter {
 public:
  static constexpr long double kSnap = 2;

  TrpxXLSExport();
  std::string GetDescription() const override { return "Excel file"; }

  // A page break before the first row of every report page but the first.
  bool PageBreaks = false;

  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;

 protected:
  void EndDocument() override;
  void ResetDocument() noexcept override;

 private:
  struct Cell {
    int page;
    long double x, y;
    zet::WideString text;
  };
  std::vector<Cell> cells_;
  int page_ = -1;
};

// The number a cell text stands for under the user's settings: a number as
// zet::UngroupNumberText reads it, its thousands separators only between
// groups of three digits before the decimal separator, so "1.234,50" under
// German settings is 1234.5 and the date "14.12.2026" no number. False for
// anything else (dates, words, empty text, texts longer than
// kMaxNumberText), and for a text whose whole part begins with a zero
// before another digit ("01067"), which a number cell would not keep.
inline constexpr std::size_t kMaxNumberText = 40;
bool CellNumber(std::u16string_view text, const zet::FormatSettings& fs, double& value);

}  // namespace zetreport
