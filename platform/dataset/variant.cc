// Variant conversions and equality.
#include "platform/dataset/variant.h"

#include <cmath>

#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/number_text.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// These six kinds hold their plain value in i_. Boolean and Currency also use i_ but are left out,
// because there it means 0 or 1, or a count of ten-thousandths.
bool IsIntegerKind(VarType t) {
  switch (t) {
    case VarType::kSmallint:
    case VarType::kInteger:
    case VarType::kByte:
    case VarType::kWord:
    case VarType::kLongWord:
    case VarType::kInt64:
      return true;
    default:
      return false;
  }
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds ASCII letters only, independent of the locale; other bytes must match exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Currency Currency::FromDouble(double value) {
  // In the default rounding mode ties go to the even neighbour: 0.03125 scales to 312.5 and is
  // kept as 312, while 0.09375 scales to 937.5 and is kept as 938.
  const double scaled = std::nearbyint(value * 10000.0);
  // The upper bound is exclusive because 2^63 itself does not fit in int64_t, while -2^63 does.
  // Checking first matters, since casting an out-of-range double is undefined.
  if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0) {
    throw EConvertError(FormatMessage(msg::kInvalidFloat, {FloatToStr(value)}));
  }
  return Currency{static_cast<int64_t>(scaled)};
}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::kNull;
  return v;
}

Variant Variant::Smallint(int16_t x) {
  // Goes through the int constructor, which stores the value in i_ and tags it Integer; the tag is
  // then narrowed. The other small integer kinds work the same way.
  Variant v(static_cast<int>(x));
  v.type_ = VarType::kSmallint;
  return v;
}

Variant Variant::Byte(uint8_t x) {
  Variant v(static_cast<int>(x));
  v.type_ = VarType::kByte;
  return v;
}

Variant Variant::Word(uint16_t x) {
  Variant v(static_cast<int>(x));
  v.type_ = VarType::kWord;
  return v;
}

Variant Variant::LongWord(uint32_t x) {
  // Widened to 64 bits so that values above INT32_MAX, such as 4294967295, stay positive.
  Variant v(static_cast<int64_t>(x));
  v.type_ = VarType::kLongWord;
  return v;
}

Variant Variant::Date(zet::TDateTime x) {
  Variant v(x);
  v.type_ = VarType::kDate;
  return v;
}

Variant Variant::Bytes(std::vector<uint8_t> bytes) {
  Variant v;
  v.type_ = VarType::kBytes;
  v.b_ = std::move(bytes);
  return v;
}

Variant Variant::Array(std::vector<Variant> elements) {
  Variant v;
  v.type_ = VarType::kArray;
  v.a_ = std::move(elements);
  return v;
}

Variant Variant::Array(std::initializer_list<Variant> elements) {
  // The explicit vector selects the other overload; passing the list on directly would call this
  // one again.
  return Array(std::vector<Variant>(elements));
}

bool Variant::IsNumeric() const {
  return IsIntegerKind(type_) || type_ == VarType::kDouble || type_ == VarType::kCurrency;
}

const char* Variant::TypeName(VarType type) {
  switch (type) {
    case VarType::kEmpty: return "Empty";
    case VarType::kNull: return "Null";
    case VarType::kSmallint: return "Smallint";
    case VarType::kInteger: return "Integer";
    case VarType::kDouble: return "Double";
    case VarType::kCurrency: return "Currency";
    case VarType::kDate: return "Date";
    case VarType::kOleStr: return "OleStr";
    case VarType::kBoolean: return "Boolean";
    case VarType::kByte: return "Byte";
    case VarType::kWord: return "Word";
    case VarType::kLongWord: return "LongWord";
    case VarType::kInt64: return "Int64";
    case VarType::kString: return "String";
    case VarType::kBytes: return "Array Byte";
    case VarType::kArray: return "Array Variant";
  }
  // Reached only by a value outside the enumeration, as every kind has its own case.
  return "Unknown";
}

// Never returns, which is why the conversions can end with a call to it and no return statement.
void Variant::CastError(VarType to) const {
  throw EVariantError(FormatMessage(msg::kInvalidVarCast, {TypeName(type_), TypeName(to)}));
}

double Variant::ToDouble() const {
  if (IsIntegerKind(type_) || type_ == VarType::kBoolean) {
    // True is stored as 1 but converts to -1, so i_ must not be handed out directly for a Boolean.
    return type_ == VarType::kBoolean ? (i_ ? -1.0 : 0.0) : static_cast<double>(i_);
  }
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kDouble:
    case VarType::kDate: return d_;
    case VarType::kCurrency: return Currency::FromScaled(i_).ToDouble();
    case VarType::kString:
    case VarType::kOleStr: {
      double v = 0;
      // Wide text is narrowed first, so both text kinds go through the same parser.
      const zet::AnsiString s = type_ == VarType::kString ? s_ : zet::WideToAnsi(w_);
      if (TryStrToFloat(s, v)) return v;
      break;
    }
    // Null, Bytes and Array have no number and end in the cast error.
    default: break;
  }
  CastError(VarType::kDouble);
}

