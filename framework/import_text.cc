#include "framework/import_text.h"

#include "framework/dataset_command.h"
#include "framework/delimited_text.h"
#include "framework/field_access.h"
#include "framework/folders.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/os/file_system.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

// The record as one text line, for DBErrors.
WideString RecordLine(const std::vector<DelimitedValue>& record, std::u16string_view sep) {
  std::vector<WideString> values;
  values.reserve(record.size());
  for (const DelimitedValue& v : record) values.push_back(v.text);
  return DelimitedLine(values, sep);
}

}  // namespace

int ImportText(const std::vector<WideString>& lines, TDataSet* dataset, std::u16string_view fields, bool post_each) {
  if (dataset == nullptr || !dataset->Active() || !dataset->CanModify() || lines.empty()) return 0;
  const WideString sep = GetSep(lines[0]);
  WideString text;
  for (const WideString& line : lines) {
    text += line;
    text += kLineBreak;
  }
  DelimitedReader reader(text, sep);
  std::vector<DelimitedValue> record;
  if (!reader.Next(record)) return 0;

  std::vector<WideString> columns;
  for (DelimitedValue& v : record) columns.push_back(std::move(v.text));
  // Every entry counts, empty ones too: an empty entry leaves its column
  // out (a mapping names the unmapped columns so), even the last one.
  const WideString names(fields);
  const WideString names_sep = GetSep(names);
  std::vector<WideString> entries;
  for (size_t pos = 0; !names.empty();) {
    const size_t at = names.find(names_sep, pos);
    entries.push_back(names.substr(pos, at == WideString::npos ? WideString::npos : at - pos));
    if (at == WideString::npos) break;
    pos = at + names_sep.size();
  }
  for (size_t i = 0; i < columns.size() && i < entries.size(); ++i) columns[i] = entries[i];
  std::vector<zetdb::TField*> targets;
  bool any = false;
  for (WideString& column : columns) {
    const size_t arrow = column.find(u"->");
    if (arrow != WideString::npos) column = column.substr(arrow + 2);
    targets.push_back(FindFld(dataset, TrimText(column)));
    any = any || targets.back() != nullptr;
  }
  if (!any) return 0;

  DBModGlobals& g = DBMod();
  int posted = 0;
  ControlsDisabled quiet(dataset);
  while (reader.Next(record)) {
    // A record that cannot be started stops the import: writing on would
    // change the record the data set stands on.
    if (!DBCmd(dataset, u"new", 0) || dataset->State() != zetdb::dsInsert) {
      g.DBErrors.push_back(RecordLine(record, sep));
      break;
    }
    try {
      for (size_t j = 0; j < targets.size() && j < record.size(); ++j) {
        if (targets[j] == nullptr) continue;
        WideString value = record[j].text;
        if (!record[j].quoted) ReplaceAllIn(value, WideString(1, kBrokenBar), kLineBreak);
        // A value the field refuses refuses its line (caught below).
        StoreFld(dataset, targets[j], Variant(value), SetFldMode::kStored);
      }
      if (!post_each) return 1;
      if (DBCmd(dataset, u"post", 0)) {
        ++posted;
      } else {
        DBCmd(dataset, u"cancel", 0);
        g.DBErrors.push_back(RecordLine(record, sep));
      }
    } catch (const std::exception& e) {
      // The reason goes before the line, as a refused post's does: a line
      // listed alone would not say which character or amount to mend.
      const WideString reason = ErrorText(e);
      DBCmd(dataset, u"cancel", 0);
      g.DBErrors.push_back(reason);
      g.DBErrors.push_back(RecordLine(record, sep));
    }
  }
  return posted;
}

int DBImportFile(TDataSet* dataset, std::u16string_view file) {
  const WideString path = FullFile(file);
  if (!zet::FileExists(zet::WideToUtf8(path))) return 0;
  return ImportText(LoadTextLines(path), dataset, {}, true);
}

}  // namespace zetfw
