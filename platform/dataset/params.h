// TParams: the named parameters of a query, and ParseSQL, which finds them
// in SQL text.
//
// A TParam holds a name, a field type, a parameter type and a Variant
// value. The typed setters (SetAsString, SetAsInteger ...) set the type
// with the value; SetValue sets the type from the value's kind when the
// parameter has none yet. A parameter is Bound once it received a value.
//
// ParseSQL(sql, create) returns the SQL text with every parameter replaced
// by "?" and, with `create`, fills the list with one parameter per
// occurrence, in order (a name used twice gives two parameters). A
// parameter is ":" followed by a name; the name ends at a blank, a line
// break or one of , ; ( ) = < > + - * / | ? : . (where the engine's SQL
// lexer ends it), or is quoted (":"name with blanks"", ":'x'", ":[x]").
// "::" stands for one literal colon. Text between matching single quotes,
// double quotes or back-quotes is left alone.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/types/field_type.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TComponent;
class TField;
class TParams;
class TReader;
class TWriter;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  explicit TParam(TParams* owner, zet::AnsiString name = {}, TParamType type = ptUnknown)
      : owner_(owner), name_(std::move(name)), param_type_(type) {}

  const zet::AnsiString& Name() const { return name_; }
  void SetName(const zet::AnsiString& name) { name_ = name; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType type) { param_type_ = type; }
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

  bool IsNull() const { return value_.IsClear(); }
  // Null value, type kept.
  void Clear() { value_ = Variant::Null(); }

  const Variant& Value() const { return value_; }
  void SetValue(const Variant& v);

  // Null reads as empty text, 0, false.
  zet::AnsiString AsString() const { return VarToStr(value_); }
  zet::WideString AsWideString() const { return VarToWideStr(value_); }
  int32_t AsInteger() const { return IsNull() ? 0 : value_.ToInt32(); }
  int64_t AsLargeInt() const { return IsNull() ? 0 : value_.ToInt64(); }
  double AsFloat() const { return IsNull() ? 0 : value_.ToDouble(); }
  Currency AsCurrency() const { return IsNull() ? Currency{} : value_.ToCurrency(); }
  bool AsBoolean() const { return !IsNull() && value_.ToBool(); }
  zet::TDateTime AsDateTime() const { return IsNull() ? 0 : value_.ToDateTime(); }
  std::vector<uint8_t> AsBytes() const { return IsNull() ? std::vector<uint8_t>() : value_.ToBytes(); }
  zet::AnsiString AsMemo() const { return AsString(); }

  void SetAsString(const zet::AnsiString& v);
  void SetAsWideString(const zet::WideString& v) { Set(ftWideString, Variant(v)); }
  void SetAsInteger(int32_t v) { Set(ftInteger, Variant(v)); }
  void SetAsSmallInt(int16_t v) { Set(ftSmallint, Variant::Smallint(v)); }
  void SetAsWord(uint16_t v) { Set(ftWord, Variant::Word(v)); }
  void SetAsLargeInt(int64_t v) { Set(ftLargeint, Variant(v)); }
  void SetAsFloat(double v) { Set(ftFloat, Variant(v)); }
  void SetAsCurrency(Currency v) { Set(ftCurrency, Variant(v)); }
  void SetAsBoolean(bool v) { Set(ftBoolean, Variant(v)); }
  void SetAsDate(zet::TDateTime v) { Set(ftDate, Variant::Date(v)); }
  void SetAsTime(zet::TDateTime v) { Set(ftTime, Variant::Date(v)); }
  void SetAsDateTime(zet::TDateTime v) { Set(ftDateTime, Variant::Date(v)); }
  void SetAsMemo(const zet::AnsiString& v) { Set(ftMemo, Variant(v)); }
  void SetAsBlob(const std::vector<uint8_t>& v) { Set(ftBlob, Variant::Bytes(v)); }

  // Name, type and value of the field.
  void AssignField(const TField& field);
  // Type of the field, the given value.
  void AssignFieldValue(const TField& field, const Variant& value);
  // Everything of another parameter.
  void Assign(const TParam& source);

 private:
  void Set(TFieldType type, Variant v);

  TParams* owner_;
  zet::AnsiString name_;
  TFieldType data_type_ = ftUnknown;
  TParamType param_type_;
  Variant value_;
  int size_ = 0;
  bool bound_ = false;
};

class TParams {
 public:
  // `owner` names the component in error messages (may be null).
  explicit TParams(TComponent* owner = nullptr) : owner_(owner) {}
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& Items(int index) const;
  TParam& operator[](int index) const { return Items(index); }

  TParam& Add();
  TParam& CreateParam(TFieldType type, const zet::AnsiString& name, TParamType param_type);
  void Delete(int index);
  void Clear() { items_.clear(); }

  // The first parameter of that name (ignoring ASCII case), or null.
  TParam* FindParam(std::string_view name) const;
  TParam& ParamByName(std::string_view name) const;  // "Parameter '%s' not found"

  // Copies every parameter of `source`.
  void Assign(const TParams& source);
  // Gives each parameter of `source` to the parameter of the same name here.
  void AssignValues(const TParams& source);

  zet::AnsiString ParseSQL(std::string_view sql, bool do_create);

  // Same count, and pairwise the same name, types and value.
  bool IsEqual(const TParams& other) const;
  // The list as a stored collection: vaCollection, then per parameter a list
  // of its properties (Name, DataType, ParamType, Value, Bound), then the end
  // marker. ReadCollection starts after the vaCollection tag and replaces
  // the list.
  void WriteCollection(TWriter& writer) const;
  void ReadCollection(TReader& reader);

 private:
  TComponent* owner_;
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace zetdb
