// TZORTemporaryPageManager: the page store of temporary indexes (of TEMP
// tables and of disk tables): pages in memory up to a limit, beyond it in a
// temporary file.
//
// Pages are 4,096 bytes with no page header. Numbers below
// MaxMemoryPageCount are memory pages, kept by an inner TZORMemoryPageManager
// (a freed memory number is handed out again first); numbers from
// MaxMemoryPageCount on are file pages, page n at position
// (n - MaxMemoryPageCount) x 4,096 of a temporary file made at the first
// one (an unlinked "ZOR" file of the temporary folder, zor_file_stream.h,
// so it never outlives the manager or the process). A freed file number is
// handed out again before the file grows, so an index rebuilt many times
// does not grow the file. With temporary files disabled every page is a
// memory page.
//
// The limit is a tenth of the free memory (the engine memory manager's
// figure, read once when the manager is made) in pages.
//
// An index of an encrypted database never reaches the file in plain: with
// a spill password every file page is enciphered with the database's page
// cipher and key when written (41912 when that fails; nothing is written)
// and deciphered when read (41913).
//
// The page cache above works on private copies, as over the memory store.
// No lock of its own: its callers hold their database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/zor_file_stream.h"
#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/storage/memory/zor_memory_page_manager.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

class TZORTemporaryPageManager : public TZORPageManager {
 public:
  static constexpr uint16_t kPageSize = TZORMemoryPageManager::kPageSize;

  // spill_password: file pages are enciphered with it unless its text is
  // empty.
  explicit TZORTemporaryPageManager(bool disable_temp_files, const TZORPassword& spill_password = TZORPassword());
  ~TZORTemporaryPageManager() override;

  void InternalAddPage(TZORPage* page) override;
  // 41900 "Page %d is not allocated" for a number not in use.
  void InternalRemovePage(int32_t page_no) override;
  // 10396 "Page allocation not released" for a number not in use; 30482
  // "Invalid pointer" for a file page without a file.
  bool InternalReadPage(TZORPage* page) override;
  // 10397 "Page allocation not released" for a number not in use.
  void InternalWritePage(TZORPage* page) override;

  int32_t MaxMemoryPageCount() const { return max_memory_page_count_; }
  bool DisableTempFiles() const { return disable_temp_files_; }
  bool HasPageFile() const { return page_file_ != nullptr; }
  // The page file (null before the first file page), for tests.
  TZORFileStream* PageFile() const { return page_file_.get(); }
  bool IsPageInUse(int32_t page_no) const;

 private:
  bool IsFilePage(int32_t page_no) const { return !disable_temp_files_ && page_no >= max_memory_page_count_; }
  int64_t FilePosition(int32_t page_no) const {
    return (int64_t{page_no} - max_memory_page_count_) * kPageSize;
  }
  void MarkInUse(int32_t page_no);
  TZORFileStream& PageFileForWriting();

  TZORBitsArray allocated_page_map_;
  int32_t allocated_page_count_ = 0;  // highest number handed out + 1
  std::unique_ptr<TZORFileStream> page_file_;
  int32_t max_memory_page_count_;
  std::unique_ptr<TZORMemoryPageManager> memory_page_manager_;
  bool disable_temp_files_;
  TZORPassword spill_password_;
  std::vector<int32_t> free_file_pages_;
};

}  // namespace zor
