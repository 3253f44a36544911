// Boolean fields.
#include "platform/dataset/field_boolean.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/db_error.h"
#include "platform/text/collation.h"

namespace zetdb {

// Maps a two-byte cell to a bool and to a pair of texts. SetDisplayValues splits the pair into
// text_, indexed by the bool, which serves output, input matching and the default width. Reads go
// through ReadValue, whose false result means null and becomes false, an empty string or a null
// Variant.
TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean) { SetDisplayValues("True;False"); }

void TBooleanField::SetDisplayValues(const zet::AnsiString& values) {
  // "Yes;No" splits at 3 into true text "Yes" and false text "No". Without a semicolon the false
  // text is empty, so empty input then stores false.
  const size_t semi = values.find(';');
  if (semi == zet::AnsiString::npos) {
    text_[1] = values;
    text_[0].clear();
  } else {
    text_[1] = values.substr(0, semi);
    text_[0] = values.substr(semi + 1);
  }
  display_values_ = values;
}

int TBooleanField::GetDefaultWidth() const {
  return static_cast<int>(std::max(text_[0].size(), text_[1].size()));
}

bool TBooleanField::ReadValue(bool& v) const {
  uint8_t b[2] = {};
  if (!GetData(b)) return false;
  v = b[0] != 0 || b[1] != 0;
  return true;
}

bool TBooleanField::GetAsBoolean() const {
  bool v = false;
  return ReadValue(v) && v;
}

zet::AnsiString TBooleanField::GetAsString() const {
  bool v = false;
  return ReadValue(v) ? text_[v ? 1 : 0] : zet::AnsiString();
}

Variant TBooleanField::GetAsVariant() const {
  bool v = false;
  return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TBooleanField::SetAsBoolean(bool v) {
  const uint16_t w = v ? 0xFFFF : 0;
  SetData(&w);
}

void TBooleanField::SetAsString(const zet::AnsiString& v) {
  if (v.empty()) {
    if (text_[0].empty()) {
      SetAsBoolean(false);
    } else if (text_[1].empty()) {
      SetAsBoolean(true);
    } else {
      Clear();
    }
    return;
  }
  for (int which : {0, 1}) {
    const zet::AnsiString& t = text_[static_cast<size_t>(which)];
    // The size test rejects input longer than the text. With "True;False", "f" stores false and
    // "TR" true, while "Truex" matches neither and raises the error.
    if (v.size() <= t.size() && zet::CompareAnsiPrefix(v, t, v.size(), zet::CaseSensitivity::kInsensitive) == 0) {
      SetAsBoolean(which == 1);
      return;
    }
  }
  DatabaseErrorFmt(msg::kInvalidBoolValue, {v, DisplayName()});
}

}  // namespace zetdb
