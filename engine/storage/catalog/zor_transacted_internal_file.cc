// Transacted internal files. Every page got from the cache is held by a
// PagePin, so it goes back exactly once also when an operation raises; a
// raise leaves the session's changed pages for its rollback.
#include "engine/storage/catalog/zor_transacted_internal_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/compression/zor_compression.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"

namespace zor {

namespace {

// The four fields fill the 10-byte head without gaps: one byte at 0, four at 1, four at 5 and one
// at 9. The two sizes therefore lie at odd offsets and go through ReadInt32 and WriteInt32 instead
// of a struct overlay.
constexpr int kHeadSizeAt = 0;
constexpr int kSizeAt = 1;
constexpr int kDecompressedSizeAt = 5;
constexpr int kAlgorithmAt = 9;

// Copying is deleted because two pins on one page would put it back twice. The pin keeps a
// reference to the page manager, which must outlive it.
class PagePin {
 public:
  PagePin(TZORPageManager& pm, TZORPage* page) : pm_(pm), page_(page) {}
  ~PagePin() { pm_.PutPage(page_); }
  PagePin(const PagePin&) = delete;
  PagePin& operator=(const PagePin&) = delete;
  TZORPage* operator->() const { return page_; }
  TZORPage* get() const { return page_; }

 private:
  TZORPageManager& pm_;
  TZORPage* page_;
};

[[noreturn]] void RaiseInvalidFormat() { throw EZORException(err::kInvalidDatabaseFormat); }

[[noreturn]] void RaiseChainTooShort(int32_t start_page_no) {
  throw EZORException(err::kTransactedFileChainTooShort, {start_page_no});
}

// An all-zero head after the size byte describes an empty uncompressed stream, which GetFileSize
// accepts. Flagging the page as changed is left to the caller.
void WriteEmptyHead(uint8_t* data) {
  std::memset(data, 0, kInternalFileHeadSize);
  data[kHeadSizeAt] = kInternalFileHeadSize;
}

}  // namespace

TZORInternalDBTransactedAccessFile::TZORInternalDBTransactedAccessFile(TZORDiskPageManager* page_manager,
                                                                       uint16_t page_type_id)
    : page_manager_(page_manager), page_type_id_(page_type_id) {}

void TZORInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen()) {
    throw EZORException(err::kTransactedFileClosed, {std::string(operation)});
  }
}

// Rounds up, counting the head as part of the data. With 4000 data bytes a page, 3990 stream bytes
// plus the head fill exactly 1 page, while 3991 need 2. A size of 0 or less still needs 1 page,
// since the head must live somewhere.
int32_t TZORInternalDBTransactedAccessFile::PagesNeeded(int64_t size) const {
  const int64_t d = page_manager_->PageDataSize();
  return static_cast<int32_t>((std::max<int64_t>(size, 0) + kInternalFileHeadSize + d - 1) / d);
}

int64_t TZORInternalDBTransactedAccessFile::MaxChainPages() const {
  // The file's real size, not the header's count: another process may have
  // grown the file since this one last read its header.
  const int64_t bytes = page_manager_->DatabaseFile().GetSize() - page_manager_->OffsetToFirstPage();
  // The division drops a partly written last page, and the added 1 leaves room for one page more.
  // The result is at least 1 even when the file is shorter than its first page offset.
  return std::max<int64_t>(bytes / page_manager_->PageSize(), 0) + 1;
}

bool TZORInternalDBTransactedAccessFile::ChainCanHold(int64_t pages) const {
  // A chain within the pages this process knows of needs no look at the
  // file's size (a system call); only a longer one does.
  if (pages <= int64_t{page_manager_->DBHeader().TotalPageCount} + 1) return true;
  return pages <= MaxChainPages();
}

// The end of the chain comes back as -1 and its meaning is the caller's choice: DeleteFile stops
// there, while SetFileSize raises because it still expects pages. Only numbers below -1 are
// refused here; no upper bound is tested.
int32_t TZORInternalDBTransactedAccessFile::NextPageOf(const TZORPage* page) const {
  const int32_t next = ReadInt32(page->PageBuffer() + page_header::kNextPageNo);
  if (next < -1) RaiseInvalidFormat();
  return next;
}

void TZORInternalDBTransactedAccessFile::CreateFile(int32_t session_id) {
  if (IsOpen()) {
    throw EZORException(err::kTransactedFileAlreadyExists, {start_page_no_});
  }
  PagePin page(*page_manager_, page_manager_->AddPage(session_id, page_type_id_));
  WriteEmptyHead(page->PageData());
  // Set last, so a raise while the page is being added leaves the object closed.
  start_page_no_ = page->PageNo();
}

