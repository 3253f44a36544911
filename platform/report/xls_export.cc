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
  std::map<int, int> first_row;
  int next = 0;
  for (const auto& [page, rows] : page_rows) {
    first_row[page] = next;
    next += static_cast<int>(rows.size()) + 1;  // an empty row after each page
  }
  struct Placed {
    int row, col;
    const Cell* cell;
  };
  std::vector<Placed> placed;
  for (const Cell& c : cells_) {
    const int row = first_row[c.page] + Index(page_rows[c.page], c.y, kSnap);
    const int col = std::min(Index(columns, c.x, kSnap), kXlsMaxColumns - 1);
    if (row >= kXlsMaxRows) continue;
    placed.push_back({row, col, &c});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  const auto fs = zet::GetFormatSettings();
  XlsSheet sheet;
  XlsWriteBofEof(sheet, u"bof");
  if (PageBreaks) {
    std::vector<int> breaks;
    for (const auto& [page, row] : first_row) breaks.push_back(row);
    XlsWritePageBreaks(sheet, std::move(breaks));
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Two texts in one cell: the later one joins the cell's text.
    zet::WideString text = placed[i].cell->text;
    while (i + 1 < placed.size() && placed[i + 1].row == placed[i].row && placed[i + 1].col == placed[i].col) {
      text += u' ';
      text += placed[++i].cell->text;
    }
    double number = 0;
    if (CellNumber(text, *fs, number)) {
      XlsWriteNumber(sheet, placed[i].col, placed[i].row, number);
    } else {
      XlsWriteLabel(sheet, placed[i].col, placed[i].row, text);
    }
  }
  XlsWriteBofEof(sheet, u"eof");
  Out().Write(sheet.FileBytes());
}

}  // namespace zetreport
