// Plain text: pieces of text gathered per page, sorted into rows and
// columns at FinishPage.
#include "platform/report/text_export.h"

#include <algorithm>
#include <cmath>

#include "platform/text/codepage.h"

namespace zetreport {

TrpxSimpleTextExport::TrpxSimpleTextExport() {
  SetFilterDesc("Text (*.txt)|*.txt");
  SetDefaultExt(".txt");
  SetShowDialog(false);
}

void TrpxSimpleTextExport::ResetDocument() noexcept {
  pieces_.clear();
  pages_written_ = 0;
}

void TrpxSimpleTextExport::StartPage(const TrpxReportPage&, int) {
  Out();
  pieces_.clear();
}

void TrpxSimpleTextExport::ExportObject(const TrpxComponent& Obj) {
  if (!Exported(Obj)) return;
  const TrpxViewText text = ViewText(static_cast<const TrpxView&>(Obj));
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (text.lines[i].find_first_not_of(u" \t") == zet::WideString::npos) continue;
    pieces_.push_back({text.x[i], text.y[i], text.lines[i]});
  }
}

namespace {

// Deletes the columns blank in every line; a run of them between texts
// leaves one blank.
void DeleteBlankColumns(std::vector<zet::WideString>& lines) {
  std::size_t width = 0;
  for (const auto& line : lines) width = std::max(width, line.size());
  std::vector<bool> used(width, false);
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (line[c] != u' ') used[c] = true;
    }
  }
  // A used column stays, and of a blank run after a text its first column.
  std::vector<bool> keep(width, false);
  bool seen_text = false;
  for (std::size_t c = 0; c < width; ++c) {
    keep[c] = used[c] || (seen_text && used[c - 1]);
    seen_text = seen_text || used[c];
  }
  for (auto& line : lines) {
    zet::WideString kept;
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (keep[c]) kept += line[c];
    }
    line = std::move(kept);
  }
}

}  // namespace

void TrpxSimpleTextExport::FinishPage(const TrpxReportPage&, int) {
  TrpxStream& out = Out();
  if (pages_written_++ > 0) out.Write("\f");
  std::stable_sort(pieces_.begin(), pieces_.end(),
                   [](const Piece& a, const Piece& b) { return a.y < b.y; });
  // Rows: a piece joins the row when its baseline is within half a row of
  // the row's first baseline.
  constexpr long double kRowTolerance = 6;
  std::vector<zet::WideString> lines;
  std::size_t i = 0;
  while (i < pieces_.size()) {
    std::size_t j = i + 1;
    while (j < pieces_.size() && pieces_[j].y - pieces_[i].y <= kRowTolerance) ++j;
    std::vector<const Piece*> row;
    for (std::size_t k = i; k < j; ++k) row.push_back(&pieces_[k]);
    std::stable_sort(row.begin(), row.end(), [](const Piece* a, const Piece* b) { return a->x < b->x; });
    zet::WideString line;
    for (const Piece* p : row) {
      const long double col = std::nearbyint(p->x / kColumnWidth);
      std::size_t at = col > 0 ? static_cast<std::size_t>(std::min(col, 1000.0L)) : 0;
      if (!line.empty()) at = std::max(at, line.size() + 1);
      if (line.size() < at) line.append(at - line.size(), u' ');
      line += p->text;
    }
    lines.push_back(std::move(line));
    i = j;
  }
  if (DeleteEmptyColumns) DeleteBlankColumns(lines);
  std::string text;
  for (zet::WideString& line : lines) {
    while (!line.empty() && line.back() == u' ') line.pop_back();
    text += zet::WideToUtf8(line);
    text += '\n';
  }
  out.Write(text);
  pieces_.clear();
}

}  // namespace zetreport