// Nothing is read or checked here. A wrong start page shows only when a later call gets the page,
// and a file that is already open is switched over without an error.
void TZORInternalDBTransactedAccessFile::OpenFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_no_ = start_page_no;
}

// With -1 the chain that is already open is deleted, and with no open chain the loop does not run
// at all. The start page number is forgotten only after the whole walk, so a raise midway leaves
// the file open.
void TZORInternalDBTransactedAccessFile::DeleteFile(int32_t session_id, int32_t start_page_no) {
  OpenFile(start_page_no);
  int32_t page_no = start_page_no_;
  // A damaged chain that loops must not be released forever.
  const int64_t limit = MaxChainPages();
  for (int64_t walked = 0; page_no != -1; ++walked) {
    if (walked >= limit) RaiseInvalidFormat();
    int32_t next = -1;
    {
      // The link must be read before RemovePage gives the page up, and the inner block ends the
      // pin first so that the page is not held while it is removed.
      PagePin page(*page_manager_, page_manager_->GetPage(session_id, page_no, page_type_id_, true));
      next = NextPageOf(page.get());
    }
    page_manager_->RemovePage(session_id, page_no);
    page_no = next;
  }
  start_page_no_ = -1;
}

void TZORInternalDBTransactedAccessFile::InitFileHeader(int32_t session_id) {
  if (!IsOpen()) throw EZORException(err::kTransactedFileInvalidPageNo);
  const bool ignored = page_manager_->IgnoreCRCErrors();
  // The start page may be damaged when this is called, so checksum errors are ignored while it is
  // fetched. The setting belongs to the page manager, not to this file, so the old value is put
  // back on both the normal and the raising path.
  page_manager_->SetIgnoreCRCErrors(true);
  try {
    PagePin page(*page_manager_, page_manager_->GetPage(session_id, start_page_no_, page_type_id_, true));
    InitDiskPageHeader(page->PageBuffer());
    page->SetPageType(page_type_id_);
    WriteEmptyHead(page->PageData());
  } catch (...) {
    page_manager_->SetIgnoreCRCErrors(ignored);
    throw;
  }
  page_manager_->SetIgnoreCRCErrors(ignored);
}

// The head is checked as a whole before any output is assigned, so after a raise the caller's
// variables still hold their old values. The range test on the algorithm byte also has to come
// before its cast to the enum.
void TZORInternalDBTransactedAccessFile::GetFileSize(int32_t session_id, int32_t& size, int32_t& decompressed_size,
                                                     TZORCompressionAlgorithm& compression_algorithm,
                                                     bool& file_was_changed, bool synchronize_allowed) {
  CheckOpen("GetSize");
  PagePin page(*page_manager_, page_manager_->GetPage(session_id, start_page_no_, page_type_id_, synchronize_allowed));
  const uint8_t* head = page->PageData();
  const int32_t stored = ReadInt32(head + kSizeAt);
  const int32_t decompressed = ReadInt32(head + kDecompressedSizeAt);
  const uint8_t algorithm = head[kAlgorithmAt];
  // The stored bytes must fit the pages the file has, and an uncompressed
  // stream cannot be longer than its stored bytes.
  if (head[kHeadSizeAt] != kInternalFileHeadSize || stored < 0 || decompressed < 0 ||
      algorithm >= kCompressionAlgorithmCount || !ChainCanHold(PagesNeeded(stored)) ||
      (algorithm == acaNone && decompressed > stored)) {
    RaiseInvalidFormat();
  }
  size = stored;
  decompressed_size = decompressed;
  compression_algorithm = static_cast<TZORCompressionAlgorithm>(algorithm);
  file_was_changed = page->Reloaded();
}

// Gives the decompressed size, which is the limit ReadFile sets on its count, and not the number
// of bytes stored in the chain.
int32_t TZORInternalDBTransactedAccessFile::GetSize(int32_t session_id) {
  int32_t size = 0, decompressed = 0;
  TZORCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  GetFileSize(session_id, size, decompressed, algorithm, changed, true);
  return decompressed;
}

