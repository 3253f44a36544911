// TZORInternalDBTransactedAccessFile: a byte stream kept in a chain of pages
// of one page type, read and written through the page cache under a session.
//
// Changes made through it are the session's private pages until its commit,
// and vanish at rollback, like any other page change. The chain starts at the
// file's start page; each page header's NextPageNo names the next page, -1
// ends it. The data parts of the chain, one after the other, hold a 10-byte
// head (head size 10, stored Size, DecompressedSize, compression algorithm)
// followed by the stream, which may be compressed as a whole.
//
// The head and the links come from the file and are not trusted: a head that
// cannot describe a stream of this database (wrong head size, negative or
// impossible sizes, unknown algorithm) raises 20237 "Invalid database
// format", a chain that ends before the stored size or loops raises 30388,
// and no buffer is sized by a stored value that the file could not hold.
//
// The system directory, the table list and the tables' metadata and
// most-updated files are files of this kind.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/zor_compression_algorithm.h"

namespace zor {

class TZORDiskPageManager;
class TZORPage;

// The head at the start of an internal file's data.
inline constexpr int32_t kInternalFileHeadSize = 10;

// A compressed stream a file decompressed last time, kept by a caller that
// reads the same file again and again (a table's metadata at every open):
// equal stored bytes under an equal head decompress to equal bytes, so a
// read that meets them again copies the kept bytes instead.
struct TZORDecompressedStream {
  uint8_t Algorithm = 0;
  int32_t DecompressedSize = -1;
  std::vector<uint8_t> Stored;
  std::vector<uint8_t> Plain;
};

class TZORInternalDBTransactedAccessFile {
 public:
  TZORInternalDBTransactedAccessFile(TZORDiskPageManager* page_manager, uint16_t page_type_id);

  TZORDiskPageManager* PageManager() const { return page_manager_; }
  int32_t StartPageNo() const { return start_page_no_; }
  bool IsOpen() const { return start_page_no_ != -1; }

  // Allocates the start page with an empty head. 30383 when already open.
  void CreateFile(int32_t session_id);
  // Opens the chain at start_page_no (-1 keeps the current start page).
  void OpenFile(int32_t start_page_no);
  // Releases every page of the chain; the file is closed afterwards.
  void DeleteFile(int32_t session_id, int32_t start_page_no);
  // Resets the start page's header and head (repair); the page is not
  // flagged changed. 20301 when not open.
  void InitFileHeader(int32_t session_id);

  // The head's values, and whether the start page was just read from the
  // file (its cached copy was reloaded).
  void GetFileSize(int32_t session_id, int32_t& size, int32_t& decompressed_size,
                   TZORCompressionAlgorithm& compression_algorithm, bool& file_was_changed,
                   bool synchronize_allowed);
  // The stream's size before compression.
  int32_t GetSize(int32_t session_id);
  // Grows the chain (new pages linked at its end) or cuts it (the cut pages
  // stay allocated), then writes the head.
  void SetFileSize(int32_t session_id, int32_t new_size, int32_t decompressed_size,
                   TZORCompressionAlgorithm compression_algorithm);
  // Reads the first count bytes of the stream (decompressed). 30387 when the
  // stream is shorter. With `kept`, a compressed stream equal to the kept
  // one is not decompressed again, and one that differs replaces it.
  void ReadFile(int32_t session_id, void* buffer, int32_t count, bool synchronize_allowed,
                TZORDecompressedStream* kept = nullptr);
  // Replaces the stream by count bytes, compressed by `algorithm` at `mode`.
  void WriteFile(int32_t session_id, const void* buffer, int32_t count, TZORCompressionAlgorithm algorithm,
                 uint8_t compression_mode);

 private:
  void CheckOpen(const char* operation) const;
  // Pages needed for a stream of `size` bytes (at least 1).
  int32_t PagesNeeded(int64_t size) const;
  // The most pages a chain can have: the pages the file holds now.
  int64_t MaxChainPages() const;
  // Whether a chain of `pages` pages fits the file.
  bool ChainCanHold(int64_t pages) const;
  // The next page of `page`, checked to be a possible page number; 30388 at
  // the end of the chain when `must_exist`.
  int32_t NextPageOf(const TZORPage* page) const;
  // Copies the stored stream bytes [0, count) out of the chain.
  void ReadChain(int32_t session_id, uint8_t* out, int64_t count, bool synchronize_allowed);

  TZORDiskPageManager* page_manager_;
  int32_t start_page_no_ = -1;
  uint16_t page_type_id_;
};

}  // namespace zor
