// Date and time fields. Values travel in their value form (GetData with
// native = false): a TDateTime double, or a TSQLTimeStamp for time stamps.
#include "platform/dataset/field_date_time.h"

#include <cmath>
#include <cstring>

#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/text/format_settings.h"

namespace zetdb {

// Moves dates, times and time stamps between the record and their value form, with text handled on
// top. In both classes ReadValue is the read path and its false result means null. TDateTimeField
// parses text by kind and stores it through SetAsDateTime, which checks the value and drops the
// part the kind does not keep. GetAsString is GetText without display, so the display format does
// not affect it.
TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type) {}

int TDateTimeField::GetDataSize() const { return DataType() == ftDateTime ? 8 : 4; }

bool TDateTimeField::ReadValue(zet::TDateTime& v) const {
  // The value form is an 8-byte double even for ftDate and ftTime, whose DataSize is 4, so the
  // buffer must not be sized by DataSize.
  uint8_t b[16] = {};
  if (!GetData(b, false)) return false;
  std::memcpy(&v, b, sizeof v);
  return true;
}

zet::TDateTime TDateTimeField::GetAsDateTime() const {
  zet::TDateTime v = 0;
  // Null reads as 0, the same as a stored zero; GetAsVariant tells them apart.
  return ReadValue(v) ? v : 0;
}

Variant TDateTimeField::GetAsVariant() const {
  zet::TDateTime v = 0;
  return ReadValue(v) ? Variant::Date(v) : Variant::Null();
}

void TDateTimeField::SetAsDateTime(zet::TDateTime v) {
  if (!IsValidDateTime(v)) DatabaseErrorFmt("Invalid value for field '%s'", {DisplayName()});
  if (DataType() == ftDate) v = std::trunc(v);
  // The fraction is the time of day, also for negative values: 45000.75 and -1.75 both give 0.75,
  // or 18:00. For ftDate the line above keeps 45000 instead.
  if (DataType() == ftTime) v = std::fabs(v - std::trunc(v));
  uint8_t b[16] = {};
  std::memcpy(b, &v, sizeof v);
  SetData(b, false);
}

void TDateTimeField::SetAsString(const zet::AnsiString& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  const auto fs = zet::GetFormatSettings();
  switch (DataType()) {
    case ftDate: SetAsDateTime(StrToDate(v, *fs)); break;
    case ftTime: SetAsDateTime(StrToTime(v, *fs)); break;
    default: SetAsDateTime(StrToDateTime(v, *fs)); break;
  }
}

void TDateTimeField::GetText(zet::AnsiString& text, bool display) const {
  zet::TDateTime v = 0;
  if (!ReadValue(v)) {
    // Null gives empty text, and SetAsString turns empty text back into null.
    text.clear();
    return;
  }
  const auto fs = zet::GetFormatSettings();
  // fmt only views the string it is taken from, so the settings behind fs must outlive the
  // FormatDateTime call.
  std::string_view fmt;
  if (display && !display_format_.empty()) {
    fmt = display_format_;
  } else if (DataType() == ftDate) {
    fmt = fs->ShortDateFormat;
  } else if (DataType() == ftTime) {
    fmt = fs->LongTimeFormat;
  } else {
    fmt = "c";
  }
  text = FormatDateTime(fmt.empty() ? std::string_view("c") : fmt, v, *fs);
}

zet::AnsiString TDateTimeField::GetAsString() const {
  zet::AnsiString text;
  GetText(text, false);
  return text;
}

// ---- time stamps ------------------------------------------------------------------

bool TSQLTimeStampField::ReadValue(TSQLTimeStamp& ts) const {
  uint8_t b[kSQLTimeStampSize] = {};
  if (!GetData(b, false)) return false;
  ts = DecodeSQLTimeStamp(b);
  return true;
}

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() const {
  // On null ReadValue leaves ts untouched, so the caller gets a default-constructed stamp.
  TSQLTimeStamp ts;
  ReadValue(ts);
  return ts;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& ts) {
  // Refuse fields that form no date or time before they are stored.
  SQLTimeStampToDateTime(ts);
  // The stamp itself is encoded; the TDateTime made by the check above is dropped.
  uint8_t b[kSQLTimeStampSize];
  EncodeSQLTimeStamp(ts, b);
  SetData(b, false);
}

zet::TDateTime TSQLTimeStampField::GetAsDateTime() const {
  TSQLTimeStamp ts;
  return ReadValue(ts) ? SQLTimeStampToDateTime(ts) : 0;
}

Variant TSQLTimeStampField::GetAsVariant() const {
  TSQLTimeStamp ts;
  // The Variant carries a TDateTime, not the stamp; AsSQLTimeStamp returns the stored fields.
  return ReadValue(ts) ? Variant::Date(SQLTimeStampToDateTime(ts)) : Variant::Null();
}

void TSQLTimeStampField::SetAsString(const zet::AnsiString& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  SetAsDateTime(StrToDateTime(v));
}

void TSQLTimeStampField::GetText(zet::AnsiString& text, bool display) const {
  TSQLTimeStamp ts;
  if (!ReadValue(ts)) {
    text.clear();
    return;
  }
  const zet::TDateTime v = SQLTimeStampToDateTime(ts);
  text = FormatDateTime(display && !display_format_.empty() ? std::string_view(display_format_) : "c", v);
}

zet::AnsiString TSQLTimeStampField::GetAsString() const {
  zet::AnsiString text;
  GetText(text, false);
  return text;
}

}  // namespace zetdb