int64_t Variant::ToInt64() const {
  if (IsIntegerKind(type_)) return i_;
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kBoolean: return i_ ? -1 : 0;
    case VarType::kCurrency: return RoundToInt64(Currency::FromScaled(i_).ToDouble());
    case VarType::kDouble:
    case VarType::kDate:
      try {
        return RoundToInt64(d_);
      } catch (const EConvertError&) {
        // Leaves the switch for CastError, so a value out of range surfaces as EVariantError like
        // every other failed conversion.
        break;
      }
    case VarType::kString:
    case VarType::kOleStr: {
      const zet::AnsiString s = type_ == VarType::kString ? s_ : zet::WideToAnsi(w_);
      int64_t v = 0;
      // Integer parsing is tried first because a double cannot hold every 64-bit integer:
      // 9007199254740993 would come back as 9007199254740992. Text with a fraction then takes the
      // floating-point path and is rounded.
      if (TryStrToInt64(s, v)) return v;
      double d = 0;
      if (TryStrToFloat(s, d)) {
        try {
          return RoundToInt64(d);
        } catch (const EConvertError&) {
        }
      }
      break;
    }
    default: break;
  }
  CastError(VarType::kInt64);
}

int32_t Variant::ToInt32() const {
  int64_t v = 0;
  try {
    v = ToInt64();
  } catch (const EVariantError&) {
    // Raised again so that the message names Integer, the kind the caller asked for, instead of
    // Int64.
    CastError(VarType::kInteger);
  }
  if (v < INT32_MIN || v > INT32_MAX) CastError(VarType::kInteger);
  return static_cast<int32_t>(v);
}

Currency Variant::ToCurrency() const {
  if (type_ == VarType::kCurrency) return Currency::FromScaled(i_);
  if (IsIntegerKind(type_)) {
    // Tested before multiplying, as the product could overflow: the largest whole amount accepted
    // is 922337203685477.
    if (i_ > INT64_MAX / 10000 || i_ < INT64_MIN / 10000) CastError(VarType::kCurrency);
    return Currency::FromScaled(i_ * 10000);
  }
  double d = 0;
  try {
    d = ToDouble();
    return Currency::FromDouble(d);
  } catch (const Exception&) {
    // Covers both unreadable text and an amount outside the range of FromDouble, reporting either
    // as a failed cast to Currency.
    CastError(VarType::kCurrency);
  }
}

zet::TDateTime Variant::ToDateTime() const {
  switch (type_) {
    case VarType::kDate:
    case VarType::kDouble: return d_;
    case VarType::kEmpty: return 0;
    case VarType::kCurrency: return Currency::FromScaled(i_).ToDouble();
    case VarType::kString:
    case VarType::kOleStr: {
      const zet::AnsiString s = type_ == VarType::kString ? s_ : zet::WideToAnsi(w_);
      zet::TDateTime v = 0;
      // The text is read with the current format settings, so the same string may convert under
      // one user's settings and fail under another's.
      if (TryStrToDateTime(s, v, *zet::GetFormatSettings())) return v;
      break;
    }
    default:
      if (IsIntegerKind(type_)) return static_cast<double>(i_);
      break;
  }
  CastError(VarType::kDate);
}

bool Variant::ToBool() const {
  // Currency can be tested unscaled, since the scaled count is zero exactly when the amount is:
  // 0.0001 is stored as 1 and counts as true.
  if (IsIntegerKind(type_) || type_ == VarType::kBoolean || type_ == VarType::kCurrency) return i_ != 0;
  switch (type_) {
    case VarType::kEmpty: return false;
    case VarType::kDouble:
    case VarType::kDate: return d_ != 0;
    case VarType::kString:
    case VarType::kOleStr: {
      const zet::AnsiString s = type_ == VarType::kString ? s_ : zet::WideToAnsi(w_);
      // The words are tried before numbers, in any letter case; other text must read as a number,
      // so "0" is false and "2" is true.
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      double d = 0;
      if (TryStrToFloat(s, d)) return d != 0;
      break;
    }
    default: break;
  }
  CastError(VarType::kBoolean);
}

