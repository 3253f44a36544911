// The table as an SQL script: DROP TABLE, CREATE TABLE with columns and
// indexes, and one INSERT per record, built from the declared definitions
// (AdvFieldDefs, AdvIndexDefs) and the field objects.
//
// The script is written so the statement processor reads it back into an
// equal table whatever the reader's FormatSettings:
//   - numbers are formatted with "." through explicit settings; the
//     process-wide settings are never touched, so no other thread sees a
//     changed separator while a script is written;
//   - every text literal (values, DEFAULT, MINVALUE, MAXVALUE, memo
//     defaults too) is between apostrophes with each apostrophe doubled;
//   - an identifier that is not a plain name (letters, digits and "_", not
//     starting with a digit, not a reserved word) is written in brackets,
//     the dialect's form of a name that is never a keyword;
//   - byte strings are written like BLOBs, MimeToBin('...'), so an empty
//     value stays an empty value and not a gap in the value list.
// What the dialect cannot say stays as it is: times to the second
// (milliseconds are dropped) and the text in the ANSI code page.
#include <string>

#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_reserved_words.h"
#include "engine/core/values/zor_types.h"
#include "engine/crypto/string_format.h"
#include "platform/dataset/field.h"
#include "platform/dataset/stream.h"
#include "platform/os/file.h"
#include "platform/text/calendar.h"
#include "platform/text/case_map.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace zor {

namespace {

constexpr const char* kCrLf = "\r\n";

const zet::FormatSettings& ScriptSettings() {
  static const zet::FormatSettings settings = zet::CEnglishFormatSettings();
  return settings;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return FindReservedWord(zet::AnsiUpperCase(name)) < 0;
}

zet::AnsiString Quoted(std::string_view text) {
  zet::AnsiString out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

zet::AnsiString Identifier(std::string_view name) {
  if (IsPlainName(name)) return zet::AnsiString(name);
  if (name.find(']') == std::string_view::npos) return "[" + zet::AnsiString(name) + "]";
  return Quoted(name);
}

bool IsTextType(TZORAdvancedFieldType type) {
  return type == aftChar || type == aftString || type == aftWideChar || type == aftWideString || type == aftGuid ||
         type == aftMemo || type == aftFormattedMemo || type == aftWideMemo;
}

zet::AnsiString Number(long double value) {
  return zet::FloatToStrF(value, zet::ffGeneral, 17, 0, ScriptSettings());
}

// A DEFAULT, MINVALUE or MAXVALUE of a column, as a literal.
zet::AnsiString Literal(const TZORVariant& value, TZORAdvancedFieldType column_type) {
  if (IsTextType(column_type)) {
    // A default given in SQL is kept as its literal in double quotes (inner
    // ones doubled), which reads back as it stands; a plain text is quoted.
    const zet::AnsiString text = value.AsAnsiString();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text;
    return Quoted(text);
  }
  switch (value.DataType()) {
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency:
      return Number(value.AsExtended());
    default:
      break;
  }
  if (value.IsNumericDataType()) return zet::IntToStr(value.AsInt64());
  const zet::AnsiString text = value.AsAnsiString();
  // A word (TRUE, NOW, a number) stands as it is; anything else is quoted.
  return IsPlainName(text) || FindReservedWord(zet::AnsiUpperCase(text)) >= 0 ? text : Quoted(text);
}

std::vector<zet::AnsiString> SplitFields(const zet::AnsiString& list) {
  std::vector<zet::AnsiString> out;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ';' || list[i] == ',') {
      std::string part = list.substr(start, i - start);
      while (!part.empty() && part.front() == ' ') part.erase(part.begin());
      while (!part.empty() && part.back() == ' ') part.pop_back();
      if (!part.empty()) out.push_back(part);
      start = i + 1;
    }
  }
  return out;
}

bool Contains(const std::vector<zet::AnsiString>& upper_list, const zet::AnsiString& name) {
  const zet::AnsiString upper = zet::AnsiUpperCase(name);
  for (const zet::AnsiString& item : upper_list)
    if (zet::AnsiUpperCase(item) == upper) return true;
  return false;
}

zet::AnsiString MimeToBin(std::string_view bytes) {
  return "MimeToBin('" + zet::AnsiString(zorcrypto::MimeEncode(bytes)) + "')";
}

