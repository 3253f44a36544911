// Field access: type letters, the tolerant readers and SetFld.
#include "framework/field_access.h"

#include <algorithm>
#include <exception>

#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "framework/file_type.h"
#include "framework/hex_text.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "framework/variant_text.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/field_input.h"
#include "platform/dataset/field_type_names.h"
#include "platform/os/whole_file.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"

namespace zetfw {
namespace {

using zetdb::TFieldType;

// The plain letter of a field type; empty for types the framework does not
// classify.
char16_t PlainLetter(TFieldType type) {
  switch (type) {
    case zetdb::ftString: case zetdb::ftFixedChar: case zetdb::ftWideString: case zetdb::ftFixedWideChar:
      return u's';
    case zetdb::ftSmallint: case zetdb::ftInteger: case zetdb::ftWord:
      return u'i';
    case zetdb::ftBoolean:
      return u'b';
    case zetdb::ftFloat:
      return u'f';
    case zetdb::ftCurrency: case zetdb::ftBCD:
      return u'c';
    case zetdb::ftDate: case zetdb::ftTime: case zetdb::ftDateTime: case zetdb::ftTimeStamp:
      return u'd';
    case zetdb::ftAutoInc:
      return u'a';
    case zetdb::ftBlob:
      return u'x';
    case zetdb::ftMemo: case zetdb::ftWideMemo:
      return u'm';
    default:
      return 0;
  }
}

WideString LetterOf(TFieldType type, int mode) {
  const char16_t plain = PlainLetter(type);
  if (plain == 0) return {};
  char16_t letter = plain;
  if (mode == 0 && (plain == u'i' || plain == u'f' || plain == u'c' || plain == u'a')) letter = u'n';
  if (mode == 1 && plain == u'a') letter = u'i';
  return WideString(1, letter);
}

std::u16string_view LetterSet(TFieldType type) {
  switch (PlainLetter(type)) {
    case u's': return u"s,t";
    case u'i': return u"i,n";
    case u'b': return u"b";
    case u'f': return u"n,f";
    case u'c': return u"c,i,n,f";
    case u'd': return u"d";
    case u'a': return u"i,n,a";
    case u'x': return u"x";
    case u'm': return u"m,t";
    default: return {};
  }
}

TField* FieldByNameOrPosition(const TDataSet* dataset, std::u16string_view field) {
  if (dataset == nullptr) return nullptr;
  if (!IsDigits(field)) return FindFld(dataset, field);
  const int index = StrInt(field);
  if (index < 0 || index >= dataset->FieldCount()) return nullptr;
  return dataset->Fields()[index];
}

// A BLOB of bytes (not a memo): exported as hexadecimal text.
bool IsBinaryBlob(const TField* f) {
  return f != nullptr && f->IsBlob() && f->DataType() != zetdb::ftMemo && f->DataType() != zetdb::ftFmtMemo &&
         f->DataType() != zetdb::ftWideMemo;
}

// The value's text as the user sees it when editing: the content of memos,
// UTF-16 for the wide kinds, the field's own text for the rest.
WideString ValueText(const TField& f) {
  if (f.OnGetText) return zet::AnsiToWide(f.DisplayText());
  if (f.IsBlob() || zetdb::IsWideTextKind(f.DataType())) return f.AsWideString();
  return zet::AnsiToWide(f.Text());
}

int FieldDefPrecision(const TDataSet& ds, const TField& f) {
  const zetdb::TFieldDef* def = const_cast<TDataSet&>(ds).FieldDefs().FindDef(f.FieldName());
  return def != nullptr ? def->Precision() : 0;
}

WideString BlobHexOf(const TField& f) {
  const auto* blob = dynamic_cast<const zetdb::TBlobField*>(&f);
  if (blob == nullptr || f.IsNull()) return {};
  return zet::AnsiToWide(BytesToHex(blob->BlobBytes()));
}

// The memo's line separator in a typed value: "," stands for TAB and ";"
// for "|", so a plain list of words stays one line.
WideString MemoLines(const WideString& text) {
  WideString sep = GetSep(text);
  if (sep == u",") sep = u"\t";
  if (sep == u";") sep = u"|";
  return ReplaceAll(text, sep, kLineBreak);
}

}  // namespace

TField* FindFld(const TDataSet* dataset, std::u16string_view name) {
  if (dataset == nullptr || name.empty()) return nullptr;
  return dataset->FindField(zet::WideToAnsi(name));
}

WideString TypeLetter(const TDataSet* dataset, std::u16string_view field, int mode) {
  const TField* f = FieldByNameOrPosition(dataset, field);
  return f == nullptr ? WideString() : LetterOf(f->DataType(), mode);
}

bool IsType(const TDataSet* dataset, std::u16string_view field, std::u16string_view letters) {
  return IsType(FieldByNameOrPosition(dataset, field), letters);
}

bool IsType(const TField* f, std::u16string_view letters) {
  if (f == nullptr) return false;
  const WideString wanted = zet::WideLowerCase(letters);
  if (wanted.size() > 1) {
    const WideString type_name = zet::WideLowerCase(zet::AnsiToWide(zetdb::FieldTypeIdentifier(f->DataType())));
    if (type_name.find(wanted) != WideString::npos) return true;
    if (wanted.find(u',') == WideString::npos) return false;
  }
  return InList(wanted, LetterSet(f->DataType()), false, u",");
}

Variant FldVar(const TDataSet* dataset, std::u16string_view field) {
  Variant result = Variant(zet::AnsiString());
  try {
    const TField* f = FindFld(dataset, field);
    if (f == nullptr) return result;
    if (f->IsNull()) {
      const WideString letter = LetterOf(f->DataType(), 0);
      if (letter == u"n" || letter == u"d") result = Variant(0);
      if (letter == u"b") result = Variant(false);
      return result;
    }
    result = f->Value();
  } catch (const std::exception&) {
  }
  return result;
}

WideString FldStr(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    if (f == nullptr || f->IsNull()) return {};
    return f->AsWideString();
  } catch (const std::exception&) {
    return {};
  }
}

