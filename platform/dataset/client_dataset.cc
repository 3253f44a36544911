// The client data set: saving and loading its file.
#include "platform/dataset/client_dataset.h"

#include "platform/dataset/cds_format.h"
#include "platform/dataset/db_error.h"
#include "platform/os/file.h"
#include "platform/os/whole_file.h"

namespace zetdb {
namespace {

// Files beyond this are refused before anything is read.
constexpr int64_t kMaxFileSize = int64_t{1} << 31;

}  // namespace

// CheckBrowseMode has to come before the encoding, or a pending edit would be missing from the
// bytes.
std::string TClientDataSet::SaveToBytes() {
  CheckActive();
  CheckBrowseMode();
  return EncodeClientDataSet(*Table());
}

// The bytes are complete before WriteWholeFile is called, so an encoding error never reaches the
// target.
void TClientDataSet::SaveToFile(const std::string& path) { zet::WriteWholeFile(path, SaveToBytes()); }

// The file is opened, measured and read before LoadFromBytes closes anything, so an error up to
// then leaves the current data open.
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
  // Old definitions are cleared so that only the loaded table's columns describe the data set when
  // it opens.
  FieldDefs().Clear();
  table->FillFieldDefs(FieldDefs());
  AttachTable(std::move(table));
  Open();
}

}  // namespace zetdb
