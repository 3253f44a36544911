/*
 * Appends a data set to the caller's list as XML lines: declaration, comment, a row of captions,
 * then one row per record. Two filters keep the result well-formed: XmlText for captions and
 * values, XmlElementName for the tags made from field names. Both work on single UTF-16 units, so
 * characters outside the Basic Multilingual Plane need care in each.
 */
#include "framework/export_xml.h"

#include "framework/dataset_command.h"
#include "framework/export_markup.h"
#include "framework/field_access.h"
#include "framework/field_list.h"

namespace zetfw {
namespace {

// Both bounds belong to the range, so a single character is given as a pair of equal ends.
bool InRanges(char16_t c, std::initializer_list<std::pair<char16_t, char16_t>> ranges) {
  for (const auto& [lo, hi] : ranges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

// XML 1.0 NameStartChar and NameChar within the Basic Multilingual Plane
// (":" left out: it would make a namespace prefix).
bool IsNameStart(char16_t c) {
  return InRanges(c, {{u'A', u'Z'}, {u'a', u'z'}, {u'_', u'_'}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2FF},
                      {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
                      {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}});
}

bool IsNameChar(char16_t c) {
  return IsNameStart(c) ||
         InRanges(c, {{u'-', u'.'}, {u'0', u'9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}});
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

WideString XmlText(std::u16string_view text) {
  WideString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Whole pairs must be taken out before the switch, whose default branch replaces any surrogate
    // it meets. The extra step of `i` consumes the low half, which would otherwise be seen as a
    // lone one in the next round.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += c;
      out += text[++i];
      continue;
    }
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\r': out += u"&#13;"; break;
      case u'\t': case u'\n': out += c; break;
      default:
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) {
          out += u'\uFFFD';
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

// An empty field name gives "_", so there is always a name to write.
WideString XmlElementName(std::u16string_view field) {
  WideString name;
  // A name may not begin with a digit, "-" or ".": such a name gets "_"
  // in front, so "1 Name" gives "_1_Name".
  if (field.empty() || (!IsNameStart(field[0]) && IsNameChar(field[0]))) name = u"_";
  // While `name` is empty the stricter test for a first character applies. " Name" gets no prefix,
  // as a blank is no name character at all; the blank itself turns into "_" and the result is
  // "_Name". A surrogate pair is in no range and becomes "__".
  for (char16_t c : field) name += (name.empty() ? IsNameStart(c) : IsNameChar(c)) ? c : u'_';
  return name;
}

int ExportXML(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int count) {
  if (dataset == nullptr || !dataset->Active()) return 0;
  const std::vector<ExportColumn> columns = ExportColumns(dataset, fields);
  lines.emplace_back(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines.push_back(ExportCommentLine());
  lines.emplace_back(u" <table>");
  lines.emplace_back(u" <tr>");
  for (const ExportColumn& c : columns) {
    lines.push_back(u"  <th class=\"th_" + TypeLetter(dataset, c.field) + u"\">" + XmlText(c.caption) + u"</th>");
  }
  lines.emplace_back(u" </tr>");
  int rows = 0;
  // Closing the table here keeps the lines balanced only when the failure comes between rows or
  // before the first; a row already begun stays open.
  try {
    const int n = StartRun(dataset, count);
    // `n` is just an upper bound, so the end of the data set has to stop the run as well.
    for (; rows < n && !dataset->Eof(); ++rows) {
      lines.emplace_back(u" <tr>");
      for (const ExportColumn& c : columns) {
        // Built once per cell and used for both tags, so the opening and closing names cannot
        // differ.
        const WideString element = XmlElementName(c.field);
        lines.push_back(u"  <" + element + u" class=\"td_" + TypeLetter(dataset, c.field) + u"\">" +
                        XmlText(FldText(dataset, c.field)) + u"</" + element + u">");
      }
      lines.emplace_back(u" </tr>");
      dataset->Next();
    }
  } catch (...) {
    lines.emplace_back(u" </table>");
    throw;
  }
  lines.emplace_back(u" </table>");
  return rows;
}

}  // namespace zetfw
