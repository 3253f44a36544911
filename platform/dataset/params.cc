// Parameters and the SQL parameter scanner.
#include "platform/dataset/params.h"

#include "platform/dataset/component.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/filer.h"

namespace zetdb {
namespace {

// Keeps a query's parameters and finds them in SQL text. ParseSQL copies the text with a question
// mark for each parameter and can rebuild the list in the same order, so list positions match the
// marks. Values then arrive through the setters, which keep type, value and bound flag together,
// or from another list by name. The list can also be written to a stream and read back.
TFieldType TypeOfVariant(const Variant& v) {
  switch (v.Type()) {
    case VarType::kSmallint: return ftSmallint;
    case VarType::kInteger: return ftInteger;
    case VarType::kByte:
    case VarType::kWord: return ftWord;
    // An unsigned 32-bit value can exceed the range of ftInteger, so it takes the 64-bit type.
    case VarType::kLongWord:
    case VarType::kInt64: return ftLargeint;
    case VarType::kDouble: return ftFloat;
    case VarType::kCurrency: return ftCurrency;
    case VarType::kDate: return ftDateTime;
    case VarType::kBoolean: return ftBoolean;
    case VarType::kString: return ftString;
    case VarType::kOleStr: return ftWideString;
    case VarType::kBytes: return ftBlob;
    default: return ftUnknown;
  }
}

// The ending character is not part of the name: ":t.id" names t, and ".id" is copied as ordinary
// text.
bool IsNameEnd(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case ',': case ';': case '(': case ')': case '=':
    case '<': case '>': case '+': case '-': case '*': case '/': case '|': case '?': case ':': case '.':
      return true;
    default:
      return false;
  }
}

bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

}  // namespace

void TParam::SetValue(const Variant& v) {
  // A null value maps to ftUnknown, so the type stays open until a later value settles it.
  if (data_type_ == ftUnknown) data_type_ = TypeOfVariant(v);
  value_ = v;
  // Only an empty variant unbinds the parameter; null counts as a value.
  bound_ = !v.IsEmpty();
}

void TParam::Set(TFieldType type, Variant v) {
  data_type_ = type;
  value_ = std::move(v);
  bound_ = true;
}

// ftFixedChar is kept; any other type, ftMemo included, becomes ftString.
void TParam::SetAsString(const zet::AnsiString& v) {
  Set(data_type_ == ftFixedChar ? ftFixedChar : ftString, Variant(v));
}

void TParam::AssignField(const TField& field) {
  name_ = field.FieldName();
  AssignFieldValue(field, field.Value());
}

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
  data_type_ = field.DataType();
  value_ = value;
  bound_ = true;
}

void TParam::Assign(const TParam& source) {
  if (&source == this) return;
  name_ = source.name_;
  data_type_ = source.data_type_;
  // A parameter type that is already known is kept, so taking over values does not turn an output
  // parameter into an input one. The owner is not copied either.
  if (param_type_ == ptUnknown) param_type_ = source.param_type_;
  value_ = source.value_;
  size_ = source.size_;
  bound_ = source.bound_;
}

TParam& TParams::Items(int index) const {
  if (index < 0 || index >= Count()) DatabaseError("List index out of bounds", owner_);
  return *items_[static_cast<size_t>(index)];
}

TParam& TParams::Add() {
  items_.push_back(std::make_unique<TParam>(this));
  return *items_.back();
}

TParam& TParams::CreateParam(TFieldType type, const zet::AnsiString& name, TParamType param_type) {
  TParam& p = Add();
  p.SetName(name);
  p.SetDataType(type);
  p.SetParamType(param_type);
  return p;
}

void TParams::Delete(int index) {
  // Called only for its range check, which raises the error before erase could get a bad position.
  Items(index);
  items_.erase(items_.begin() + index);
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : items_) {
    if (SameName(p->Name(), name)) return p.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (p == nullptr) DatabaseErrorFmt(msg::kParameterNotFound, {name}, owner_);
  return *p;
}

void TParams::Assign(const TParams& source) {
  // Without this test, assigning a list to itself would clear the source before it is copied.
  if (&source == this) return;
  items_.clear();
  for (const auto& p : source.items_) {
    auto copy = std::make_unique<TParam>(this);
    copy->SetParamType(p->ParamType());
    copy->Assign(*p);
    items_.push_back(std::move(copy));
  }
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& p : source.items_) {
    TParam* mine = FindParam(p->Name());
    // Names missing here are skipped, and the pointer test leaves a parameter alone when it is its
    // own source.
    if (mine != nullptr && mine != p.get()) mine->Assign(*p);
  }
}

