// The client data set: saving and loading its file.
#include "platform/dataset/client_dataset.h"

#include "platform/dataset/cds_format.h"
#include "platform/dataset/db_error.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/guid.h"

namespace zetdb {
namespace {

// Files beyond this are refused before anything is read.
constexpr int64_t kMaxFileSize = int64_t{1} << 31;

}  // namespace

std::string TClientDataSet::SaveToBytes() {
  CheckActive();
  CheckBrowseMode();
  return EncodeClientDataSet(*Table());
}

void TClientDataSet::SaveToFile(const std::string& path) {
  const std::string bytes = SaveToBytes();
  // A unique name beside the target, so the final rename stays on one file
  // system and never meets a leftover of an earlier save.
  const std::string temp = path + "." + zet::NewGuidString() + ".tmp";
  try {
    zet::File f = zet::File::Open(temp, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                                  zet::FileDisposition::kCreateNew);
    f.WriteAt(0, bytes.data(), bytes.size());
    f.Sync();
    f.Close();
    zet::ReplaceFile(temp, path);
  } catch (...) {
    try {
      if (zet::FileExists(temp)) zet::DeleteFile(temp);
    } catch (...) {
    }
    throw;
  }
}

void TClientDataSet::LoadFromFile(const std::string& path) {
  zet::File f = zet::File::Open(path, zet::FileAccess::kReadOnly, zet::FileShare::kShared);
  const int64_t size = f.Size();
  if (size > kMaxFileSize) DatabaseErrorFmt("Client data set file '%s' is too large", {path}, this);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) f.ReadExactAt(0, bytes.data(), bytes.size());
  f.Close();
  LoadFromBytes(bytes, path);
}

void TClientDataSet::LoadFromBytes(std::string_view bytes, std::string_view name) {
  Close();
  std::shared_ptr<TMemoryTable> table = DecodeClientDataSet(bytes, name);
  FieldDefs().Clear();
  table->FillFieldDefs(FieldDefs());
  AttachTable(std::move(table));
  Open();
}

}  // namespace zetdb
