// BLOB fields: TBlobField (ftBlob and the other binary kinds: ftParadoxOle,
// ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob), TGraphicField
// (ftGraphic), TMemoField (ftMemo, ftFmtMemo: 1252 text) and
// TWideMemoField (ftWideMemo: UTF-16 text stored as little-endian units).
//
// The content lives behind the data set: every read opens a read stream
// (TDataSet::CreateBlobStream with bmRead) and every write a write stream,
// which the data set turns into the field's value when the stream is
// released. An empty content is a null value. DisplayText shows the kind,
// "(MEMO)" or "(Memo)" when null.
#pragma once

#include <string>
#include <string_view>

#include "platform/dataset/field.h"
#include "platform/text/codepage.h"

namespace zetdb {

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}
  // For the binary kinds other than ftBlob.
  TBlobField(TComponent* owner, TFieldType type);
  zet::AnsiString ClassName() const override { return "TBlobField"; }

  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  // Set when the content was written since the record was read.
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

  // The raw content.
  std::string BlobBytes() const;
  void SetBlobBytes(std::string_view bytes);
  int64_t BlobSize() const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  zet::AnsiString GetAsString() const override;
  zet::WideString GetAsWideString() const override;
  std::vector<uint8_t> GetAsBytes() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const zet::AnsiString& v) override;
  void SetAsWideString(const zet::WideString& v) override;
  void SetAsBytes(const std::vector<uint8_t>& v) override;
  void Clear() override { SetBlobBytes({}); }
  // Another BLOB field's content is copied byte for byte.
  void Assign(const TField& source) override;

 protected:
  void CheckTypeSize(int size) const override;
  void GetText(zet::AnsiString& text, bool display) const override { text = ClassDesc(); }
  void SetVarValue(const Variant& v) override;
  bool IsWide() const { return DataType() == ftWideMemo; }
  bool IsText() const { return DataType() == ftMemo || DataType() == ftFmtMemo || DataType() == ftWideMemo; }

 private:
  bool modified_ = false;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
  zet::AnsiString ClassName() const override { return "TGraphicField"; }
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
  // ftFmtMemo.
  TMemoField(TComponent* owner, TFieldType type) : TBlobField(owner, type) {}
  zet::AnsiString ClassName() const override { return "TMemoField"; }
};

class TWideMemoField : public TBlobField {
 public:
  explicit TWideMemoField(TComponent* owner) : TBlobField(owner, ftWideMemo) {}
  zet::AnsiString ClassName() const override { return "TWideMemoField"; }
};

// A WIDEMEMO's stored form (platform/text/codepage.h).
using zet::BytesFromWide;
using zet::WideFromBytes;

}  // namespace zetdb