// Page counts are worked out from the stored size in the head and from the new size, and the chain
// is touched only when they differ. The head is written last, once the chain has the pages it
// describes. The stream's bytes are not moved or cleared; WriteFile fills them in afterwards.
void TZORInternalDBTransactedAccessFile::SetFileSize(int32_t session_id, int32_t new_size, int32_t decompressed_size,
                                                     TZORCompressionAlgorithm compression_algorithm) {
  CheckOpen("SetSize");
  if (new_size < 0 || decompressed_size < 0) RaiseInvalidFormat();
  PagePin start(*page_manager_, page_manager_->GetPage(session_id, start_page_no_, page_type_id_, true));
  const int32_t stored = ReadInt32(start->PageData() + kSizeAt);
  if (stored >= 0 && !ChainCanHold(PagesNeeded(stored))) RaiseInvalidFormat();
  // A negative stored size gives no usable page count. The old count is then taken as equal to the
  // new one, so the links stay as they are and only the head is rewritten.
  const int32_t old_pages = PagesNeeded(stored < 0 ? new_size : stored);
  const int32_t new_pages = PagesNeeded(new_size);
  if (new_pages != old_pages) {
    // Walk to the page that is the last one now (growing) or becomes it.
    const int32_t wanted = std::min(old_pages, new_pages) - 1;
    TZORPage* last = start.get();
    // Holds the pages got during the walk, which are put back on both ways out. The start page is
    // left out because its own pin returns it, and listing it would put it back twice.
    std::vector<TZORPage*> walked;
    try {
      for (int32_t i = 0; i < wanted; ++i) {
        const int32_t next = NextPageOf(last);
        if (next == -1) {
          // The chain ends earlier than the stored size says it should; the number reported is how
          // many links were followed before that.
          throw EZORException(err::kTransactedFilePageMissing, {i});
        }
        last = page_manager_->GetPage(session_id, next, page_type_id_, true);
        walked.push_back(last);
      }
      if (new_pages > old_pages) {
        for (int32_t i = old_pages; i < new_pages; ++i) {
          TZORPage* fresh = page_manager_->AddPage(session_id, page_type_id_);
          // Each new page is linked from the one before it and then becomes the page that receives
          // the next link, so both the old last page and the new ones need the changed flag.
          WriteInt32(last->PageBuffer() + page_header::kNextPageNo, fresh->PageNo());
          last->SetIsDirty(true);
          walked.push_back(fresh);
          last = fresh;
        }
      } else {
        WriteInt32(last->PageBuffer() + page_header::kNextPageNo, -1);
        last->SetIsDirty(true);
      }
    } catch (...) {
      for (TZORPage* p : walked) page_manager_->PutPage(p);
      throw;
    }
    for (TZORPage* p : walked) page_manager_->PutPage(p);
  }
  uint8_t* head = start->PageData();
  head[kHeadSizeAt] = kInternalFileHeadSize;
  WriteInt32(head + kSizeAt, new_size);
  WriteInt32(head + kDecompressedSizeAt, decompressed_size);
  head[kAlgorithmAt] = compression_algorithm;
  start->SetIsDirty(true);
}

// Holds one page at a time and copies from each what is still wanted. With 4000 data bytes a page
// and a count of 5000, the first page gives 3990 bytes after the head and the second gives 1010.
// The caller must supply room for count bytes.
void TZORInternalDBTransactedAccessFile::ReadChain(int32_t session_id, uint8_t* out, int64_t count,
                                                   bool synchronize_allowed) {
  const int32_t d = page_manager_->PageDataSize();
  int64_t done = 0;
  int32_t offset = kInternalFileHeadSize;
  int32_t page_no = start_page_no_;
  // A looping chain ends at the file's page count; the count this process
  // knows serves until a chain is longer (the file's size is a system call).
  int64_t limit = int64_t{page_manager_->DBHeader().TotalPageCount} + 1;
  bool limit_from_file = false;
  for (int64_t walked = 0; done < count; ++walked) {
    if (walked >= limit && !limit_from_file) {
      // Happens at most once per read. If this process knows of 100 pages, the limit starts at
      // 101; a longer chain then asks for the file's real size, and max keeps the limit from
      // shrinking.
      limit = std::max(limit, MaxChainPages());
      limit_from_file = true;
    }
    if (page_no == -1 || walked >= limit) RaiseChainTooShort(start_page_no_);
    PagePin page(*page_manager_, page_manager_->GetPage(session_id, page_no, page_type_id_, synchronize_allowed));
    const int64_t n = std::min<int64_t>(d - offset, count - done);
    std::memcpy(out + done, page->PageData() + offset, static_cast<size_t>(n));
    done += n;
    offset = 0;
    // The link of the last page needed is checked too, so an impossible number there raises
    // although all bytes are already copied.
    page_no = NextPageOf(page.get());
  }
}

