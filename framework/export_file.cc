/*
 * Chooses an export by the lower-cased extension of the file name and hands it the data set. The
 * spreadsheet export writes its own file and returns at once; the others fill a list of lines that
 * is saved in one place at the end. An exception while the lines are built therefore passes by the
 * saving.
 */
#include "framework/export_file.h"

#include <vector>

#include "framework/export_delimited.h"
#include "framework/export_html.h"
#include "framework/export_spreadsheet.h"
#include "framework/export_xml.h"
#include "framework/folders.h"
#include "framework/text_file.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

// The empty text is refused because it is a leading part of everything. A longer extension cannot
// match, since substr stops at the end of `full`: ".html" is compared with ".htm".
bool LeadingPartOf(std::u16string_view ext, std::u16string_view full) {
  return !ext.empty() && full.substr(0, ext.size()) == ext;
}

}  // namespace

WideString ExportTitle(const TDataSet* dataset, std::u16string_view file) {
  WideString title = dataset != nullptr ? zet::AnsiToWide(dataset->Name()) : WideString();
  // Codes above 96 start at "a" and take in letters such as "ä", so the cut ends at the first
  // capital, digit or "_". A name all in lower case is used up and the file name takes its place.
  size_t i = 0;
  while (i < title.size() && title[i] > 96) ++i;
  title.erase(0, i);
  if (title.empty()) {
    title = ExtractFileName(file);
    const WideString ext = ExtractFileExt(title);
    title.resize(title.size() - ext.size());
  }
  return title;
}

int DBExport(TDataSet* dataset, std::u16string_view file, std::u16string_view fields, int count,
             std::u16string_view separator) {
  if (file.empty() || dataset == nullptr || !dataset->Active()) return 0;
  const WideString path = FullFile(file);
  const WideString ext = zet::WideLowerCase(ExtractFileExt(file));
  if (ext == u".xls") return ExportXLS(dataset, path, fields, 0);

  std::vector<WideString> lines;
  int rows;
  if (LeadingPartOf(ext, u".htm")) {
    rows = ExportHTMLPage(dataset, lines, fields, count, ExportTitle(dataset, file));
  } else if (LeadingPartOf(ext, u".xml")) {
    rows = ExportXML(dataset, lines, fields, count);
  } else {
    const WideString sep = !separator.empty() ? WideString(separator) : ext == u".csv" ? u";" : u"\t";
    rows = ExportDelimited(dataset, lines, fields, true, count, sep);
  }
  SaveTextLines(path, lines);
  return rows;
}

}  // namespace zetfw
