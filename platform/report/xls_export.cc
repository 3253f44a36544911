// Spreadsheet cells from the report's texts.
#include "platform/report/xls_export.h"

#include <algorithm>
#include <map>

#include "platform/report/spreadsheet_file.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"

namespace zetreport {

bool CellNumber(std::u16string_view text, const zet::FormatSettings& fs, double& value) {
  if (text.size() > kMaxNumberText) return false;
  // A leading zero before another digit ("01067", a postcode or a code)
  // is part of the text: a number cell would show it without the zero.
  std::size_t first = 0;
  while (first < text.size() && (text[first] == u' ' || text[first] == u'\t')) ++first;
  if (first < text.size() && (text[first] == u'+' || text[first] == u'-')) ++first;
  if (first + 1 < text.size() && text[first] == u'0' && text[first + 1] >= u'0' && text[first + 1] <= u'9')
    return false;
  zet::AnsiString plain;
  return zet::UngroupNumberText(zet::WideToAnsi(text), fs, plain) && zet::TryStrToFloat(plain, value, fs);
}

TrpxXLSExport::TrpxXLSExport() {
  SetFilterDesc("Excel (*.xls)|*.xls");
  SetDefaultExt(".xls");
  SetShowDialog(false);
}

void TrpxXLSExport::ResetDocument() noexcept {
  cells_.clear();
  page_ = -1;
}

void TrpxXLSExport::StartPage(const TrpxReportPage&, int) {
  Out();
  ++page_;
}

void TrpxXLSExport::ExportObject(const TrpxComponent& Obj) {
  Out();
  if (!Exported(Obj)) return;
  const auto& v = static_cast<const TrpxView&>(Obj);
  zet::WideString text = ViewPlainText(v);
  if (text.find_first_not_of(u" \t\n") == zet::WideString::npos) return;
  cells_.push_back({page_, v.ZorLeft, v.ZorTop, std::move(text)});
}

namespace {

// Sorted distinct positions, those within `snap` of the previous one merged.
std::vector<long double> Grid(std::vector<long double> values, long double snap) {
  std::sort(values.begin(), values.end());
  std::vector<long double> grid;
  for (long double v : values) {
    if (grid.empty() || v - grid.back() > snap) grid.push_back(v);
  }
  return grid;
}

int Index(const std::vector<long double>& grid, long double v, long double snap) {
  // The last grid position not beyond v + snap.
  auto it = std::upper_bound(grid.begin(), grid.end(), v + snap);
  return it == grid.begin() ? 0 : static_cast<int>(it - grid.begin()) - 1;
}

}  // namespace

void TrpxXLSExport::EndDocument() {
  std::vector<long double> xs;
  for (const Cell& c : cells_) xs.push_back(c.x);
  const std::vector<long double> columns = Grid(xs, kSnap);
  std::map<int, std::vector<long double>> page_rows;
  {
    std::map<int, std::vector<long double>> ys;
    for (const Cell& c : cells_) ys[c.page].push_back(c.y);
    for (auto& [page, list] : ys) page_rows[page] = Grid(list, kSnap);
  }
  // Where each page begins, as a row counted through all sheets: the pages
  // follow each other with an empty row between them, and a page that does
  // not fit the rest of a sheet begins the next one, so a page is parted
  // only when it is longer than a whole sheet.
  std::map<int, int64_t> first_row;
  int64_t next = 0;
  for (const auto& [page, rows] : page_rows) {
    const auto size = static_cast<int64_t>(rows.size());
    const int64_t in_sheet = next % kXlsMaxRows;
    if (in_sheet != 0 && in_sheet + size > kXlsMaxRows) next += kXlsMaxRows - in_sheet;
    first_row[page] = next;
    next += size + 1;
  }
  struct Placed {
    int64_t row;
    int col;
    const Cell* cell;
  };
  std::vector<Placed> placed;
  for (const Cell& c : cells_) {
    const int64_t row = first_row[c.page] + Index(page_rows[c.page], c.y, kSnap);
    const int col = std::min(Index(columns, c.x, kSnap), kXlsMaxColumns - 1);
    placed.push_back({row, col, &c});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  const auto fs = zet::GetFormatSettings();
  XlsSheet sheet;
  XlsWriteBofEof(sheet, u"bof");
  int64_t sheet_begins = 0;  // the first row of the sheet being written
  const auto page_breaks = [&] {
    if (!PageBreaks) return;
    std::vector<int> breaks;
    for (const auto& [page, row] : first_row) {
      if (row >= sheet_begins && row < sheet_begins + kXlsMaxRows)
        breaks.push_back(static_cast<int>(row - sheet_begins));
    }
    XlsWritePageBreaks(sheet, std::move(breaks));
  };
  page_breaks();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Two texts in one cell: the later one joins the cell's text.
    zet::WideString text = placed[i].cell->text;
    while (i + 1 < placed.size() && placed[i + 1].row == placed[i].row && placed[i + 1].col == placed[i].col) {
      text += u' ';
      text += placed[++i].cell->text;
    }
    while (placed[i].row >= sheet_begins + kXlsMaxRows) {
      XlsNextSheet(sheet);
      sheet_begins += kXlsMaxRows;
      page_breaks();
    }
    const int row = static_cast<int>(placed[i].row - sheet_begins);
    double number = 0;
    if (CellNumber(text, *fs, number)) {
      XlsWriteNumber(sheet, placed[i].col, row, number);
    } else {
      XlsWriteLabel(sheet, placed[i].col, row, text);
    }
  }
  XlsWriteBofEof(sheet, u"eof");
  Out().Write(sheet.FileBytes());
}

}  // namespace zetreport
