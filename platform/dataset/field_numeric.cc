// Numeric fields.
#include "platform/dataset/field_numeric.h"

#include <cmath>
#include <cstring>

#include "platform/dataset/db_error.h"
#include "platform/dataset/number_text.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The buffer must hold at least sizeof(T) bytes, so T has to match the field's data size.
template <typename T>
T Load(const std::vector<uint8_t>& b) {
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}

// Text typed into a numeric field: empty text clears the field (true), any
// other text is the caller's to read (false).
bool ClearedByEmptyText(TField& field, const zet::AnsiString& v) {
  // Tells the caller whether the work is done: after true the field is cleared and nothing may be
  // stored on top.
  if (!v.empty()) return false;
  field.Clear();
  return true;
}

// Text typed into an integer field (TIntegerField, TLargeintField).
void SetIntegerText(TField& field, const zet::AnsiString& v) {
  if (ClearedByEmptyText(field, v)) return;
  int64_t x = 0;
  if (!TryStrToInt64(v, x)) DatabaseErrorFmt(msg::kInvalidIntegerValue, {v, field.DisplayName()});
  // Goes through the virtual setter, so a TIntegerField still applies its min_ and max_ to the
  // parsed number.
  field.SetAsLargeInt(x);
}

// An integer in the field's display or edit format, plain without one.
zet::AnsiString IntegerText(int64_t v, const zet::AnsiString& format) {
  return format.empty() ? IntToStr(v) : FormatFloat(format, static_cast<long double>(v));
}

// Text typed into a floating field (TFloatField, TBCDField).
void SetFloatText(TField& field, const zet::AnsiString& v) {
  if (ClearedByEmptyText(field, v)) return;
  double x = 0;
  if (!TryStrToFloat(v, x)) DatabaseErrorFmt(msg::kInvalidFloatValue, {v, field.DisplayName()});
  field.SetAsFloat(x);
}

// A floating value in the field's display or edit format; without one as
// money (DisplayText) or with CurrencyDecimals (Text) for currency fields,
// else with `precision` significant digits.
zet::AnsiString FloatText(double v, const zet::AnsiString& format, bool currency, int precision, bool display) {
  // An explicit format wins over the currency setting. Without one, a currency field shows
  // ffCurrency for display but ffFixed for editing, which leaves out the currency symbol.
  if (!format.empty()) return FormatFloat(format, v);
  if (currency) {
    const auto fs = zet::GetFormatSettings();
    return FloatToStrF(v, display ? ffCurrency : ffFixed, precision, fs->CurrencyDecimals, *fs);
  }
  return FloatToStrF(v, ffGeneral, precision, 0);
}

}  // namespace

TNumericField::TNumericField(TComponent* owner, TFieldType type) : TField(owner, type) {
  SetAlignment(taRightJustify);
}

// ---- integer kinds ------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int64_t min, int64_t max)
    : TNumericField(owner, type), min_(min), max_(max) {}