zet::AnsiString Variant::ToString() const {
  if (IsIntegerKind(type_)) return IntToStr(i_);
  switch (type_) {
    case VarType::kEmpty: return {};
    case VarType::kString: return s_;
    case VarType::kOleStr: return zet::WideToAnsi(w_);
    case VarType::kDouble: return FloatToStr(d_);
    case VarType::kCurrency: return FloatToStr(Currency::FromScaled(i_).ToDouble());
    case VarType::kDate:
      try {
        return DateTimeToStr(d_);
      } catch (const EConvertError&) {
        break;
      }
    case VarType::kBoolean: return i_ ? "True" : "False";
    // The bytes are copied as they are, zeros included, with no conversion to readable digits.
    case VarType::kBytes: return zet::AnsiString(b_.begin(), b_.end());
    default: break;
  }
  CastError(VarType::kString);
}

zet::WideString Variant::ToWideString() const {
  if (type_ == VarType::kOleStr) return w_;
  try {
    // Other kinds are formatted as single-byte text first and then widened, so both string forms
    // of a value agree.
    return zet::AnsiToWide(ToString());
  } catch (const EVariantError&) {
    CastError(VarType::kOleStr);
  }
}

std::vector<uint8_t> Variant::ToBytes() const {
  switch (type_) {
    case VarType::kBytes: return b_;
    case VarType::kEmpty: return {};
    case VarType::kString: return std::vector<uint8_t>(s_.begin(), s_.end());
    case VarType::kArray: {
      std::vector<uint8_t> out;
      out.reserve(a_.size());
      for (const Variant& e : a_) {
        // A non-numeric element becomes -1 and so fails the range check below. Booleans count as
        // non-numeric here, and a Double is rounded before the check: 254.6 becomes 255 and is
        // accepted.
        const int64_t v = e.IsNumeric() ? e.ToInt64() : -1;
        if (v < 0 || v > 255) CastError(VarType::kBytes);
        out.push_back(static_cast<uint8_t>(v));
      }
      return out;
    }
    default: break;
  }
  CastError(VarType::kBytes);
}

// The order of the tests matters: each one settles a group of kinds, so later tests can rely on
// those being gone. By the numeric comparison at the end, only numbers, dates, booleans and at
// most one text are left.
bool operator==(const Variant& a, const Variant& b) {
  // Two Nulls are equal here, unlike in SQL, where comparing NULL with NULL does not give true.
  if (a.type_ == VarType::kNull || b.type_ == VarType::kNull) return a.type_ == b.type_;
  if (a.type_ == VarType::kEmpty || b.type_ == VarType::kEmpty) return a.type_ == b.type_;
  // Tested ahead of Bytes, so an Array never equals a Bytes value, even when its elements hold the
  // same numbers.
  if (a.type_ == VarType::kArray || b.type_ == VarType::kArray) {
    return a.type_ == b.type_ && a.a_ == b.a_;
  }
  if (a.type_ == VarType::kBytes || b.type_ == VarType::kBytes) {
    if (a.type_ == VarType::kBytes && b.type_ == VarType::kBytes) return a.b_ == b.b_;
    const Variant& bytes = a.type_ == VarType::kBytes ? a : b;
    const Variant& other = a.type_ == VarType::kBytes ? b : a;
    // Bytes match single-byte text by raw content; wide text and numbers always differ from them.
    if (other.type_ != VarType::kString) return false;
    return bytes.b_ == std::vector<uint8_t>(other.s_.begin(), other.s_.end());
  }
  if (a.IsText() && b.IsText()) {
    if (a.type_ == VarType::kString && b.type_ == VarType::kString) return a.s_ == b.s_;
    // When at least one side is wide, both are compared as wide text, so nothing is lost by
    // narrowing.
    return a.ToWideString() == b.ToWideString();
  }
  // Compared as integers whatever their widths, because doubles would make neighbouring values
  // above 2^53 look equal.
  if (IsIntegerKind(a.type_) && IsIntegerKind(b.type_)) return a.i_ == b.i_;
  if (a.type_ == VarType::kCurrency && b.type_ == VarType::kCurrency) return a.i_ == b.i_;
  // A text against a number, date or boolean: compare as numbers when the
  // text reads as one.
  try {
    // Booleans take part as -1 and 0, so True equals -1 and not 1.
    return a.ToDouble() == b.ToDouble();
  } catch (const EVariantError&) {
    return false;
  }
}

// The test for Null is needed because ToString raises on it.
zet::AnsiString VarToStr(const Variant& v) { return v.IsClear() ? zet::AnsiString() : v.ToString(); }

zet::WideString VarToWideStr(const Variant& v) { return v.IsClear() ? zet::WideString() : v.ToWideString(); }

}  // namespace zetdb
