// TZORTableListFile: the catalog of a database's tables, an internal file of
// 272-byte items (name, table id, first pages of the table's metadata,
// most-updated and locks files), read and written under the engine's session.
//
// AddTable, RemoveTable and RenameTable change only the list in memory; the
// caller saves it under the catalog lock. Names compare with ASCII letters
// folded to upper case and every other byte exact; they are Windows-1252
// text of at most 255 bytes (longer names are cut).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/catalog/zor_transacted_internal_file.h"

namespace zor {

class TZORDiskPageManager;

struct TZORTableListItem {
  std::string TableName;  // at most 255 bytes
  int32_t TableID = 0;
  int32_t MetaDataFilePageNo = -1;
  int32_t MostUpdatedFilePageNo = -1;
  int32_t LocksFilePageNo = -1;

  static constexpr int kSize = 272;
  static constexpr size_t kMaxNameLength = 255;
};

class TZORTableListFile {
 public:
  explicit TZORTableListFile(TZORDiskPageManager* page_manager);
  ~TZORTableListFile();

  int32_t StartPageNo() const { return handle_ ? handle_->StartPageNo() : -1; }
  const std::vector<TZORTableListItem>& TableList() const { return table_list_; }

  // Creates an empty table list under the engine's session and returns its start page;
  // the file is not left open.
  int32_t CreateFile();
  // 30393 when already open.
  void OpenFile(int32_t start_page_no);
  void CloseFile();
  void Load();
  void Save();

  // 30395 when the name exists.
  void AddTable(int32_t table_id, const std::string& table_name, int32_t metadata_file_page_no,
                int32_t most_updated_file_page_no, int32_t locks_file_page_no);
  // 30396 for an unknown name.
  void OpenTable(const std::string& table_name, int32_t& table_id, int32_t& metadata_file_page_no,
                 int32_t& most_updated_file_page_no, int32_t& locks_file_page_no) const;
  // 30405 for an unknown name.
  void RemoveTable(const std::string& table_name);
  // 30397 for an unknown name.
  void RenameTable(const std::string& table_name, const std::string& new_table_name);
  bool TableExists(const std::string& table_name) const;
  // Loads the list and gives every name in list order.
  void GetTablesList(std::vector<std::string>& list);

 private:
  int32_t Find(const std::string& table_name) const;
  TZORInternalDBTransactedAccessFile& Handle(const char* operation);

  TZORDiskPageManager* page_manager_;
  std::unique_ptr<TZORInternalDBTransactedAccessFile> handle_;
  std::vector<TZORTableListItem> table_list_;
};

}  // namespace zor