int32_t FldInt(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

double FldFloat(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    return f == nullptr || f->IsNull() ? 0 : f->AsFloat();
  } catch (const std::exception&) {
    return 0;
  }
}

WideString FldText(const TDataSet* dataset, std::u16string_view field, std::u16string_view quote) {
  return FldText(dataset, FindFld(dataset, field), quote);
}

WideString FldText(const TDataSet* dataset, const TField* f, std::u16string_view quote) {
  WideString text;
  try {
    if (f == nullptr || f->IsNull()) return {};
    if (IsBinaryBlob(f)) {
      const WideString hex = BlobHexOf(*f);
      return hex.empty() ? WideString() : u"0x" + hex;
    }
    text = ValueText(*f);
    const char16_t plain = PlainLetter(f->DataType());
    if (!quote.empty() && (plain == u's' || plain == u'm')) {  // IsType "t"
      text = WideString(quote) + ReplaceAll(text, quote, WideString(quote) + WideString(quote)) + WideString(quote);
    }
    if (plain == u'c') {
      text = zet::AnsiToWide(zet::FormatFloat("0.00", f->AsFloat()));
    } else if (f->DataType() == zetdb::ftFloat && dataset != nullptr) {
      const int precision = FieldDefPrecision(*dataset, *f);
      if (precision > 0) {
        // The value itself, not its text: a float field shows only
        // `precision` significant digits, which would cut 3.14159 to 3.1.
        const std::string format = "0." + std::string(static_cast<size_t>(std::min(precision, 18)), '0');
        text = zet::AnsiToWide(zet::FormatFloat(format, f->AsFloat()));
      }
    }
  } catch (const std::exception&) {
  }
  return text;
}

namespace {

// What SetFld stores, read from its value before any record is touched.
struct FldInput {
  WideString letter;  // empty: a field SetFld does not handle
  WideString text;    // the value's text (framing quotes of a typed value taken off)
  Variant value;      // what the field is given
  bool clear = false;
};

// A number's text, read as the entry fields read it (zetdb::NumberFieldValue):
// a text that reads two ways is refused, and a file's text that is no
// number. A typed text the entry fields do not read keeps its tolerant
// reading (a leading number before a unit, "'" grouping whatever the
// settings), unless it holds both "," and ".", which that reading would
// take for the wrong number ("1,234.50" under German settings as 1.234),
// or no digit at all, which that reading would take for 0 ("zehn").
Variant NumberValue(const TField& f, const WideString& text, SetFldMode mode) {
  const zet::AnsiString typed = zet::WideToAnsi(text);
  zetdb::NumberFieldText(&f, typed);
  const bool both = text.find(u',') != WideString::npos && text.find(u'.') != WideString::npos;
  const bool digit = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (mode == SetFldMode::kStored || both || !digit) return zetdb::NumberFieldValue(&f, typed);
  try {
    return zetdb::NumberFieldValue(&f, typed);
  } catch (const zetdb::EDatabaseError&) {
    return Variant(static_cast<double>(StrFloatLocal(text)));
  }
}

FldInput ReadFldInput(const TField& f, const Variant& value, SetFldMode mode) {
  FldInput in;
  const WideString letter = LetterOf(f.DataType(), 0);
  if (letter.empty() || WideString(u"snbdmx").find(letter) == WideString::npos) return in;
  in.letter = letter;
  in.text = VarText(value);
  in.value = value;
  WideString& s = in.text;
  if (mode == SetFldMode::kTyped && s.size() >= 2 && s.front() == u'"' && s.back() == u'"') {
    s = s.substr(1, s.size() - 2);
    in.value = Variant(s);
  }
  // A field whose program reads its text gets it as it is, but never with
  // a character it cannot keep.
  if (f.OnSetText || letter == u"s" || letter == u"m") zetdb::CheckStorable(&f, s);
  if (f.OnSetText) return in;
  WideString converted_text = s;
  switch (letter[0]) {
    case u'n':
      if (!s.empty()) in.value = value.IsNumeric() ? Variant(value.ToDouble()) : NumberValue(f, s, mode);
      break;
    case u'b':
      in.value = Variant(StrBool(s));
      break;
    case u'd': {
      // 0 is "nothing readable", unless the text reads as exactly 0 (a
      // midnight time, or the base date itself), which stays a value.
      zet::TDateTime t = StrDateTime(s);
      zet::TDateTime strict = 0;
      const auto fs = zet::GetFormatSettings();
      const bool zero = t == 0 && (TryStrToDateTime(TrimText(s), &strict, *fs) ||
                                   TryStrToTime(TrimText(s), &strict, *fs)) && strict == 0;
      if (t == 0 && !zero) converted_text.clear();
      in.value = Variant::Date(t);
      break;
    }
    case u'm':
      if (mode == SetFldMode::kTyped) converted_text = MemoLines(s);
      in.value = Variant(converted_text);
      break;
    default:
      break;
  }
  in.clear = s.empty() || converted_text.empty();
  return in;
}

}  // namespace