// Copies character by character, switching on quotes and colons. "a = :x and b = ':y'" becomes "a
// = ? and b = ':y'" with one parameter, x. Without do_create the list is left untouched.
zet::AnsiString TParams::ParseSQL(std::string_view sql, bool do_create) {
  if (do_create) Clear();
  zet::AnsiString out;
  // Enough for the whole result: a parameter takes at least two characters and becomes one, and
  // nothing else grows.
  out.reserve(sql.size());
  char quote = 0;  // the quote that opened the literal we are in
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (quote != 0) {
      out.push_back(c);
      // A doubled quote inside a literal closes it and reopens it at once, so the text still comes
      // through unchanged.
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (IsQuote(c)) {
      quote = c;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c != ':') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      // "::" is one literal colon.
      out.push_back(':');
      i += 2;
      continue;
    }
    // A parameter name, quoted or plain.
    size_t start = i + 1;
    zet::AnsiString name;
    if (start < sql.size() && (sql[start] == '"' || sql[start] == '\'' || sql[start] == '[')) {
      const char close = sql[start] == '[' ? ']' : sql[start];
      const size_t end = sql.find(close, start + 1);
      // Without a closing mark the name takes the rest of the text and the scan ends. For ":[ab]"
      // the mark is at 4, the name is "ab" and scanning resumes at 5.
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      name.assign(sql.substr(start + 1, stop - start - 1));
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else {
      size_t end = start;
      while (end < sql.size() && !IsNameEnd(sql[end]) && !IsQuote(sql[end])) ++end;
      // This is how ":=" passes through unchanged: the equals sign ends the name before it begins.
      if (end == start) {
        // A lone colon names nothing.
        out.push_back(':');
        ++i;
        continue;
      }
      name.assign(sql.substr(start, end - start));
      i = end;
    }
    if (do_create) Add().SetName(name);
    out.push_back('?');
  }
  return out;
}

bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& a = Items(i);
    const TParam& b = other.Items(i);
    // Names must match in case here, unlike in FindParam. Types are compared beside values, so an
    // integer 1 and a floating-point 1 differ.
    if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.ParamType() != b.ParamType() ||
        a.Value().Type() != b.Value().Type() || a.Value() != b.Value()) {
      return false;
    }
  }
  return true;
}

// Bound must follow Value, because reading a value sets the flag again and the stored flag has to
// win.
void TParams::WriteCollection(TWriter& writer) const {
  writer.WriteValue(vaCollection);
  for (const auto& p : items_) {
    writer.WriteListBegin();
    writer.WritePropName("Name");
    writer.WriteString(p->Name());
    writer.WritePropName("DataType");
    writer.WriteInteger(p->DataType());
    writer.WritePropName("ParamType");
    writer.WriteInteger(p->ParamType());
    writer.WritePropName("Value");
    writer.WriteVariant(p->Value());
    writer.WritePropName("Bound");
    writer.WriteBoolean(p->Bound());
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
}

void TParams::ReadCollection(TReader& reader) {
  // Filled apart from items_, so an error while reading leaves the current list as it was.
  std::vector<std::unique_ptr<TParam>> items;
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    auto param = std::make_unique<TParam>(this);
    while (!reader.EndOfList()) {
      const zet::AnsiString name = reader.ReadPropName();
      if (name == "Name") {
        param->SetName(reader.ReadString());
      } else if (name == "DataType") {
        const int64_t type = reader.ReadInteger();
        // Checked before the cast, so a damaged stream cannot produce a type outside the
        // enumeration's range.
        if (type < 0 || type >= kFieldTypeCount) throw EStreamError("Invalid property value");
        param->SetDataType(static_cast<TFieldType>(type));
      } else if (name == "ParamType") {
        const int64_t type = reader.ReadInteger();
        if (type < ptUnknown || type > ptResult) throw EStreamError("Invalid property value");
        param->SetParamType(static_cast<TParamType>(type));
      } else if (name == "Value") {
        // The stored type stays: SetValue would take the value's kind.
        const TFieldType type = param->DataType();
        param->SetValue(reader.ReadVariant());
        param->SetDataType(type);
      } else if (name == "Bound") {
        param->SetBound(reader.ReadBoolean());
      } else {
        throw EStreamError("Property " + name + " does not exist");
      }
    }
    items.push_back(std::move(param));
  }
  items_ = std::move(items);
}

}  // namespace zetdb
