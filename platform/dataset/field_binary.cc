// Byte-string fields.
#include "platform/dataset/field_binary.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/db_error.h"

namespace zetdb {

// Reads fetch the whole cell through GetData into a zero-filled buffer of DataSize bytes, and
// writes build such a buffer and pass it to SetData. The getters call the virtual ReadBytes, so
// the length-prefixed kind replaces only that and SetAsBytes. Strings are taken as raw bytes on
// the same path.
TBytesField::TBytesField(TComponent* owner, TFieldType type) : TField(owner, type) { SetSize(16); }

void TBytesField::CheckTypeSize(int size) const {
  if (size < 0 || size > kMaxBytesSize) DatabaseError(msg::kInvalidFieldSize);
}

bool TBytesField::ReadBytes(std::vector<uint8_t>& out) const {
  out.assign(static_cast<size_t>(DataSize()), 0);
  return GetData(out.data());
}

bool TVarBytesField::ReadBytes(std::vector<uint8_t>& out) const {
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()), 0);
  if (!GetData(b.data())) return false;
  // The length is stored low byte first: 2C 01 reads as 0x012C, or 300.
  uint16_t len = static_cast<uint16_t>(b[0] | (b[1] << 8));
  // A length the buffer cannot hold is cut to what is there.
  len = static_cast<uint16_t>(std::min<size_t>(len, b.size() - 2));
  out.assign(b.begin() + 2, b.begin() + 2 + len);
  return true;
}

std::vector<uint8_t> TBytesField::GetAsBytes() const {
  std::vector<uint8_t> out;
  // ReadBytes has already sized the buffer, so without the clear a null would come back as a run
  // of zeros.
  if (!ReadBytes(out)) out.clear();
  return out;
}

zet::AnsiString TBytesField::GetAsString() const {
  const std::vector<uint8_t> b = GetAsBytes();
  return zet::AnsiString(b.begin(), b.end());
}

Variant TBytesField::GetAsVariant() const {
  std::vector<uint8_t> b;
  return ReadBytes(b) ? Variant::Bytes(std::move(b)) : Variant::Null();
}

void TBytesField::SetAsBytes(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()), 0);
  std::copy_n(v.begin(), std::min(v.size(), b.size()), b.begin());
  SetData(b.data());
}

void TBytesField::SetAsString(const zet::AnsiString& v) { SetAsBytes(std::vector<uint8_t>(v.begin(), v.end())); }

void TVarBytesField::SetAsBytes(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> b(static_cast<size_t>(DataSize()), 0);
  // Capping at Size leaves room for the prefix: with Size 4, six input bytes become 04 00 and the
  // first four.
  const size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  b[0] = static_cast<uint8_t>(n);
  b[1] = static_cast<uint8_t>(n >> 8);
  std::copy_n(v.begin(), n, b.begin() + 2);
  SetData(b.data());
}

}  // namespace zetdb