zet::AnsiString ValueText(const zetdb::TField& field, TZORAdvancedFieldType type) {
  if (field.IsNull()) return "NULL";
  switch (type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftGuid:
    case aftMemo:
      return Quoted(field.AsString());
    case aftShortint:
    case aftSmallint:
    case aftInteger:
    case aftLargeint:
    case aftByte:
    case aftWord:
    case aftCardinal:
    case aftAutoInc:
    case aftAutoIncShortint:
    case aftAutoIncSmallint:
    case aftAutoIncInteger:
    case aftAutoIncLargeint:
    case aftAutoIncByte:
    case aftAutoIncWord:
    case aftAutoIncCardinal:
      return zet::IntToStr(field.AsLargeInt());
    case aftSingle:
    case aftDouble:
    case aftExtended:
    case aftCurrency:
      return Number(field.AsFloat());
    case aftDate:
    case aftTime:
    case aftDateTime:
    case aftTimeStamp: {
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
      const zet::TDateTime value = field.AsDateTime();
      if (!zet::TryDecodeDate(value, year, month, day)) year = month = day = 0;
      zet::DecodeTime(value, hour, minute, second, msec);
      if (type == aftDate) return zet::Format("'%.4d-%.2d-%.2d'", {year, month, day});
      if (type == aftTime) return zet::Format("ToDate('%.2d:%.2d:%.2d','HH24:NN:SS')", {hour, minute, second});
      return zet::Format("'%.4d-%.2d-%.2d %.2d:%.2d:%.2d'", {year, month, day, hour, minute, second});
    }
    case aftBoolean:
      return field.AsBoolean() ? "True" : "False";
    case aftBytes:
    case aftVarBytes: {
      const std::vector<uint8_t> bytes = field.AsBytes();
      return MimeToBin(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    default:
      return MimeToBin(field.AsString());
  }
}

}  // namespace

void TZORTable::ExportToSQL(zetdb::TStream& stream) {
  CheckInactive();
  Open();
  try {
    auto write = [&](const zet::AnsiString& text) {
      if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    };
    const TZORExportToSqlOptions& options = ExportToSqlOptions;
    const TZORAdvFieldDefs& fields = AdvFieldDefs();
    const zet::AnsiString table = Identifier(TableName());
    if (options.Structure) {
      if (options.AddDropTable) write("DROP TABLE " + table + ";" + kCrLf);
      write("CREATE TABLE " + table + " (" + kCrLf);
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZORAdvFieldDef& def = fields.Defs(i);
        zet::AnsiString column = i > 0 ? zet::AnsiString(",") + kCrLf : zet::AnsiString();
        column += "  " + Identifier(def.Name);
        column += def.DataType == aftString ? zet::AnsiString(" VARCHAR")
                                            : " " + zet::AnsiString(AdvancedFieldTypeToSqlName(def.DataType));
        if ((IsStringAdvancedFieldType(def.DataType) && def.DataType != aftGuid) ||
            IsBytesAdvancedFieldType(def.DataType))
          column += "(" + zet::IntToStr(def.Size) + ")";
        if (options.BlobSettings && IsBlobAdvancedFieldType(def.DataType)) {
          static const char* const kAlgorithms[] = {"NONE", "ZLIB", "BZIP", "PPM"};
          column += " BLOBBlockSize " + zet::IntToStr(def.BLOBBlockSize);
          column += zet::AnsiString(" BLOBCompressionAlgorithm ") + kAlgorithms[def.BLOBCompressionAlgorithm & 3];
          column += " BLOBCompressionMode " + zet::IntToStr(def.BLOBCompressionMode);
        }
        if (!def.DefaultValue.IsNull()) column += " DEFAULT " + Literal(def.DefaultValue, def.DataType);
        if (def.Required) column += " NOT NULL";
        if (!def.MinValue.IsNull()) column += " MINVALUE " + Literal(def.MinValue, def.DataType);
        if (!def.MaxValue.IsNull()) column += " MAXVALUE " + Literal(def.MaxValue, def.DataType);
        write(column);
      }
      const TZORAdvIndexDefs& indexes = AdvIndexDefs();
      for (int32_t i = 0; i < indexes.Count(); ++i) {
        const TZORAdvIndexDef& index = indexes.Defs(i);
        zet::AnsiString text = zet::AnsiString(", ") + kCrLf;
        if (index.Options & zetdb::ixPrimary)
          text += "  PRIMARY KEY";
        else if (index.Options & zetdb::ixUnique)
          text += "  UNIQUE INDEX";
        else
          text += "  INDEX";
        if (!index.Name.empty()) text += " " + Identifier(index.Name);
        text += " (";
        const std::vector<zet::AnsiString> desc = SplitFields(index.DescFields);
        const std::vector<zet::AnsiString> nocase = SplitFields(index.CaseInsFields);
        bool first = true;
        for (const zet::AnsiString& name : SplitFields(index.Fields)) {
          if (!first) text += ", ";
          first = false;
          text += Identifier(name);
          if (Contains(desc, name)) text += " DESC";
          if (Contains(nocase, name)) text += " NOCASE";
        }
        write(text + ")");
      }
      write(zet::AnsiString(kCrLf) + ");" + kCrLf);
    }
    if (options.Data) {
      zet::AnsiString head = "INSERT INTO " + table + " ";
      if (options.FieldNamesInInserts) {
        head += "(";
        for (int32_t i = 0; i < fields.Count(); ++i)
          head += (i > 0 ? ", " : "") + Identifier(fields.Defs(i).Name);
        head += ") values (";
      } else {
        head += "values (";
      }
      for (First(); !Eof(); Next()) {
        zet::AnsiString line = head;
        for (int32_t i = 0; i < fields.Count(); ++i) {
          const TZORAdvFieldDef& def = fields.Defs(i);
          if (i > 0) line += ", ";
          zetdb::TField* field = FindField(def.Name);
          line += field != nullptr ? ValueText(*field, def.DataType) : zet::AnsiString("NULL");
        }
        write(line + ");" + kCrLf);
      }
    }
    write(kCrLf);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TZORTable::ExportToSQL(const zet::AnsiString& file_name) {
  zetdb::TMemoryStream text;
  ExportToSQL(text);
  zet::File file = zet::File::Open(file_name, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                                   zet::FileDisposition::kCreateAlways);
  const std::string& bytes = text.Bytes();
  file.WriteAt(0, bytes.data(), bytes.size());
  file.SetSize(static_cast<int64_t>(bytes.size()));
}

zet::AnsiString TZORTable::ExportToSQL() {
  zetdb::TMemoryStream text;
  ExportToSQL(text);
  return text.Bytes();
}

}  // namespace zor
