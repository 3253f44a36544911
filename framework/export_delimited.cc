/*
 * Turns the records of a data set into delimited lines held in memory and leaves saving them to
 * the caller. The fields are looked up once before the run, then a single buffer of values is
 * refilled for each record and joined by DelimitedLine.
 */
#include "framework/export_delimited.h"

#include "framework/dataset_command.h"
#include "framework/delimited_text.h"
#include "framework/field_access.h"
#include "framework/field_list.h"

namespace zetfw {

int ExportDelimited(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, bool with_header,
                    int count, std::u16string_view separator) {
  lines.clear();
  if (dataset == nullptr || !dataset->Active() || separator.empty()) return 0;
  const std::vector<ExportColumn> columns = ExportColumns(dataset, fields);
  std::vector<WideString> values(columns.size());
  std::vector<const zetdb::TField*> found;
  // A name that is not found is kept as a null pointer, for which FldText gives an empty text, so
  // the column stays and later values do not shift under the wrong caption.
  for (const ExportColumn& c : columns) found.push_back(FindFld(dataset, c.field));
  if (with_header) {
    for (size_t j = 0; j < columns.size(); ++j) values[j] = columns[j].caption;
    lines.push_back(DelimitedLine(values, separator));
  }
  // The loop moves the data set's cursor, so the position must be taken before StartRun.
  const zetdb::TBookmark mark = dataset->GetBookmark();
  int rows = 0;
  {
    ControlsDisabled quiet(dataset);
    const int n = StartRun(dataset, count);
    for (; rows < n && !dataset->Eof(); ++rows) {
      for (size_t j = 0; j < columns.size(); ++j) values[j] = FldText(dataset, found[j]);
      lines.push_back(DelimitedLine(values, separator));
      dataset->Next();
    }
  }
  if (!mark.empty() && dataset->BookmarkValid(mark)) dataset->GotoBookmark(mark);
  return rows;
}

}  // namespace zetfw
