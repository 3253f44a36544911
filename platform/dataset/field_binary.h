// Byte-string fields: TBytesField (ftBytes, exactly Size bytes; shorter
// input is padded with zeros) and TVarBytesField (ftVarBytes, up to Size
// bytes with a 2-byte length in front). Longer input is cut to Size.
// AsString gives the bytes as they are; the value is a byte array.
#pragma once

#include "platform/dataset/field.h"

namespace zetdb {

inline constexpr int kMaxBytesSize = 65533;

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}
  zet::AnsiString ClassName() const override { return "TBytesField"; }

  zet::AnsiString GetAsString() const override;
  std::vector<uint8_t> GetAsBytes() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsBytes(const std::vector<uint8_t>& v) override;

 protected:
  TBytesField(TComponent* owner, TFieldType type);
  int GetDataSize() const override { return Size(); }
  void CheckTypeSize(int size) const override;
  void GetText(zet::AnsiString& text, bool display) const override { text = ClassDesc(); }
  void SetVarValue(const Variant& v) override { SetAsBytes(v.ToBytes()); }
  virtual bool ReadBytes(std::vector<uint8_t>& out) const;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}
  zet::AnsiString ClassName() const override { return "TVarBytesField"; }

  void SetAsBytes(const std::vector<uint8_t>& v) override;

 protected:
  int GetDataSize() const override { return Size() + 2; }
  bool ReadBytes(std::vector<uint8_t>& out) const override;
};

}  // namespace zetdb