bool SetFld(TDataSet* dataset, std::u16string_view field, const Variant& value, SetFldMode mode) {
  return SetFld(dataset, FindFld(dataset, field), value, mode);
}

bool SetFld(TDataSet* dataset, TField* f, const Variant& value, SetFldMode mode) {
  try {
    return StoreFld(dataset, f, value, mode);
  } catch (const std::exception&) {
    return false;
  }
}

void CheckFld(const TField* field, const Variant& value, SetFldMode mode) {
  if (field != nullptr) ReadFldInput(*field, value, mode);
}

bool StoreFld(TDataSet* dataset, TField* f, const Variant& value, SetFldMode mode) {
  if (f == nullptr || f->DataSet() != dataset) return false;
  const FldInput in = ReadFldInput(*f, value, mode);
  if (in.letter.empty()) return false;
  if (f->OnSetText) {
    f->SetText(zet::WideToAnsi(in.text));
    return false;
  }
  if (!DBCmd(dataset, u"edit", 0)) return false;
  if (in.clear) {
    f->Clear();
    return true;
  }
  if (in.letter == u"x" && (in.text.starts_with(u"0x") || in.text.starts_with(u"0X"))) {
    static_cast<zetdb::TBlobField*>(f)->SetBlobBytes(HexToBytes(zet::WideToAnsi(in.text)));
    return true;
  }
  f->SetValue(in.value);
  return true;
}

int64_t BlobSize(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    const auto* blob = dynamic_cast<const zetdb::TBlobField*>(f);
    if (!IsBinaryBlob(f) || f->IsNull()) return 0;
    return blob->BlobSize();
  } catch (const std::exception&) {
    return 0;
  }
}

WideString BlobType(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    const auto* blob = dynamic_cast<const zetdb::TBlobField*>(f);
    if (!IsBinaryBlob(f) || f->IsNull()) return {};
    return FileType(std::string_view(blob->BlobBytes()).substr(0, 12));
  } catch (const std::exception&) {
    return {};
  }
}

std::string BlobHex(const TDataSet* dataset, std::u16string_view field) {
  try {
    const TField* f = FindFld(dataset, field);
    if (!IsBinaryBlob(f)) return {};
    return zet::WideToAnsi(BlobHexOf(*f));
  } catch (const std::exception&) {
    return {};
  }
}

bool HexToBlob(std::u16string_view hex, TDataSet* dataset, std::u16string_view field) {
  auto* blob = dynamic_cast<zetdb::TBlobField*>(FindFld(dataset, field));
  if (!IsBinaryBlob(blob)) return false;
  blob->SetBlobBytes(HexToBytes(zet::WideToAnsi(hex)));
  return true;
}

bool BlobToFile(const TDataSet* dataset, std::u16string_view field, std::u16string_view file) {
  const TField* f = FindFld(dataset, field);
  const auto* blob = dynamic_cast<const zetdb::TBlobField*>(f);
  if (!IsBinaryBlob(f) || f->IsNull()) return false;
  zet::WriteWholeFile(zet::WideToUtf8(file), blob->BlobBytes());
  return true;
}

bool FileToBlob(TDataSet* dataset, std::u16string_view field, std::u16string_view file) {
  auto* blob = dynamic_cast<zetdb::TBlobField*>(FindFld(dataset, field));
  if (!IsBinaryBlob(blob)) return false;
  if (file.empty()) {
    if (!DBCmd(dataset, u"edit", 0)) return false;
    blob->Clear();
    return true;
  }
  // The file is read before the record changes, so a missing file leaves
  // the record as it was.
  const std::string bytes = zet::ReadWholeFile(zet::WideToUtf8(file), int64_t{1} << 31);
  if (!DBCmd(dataset, u"editadd", 0)) return false;
  blob->SetBlobBytes(bytes);
  return true;
}

}  // namespace zetfw
