/*
 * Moves pictures between BLOB fields and Picture objects. Both directions first look the field up
 * as a binary BLOB and then exchange encoded bytes, so a picture that was loaded and not changed
 * is stored with the same bytes.
 */
#include "framework/gui/field_picture.h"

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/file_type.h"
#include "platform/dataset/field_blob.h"

namespace zetfw {
namespace {

zetdb::TBlobField* BinaryBlob(const zetdb::TDataSet* dataset, std::u16string_view field) {
  auto* blob = dynamic_cast<zetdb::TBlobField*>(FindFld(dataset, field));
  if (blob == nullptr || blob->DataType() == zetdb::ftMemo || blob->DataType() == zetdb::ftFmtMemo ||
      blob->DataType() == zetdb::ftWideMemo) {
    return nullptr;
  }
  return blob;
}

}  // namespace

bool LoadFieldPicture(const zetdb::TDataSet* dataset, std::u16string_view field, Picture& picture,
                      zet::WideString& type) {
  picture.Clear();
  type.clear();
  const zetdb::TBlobField* blob = BinaryBlob(dataset, field);
  if (blob == nullptr) return false;
  // An empty field is an empty picture, into which a first one is loaded.
  if (blob->IsNull()) return true;
  std::string bytes = blob->BlobBytes();
  if (bytes.empty()) return true;
  // Must run before the bytes are moved away below. The word stays set even if decoding then
  // fails.
  type = FileType(std::string_view(bytes).substr(0, 12));
  return picture.LoadFromBytes(std::move(bytes));
}

bool SaveFieldPicture(const Picture& picture, zetdb::TDataSet* dataset, std::u16string_view field) {
  zetdb::TBlobField* blob = BinaryBlob(dataset, field);
  if (blob == nullptr) return false;
  if (picture.Empty()) {
    if (!DBCmd(dataset, u"edit", 0)) return false;
    blob->Clear();
    return true;
  }
  // Encoding can throw, so it comes before the data set is put into edit mode.
  const std::string bytes = picture.Bytes();
  if (!DBCmd(dataset, u"editadd", 0)) return false;
  blob->SetBlobBytes(bytes);
  return true;
}

}  // namespace zetfw
