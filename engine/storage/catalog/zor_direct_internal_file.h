// TZORInternalDBDirectAccessFile: a byte stream in a chain of pages that is
// read, written and byte-locked straight in the database file.
//
// It is created through the page cache (its pages reach the file with the
// next commit of the engine's session) and afterwards never touched through the cache
// again: every read and write goes to the file at once, so other processes
// see it immediately, and nothing is undone by a rollback. Its pages are
// stored plain in an encrypted database. The lock tables (the sessions file
// and each table's locks file) are direct files; what counts there is mostly
// which bytes are byte-range locked, not their values.
//
// Layout: like every internal file, a 10-byte head (head size, Size) and the
// stream in the data parts of the chain; stream byte N lies in chain page
// (N + 10) div PageDataSize at page offset 40 + (N + 10) mod PageDataSize.
// Byte 0 of the start page (the first signature byte of its header) is the
// file's own lock byte, taken around multi-byte updates.
//
// The chain is read once at open into a list of page numbers. Its head and
// links come from the file and are checked: a Size that the file cannot hold,
// a link outside the file or a chain that ends early raise 20237 "Invalid
// database format", a page of another type 20155.
//
// Not thread-safe: callers hold their database's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zor {

class TZORDiskPageManager;

class TZORInternalDBDirectAccessFile {
 public:
  TZORInternalDBDirectAccessFile(TZORDiskPageManager* page_manager, uint16_t page_type_id);

  TZORDiskPageManager* PageManager() const { return page_manager_; }
  int32_t StartPageNo() const { return start_page_no_; }
  bool IsOpen() const { return start_page_no_ != -1; }
  // The usable size: the stored size, or all a one-page file can hold.
  int32_t FileSize() const { return file_size_; }
  // The size stored in the head when the file was created or opened.
  int32_t StoredSize() const { return stored_size_; }
  const std::vector<int32_t>& FilePages() const { return file_pages_; }

  // Allocates the chain for `size` bytes under the engine's session (plain pages); the
  // file is open afterwards. 20157 when already open.
  void CreateFile(int32_t size);
  // Opens the chain at start_page_no (-1 keeps the current start page) and
  // loads its page list.
  void OpenFile(int32_t start_page_no);
  void CloseFile();
  // Releases the chain's pages under the engine's session; closed afterwards.
  void DeleteFile(int32_t start_page_no);

  // The head's Size, read from the file.
  int32_t GetSize();
  // Whole transfers or a raise; position + count must lie in the file.
  void ReadBuffer(void* buffer, int32_t count, int32_t position);
  // 20158 when the bytes do not lie inside the stored size.
  void WriteBuffer(const void* buffer, int32_t count, int32_t position);

  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t byte_no);
  bool UnlockByte(int32_t byte_no);
  bool IsByteLocked(int32_t byte_no);
  bool IsRegionLocked(int32_t byte_no, int32_t byte_count);

 private:
  void CheckOpen(const char* operation) const;
  // The page index and page offset of stream byte n; 20159 beyond the file.
  void Locate(int64_t n, std::size_t& page_index, int32_t& offset) const;
  // Reads the header of a chain page straight from the file (without its
  // first byte, which another process may hold locked) and checks its type;
  // returns its NextPageNo.
  int32_t ReadHeaderNext(int32_t page_no);
  // The next page that a page header (40 bytes, byte 0 unread) names, after
  // its page type is checked.
  int32_t CheckedNext(const uint8_t* header) const;
  int64_t PagesInFile() const;

  TZORDiskPageManager* page_manager_;
  int32_t start_page_no_ = -1;
  uint16_t page_type_id_;
  int32_t file_size_ = 0;
  int32_t stored_size_ = 0;
  std::vector<int32_t> file_pages_;
};

}  // namespace zor
