// Variant: the tagged value in which field values, parameter
// values, Locate keys and Lookup results travel.
//
// Kinds: Empty (never assigned), Null (no value), the integer kinds
// (Smallint, Integer, Byte, Word, LongWord, Int64), Double, Currency (a
// 64-bit count of ten-thousandths), Date (a TDateTime), Boolean, String
// (single-byte 1252 text), OleStr (UTF-16 text), Bytes (an array of bytes)
// and Array (an array of variants).
//
// Conversions: numbers, dates and booleans convert
// among each other (True is -1); text converts to a number, date or
// boolean with the user's format settings; Null converts to nothing (except
// through VarToStr, which gives an empty text) and raises EVariantError
// "Could not convert variant of type (Null) into type (Double)". Numbers
// become integers by rounding half to even, with a range check.
//
// Equality (operator==): Null equals only Null and Empty only Empty; two
// texts compare exactly; a text and a number compare as numbers when the
// text reads as one (otherwise they differ); numbers, dates and booleans
// compare by value; bytes and arrays element by element.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetdb {

// Money as the currency fields keep it: value x 10000 in 64 bits.
struct Currency {
  int64_t scaled = 0;

  static Currency FromDouble(double value);  // rounds half to even; EConvertError when out of range
  static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

enum class VarType : uint8_t {
  kEmpty,
  kNull,
  kSmallint,
  kInteger,
  kDouble,
  kCurrency,
  kDate,
  kOleStr,
  kBoolean,
  kByte,
  kWord,
  kLongWord,
  kInt64,
  kString,
  kBytes,
  kArray,
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(int v) : type_(VarType::kInteger), i_(v) {}
  Variant(long v) : type_(VarType::kInt64), i_(v) {}
  Variant(long long v) : type_(VarType::kInt64), i_(v) {}
  Variant(double v) : type_(VarType::kDouble), d_(v) {}
  Variant(bool v) : type_(VarType::kBoolean), i_(v ? 1 : 0) {}
  Variant(Currency v) : type_(VarType::kCurrency), i_(v.scaled) {}
  Variant(const char* v) : type_(VarType::kString), s_(v ? v : "") {}
  Variant(zet::AnsiString v) : type_(VarType::kString), s_(std::move(v)) {}
  Variant(const char16_t* v) : type_(VarType::kOleStr), w_(v ? v : u"") {}
  Variant(zet::WideString v) : type_(VarType::kOleStr), w_(std::move(v)) {}

  static Variant Null();
  static Variant Smallint(int16_t v);
  static Variant Byte(uint8_t v);
  static Variant Word(uint16_t v);
  static Variant LongWord(uint32_t v);
  static Variant Date(zet::TDateTime v);
  static Variant Bytes(std::vector<uint8_t> bytes);
  static Variant Array(std::vector<Variant> elements);
  static Variant Array(std::initializer_list<Variant> elements);

  VarType Type() const { return type_; }
  bool IsNull() const { return type_ == VarType::kNull; }
  bool IsEmpty() const { return type_ == VarType::kEmpty; }
  // Null or Empty: "no value" for most purposes.
  bool IsClear() const { return type_ == VarType::kNull || type_ == VarType::kEmpty; }
  bool IsArray() const { return type_ == VarType::kArray; }
  bool IsText() const { return type_ == VarType::kString || type_ == VarType::kOleStr; }
  bool IsNumeric() const;  // integer kinds, Double, Currency

  // Conversions; EVariantError when impossible.
  int32_t ToInt32() const;
  int64_t ToInt64() const;
  double ToDouble() const;
  Currency ToCurrency() const;
  zet::TDateTime ToDateTime() const;
  bool ToBool() const;
  zet::AnsiString ToString() const;
  zet::WideString ToWideString() const;
  std::vector<uint8_t> ToBytes() const;

  // Elements of an Array (empty for other kinds).
  const std::vector<Variant>& Elements() const { return a_; }
  size_t ArrayLength() const { return a_.size(); }
  const Variant& operator[](size_t i) const { return a_.at(i); }

  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

  // The name of a kind, as messages show it: "Empty", "Null", "Integer",
  // "Double", "String", "OleStr", "Array Byte" ...
  static const char* TypeName(VarType type);

 private:
  [[noreturn]] void CastError(VarType to) const;

  VarType type_ = VarType::kEmpty;
  int64_t i_ = 0;
  double d_ = 0;
  zet::AnsiString s_;
  zet::WideString w_;
  std::vector<uint8_t> b_;
  std::vector<Variant> a_;
};

// The text of a variant; Null and Empty give an empty text.
zet::AnsiString VarToStr(const Variant& v);
zet::WideString VarToWideStr(const Variant& v);

}  // namespace zetdb