// A count below the stream's size reads just its beginning. Uncompressed, that costs only the
// pages it covers; compressed, the whole stored stream is read and decompressed first. A count of
// 0 or less still has the head checked, then leaves the buffer alone.
void TZORInternalDBTransactedAccessFile::ReadFile(int32_t session_id, void* buffer, int32_t count,
                                                  bool synchronize_allowed, TZORDecompressedStream* kept) {
  CheckOpen("ReadFile");
  int32_t size = 0, decompressed = 0;
  TZORCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  GetFileSize(session_id, size, decompressed, algorithm, changed, synchronize_allowed);
  if (decompressed < count) {
    throw EZORException(err::kTransactedFileReadBeyondEnd, {decompressed, count});
  }
  if (count <= 0) return;
  if (algorithm == acaNone) {
    ReadChain(session_id, static_cast<uint8_t*>(buffer), count, synchronize_allowed);
    return;
  }
  std::vector<uint8_t> stored(static_cast<size_t>(size));
  ReadChain(session_id, stored.data(), size, synchronize_allowed);
  // The stored bytes are compared in full, so a match saves the decompression but not the page
  // reads. The kept plain bytes must also cover this count.
  if (kept != nullptr && kept->Algorithm == algorithm && kept->DecompressedSize == decompressed &&
      kept->Stored == stored && kept->Plain.size() >= static_cast<size_t>(count)) {
    std::memcpy(buffer, kept->Plain.data(), static_cast<size_t>(count));
    return;
  }
  std::vector<uint8_t> plain;
  std::string failure;
  // The recorded size is at least count and so above 0 here, which matters because
  // DecompressBuffer takes 0 as an unknown size and would not bound the output.
  if (!DecompressBuffer(algorithm, stored.data(), size, decompressed, plain, &failure)) {
    throw EZORException(err::kTransactedFileDecompressionFailed, {failure});
  }
  // DecompressBuffer accepts a stream that yields less than expected, so the length is tested
  // before the copy reads from it.
  if (plain.size() < static_cast<size_t>(count)) {
    throw EZORException(err::kTransactedFileDecompressionFailed, {"fewer bytes than recorded"});
  }
  std::memcpy(buffer, plain.data(), static_cast<size_t>(count));
  // Reached only after a successful decompression, so a failed read leaves the earlier kept stream
  // in place. The moves come last because both vectors are used above.
  if (kept != nullptr) {
    kept->Algorithm = static_cast<uint8_t>(algorithm);
    kept->DecompressedSize = decompressed;
    kept->Stored = std::move(stored);
    kept->Plain = std::move(plain);
  }
}

// Compression runs before SetFileSize, so when it fails neither the chain nor the head has
// changed. An empty stream can be written only with acaNone, as CompressBuffer answers false for 0
// bytes.
void TZORInternalDBTransactedAccessFile::WriteFile(int32_t session_id, const void* buffer, int32_t count,
                                                   TZORCompressionAlgorithm algorithm, uint8_t compression_mode) {
  CheckOpen("WriteFile");
  if (count < 0) count = 0;
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  int32_t stored = count;
  std::vector<uint8_t> packed;
  if (algorithm != acaNone) {
    if (!CompressBuffer(algorithm, compression_mode, buffer, count, packed)) {
      throw EZORException(err::kTransactedFileCompressionFailed);
    }
    data = packed.data();
    stored = static_cast<int32_t>(packed.size());
  }
  SetFileSize(session_id, stored, count, algorithm);
  const int32_t d = page_manager_->PageDataSize();
  int32_t done = 0;
  int32_t offset = kInternalFileHeadSize;
  int32_t page_no = start_page_no_;
  // The whole chain was just sized by SetFileSize, so it has the pages.
  while (true) {
    PagePin page(*page_manager_, page_manager_->GetPage(session_id, page_no, page_type_id_, true));
    const int32_t n = std::min(d - offset, stored - done);
    if (n > 0) std::memcpy(page->PageData() + offset, data + done, static_cast<size_t>(n));
    page->SetIsDirty(true);
    done += n;
    offset = 0;
    // Tested before the link is followed, so a stream that exactly fills its last page does not
    // ask for another one.
    if (done >= stored) break;
    page_no = NextPageOf(page.get());
    if (page_no == -1) RaiseChainTooShort(start_page_no_);
  }
}

}  // namespace zor
