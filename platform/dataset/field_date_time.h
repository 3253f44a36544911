// Date and time fields: TDateField (ftDate), TTimeField (ftTime),
// TDateTimeField (ftDateTime) and TSQLTimeStampField (ftTimeStamp).
//
// Values are TDateTime; a date field keeps the whole day, a time field the
// time of day. Default texts: a date in ShortDateFormat, a time in
// LongTimeFormat, a date-time as format "c" (the time left out at
// midnight); DisplayFormat replaces them in DisplayText. Text input is read
// with the user's settings; an empty text clears the field.
#pragma once

#include "platform/dataset/date_time.h"
#include "platform/dataset/field.h"

namespace zetdb {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
  zet::AnsiString ClassName() const override { return "TDateTimeField"; }

  const zet::AnsiString& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(const zet::AnsiString& f) { display_format_ = f; }

  zet::AnsiString GetAsString() const override;
  zet::TDateTime GetAsDateTime() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsDateTime(zet::TDateTime v) override;
  void SetAsFloat(double v) override { SetAsDateTime(v); }

 protected:
  TDateTimeField(TComponent* owner, TFieldType type);
  int GetDataSize() const override;
  int GetDefaultWidth() const override { return 18; }
  void GetText(zet::AnsiString& text, bool display) const override;
  void SetVarValue(const Variant& v) override { SetAsDateTime(v.ToDateTime()); }
  bool ReadValue(zet::TDateTime& v) const;

 private:
  zet::AnsiString display_format_;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
  zet::AnsiString ClassName() const override { return "TDateField"; }

 protected:
  int GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
  zet::AnsiString ClassName() const override { return "TTimeField"; }

 protected:
  int GetDefaultWidth() const override { return 8; }
};

class TSQLTimeStampField : public TField {
 public:
  explicit TSQLTimeStampField(TComponent* owner) : TField(owner, ftTimeStamp) {}
  zet::AnsiString ClassName() const override { return "TSQLTimeStampField"; }

  const zet::AnsiString& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(const zet::AnsiString& f) { display_format_ = f; }

  TSQLTimeStamp AsSQLTimeStamp() const;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& ts);

  zet::AnsiString GetAsString() const override;
  zet::TDateTime GetAsDateTime() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsDateTime(zet::TDateTime v) override { SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(v)); }
  void SetAsFloat(double v) override { SetAsDateTime(v); }

 protected:
  int GetDataSize() const override { return kSQLTimeStampSize; }
  int GetDefaultWidth() const override { return 18; }
  void GetText(zet::AnsiString& text, bool display) const override;
  void SetVarValue(const Variant& v) override { SetAsDateTime(v.ToDateTime()); }

 private:
  bool ReadValue(TSQLTimeStamp& ts) const;
  zet::AnsiString display_format_;
};

}  // namespace zetdb
