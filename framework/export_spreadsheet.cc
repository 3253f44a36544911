/*
 * Builds the complete spreadsheet in memory and writes it in a single step at the end. Captions
 * and records are placed between the "bof" and "eof" marks, and the field's type decides whether a
 * value becomes a number, a text or no cell. Both size limits are enforced by TooLarge, which
 * throws and so ends the export before the write.
 */
#include "framework/export_spreadsheet.h"

#include <cmath>
#include <limits>
#include <string>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "platform/dataset/db_error.h"
#include "platform/os/whole_file.h"
#include "platform/report/spreadsheet_file.h"
#include "platform/text/codepage.h"

namespace zetfw {

// The record writers are shared with the report layer's spreadsheet export.
using zetreport::kXlsMaxColumns;
using zetreport::kXlsMaxRows;
using zetreport::XlsWriteBofEof;
using zetreport::XlsWriteLabel;
using zetreport::XlsWriteNumber;

namespace {

[[noreturn]] void TooLarge(std::u16string_view path, std::u16string_view what, int limit) {
  throw zetdb::Exception(zet::WideToAnsi(u"Die Tabellendatei " + WideString(path) + u" fasst h\u00F6chstens " +
                                         zet::AnsiToWide(std::to_string(limit)) + u" " + WideString(what) + u"."));
}

// A value that does not convert counts as 0, as does a clear one, so a single odd field does not
// end the whole export.
double NumberOf(const TDataSet* ds, std::u16string_view field) {
  const Variant v = FldVar(ds, field);
  try {
    return v.IsClear() ? 0 : v.ToDouble();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int ExportXLS(TDataSet* dataset, std::u16string_view path, std::u16string_view fields, int count) {
  if (dataset == nullptr || !dataset->Active()) return 0;
  const std::vector<ExportColumn> columns = ExportColumns(dataset, fields);
  if (static_cast<int>(columns.size()) > kXlsMaxColumns) TooLarge(path, u"Spalten", kXlsMaxColumns);
  zetreport::XlsSheet sheet;
  XlsWriteBofEof(sheet, u"bof");
  int rows = 0;
  {
    // The block bounds the guard's life: it ends before the file is written, and also when
    // TooLarge throws.
    ControlsDisabled quiet(dataset);
    const int n = StartRun(dataset, count);
    // The whole file is built before anything is written, so a table too
    // large for the sheet leaves no file (and an old one untouched).
    if (count == 0 && n != std::numeric_limits<int>::max() && n >= kXlsMaxRows) TooLarge(path, u"Datens\u00E4tze", kXlsMaxRows - 1);
    for (size_t j = 0; j < columns.size(); ++j) {
      XlsWriteLabel(sheet, static_cast<int>(j), 0, columns[j].caption);
    }
    for (; rows < n && !dataset->Eof(); ++rows) {
      const int row = rows + 1;
      // The check before the loop passes over a positive `count` and an `n` of the int maximum, so
      // rows are also checked as they come. Row 0 holds the captions, hence the limit named is one
      // less than the sheet's rows.
      if (row >= kXlsMaxRows) TooLarge(path, u"Datens\u00E4tze", kXlsMaxRows - 1);
      for (size_t j = 0; j < columns.size(); ++j) {
        const int col = static_cast<int>(j);
        const std::u16string_view field = columns[j].field;
        // Skipping leaves a gap rather than moving later values, because the column number comes
        // from `j`.
        if (IsType(dataset, field, u"x")) continue;
        // "f" must be asked before "i": the letter set of currency and BCD fields holds both, so
        // with the order turned round 2.75 would be cut to 2.
        if (IsType(dataset, field, u"f")) {
          XlsWriteNumber(sheet, col, row, NumberOf(dataset, field));
        } else if (IsType(dataset, field, u"i")) {
          XlsWriteNumber(sheet, col, row, std::trunc(NumberOf(dataset, field)));
        } else {
          XlsWriteLabel(sheet, col, row, FldStr(dataset, field));
        }
      }
      dataset->Next();
    }
  }
  XlsWriteBofEof(sheet, u"eof");
  zet::WriteWholeFile(zet::WideToUtf8(path), sheet.FileBytes());
  return rows;
}

}  // namespace zetfw
