// Field lists: expansion of "*", removal of "-Name" entries and repeats.
#include "framework/field_list.h"

#include <unordered_set>

#include "framework/delimited_text.h"
#include "framework/text_tokens.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

std::vector<WideString> AllFieldNames(const TDataSet* dataset) {
  std::vector<WideString> names;
  if (dataset == nullptr || !dataset->Active()) return names;
  for (const zetdb::TField* f : dataset->Fields()) names.push_back(zet::AnsiToWide(f->FieldName()));
  return names;
}

WideString FieldNamesText(const TDataSet* dataset) {
  WideString text;
  bool first = true;
  for (const WideString& name : AllFieldNames(dataset)) {
    if (!first) text += u';';
    first = false;
    // A name holding a blank is quoted too: readers that trim would change
    // it otherwise.
    text += QuoteDelimitedValue(name, u";", name.find(u' ') != WideString::npos);
  }
  return text;
}

std::vector<WideString> FldList(const TDataSet* dataset, std::u16string_view text) {
  const WideString trimmed = TrimText(text);
  if (trimmed.empty() || trimmed == u"*") return AllFieldNames(dataset);

  const WideString sep = GetSep(text);
  std::vector<WideString> given;
  {
    WideString rest(text);
    while (!rest.empty()) given.push_back(TrimText(CutTok(rest, sep)));
  }
  // The first "*" stands for every field. The names go in as entries, never
  // through text, so a name holding a separator stays one entry.
  std::vector<WideString> entries;
  bool expanded = false;
  for (const WideString& e : given) {
    if (e == u"*" && !expanded) {
      expanded = true;
      for (WideString& name : AllFieldNames(dataset)) entries.push_back(std::move(name));
    } else {
      entries.push_back(e);
    }
  }
  std::unordered_set<WideString> removed;
  for (const WideString& e : given) {
    if (e.size() > 1 && e[0] == u'-') removed.insert(e.substr(1));
  }
  std::vector<WideString> out;
  std::unordered_set<WideString> seen;  // lower case: equal without regard to case
  for (const WideString& e : entries) {
    if (e.empty() || e[0] == u'-' || removed.count(e) != 0) continue;
    if (!seen.insert(zet::WideLowerCase(e)).second) continue;
    out.push_back(e);
  }
  return out;
}

WideString FldListText(const TDataSet* dataset, std::u16string_view text) {
  WideString joined;
  for (const WideString& e : FldList(dataset, text)) {
    if (!joined.empty()) joined += u',';
    joined += e;
  }
  return joined;
}

std::vector<ExportColumn> ExportColumns(const TDataSet* dataset, std::u16string_view text) {
  std::vector<ExportColumn> columns;
  for (const WideString& e : FldList(dataset, text)) {
    const size_t arrow = e.find(u"->");
    if (arrow == WideString::npos) {
      columns.push_back({e, e});
    } else {
      columns.push_back({TrimText(e.substr(0, arrow)), TrimText(e.substr(arrow + 2))});
    }
  }
  return columns;
}

}  // namespace zetfw