// These sizes must agree with the types that ReadValue loads and SetAsLargeInt writes: two bytes
// for ftSmallint and ftWord, four for the rest.
int TIntegerField::GetDataSize() const {
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

bool TIntegerField::ReadValue(int64_t& v) const {
  std::vector<uint8_t> b;
  if (!ReadData(b)) return false;
  // The type decides how the bytes widen: the bytes FF FF become -1 in an ftSmallint field and
  // 65535 in an ftWord field. False means there is no value, and v is then left unset.
  switch (DataType()) {
    case ftSmallint: v = Load<int16_t>(b); break;
    case ftWord: v = Load<uint16_t>(b); break;
    default: v = Load<int32_t>(b); break;
  }
  return true;
}

zet::AnsiString TIntegerField::GetAsString() const {
  int64_t v;
  return ReadValue(v) ? IntToStr(v) : zet::AnsiString();
}

int32_t TIntegerField::GetAsInteger() const {
  int64_t v;
  // No value reads as 0 here and in the other number getters; GetAsVariant and GetAsString keep
  // the difference, with Null and an empty text.
  return ReadValue(v) ? static_cast<int32_t>(v) : 0;
}

int64_t TIntegerField::GetAsLargeInt() const {
  int64_t v;
  return ReadValue(v) ? v : 0;
}

double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

Variant TIntegerField::GetAsVariant() const {
  int64_t v;
  return ReadValue(v) ? Variant(static_cast<int>(v)) : Variant::Null();
}

// Overridden so that the variant carries the 16-bit type of the field instead of a plain int.
Variant TSmallintField::GetAsVariant() const {
  int64_t v;
  return ReadValue(v) ? Variant::Smallint(static_cast<int16_t>(v)) : Variant::Null();
}

Variant TWordField::GetAsVariant() const {
  int64_t v;
  return ReadValue(v) ? Variant::Word(static_cast<uint16_t>(v)) : Variant::Null();
}

void TIntegerField::SetAsLargeInt(int64_t v) {
  // Must come before the casts below, which would otherwise cut a large number to its low bytes.
  // The other setters of this class end here, so this is the one check they share.
  if (v < min_ || v > max_) RangeError(static_cast<double>(v), static_cast<double>(min_), static_cast<double>(max_));
  // Large enough for the widest kind; the two-byte kinds fill only the first two bytes.
  uint8_t b[4] = {};
  switch (DataType()) {
    case ftSmallint: {
      const int16_t x = static_cast<int16_t>(v);
      std::memcpy(b, &x, sizeof x);
      break;
    }
    case ftWord: {
      const uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(b, &x, sizeof x);
      break;
    }
    default: {
      const int32_t x = static_cast<int32_t>(v);
      std::memcpy(b, &x, sizeof x);
      break;
    }
  }
  SetData(b);
}

void TIntegerField::SetAsInteger(int32_t v) { SetAsLargeInt(v); }

void TIntegerField::SetAsFloat(double v) {
  // The half on either side admits values that still round to a limit: with a maximum of 32767,
  // 32767.4 passes and 32768 does not. An exact half is left to the check in SetAsLargeInt. NaN
  // fails every comparison, so it needs the isfinite test.
  if (!std::isfinite(v) || v < static_cast<double>(min_) - 0.5 || v > static_cast<double>(max_) + 0.5) {
    RangeError(v, static_cast<double>(min_), static_cast<double>(max_));
  }
  SetAsLargeInt(RoundToInt64(v));
}

void TIntegerField::SetAsString(const zet::AnsiString& v) { SetIntegerText(*this, v); }

void TIntegerField::SetVarValue(const Variant& v) { SetAsLargeInt(v.ToInt64()); }

void TIntegerField::GetText(zet::AnsiString& text, bool display) const {
  int64_t v;
  if (!ReadValue(v)) {
    text.clear();
    return;
  }
  text = IntegerText(v, FormatFor(display));
}

// ---- large integers ---------------------------------------------------------------

int64_t TLargeintField::GetAsLargeInt() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? Load<int64_t>(b) : 0;
}

int32_t TLargeintField::GetAsInteger() const {
  const int64_t v = GetAsLargeInt();
  // A value beyond 32 bits is not silently cut to its low half.
  if (v < INT32_MIN || v > INT32_MAX) {
    DatabaseErrorFmt(msg::kInvalidIntegerValue, {IntToStr(v), DisplayName()});
  }
  return static_cast<int32_t>(v);
}

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

zet::AnsiString TLargeintField::GetAsString() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? IntToStr(Load<int64_t>(b)) : zet::AnsiString();
}

Variant TLargeintField::GetAsVariant() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? Variant(Load<int64_t>(b)) : Variant::Null();
}

// Every int64_t fits the field, so there is no range to check.
void TLargeintField::SetAsLargeInt(int64_t v) { SetData(&v); }

void TLargeintField::SetAsFloat(double v) {
  // The upper test is >= because a double cannot hold 9223372036854775807; the nearest one is
  // 2^63, already one too many. The lower limit, -2^63, is exact and allowed.
  if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) {
    RangeError(v, -9223372036854775808.0, 9223372036854775807.0);
  }
  SetAsLargeInt(RoundToInt64(v));
}

void TLargeintField::SetAsString(const zet::AnsiString& v) { SetIntegerText(*this, v); }

void TLargeintField::GetText(zet::AnsiString& text, bool display) const {
  std::vector<uint8_t> b;
  if (!ReadData(b)) {
    text.clear();
    return;
  }
  const int64_t v = Load<int64_t>(b);
  text = IntegerText(v, FormatFor(display));
}

// ---- floating kinds ---------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {}

// The currency flag sends FloatText to its money branch whenever no format is set.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }

double TFloatField::GetAsFloat() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? Load<double>(b) : 0.0;
}

int64_t TFloatField::GetAsLargeInt() const {
  std::vector<uint8_t> b;
  if (!ReadData(b)) return 0;
  const double v = Load<double>(b);
  // A number beyond 64 bits makes RoundToInt64 throw; the error is raised again as a database
  // error that names the value and the field.
  try {
    return RoundToInt64(v);
  } catch (const EConvertError&) {
    DatabaseErrorFmt(msg::kInvalidIntegerValue, {FloatToStr(v), DisplayName()});
  }
}

int32_t TFloatField::GetAsInteger() const {
  const int64_t v = GetAsLargeInt();
  // Second stage of the check: GetAsLargeInt has refused what exceeds 64 bits, this refuses what
  // exceeds 32.
  if (v < INT32_MIN || v > INT32_MAX) DatabaseErrorFmt(msg::kInvalidIntegerValue, {IntToStr(v), DisplayName()});
  return static_cast<int32_t>(v);
}

