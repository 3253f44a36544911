// Copying a field value across data sets and types.
#include "platform/dataset/copy_field_contents.h"

#include "platform/dataset/field_blob.h"

namespace zetdb {
namespace {

bool IsWideString(const TField& f) { return f.DataType() == ftWideString || f.DataType() == ftFixedWideChar; }

uint32_t Le(const std::string& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// The bytes of a picture without the 8-byte header that graphic fields of
// stored databases put in front of a picture.
std::string WithoutPictureHeader(std::string bytes) {
  if (bytes.size() >= 8 && Le(bytes, 0, 2) == 1 && Le(bytes, 2, 2) == 256 && Le(bytes, 4, 4) == bytes.size() - 8) {
    bytes.erase(0, 8);
  }
  return bytes;
}

}  // namespace

void CopyFieldContents(const TField& source, TField& dest) {
  // A NULL stays NULL whatever the types (an empty text or a zero would
  // silently replace it).
  if (source.IsNull()) {
    dest.Clear();
    return;
  }
  const auto* source_blob = dynamic_cast<const TBlobField*>(&source);
  auto* dest_blob = dynamic_cast<TBlobField*>(&dest);
  switch (source.DataType()) {
    case ftVarBytes:
      if (dest.Value() != source.Value()) {
        // Byte for byte only into a byte string, which checks its own size.
        if (dest.DataType() == ftVarBytes) {
          dest.SetAsBytes(source.AsBytes());
        } else {
          dest.Assign(source);
        }
      }
      return;
    case ftLargeint:
      if (dest.DataType() == ftLargeint) {
        dest.SetAsLargeInt(source.AsLargeInt());
      } else {
        dest.Assign(source);
      }
      return;
    case ftWideMemo:
      dest.SetValue(Variant(source.AsWideString()));
      return;
    default:
      break;
  }
  if (source_blob != nullptr && dest_blob != nullptr) {
    if (dest.DataType() == ftWideMemo) {
      dest_blob->SetAsWideString(source.AsWideString());
    } else {
      dest_blob->SetBlobBytes(WithoutPictureHeader(source_blob->BlobBytes()));
    }
  } else if (IsWideString(source) && dest_blob != nullptr) {
    dest_blob->SetBlobBytes(BytesFromWide(source.AsWideString()));
  } else if (IsWideString(dest) && source_blob != nullptr) {
    dest.SetAsWideString(WideFromBytes(source_blob->BlobBytes()));
  } else if (dest.DataType() == ftLargeint) {
    // The whole value: a 32-bit reading would cut larger numbers.
    dest.SetAsLargeInt(source.AsLargeInt());
  } else {
    dest.Assign(source);
  }
}

}  // namespace zetdb
