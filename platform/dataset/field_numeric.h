// Numeric fields: the integer kinds (ftSmallint, ftInteger, ftWord,
// ftAutoInc, ftLargeint), the floating kinds (ftFloat, ftCurrency) and
// ftBCD (a Currency value, four decimals).
//
// Text: DisplayFormat (FormatFloat pictures such as "#0.00") shapes
// DisplayText, EditFormat the editing Text; without them integers print in
// decimal, floats with 15 significant digits, currency fields as money in
// DisplayText and with CurrencyDecimals in Text, all with the user's
// separators. Text input uses the user's decimal separator; an empty text
// clears the field. Integer kinds refuse values outside their range;
// floating kinds refuse NaN and the infinities.
#pragma once

#include "platform/dataset/field.h"

namespace zetdb {

// Holds the two pictures that the numeric kinds share. Its constructor is protected, so objects
// are created only through the derived classes, which supply the storage and the conversions.
class TNumericField : public TField {
 public:
  const zet::AnsiString& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(const zet::AnsiString& f) { display_format_ = f; }
  const zet::AnsiString& EditFormat() const { return edit_format_; }
  void SetEditFormat(const zet::AnsiString& f) { edit_format_ = f; }

 protected:
  TNumericField(TComponent* owner, TFieldType type);
  // The picture for DisplayText (display) or Text.
  const zet::AnsiString& FormatFor(bool display) const {
    // The || binds tighter than the ?:, so an empty EditFormat falls back to DisplayFormat: with
    // DisplayFormat "#0.00" and no EditFormat, both texts use "#0.00". The result is empty only
    // when DisplayFormat is empty and EditFormat is not used, which leaves the kind its default
    // text.
    return display || edit_format_.empty() ? display_format_ : edit_format_;
  }

 private:
  zet::AnsiString display_format_;
  zet::AnsiString edit_format_;
};

// One implementation for the 16-bit and 32-bit kinds. Values travel as int64_t and the
// constructor's bounds tell the kinds apart, so a derived class supplies its type and range and
// overrides little else.
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}
  zet::AnsiString ClassName() const override { return "TIntegerField"; }

  int64_t MinRange() const { return min_; }
  int64_t MaxRange() const { return max_; }

  zet::AnsiString GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsInteger(int32_t v) override;
  void SetAsLargeInt(int64_t v) override;
  void SetAsFloat(double v) override;

 protected:
  // For derived kinds: type and bounds must agree, since the bounds are all that separates, say, a
  // signed 16-bit field from an unsigned one here.
  TIntegerField(TComponent* owner, TFieldType type, int64_t min, int64_t max);
  int GetDataSize() const override;
  // The longest 32-bit value, -2147483648, takes 11 characters.
  int GetDefaultWidth() const override { return 11; }
  void GetText(zet::AnsiString& text, bool display) const override;
  void SetVarValue(const Variant& v) override;
  bool ReadValue(int64_t& v) const;

 private:
  // The bounds are set by the constructor and have no setter. As int64_t they hold both the 65535
  // of a word field and the -2147483648 of an integer field.
  int64_t min_;
  int64_t max_;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, INT16_MIN, INT16_MAX) {}
  zet::AnsiString ClassName() const override { return "TSmallintField"; }
  Variant GetAsVariant() const override;

 protected:
  // Room for "-32768", sign included.
  int GetDefaultWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
 public:
  // The lower bound is 0, so negative numbers are out of range although the value is handled as a
  // signed int64_t.
  explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, UINT16_MAX) {}
  zet::AnsiString ClassName() const override { return "TWordField"; }
  Variant GetAsVariant() const override;

 protected:
  int GetDefaultWidth() const override { return 5; }
};

// Behaves as TIntegerField with the same 32-bit range; only the field type and the class name
// differ.
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}
  zet::AnsiString ClassName() const override { return "TAutoIncField"; }
};