Currency TFloatField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }

zet::AnsiString TFloatField::GetAsString() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? FloatToStr(Load<double>(b)) : zet::AnsiString();
}

Variant TFloatField::GetAsVariant() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? Variant(Load<double>(b)) : Variant::Null();
}

void TFloatField::SetAsFloat(double v) {
  // Infinity and NaN are stopped before storage, so this setter stores finite numbers only.
  if (!std::isfinite(v)) DatabaseErrorFmt(msg::kInvalidFloatValue, {FloatToStr(v), DisplayName()});
  SetData(&v);
}

void TFloatField::SetAsString(const zet::AnsiString& v) { SetFloatText(*this, v); }

void TFloatField::GetText(zet::AnsiString& text, bool display) const {
  std::vector<uint8_t> b;
  if (!ReadData(b)) {
    text.clear();
    return;
  }
  const double v = Load<double>(b);
  text = FloatText(v, FormatFor(display), currency_, precision_, display);
}

// ---- BCD ------------------------------------------------------------------------------

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner, ftBCD) { SetSize(4); }

// Size is the number of decimals here, not a length. Four is the limit because the stored amount
// is scaled by 10000.
void TBCDField::CheckTypeSize(int size) const {
  if (size < 0 || size > 4) DatabaseError(msg::kInvalidFieldSize);
}

Currency TBCDField::GetAsCurrency() const {
  std::vector<uint8_t> b;
  // The data is a 64-bit integer holding the amount times 10000, so 12.34 is stored as 123400.
  return ReadData(b) ? Currency::FromScaled(Load<int64_t>(b)) : Currency{};
}

double TBCDField::GetAsFloat() const { return GetAsCurrency().ToDouble(); }

int64_t TBCDField::GetAsLargeInt() const { return RoundToInt64(GetAsFloat()); }

int32_t TBCDField::GetAsInteger() const {
  const int64_t v = GetAsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) DatabaseErrorFmt(msg::kInvalidIntegerValue, {IntToStr(v), DisplayName()});
  return static_cast<int32_t>(v);
}

zet::AnsiString TBCDField::GetAsString() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? FloatToStr(Currency::FromScaled(Load<int64_t>(b)).ToDouble()) : zet::AnsiString();
}

Variant TBCDField::GetAsVariant() const {
  std::vector<uint8_t> b;
  return ReadData(b) ? Variant(Currency::FromScaled(Load<int64_t>(b))) : Variant::Null();
}

void TBCDField::SetAsCurrency(Currency v) {
  // Keep only the field's decimals (Size), rounding half to even.
  static constexpr int64_t kScale[5] = {10000, 1000, 100, 10, 1};
  // The unit is the scaled value of the last decimal kept: 100 for two decimals, 10000 for none. A
  // size outside 0 to 4 counts as 4, which gives 1 and skips the rounding.
  const int64_t unit = kScale[Size() < 0 || Size() > 4 ? 4 : Size()];
  int64_t s = v.scaled;
  if (unit > 1) {
    int64_t q = s / unit, r = s % unit;
    // Division truncates toward zero, so a negative remainder is shifted to make q the floor and r
    // lie in 0 to unit - 1. For -123460 and unit 100, q = -1234 and r = -60 become -1235 and 40,
    // which rounds to -123500.
    if (r < 0) {
      r += unit;
      --q;
    }
    // With two decimals, 12.345 (123450) gives q = 1234 and r = 50, a tie on an even q, and stays
    // 12.34; 12.355 gives the odd q 1235 and goes up to 12.36.
    if (r * 2 > unit || (r * 2 == unit && (q & 1) != 0)) ++q;
    s = q * unit;
  }
  SetData(&s);
}

void TBCDField::SetAsFloat(double v) {
  try {
    // An amount that Currency cannot hold throws EConvertError, turned below into a database error
    // naming the field.
    SetAsCurrency(Currency::FromDouble(v));
  } catch (const EConvertError&) {
    DatabaseErrorFmt(msg::kInvalidFloatValue, {FloatToStr(v), DisplayName()});
  }
}

// The way through double loses nothing: amounts that fit the scaled 64-bit form stay below 2^53,
// where a double holds whole numbers exactly.
void TBCDField::SetAsLargeInt(int64_t v) { SetAsFloat(static_cast<double>(v)); }

void TBCDField::SetAsString(const zet::AnsiString& v) { SetFloatText(*this, v); }

void TBCDField::GetText(zet::AnsiString& text, bool display) const {
  std::vector<uint8_t> b;
  if (!ReadData(b)) {
    text.clear();
    return;
  }
  const double v = Currency::FromScaled(Load<int64_t>(b)).ToDouble();
  // Passes a fixed 18 digits, where TFloatField passes its own precision_.
  text = FloatText(v, FormatFor(display), currency_, 18, display);
}

}  // namespace zetdb
