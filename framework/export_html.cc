/*
 * Appends an HTML table, alone or framed by a page, to the caller's list of lines. ExportHTMLPage
 * writes head and heading, lets ExportHTMLTable add the rows and then closes the page. Captions,
 * title and values pass through CellText, while a link template goes in as markup with just its
 * key encoded.
 */
#include "framework/export_html.h"

#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "framework/export_markup.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/text_tokens.h"
#include "framework/variant_text.h"
#include "framework/web_text.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

// The order matters: "a<b" becomes "a&lt;b", but replacing "&" after HtmlCode would give
// "a&amp;lt;b" and show the entity to the reader.
WideString CellText(std::u16string_view text) {
  // "&" first, then the entities and line breaks of HtmlCode (which leaves
  // "&" alone).
  WideString coded = HtmlCode(ReplaceAll(TrimText(text), u"&", u"&amp;"), 2);
  return coded.empty() ? WideString(u"&nbsp;") : coded;
}

}  // namespace

int ExportHTMLTable(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields,
                    std::u16string_view key_field, std::u16string_view link, int count) {
  if (dataset == nullptr || !dataset->Active()) return 0;
  const std::vector<ExportColumn> columns = ExportColumns(dataset, fields);
  lines.push_back(
      u"<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#C0C0C0\" width=\"100%\">");
  lines.push_back(u" <tr>");
  // The link column has no caption of its own; without this blank cell every caption would stand
  // one column to the left of its values.
  if (!link.empty()) lines.push_back(u"  <th>&nbsp;</th>");
  for (const ExportColumn& c : columns) {
    lines.push_back(u"  <th class=\"th_" + TypeLetter(dataset, c.field) + u"\">" + CellText(c.caption) + u"</th>");
  }
  lines.push_back(u" </tr>");
  int rows = 0;
  // The handler closes the table and throws again, so the caller still learns of the failure;
  // DBExport then does not save the lines.
  try {
    const int n = StartRun(dataset, count);
    for (; rows < n && !dataset->Eof(); ++rows) {
      lines.push_back(u" <tr>");
      if (!link.empty()) {
        // FldVar gives an empty text for an unknown key field and 0 for a NULL number, so such a
        // row still gets its link cell. The encoding works on the ANSI bytes of the key, not on
        // UTF-8.
        const zet::AnsiString key = zet::WideToAnsi(VarText(FldVar(dataset, key_field)));
        lines.push_back(u"  <td>" + ReplaceAll(link, u"{#}", zet::AnsiToWide(UrlEncode(key, true))) + u"</td>");
      }
      for (const ExportColumn& c : columns) {
        lines.push_back(u"  <td class=\"td_" + TypeLetter(dataset, c.field) + u"\">" +
                        CellText(FldText(dataset, c.field)) + u"</td>");
      }
      lines.push_back(u" </tr>");
      dataset->Next();
    }
  } catch (...) {
    lines.push_back(u"</table>");
    throw;
  }
  lines.push_back(u"</table>");
  return rows;
}

int ExportHTMLPage(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int count,
                   std::u16string_view title) {
  // Taken before the first record is read, so the time under the table is the start of the export,
  // however long the rows take.
  const WideString now = FormatDateTime(u"c", Now(), *zet::GetFormatSettings());
  lines.emplace_back(u"<html>");
  lines.push_back(ExportCommentLine());
  for (const char16_t* line : {u"<head>", u"<meta charset=\"utf-8\">", u"<title>Tabelle</title>", u"<style>",
                               u"<!--", u".td_n {text-align: right}", u".td_b {text-align: center}", u"-->",
                               u"</style>", u"</head>", u"<body>"}) {
    lines.emplace_back(line);
  }
  lines.push_back(u"<h1>" + CellText(title) + u"</h1>");
  // The empty link switches the link column off, which is why the key field can be empty too.
  const int rows = ExportHTMLTable(dataset, lines, fields, {}, {}, count);
  lines.push_back(u"<p>" + now + u"</p>");
  lines.emplace_back(u"</body>");
  lines.emplace_back(u"</html>");
  return rows;
}

}  // namespace zetfw
