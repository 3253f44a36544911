// Text fields: ftString and ftFixedChar (single-byte 1252 text of at most
// Size characters), ftWideString and ftFixedWideChar (UTF-16, at most Size
// units) and ftGuid (38 characters, "{XXXXXXXX-XXXX-...}").
//
// Longer text is cut to Size (a UTF-16 cut never splits a surrogate pair).
// Text reads as a number, date or boolean with the user's settings
// (AsBoolean: true when the text starts with T, t, Y or y); numbers, dates
// and booleans are written as their text ("T" / "F" for booleans).
#pragma once

#include "platform/dataset/field.h"

namespace zetdb {

// Longest text column the framework accepts (characters).
inline constexpr int kMaxStringSize = 32767;

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner) : TStringField(owner, ftString) {}
  zet::AnsiString ClassName() const override { return "TStringField"; }

  zet::AnsiString GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  zet::TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsInteger(int32_t v) override;
  void SetAsLargeInt(int64_t v) override;
  void SetAsFloat(double v) override;
  void SetAsBoolean(bool v) override { SetAsString(v ? "T" : "F"); }
  void SetAsDateTime(zet::TDateTime v) override;

 protected:
  TStringField(TComponent* owner, TFieldType type);
  int GetDataSize() const override { return Size() + 1; }
  int GetDefaultWidth() const override { return Size(); }
  void CheckTypeSize(int size) const override;
  void SetVarValue(const Variant& v) override { SetAsString(v.ToString()); }
  // The text, or false when the field is null.
  bool ReadText(zet::AnsiString& text) const;
};

// ftFixedChar: a text column of fixed length.
class TFixedCharField : public TStringField {
 public:
  explicit TFixedCharField(TComponent* owner) : TStringField(owner, ftFixedChar) {}
};

class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner);
  zet::AnsiString ClassName() const override { return "TGuidField"; }

 protected:
  void CheckTypeSize(int size) const override;
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(TComponent* owner) : TWideStringField(owner, ftWideString) {}
  zet::AnsiString ClassName() const override { return "TWideStringField"; }

  zet::AnsiString GetAsString() const override;
  zet::WideString GetAsWideString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  zet::TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsWideString(const zet::WideString& v) override;
  void SetAsInteger(int32_t v) override;
  void SetAsLargeInt(int64_t v) override;
  void SetAsFloat(double v) override;
  void SetAsBoolean(bool v) override { SetAsWideString(v ? u"T" : u"F"); }
  void SetAsDateTime(zet::TDateTime v) override;

 protected:
  TWideStringField(TComponent* owner, TFieldType type);
  int GetDataSize() const override { return (Size() + 1) * 2; }
  int GetDefaultWidth() const override { return Size(); }
  void CheckTypeSize(int size) const override;
  void SetVarValue(const Variant& v) override { SetAsWideString(v.ToWideString()); }
  bool ReadText(zet::WideString& text) const;
};

// ftFixedWideChar: a UTF-16 column of fixed length.
class TFixedWideCharField : public TWideStringField {
 public:
  explicit TFixedWideCharField(TComponent* owner) : TWideStringField(owner, ftFixedWideChar) {}
};

}  // namespace zetdb
