/*
 * Turns a data set's records, or the structure of its fields, into text lines appended to the
 * caller's vector. RecordListing steps the data set itself through the records and passes each
 * value to AddValue, which wraps it under its label. FieldListing moves no record; it passes each
 * field to Describe and lays out the result in the requested form. Nothing is kept between calls.
 */
#include "framework/record_listing.h"

#include <algorithm>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/field_type_names.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

constexpr int kLabelWidth = 14;

// Works the text off from the front, one output line per pass; an empty text adds no line at all.
// With width 20 a piece holds 6 characters, so "abcdefgh" gives "abcdef" and, below it, "gh".
void AddValue(std::vector<WideString>& lines, WideString label, WideString text, int width) {
  const size_t piece_max = static_cast<size_t>(std::max(1, width - kLabelWidth));
  while (!text.empty()) {
    size_t end = text.find_first_of(u"\r\n");
    WideString line = text.substr(0, end);
    if (end == WideString::npos) {
      text.clear();
    } else {
      // CR LF counts as one break; taken as two it would add a blank line.
      if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
      text.erase(0, end + 1);
    }
    if (line.size() > piece_max) {
      // The overlong rest goes back to the front for the next pass. The break after it is needed
      // only if more text follows, and keeps the rest from running into the next line.
      text = line.substr(piece_max) + (text.empty() ? WideString() : WideString(kLineBreak) + text);
      line.resize(piece_max);
    }
    lines.push_back(label + line);
    label.assign(kLabelWidth, u' ');
  }
}

struct FieldInfo {
  WideString name, type_name, sql_type, size;
  bool required = false;
};

FieldInfo Describe(TDataSet& ds, const zetdb::TField& f) {
  FieldInfo info;
  info.name = zet::AnsiToWide(f.FieldName());
  info.type_name = zet::AnsiToWide(zetdb::FieldTypeIdentifier(f.DataType())).substr(2);
  const WideString lower = zet::WideLowerCase(info.type_name);
  info.sql_type = lower;
  // Tested in this order; a later match wins ("datetime" holds "time" and
  // "date" too).
  static constexpr std::pair<std::u16string_view, std::u16string_view> kSqlTypes[] = {
      {u"int", u"integer"},   {u"auto", u"autoinc"}, {u"float", u"float"}, {u"curr", u"currency"},
      {u"bcd", u"currency"},  {u"bool", u"boolean"}, {u"time", u"time"},   {u"date", u"date"},
      {u"datetime", u"datetime"}, {u"memo", u"memo"}, {u"blob", u"blob"},  {u"string", u"varchar"},
  };
  // The loop runs to the end so that the last match stands. "smallint" becomes "integer"; a type
  // that holds none of the parts keeps its own lower-case name.
  for (const auto& [part, sql] : kSqlTypes) {
    if (lower.find(part) != WideString::npos) info.sql_type = sql;
  }
  int size = f.Size();
  // A float's size is the precision from its field definition; without a definition it is 0 and
  // stays blank like any other size of 0.
  if (f.DataType() == zetdb::ftFloat) {
    const zetdb::TFieldDef* def = ds.FieldDefs().FindDef(f.FieldName());
    size = def != nullptr ? def->Precision() : 0;
  }
  if (size > 0) info.size = IntStr(size);
  info.required = f.Required();
  return info;
}

}  // namespace

int RecordListing(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int width,
                  int count) {
  if (dataset == nullptr || !dataset->Active() || dataset->IsEmpty()) return 0;
  const WideString rule(static_cast<size_t>(std::max(0, width)), u'-');
  const std::vector<ExportColumn> columns = ExportColumns(dataset, fields);
  ControlsDisabled quiet(dataset);
  const int n = StartRun(dataset, count);
  for (int i = 0; i < n && !dataset->Eof(); ++i) {
    if (count != 1) lines.push_back(rule);
    for (const ExportColumn& c : columns) {
      WideString label = c.caption + u": ";
      // A label longer than 14 characters is kept whole, so its first line can run past `width`.
      if (label.size() < kLabelWidth) label.resize(kLabelWidth, u' ');
      AddValue(lines, label, TrimText(FldText(dataset, c.field)), width);
    }
    dataset->Next();
  }
  if (count != 1) lines.push_back(rule);
  return 0;
}

int FieldListing(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view form) {
  if (dataset == nullptr || !dataset->Active()) return 0;
  const int count = dataset->FieldCount();
  if (form == u"doc") {
    lines.emplace_back(u"Tabelle");
    lines.emplace_back();
    lines.push_back(PadText(u"Nr", 6) + PadText(u"Name", 20) + PadText(u"Typ", 20) + PadText(u"Size", 20) + u"Null");
    lines.emplace_back(70, u'-');
  }
  for (int i = 0; i < count; ++i) {
    const FieldInfo f = Describe(*dataset, *dataset->Fields()[i]);
    const WideString n = IntStr(i + 1);
    const WideString null = f.required ? u"not null" : u"";
    if (form == u"doc") {
      // A type without a size shows the first letter of its SQL type instead, "d" for "date".
      const WideString size = f.size.empty() ? f.sql_type.substr(0, 1) : f.size;
      lines.push_back(PadText(n, 6) + PadText(f.name, 20) + PadText(f.type_name, 20) + PadText(size, 20) +
                      (f.required ? u"no" : u"yes"));
    } else if (form == u"list") {
      lines.push_back(f.name + u"," + f.sql_type + u"," + f.size + u"," + null);
    } else if (form == u"nam") {
      lines.push_back(f.name);
    } else if (form == u"crea") {
      WideString line = f.name + u" " + f.sql_type;
      if (!f.size.empty()) line += u"(" + f.size + u")";
      if (f.required) line += u" not null";
      if (i + 1 < count) line += u",";
      lines.push_back(line);
    } else {
      // Taken for "" and for any unknown form. An optional field ends in an empty last part, as in
      // "2;Name;String;30;".
      lines.push_back(n + u";" + f.name + u";" + f.type_name + u";" + f.size + u";" + null);
    }
  }
  return count;
}

}  // namespace zetfw
