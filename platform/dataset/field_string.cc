// Text fields.
#include "platform/dataset/field_string.h"

#include <cstring>

#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/number_text.h"
#include "platform/text/codepage.h"

namespace zetdb {
namespace {

// Looks at the first character only: "Yes" and "true" count as true, while "1", " T" and an empty
// text are false. The empty test must come first because it guards s[0].
bool StartsTrue(std::string_view s) {
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

}  // namespace

// ---- single-byte text ------------------------------------------------------------

TStringField::TStringField(TComponent* owner, TFieldType type) : TField(owner, type) { SetSize(20); }

// Both ends are allowed. A Size of 0 leaves a data size of 1, just the closing zero.
void TStringField::CheckTypeSize(int size) const {
  if (size < 0 || size > kMaxStringSize) DatabaseError(msg::kInvalidFieldSize);
}

// Leaves text untouched when GetData finds no value. GetAsString therefore returns an empty text
// for a null field, and only the bool result tells null from empty.
bool TStringField::ReadText(zet::AnsiString& text) const {
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()) + 1, 0);
  if (!GetData(b.data())) return false;
  // The buffer ends in a zero even if the data set wrote all DataSize bytes.
  text.assign(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), b.size()));
  return true;
}

zet::AnsiString TStringField::GetAsString() const {
  zet::AnsiString s;
  ReadText(s);
  return s;
}

// These reads parse the text, so a null field hands the parser an empty text.
int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
bool TStringField::GetAsBoolean() const { return StartsTrue(GetAsString()); }
zet::TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }

Variant TStringField::GetAsVariant() const {
  zet::AnsiString s;
  // Keeps null apart from an empty text, which GetAsString cannot do.
  return ReadText(s) ? Variant(s) : Variant::Null();
}

// The buffer starts zeroed and is one byte longer than Size, so the text stays terminated after a
// cut: with Size 20, a text of 25 characters keeps 20 and the 21st byte remains 0. An empty text
// is stored as a zeroed buffer, not passed as a null pointer.
void TStringField::SetAsString(const zet::AnsiString& v) {
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()), 0);
  const size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  std::memcpy(b.data(), v.data(), n);
  SetData(b.data());
}

// The digits are cut like any other text, so the field needs a Size that holds them all.
void TStringField::SetAsInteger(int32_t v) { SetAsString(IntToStr(v)); }
void TStringField::SetAsLargeInt(int64_t v) { SetAsString(IntToStr(v)); }
void TStringField::SetAsFloat(double v) { SetAsString(FloatToStr(v)); }
void TStringField::SetAsDateTime(zet::TDateTime v) { SetAsString(DateTimeToStr(v)); }

// 32 hex digits, 4 hyphens and 2 braces make 38. The base constructor sets 20 first; virtual calls
// made while it runs resolve to TStringField, so the stricter check below does not apply to that
// step.
TGuidField::TGuidField(TComponent* owner) : TStringField(owner, ftGuid) { SetSize(38); }

void TGuidField::CheckTypeSize(int size) const {
  if (size != 38) DatabaseError(msg::kInvalidFieldSize);
}

// ---- UTF-16 text -------------------------------------------------------------------

TWideStringField::TWideStringField(TComponent* owner, TFieldType type) : TField(owner, type) { SetSize(20); }

// The limit counts UTF-16 units, so the largest field takes (32767 + 1) * 2 = 65536 bytes.
void TWideStringField::CheckTypeSize(int size) const {
  if (size < 0 || size > kMaxStringSize) DatabaseError(msg::kInvalidFieldSize);
}

bool TWideStringField::ReadText(zet::WideString& text) const {
  // Two extra zero bytes, one whole unit, end the text even when the data fills DataSize.
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()) + 2, 0);
  if (!GetData(b.data())) return false;
  text.clear();
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    char16_t u;
    // Copied rather than read through a cast pointer, because a byte buffer may not be accessed as
    // char16_t.
    std::memcpy(&u, b.data() + i, 2);
    if (u == 0) break;
    text.push_back(u);
  }
  return true;
}

zet::WideString TWideStringField::GetAsWideString() const {
  zet::WideString s;
  ReadText(s);
  return s;
}

zet::AnsiString TWideStringField::GetAsString() const { return zet::WideToAnsi(GetAsWideString()); }
int32_t TWideStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
int64_t TWideStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TWideStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
bool TWideStringField::GetAsBoolean() const { return StartsTrue(GetAsString()); }
zet::TDateTime TWideStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }

Variant TWideStringField::GetAsVariant() const {
  zet::WideString s;
  return ReadText(s) ? Variant(s) : Variant::Null();
}

void TWideStringField::SetAsWideString(const zet::WideString& v) {
  // Size counts units, not characters. With Size 3, "ab" followed by a surrogate pair is 4 units
  // long; the cut at 3 would end on the high half, so the test below lowers n to 2.
  size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  // Never keep half of a surrogate pair.
  if (n > 0 && n < v.size() && v[n - 1] >= 0xD800 && v[n - 1] <= 0xDBFF) --n;
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()), 0);
  std::memcpy(b.data(), v.data(), n * 2);
  SetData(b.data());
}

void TWideStringField::SetAsString(const zet::AnsiString& v) { SetAsWideString(zet::AnsiToWide(v)); }
void TWideStringField::SetAsInteger(int32_t v) { SetAsString(IntToStr(v)); }
void TWideStringField::SetAsLargeInt(int64_t v) { SetAsString(IntToStr(v)); }
void TWideStringField::SetAsFloat(double v) { SetAsString(FloatToStr(v)); }
void TWideStringField::SetAsDateTime(zet::TDateTime v) { SetAsString(DateTimeToStr(v)); }

}  // namespace zetdb
