// TBooleanField (ftBoolean): a 16-bit word, 0 false, anything else true.
//
// Its text comes from DisplayValues, "True;False" by default. Text input is
// matched against the false text first, then the true text, each as a
// case-insensitive prefix; an empty input clears the field unless one of
// the two texts is empty. Other input raises "'%s' is not a valid boolean
// value for field '%s'".
#pragma once

#include <array>

#include "platform/dataset/field.h"

namespace zetdb {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner);
  zet::AnsiString ClassName() const override { return "TBooleanField"; }

  // "TrueText;FalseText".
  const zet::AnsiString& DisplayValues() const { return display_values_; }
  void SetDisplayValues(const zet::AnsiString& values);

  zet::AnsiString GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsBoolean(bool v) override;

 protected:
  int GetDataSize() const override { return 2; }
  int GetDefaultWidth() const override;
  void SetVarValue(const Variant& v) override { SetAsBoolean(v.ToBool()); }

 private:
  bool ReadValue(bool& v) const;

  zet::AnsiString display_values_;
  std::array<zet::AnsiString, 2> text_;  // [0] false, [1] true
};

}  // namespace zetdb
