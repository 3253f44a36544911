// The system directory's items are packed 5-byte records read and written
// through explicit accessors.
#include "engine/storage/catalog/zor_system_directory.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"

namespace zor {

// Keeps a list that maps file types to first pages and moves it whole between memory and one
// internal file at a fixed page. LoadDirectory replaces the list, CreateFile only appends to it,
// and SaveDirectory writes it all back. Lookups see memory alone, so an existing directory has to
// be loaded first.
TZORSystemDirectory::TZORSystemDirectory(TZORDiskPageManager* page_manager)
    : page_manager_(page_manager),
      handle_(std::make_unique<TZORInternalDBTransactedAccessFile>(page_manager, ptFileSystemDirectory)) {}

void TZORSystemDirectory::CreateDirectory() {
  handle_->CreateFile(kEngineSessionID);
  // The page is allotted by the file's creation, not chosen here, yet loading and saving open the
  // constant page number. A directory placed elsewhere would not be found again.
  if (handle_->StartPageNo() != kSystemDirectoryPageNo) {
    throw EZORException(err::kSystemDirectoryWrongPage, {handle_->StartPageNo(), kSystemDirectoryPageNo});
  }
}

void TZORSystemDirectory::LoadDirectory() {
  handle_->OpenFile(kSystemDirectoryPageNo);
  const int32_t size = handle_->GetSize(kEngineSessionID);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  handle_->ReadFile(kEngineSessionID, bytes.data(), size, true);
  file_list_.clear();
  // An incomplete item at the end is ignored: 12 bytes give two items.
  for (int32_t at = 0; at + TZORSystemDirectoryListItem::kSize <= size; at += TZORSystemDirectoryListItem::kSize) {
    TZORSystemDirectoryListItem item;
    item.FileID = bytes[static_cast<size_t>(at)];
    item.FirstPageNo = ReadInt32(bytes.data() + at + 1);
    file_list_.push_back(item);
  }
}

void TZORSystemDirectory::SaveDirectory() {
  std::vector<uint8_t> bytes(file_list_.size() * TZORSystemDirectoryListItem::kSize);
  for (size_t i = 0; i < file_list_.size(); ++i) {
    uint8_t* at = bytes.data() + i * TZORSystemDirectoryListItem::kSize;
    at[0] = file_list_[i].FileID;
    WriteInt32(at + 1, file_list_[i].FirstPageNo);
  }
  // Opens the file itself, so saving needs no earlier load.
  handle_->OpenFile(kSystemDirectoryPageNo);
  handle_->WriteFile(kEngineSessionID, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
}

void TZORSystemDirectory::CreateFile(TZORDBFileType file_type, int32_t first_page_no) {
  file_list_.push_back({file_type, first_page_no});
}

int32_t TZORSystemDirectory::GetFileFirstPageNo(TZORDBFileType file_type) const {
  // The first match wins; CreateFile does not look for duplicates, so a later item of the same
  // type stays hidden.
  for (const auto& item : file_list_) {
    if (item.FileID == file_type) return item.FirstPageNo;
  }
  return -1;
}

}  // namespace zor