// Derives from TNumericField rather than TIntegerField, so it has no MinRange or MaxRange and a
// cast to TIntegerField does not find it. It needs no bounds: its 8 bytes hold the whole int64_t
// range.
class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* owner) : TNumericField(owner, ftLargeint) {}
  zet::AnsiString ClassName() const override { return "TLargeintField"; }

  zet::AnsiString GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsInteger(int32_t v) override { SetAsLargeInt(v); }
  void SetAsLargeInt(int64_t v) override;
  void SetAsFloat(double v) override;

 protected:
  int GetDataSize() const override { return 8; }
  int GetDefaultWidth() const override { return 15; }
  void GetText(zet::AnsiString& text, bool display) const override;
  void SetVarValue(const Variant& v) override { SetAsLargeInt(v.ToInt64()); }
};

// The integer, Currency and Variant setters all end in SetAsFloat, so a check made there covers
// each of them.
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
  zet::AnsiString ClassName() const override { return "TFloatField"; }

  // Money display (DisplayText as currency, Text with CurrencyDecimals).
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool v) { currency_ = v; }
  // Significant digits of the default texts (15).
  int Precision() const { return precision_; }
  // Clamps to 2 through 15, so 1 becomes 2 and 20 becomes 15. Fifteen is the number of decimal
  // digits a double is sure to preserve.
  void SetPrecision(int p) { precision_ = p < 2 ? 2 : (p > 15 ? 15 : p); }
  void SetPrecisionFromDef(int precision) override {
    // Zero or less means that the definition gives no precision and the current one stays. Without
    // the test, SetPrecision would turn a 0 into 2.
    if (precision > 0) SetPrecision(precision);
  }

  zet::AnsiString GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsInteger(int32_t v) override { SetAsFloat(v); }
  // Exact up to 2^53 in magnitude; beyond that the nearest double is stored, so 9007199254740993
  // becomes 9007199254740992.
  void SetAsLargeInt(int64_t v) override { SetAsFloat(static_cast<double>(v)); }
  void SetAsFloat(double v) override;
  void SetAsCurrency(Currency v) override { SetAsFloat(v.ToDouble()); }

 protected:
  TFloatField(TComponent* owner, TFieldType type);
  int GetDataSize() const override { return 8; }
  void GetText(zet::AnsiString& text, bool display) const override;
  void SetVarValue(const Variant& v) override { SetAsFloat(v.ToDouble()); }

 private:
  bool currency_ = false;
  int precision_ = 15;
};

// Still a double in 8 bytes, with the storage and setters of TFloatField. The field that holds a
// scaled Currency value is TBCDField.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner);
  zet::AnsiString ClassName() const override { return "TCurrencyField"; }
};

// Holds a scaled integer, not a binary fraction: with four decimals, 12.34 is kept as 123400.
// Integers enter through SetAsLargeInt and Variants through SetAsCurrency.
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner);
  zet::AnsiString ClassName() const override { return "TBCDField"; }

  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool v) { currency_ = v; }
  int Precision() const { return precision_; }
  // Stored as given, without the clamp of TFloatField.
  void SetPrecision(int p) { precision_ = p; }
  void SetPrecisionFromDef(int precision) override {
    // A definition without a positive precision leaves the current value, which starts at 0.
    if (precision > 0) precision_ = precision;
  }

  zet::AnsiString GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsInteger(int32_t v) override { SetAsLargeInt(v); }
  void SetAsLargeInt(int64_t v) override;
  void SetAsFloat(double v) override;
  void SetAsCurrency(Currency v) override;

 protected:
  int GetDataSize() const override { return 8; }
  // Size is the number of decimals, 0 to 4.
  void CheckTypeSize(int size) const override;
  void GetText(zet::AnsiString& text, bool display) const override;
  // Converts straight to Currency rather than going through SetAsFloat, so a Currency value in the
  // Variant need not pass through a double.
  void SetVarValue(const Variant& v) override { SetAsCurrency(v.ToCurrency()); }

 private:
  bool currency_ = false;
  int precision_ = 0;
};

}  // namespace zetdb
