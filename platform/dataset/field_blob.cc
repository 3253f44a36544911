// BLOB fields: every access goes through a stream of the data set.
#include "platform/dataset/field_blob.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/stream.h"
#include "platform/text/codepage.h"

namespace zetdb {

// Typed getters convert what BlobBytes returns, and typed setters convert their input and pass it
// to SetBlobBytes. IsWide picks the conversion: UTF-16 units for wide memos, ANSI bytes for the
// other kinds. Access to the content needs an attached data set and raises an error without one.
TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner, type) {}

void TBlobField::CheckTypeSize(int size) const {
  if (size < 0) DatabaseError(msg::kInvalidFieldSize);
}

std::string TBlobField::BlobBytes() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(Self(), bmRead);
  return s ? s->ReadAll() : std::string();
}

void TBlobField::SetBlobBytes(std::string_view bytes) {
  if (DataSet() == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmWrite);
  // Without a stream nothing is written and modified_ keeps its value.
  if (!s) return;
  // Empty content still opens and releases a write stream; that is how Clear empties the field.
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Set before the release, so handlers run by the change signal already see Modified() as true.
  modified_ = true;
  // Releasing the stream stores the content and signals the change.
  s.reset();
}

int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(msg::kDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(Self(), bmRead);
  return s ? s->Size() : 0;
}

void TBlobField::LoadFromStream(TStream& stream) {
  // Rewinding loads the whole stream, wherever the caller left its position. SaveToStream does not
  // rewind its target and writes at the current position.
  stream.SetPosition(0);
  SetBlobBytes(stream.ReadAll());
}

void TBlobField::SaveToStream(TStream& stream) const {
  const std::string b = BlobBytes();
  if (!b.empty()) stream.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

zet::AnsiString TBlobField::GetAsString() const {
  const std::string b = BlobBytes();
  return IsWide() ? zet::WideToAnsi(WideFromBytes(b)) : b;
}

zet::WideString TBlobField::GetAsWideString() const {
  const std::string b = BlobBytes();
  return IsWide() ? WideFromBytes(b) : zet::AnsiToWide(b);
}

std::vector<uint8_t> TBlobField::GetAsBytes() const {
  const std::string b = BlobBytes();
  return std::vector<uint8_t>(b.begin(), b.end());
}

Variant TBlobField::GetAsVariant() const {
  const std::string b = BlobBytes();
  // IsNull is asked only for empty content; empty content that is not null goes on to give an
  // empty value of the field's kind.
  if (b.empty() && IsNull()) return Variant::Null();
  // Must come before the IsText test, which is also true for ftWideMemo and would return the
  // UTF-16 bytes as ANSI text.
  if (IsWide()) return Variant(WideFromBytes(b));
  if (IsText()) return Variant(b);
  return Variant::Bytes(std::vector<uint8_t>(b.begin(), b.end()));
}

void TBlobField::SetAsString(const zet::AnsiString& v) {
  if (IsWide()) {
    SetBlobBytes(BytesFromWide(zet::AnsiToWide(v)));
  } else {
    SetBlobBytes(v);
  }
}

void TBlobField::SetAsWideString(const zet::WideString& v) {
  if (IsWide()) {
    SetBlobBytes(BytesFromWide(v));
  } else {
    SetBlobBytes(zet::WideToAnsi(v));
  }
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& v) {
  // The bytes are stored unconverted, so for a wide memo they must already be UTF-16 units.
  SetBlobBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

void TBlobField::SetVarValue(const Variant& v) {
  switch (v.Type()) {
    case VarType::kBytes:
    case VarType::kArray:
      SetAsBytes(v.ToBytes());
      break;
    case VarType::kOleStr:
      // Wide text stays wide here, so a wide memo does not lose characters in a trip through ANSI.
      SetAsWideString(v.ToWideString());
      break;
    default:
      SetAsString(v.ToString());
      break;
  }
}

void TBlobField::Assign(const TField& source) {
  if (const auto* blob = dynamic_cast<const TBlobField*>(&source)) {
    SetBlobBytes(blob->BlobBytes());
  } else {
    TField::Assign(source);
  }
}

}  // namespace zetdb
