// TZORSystemDirectory: the internal file at page 2 that tells where the
// database's other system files start.
//
// Its stream is an array of 5-byte items (file type byte, first page int32);
// a new database holds the sessions file first, then the table list. It is
// read and written under the engine's own session (kEngineSessionID).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/catalog/zor_transacted_internal_file.h"

namespace zor {

class TZORDiskPageManager;

enum TZORDBFileType : uint8_t { dbftUnknown = 0, dbftTablesList = 1, dbftActiveSessionsList = 2 };

struct TZORSystemDirectoryListItem {
  uint8_t FileID = dbftUnknown;  // a TZORDBFileType as stored; other values are kept as read
  int32_t FirstPageNo = -1;

  static constexpr int kSize = 5;
};

inline constexpr int32_t kSystemDirectoryPageNo = 2;

class TZORSystemDirectory {
 public:
  explicit TZORSystemDirectory(TZORDiskPageManager* page_manager);

  TZORDiskPageManager* PageManager() const { return page_manager_; }
  const std::vector<TZORSystemDirectoryListItem>& FileList() const { return file_list_; }

  // Creates the directory's file; its start page must be page 2, else 30392.
  void CreateDirectory();
  void LoadDirectory();
  void SaveDirectory();
  // Appends an item (in memory; SaveDirectory stores it).
  void CreateFile(TZORDBFileType file_type, int32_t first_page_no);
  // The first page of the first item of this type; -1 when none.
  int32_t GetFileFirstPageNo(TZORDBFileType file_type) const;

 private:
  TZORDiskPageManager* page_manager_;
  std::unique_ptr<TZORInternalDBTransactedAccessFile> handle_;
  std::vector<TZORSystemDirectoryListItem> file_list_;
};

}  // namespace zor
