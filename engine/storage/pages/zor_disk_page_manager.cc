// The disk page manager: file prologue, page I/O with encipherment, byte
// locks, object ids and the commit bracket.
#include "engine/storage/pages/zor_disk_page_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/base/zor_crc32.h"
#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "platform/os/file.h"
#include "platform/os/os_error.h"
#include "platform/os/random.h"

namespace zor {

namespace {

constexpr int kMaxCryptoAlgorithm = craSquare;

[[noreturn]] void RaiseDatabaseLocked(const ZORError& code) { throw EZORException(code); }
[[noreturn]] void RaiseInvalidFormat() { throw EZORException(err::kInvalidDatabaseFormat); }

// The errors with which a system refuses writing: the file's permissions,
// its attributes, a file system mounted read-only.
bool IsWriteProtection(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool RunCipher(bool encipher, uint8_t algorithm, const zet::AnsiString& password, void* buffer, int32_t size) {
  if (algorithm > kMaxCryptoAlgorithm) return false;
  // The services answer false for a cipher failure; what they raise (not
  // installed) passes to the caller as it stands.
  const TZORPassword key{password, static_cast<TZORCryptoAlgorithm>(algorithm)};
  return encipher ? EncryptBuffer(key, buffer, size) : DecryptBuffer(key, buffer, size);
}

}  // namespace

TZORDiskPageManager::TZORDiskPageManager(zet::Sleeper& sleeper)
    : sleeper_(sleeper),
      database_file_(std::make_unique<TZORDatabaseFile>(sleeper)),
      table_pages_cache_manager_(std::make_unique<TZORDiskTablePagesCacheManager>()) {
  InitDBHeader();
}

TZORDiskPageManager::~TZORDiskPageManager() {
  try {
    CloseDatabase();
  } catch (...) {
    // A destructor must not raise; callers that need to know close
    // explicitly before.
  }
}

void TZORDiskPageManager::InitDBHeader() {
  db_header_ = TZORDBHeader{};
  std::memcpy(db_header_.Signature.data(), kDBSignature, kDBSignatureLength);
  db_header_.Version = kDBVersion;
  db_header_.TotalPageCount = 0;
  db_header_.HeaderSize = kDBHeaderSize;
  db_header_.LastUsedPageNo = -1;
  db_header_.WriteChangesState = kWriteChangesDone;
  locked_bytes_ = TZORLockedBytes{};
  locked_bytes_.LockedByteSize = kLockedByteSize;
  crypto_header_ = TZORCryptoHeader{};
  crypto_header_.CryptoHeaderSize = kCryptoHeaderSize;
  offset_to_db_header_ = 0;
  offset_to_crypto_header_ = kDBHeaderSize;
  offset_to_locked_bytes_ = offset_to_crypto_header_ + kCryptoHeaderSize;
  offset_to_last_object_id_ = offset_to_locked_bytes_ + kLockedByteSize;
  offset_to_first_page_ = offset_to_last_object_id_ + 4;
}

void TZORDiskPageManager::CheckFileOpened(const ZORError& error_code) const {
  if (!database_file_->IsOpened()) throw EZORException(error_code);
}

bool TZORDiskPageManager::IsMapPage(int32_t page_no) const {
  return FreeSpace().IsSystemPage(page_no);
}

TZORDatabaseFreeSpaceManager& TZORDiskPageManager::FreeSpace() const {
  if (free_space_manager_ == nullptr) throw EZORException(err::kDiskPageManagerFreeSpaceNotOpened);
  return *free_space_manager_;
}

void TZORDiskPageManager::ValidateDBHeader() const {
  const TZORDBHeader& h = db_header_;
  if (h.HeaderSize < kDBHeaderSize || h.PageSize <= kDiskPageHeaderSize ||
      !TZORFreeSpaceGeometry::IsValid(int64_t{h.PageSize} - kDiskPageHeaderSize, h.PageCountInExtent) ||
      h.TotalPageCount < 0 || h.LastUsedPageNo < -1 || h.LastUsedPageNo >= h.TotalPageCount) {
    RaiseInvalidFormat();
  }
  // The geometry of an open file cannot change under it.
  if (PageSize() != 0 && (h.PageSize != PageSize() ||
                          (free_space_manager_ != nullptr &&
                           h.PageCountInExtent != free_space_manager_->Geometry().PageCountInExtent()))) {
    RaiseInvalidFormat();
  }
}

// --- Opening and closing ----------------------------------------------------

void TZORDiskPageManager::CreateAndOpenDatabase(const std::string& database_file_name, const TZORPassword& password,
                                                uint16_t page_size, uint16_t extent_page_count) {
  if (database_file_->IsOpened()) {
    throw EZORException(err::kDiskPageManagerCreateFileInUse, {database_file_name});
  }
  if (page_size <= kDiskPageHeaderSize ||
      !TZORFreeSpaceGeometry::IsValid(int64_t{page_size} - kDiskPageHeaderSize, extent_page_count)) {
    RaiseInvalidFormat();
  }
  SetPageGeometry(page_size, kDiskPageHeaderSize);
  password_ = password;
  InitDBHeader();
  database_file_->CreateAndOpenFile(database_file_name);
  db_header_.Encrypted = password.Password.empty() ? 0 : 0xFF;
  db_header_.PageSize = page_size;
  db_header_.PageCountInExtent = extent_page_count;
  if (Encrypted()) {
    crypto_header_.CryptoAlgorithm = password.CryptoAlgorithm;
    zet::SystemRandomBytes(crypto_header_.ControlBlock.data(), TZORCryptoHeader::kControlBlockSize);
    crypto_header_.ControlBlockCRC =
        CalculateCRC32(0, crypto_header_.ControlBlock.data(), TZORCryptoHeader::kControlBlockSize);
    if (!RunCipher(true, password.CryptoAlgorithm, password.Password, crypto_header_.ControlBlock.data(),
                   TZORCryptoHeader::kControlBlockSize)) {
      throw EZORException(err::kDiskPageManagerEncryptPasswordFailed, {database_file_name});
    }
  }
  WriteDBHeader(true);
  WriteCryptoHeader();
  WriteLockedBytes();
  InitObjectID(retry::kFileAreaLock.TryCount, retry::kFileAreaLock.DelayMs);
  free_space_manager_ = std::make_unique<TZORDatabaseFreeSpaceManager>(this);
}

bool TZORDiskPageManager::ReadOnlyTest(const std::string& file_name, bool multi_user, bool& has_read_only_attribute) {
  (void)multi_user;  // both modes open shared here; see TZORDatabaseFile
  has_read_only_attribute = false;
  struct stat st {};
  if (stat(file_name.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    has_read_only_attribute = true;
    return true;
  }
  // Only a refusal of the system's means write protection. Anything else
  // (the file held by another connection, a failing or full device) is no
  // reason to show a writable document read-only: a held file is reported
  // by the open that follows, a write that fails as what it is.
  zet::File probe;
  try {
    probe = zet::File::Open(file_name, zet::FileAccess::kReadWrite, zet::FileShare::kShared);
  } catch (const zet::FileInUseError&) {
    return false;
  } catch (const zet::OsError& e) {
    return IsWriteProtection(e.error());
  }
  try {
    uint8_t first = 0;
    if (probe.ReadAt(0, &first, 1) == 1) probe.WriteAt(0, &first, 1);
  } catch (const zet::OsError& e) {
    if (IsWriteProtection(e.error())) return true;
    throw EZORException(err::kDiskPageManagerCannotWriteFile, {file_name, e.error(), e.system_message()});
  }
  return false;
}

void TZORDiskPageManager::OpenDatabase(const std::string& database_file_name, const TZORPassword& password,
                                       bool& read_only, bool& repair_needed, bool exclusive, bool& multi_user) {
  if (database_file_->IsOpened()) {
    throw EZORException(err::kDiskPageManagerOpenFileInUse, {database_file_name});
  }
  password_ = password;
  InitDBHeader();
  SetPageGeometry(0, 0);
  if (!read_only) {
    struct stat st {};
    if (stat(database_file_name.c_str(), &st) == 0) {
      bool attribute = false;
      read_only = ReadOnlyTest(database_file_name, multi_user, attribute);
      if (attribute) multi_user = false;
    }
  }
  SetMultiUser(multi_user);
  exclusive_ = exclusive;
  if (read_only) {
    database_file_->OpenFile(database_file_name, amReadOnly, smShareDenyNone);
  } else if (exclusive) {
    SetMultiUser(false);
    database_file_->OpenFile(database_file_name, amReadWrite, smExclusive);
  } else {
    database_file_->OpenFile(database_file_name, amReadWrite, smShareDenyNone);
  }

  if (!TryWithRetries(retry::kFileAreaLock, [this] { return LockDBHeader(); }, sleeper_)) {
    RaiseDatabaseLocked(err::kDiskPageManagerOpenLocked);
  }
  bool header_complete = false;
  try {
    int64_t found = 0;
    offset_to_db_header_ = database_file_->FindSignature(found) ? found : 0;
    if (database_file_->GetSize() >= offset_to_db_header_ + TZORDBHeader::kSize) {
      ReadDBHeader();
      header_complete = true;
      // Under the header's lock, so that no commit grows or shrinks the
      // file between the two (see PagesLackingAtOpen).
      size_at_open_ = database_file_->GetSize();
    } else {
      // Too short to hold a header: show what is there as the signature.
      std::vector<uint8_t> head(kDBSignatureLength, 0);
      const int64_t have = std::max<int64_t>(0, std::min<int64_t>(kDBSignatureLength, database_file_->GetSize()));
      if (have > 0) database_file_->ReadBuffer(head.data(), have, 0, err::kDiskPageManagerReadHeader);
      std::memcpy(db_header_.Signature.data(), head.data(), kDBSignatureLength);
    }
    repair_needed = db_header_.WriteChangesState != kWriteChangesDone || !(db_header_.Version >= kMinSoundVersion);
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();

  const std::string found_signature = db_header_.SignatureText();
  if (!header_complete || std::memcmp(db_header_.Signature.data(), kDBSignature, kDBSignatureLength) != 0) {
    throw EZORException(err::kDiskPageManagerInvalidSignature,
                        {found_signature.substr(0, found_signature.find('\0')), std::string(kDBSignature)});
  }
  ValidateDBHeader();
  SetPageGeometry(db_header_.PageSize, kDiskPageHeaderSize);

  offset_to_crypto_header_ = offset_to_db_header_ + db_header_.HeaderSize;
  offset_to_locked_bytes_ = offset_to_crypto_header_ + kCryptoHeaderSize;
  ReadCryptoHeader();
  if (Encrypted()) {
    if (crypto_header_.CryptoAlgorithm > kMaxCryptoAlgorithm) RaiseInvalidFormat();
    password_.CryptoAlgorithm = static_cast<TZORCryptoAlgorithm>(crypto_header_.CryptoAlgorithm);
    std::array<uint8_t, TZORCryptoHeader::kControlBlockSize> block = crypto_header_.ControlBlock;
    const bool deciphered = RunCipher(false, crypto_header_.CryptoAlgorithm, password_.Password, block.data(),
                                      TZORCryptoHeader::kControlBlockSize);
    if (!deciphered ||
        CalculateCRC32(0, block.data(), TZORCryptoHeader::kControlBlockSize) != crypto_header_.ControlBlockCRC) {
      throw EZORException(err::kDiskPageManagerWrongPassword);
    }
    crypto_header_.ControlBlock = block;
  }
  if (offset_to_crypto_header_ + crypto_header_.CryptoHeaderSize != offset_to_locked_bytes_) RaiseInvalidFormat();
  ReadLockedBytes();
  // The lock bytes live inside the area; a smaller size would move the
  // object-id counter onto them.
  if (locked_bytes_.LockedByteSize <= TZORLockedBytes::kDBHeaderByte) RaiseInvalidFormat();
  offset_to_last_object_id_ = offset_to_locked_bytes_ + locked_bytes_.LockedByteSize;
  offset_to_first_page_ = offset_to_last_object_id_ + 4;
  pages_lacking_at_open_ = static_cast<int32_t>(std::clamp<int64_t>(
      db_header_.TotalPageCount - (size_at_open_ - offset_to_first_page_) / PageSize(), 0, db_header_.TotalPageCount));
  // The file grows and shrinks by whole pages: one that ends inside a page
  // the header counts was cut there.
  const int64_t past_first_page = database_file_->GetSize() - offset_to_first_page_;
  cut_page_ = -1;
  if (past_first_page > 0 && past_first_page % PageSize() != 0 &&
      past_first_page / PageSize() < db_header_.TotalPageCount) {
    cut_page_ = static_cast<int32_t>(past_first_page / PageSize());
  }
  free_space_manager_ = std::make_unique<TZORDatabaseFreeSpaceManager>(this);
}

void TZORDiskPageManager::CloseDatabase() {
  if (database_file_->IsOpened()) {
    try {
      database_file_->CloseFile();
    } catch (const EZORException&) {
      // The file object is closed either way.
    }
  }
  lock_db_header_count_ = 0;
  free_space_manager_.reset();
}

void TZORDiskPageManager::TruncateDatabase() {
  const int32_t surplus = db_header_.TotalPageCount - 1 - db_header_.LastUsedPageNo;
  if (surplus > 0) TruncateFile(surplus);
}

void TZORDiskPageManager::ExtendFile(int32_t page_count) {
  if (page_count < 1) return;
  const int64_t total = int64_t{db_header_.TotalPageCount} + page_count;
  if (total > INT32_MAX) throw EZORException(err::kDiskPageManagerInvalidPageNo, {total});
  // The size follows the header's count, not the size found, so the two
  // cannot drift apart (a crash between the two steps leaves extra bytes
  // that the next extension overwrites).
  const int64_t old_end = offset_to_first_page_ + int64_t{db_header_.TotalPageCount} * PageSize();
  const int64_t new_end = offset_to_first_page_ + total * PageSize();
  database_file_->SetSize(new_end);
  // The new pages take their disk space now, while nothing refers to them:
  // a full disk fails this allocation, never a write of a later commit.
  try {
    if (!database_file_->ReserveSpace(old_end, new_end - old_end, err::kDiskPageManagerReserveExtension)) {
      WriteZeros(old_end, new_end);
    }
  } catch (...) {
    try {
      database_file_->SetSize(old_end);
    } catch (...) {
      // The count stays; the bytes beyond it are overwritten by the next
      // extension. The reservation's failure is the one to report.
    }
    throw;
  }
  db_header_.TotalPageCount = static_cast<int32_t>(total);
}

void TZORDiskPageManager::WriteZeros(int64_t from, int64_t to) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(to - from, 65536)), 0);
  for (int64_t at = from; at < to; at += static_cast<int64_t>(zeros.size())) {
    database_file_->WriteBuffer(zeros.data(), std::min<int64_t>(to - at, static_cast<int64_t>(zeros.size())), at,
                                err::kDiskPageManagerReserveExtension);
  }
}

void TZORDiskPageManager::ReserveCommitSpace(int32_t session_id) {
  const TZORSessionPageInfo* session = FindSession(session_id);
  if (session == nullptr) return;
  const TZORSortedPageList& dirty = session->DirtyPages;
  // One reservation per run of consecutive pages (the list is in page
  // order).
  for (int32_t i = 0; i < dirty.Count();) {
    const int32_t first = dirty.Item(i)->PageNo();
    int32_t last = first;
    while (++i < dirty.Count() && dirty.Item(i)->PageNo() == last + 1) ++last;
    if (!database_file_->ReserveSpace(GetPageOffset(first), (int64_t{last} - first + 1) * PageSize(),
                                      err::kDiskPageManagerReserveCommit)) {
      return;  // the file system cannot reserve: its writes take their chance
    }
  }
}

void TZORDiskPageManager::TruncateFile(int32_t page_count) {
  if (page_count < 1 || page_count > db_header_.TotalPageCount) return;
  db_header_.TotalPageCount -= page_count;
  // The header first: a file longer than its count is harmless (the next
  // extension overwrites the tail), a count beyond the file's end is not.
  WriteDBHeader(false);
  database_file_->SetSize(offset_to_first_page_ + int64_t{db_header_.TotalPageCount} * PageSize());
}

// --- Header areas -----------------------------------------------------------

void TZORDiskPageManager::ReadDBHeader() {
  CheckFileOpened(err::kDiskPageManagerReadHeaderNotOpened);
  uint8_t bytes[TZORDBHeader::kSize];
  db_header_ = TZORDBHeader{};
  database_file_->ReadBuffer(bytes, sizeof bytes, offset_to_db_header_, err::kDiskPageManagerReadHeader);
  db_header_.Decode(bytes);
  if (free_space_manager_ != nullptr) ValidateDBHeader();
}

void TZORDiskPageManager::WriteDBHeader(bool) {
  CheckFileOpened(err::kDiskPageManagerWriteHeaderNotOpened);
  uint8_t bytes[TZORDBHeader::kSize];
  db_header_.Encode(bytes);
  database_file_->WriteBuffer(bytes, sizeof bytes, offset_to_db_header_, err::kDiskPageManagerWriteHeader);
}

void TZORDiskPageManager::ReadCryptoHeader() {
  CheckFileOpened(err::kDiskPageManagerReadCryptoHeaderNotOpened);
  uint8_t bytes[TZORCryptoHeader::kSize];
  database_file_->ReadBuffer(bytes, sizeof bytes, offset_to_crypto_header_, err::kDiskPageManagerReadCryptoHeader);
  crypto_header_.Decode(bytes);
}

void TZORDiskPageManager::WriteCryptoHeader() {
  CheckFileOpened(err::kDiskPageManagerWriteCryptoHeaderNotOpened);
  uint8_t bytes[TZORCryptoHeader::kSize];
  crypto_header_.Encode(bytes);
  database_file_->WriteBuffer(bytes, sizeof bytes, offset_to_crypto_header_, err::kDiskPageManagerWriteCryptoHeader);
}

void TZORDiskPageManager::ReadLockedBytes() {
  CheckFileOpened(err::kDiskPageManagerReadLockedBytesNotOpened);
  uint8_t bytes[2];
  database_file_->ReadBuffer(bytes, sizeof bytes, offset_to_locked_bytes_, err::kDiskPageManagerReadLockedBytes);
  locked_bytes_.LockedByteSize = ReadInt16(bytes);
}

void TZORDiskPageManager::WriteLockedBytes() {
  CheckFileOpened(err::kDiskPageManagerWriteLockedBytesNotOpened);
  uint8_t bytes[TZORLockedBytes::kSize];
  locked_bytes_.Encode(bytes);
  database_file_->WriteBuffer(bytes, sizeof bytes, offset_to_locked_bytes_, err::kDiskPageManagerWriteLockedBytes);
}

// --- Pages ------------------------------------------------------------------

int64_t TZORDiskPageManager::GetPageOffset(int32_t page_no) const {
  if (page_no < 0) throw EZORException(err::kDiskPageManagerInvalidPageNo, {page_no});
  return offset_to_first_page_ + int64_t{page_no} * PageSize();
}

int32_t TZORDiskPageManager::GetPageCount() {
  if (!LockDBHeader()) RaiseDatabaseLocked(err::kDiskPageManagerPageCountLocked);
  try {
    ReadDBHeader();
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  return db_header_.TotalPageCount;
}

int32_t TZORDiskPageManager::HeldPageCount() {
  const int32_t counted = GetPageCount();
  const int64_t whole = (database_file_->GetSize() - offset_to_first_page_) / std::max<int32_t>(PageSize(), 1);
  return static_cast<int32_t>(std::clamp<int64_t>(whole, 0, counted));
}

void TZORDiskPageManager::CountOnlyHeldPages() {
  const int32_t held = HeldPageCount();
  if (held >= db_header_.TotalPageCount) return;
  db_header_.TotalPageCount = held;
  db_header_.LastUsedPageNo = std::min(db_header_.LastUsedPageNo, held - 1);
  WriteDBHeader(false);
  database_file_->FlushFileBuffers();
}

void TZORDiskPageManager::ReadPageRegion(void* buffer, int32_t page_no, uint16_t offset, uint16_t count) {
  if (int32_t{offset} + count > PageSize()) {
    throw EZORException(err::kDiskPageManagerReadRegionInvalidOffset, {int32_t{offset} + count, int(PageSize())});
  }
  if (page_no == cut_page_ && page_no >= 0) {
    throw EZORException(err::kDiskPageManagerPageBeyondEnd, {page_no, database_file_->FileName(),
                                                             database_file_->GetSize(), db_header_.TotalPageCount});
  }
  const int64_t at = GetPageOffset(page_no) + offset;
  try {
    database_file_->ReadBuffer(buffer, count, at, err::kDiskPageManagerReadPageRegion);
  } catch (const EZORException&) {
    // The header counts every page the file holds (its size follows the
    // count), so a page past the end means the file lost its tail: damage,
    // not a failing device.
    const int64_t size = database_file_->GetSize();
    if (at + count > size) {
      throw EZORException(err::kDiskPageManagerPageBeyondEnd,
                          {page_no, database_file_->FileName(), size, db_header_.TotalPageCount});
    }
    throw;
  }
}

void TZORDiskPageManager::WritePageRegion(const void* buffer, int32_t page_no, uint16_t offset, uint16_t count) {
  if (int32_t{offset} + count > PageSize()) {
    throw EZORException(err::kDiskPageManagerWriteRegionInvalidOffset, {int32_t{offset} + count, int(PageSize())});
  }
  database_file_->WriteBuffer(buffer, count, GetPageOffset(page_no) + offset, err::kDiskPageManagerWritePageRegion);
}

void TZORDiskPageManager::InternalAddPage(TZORPage* page) {
  page->SetPageNo(FreeSpace().GetPage(-1));
  page->AllocPageBuffer();
}

void TZORDiskPageManager::InternalRemovePage(int32_t page_no) {
  InternalWritePageState(page_no, kFreedPageState);
  FreeSpace().FreePage(page_no);
}

bool TZORDiskPageManager::InternalReadPage(TZORPage* page) {
  if (page->PageBuffer() == nullptr) page->AllocPageBuffer();
  uint8_t* buffer = page->PageBuffer();
  // A page cut short stays unreadable when the file grows past it (a
  // repair writes beyond the cut): its lost tail would read as zeros, and
  // a record in it with values it never had.
  if (page->PageNo() < 0 || page->PageNo() == cut_page_ ||
      !database_file_->ReadBuffer(buffer, PageSize(), GetPageOffset(page->PageNo()))) {
    page->SetState(kFreedPageState);
    return false;
  }
  if (Encrypted() && !IsMapPage(page->PageNo())) {
    RunCipher(false, buffer[page_header::kCipherype], password_.Password, page->PageData(), PageDataSize());
    if (!IgnoreCRCErrors() &&
        CalculateCRC32(0, page->PageData(), PageDataSize()) != ReadUInt32(buffer + page_header::kCRC32)) {
      throw EZORException(err::kDiskPageManagerDecryptPageFailed, {page->PageNo()});
    }
  }
  page->SetReloaded(true);
  return true;
}

void TZORDiskPageManager::InternalWritePage(TZORPage* page) {
  // Written States stay below 0x7FFFFFFD: ...FC is followed by 0, and so
  // is a State that was never a written one (a failed read's ...FF).
  const int32_t state = page->State();
  page->SetState(state >= kStateWrapLimit - 1 ? 0 : state + 1);
  const int64_t offset = GetPageOffset(page->PageNo());
  uint8_t* buffer = page->PageBuffer();
  if (Encrypted() && !IsMapPage(page->PageNo()) && page->EncryptionEnabled()) {
    buffer[page_header::kCipherype] = password_.CryptoAlgorithm;
    WriteUInt32(buffer + page_header::kCRC32, CalculateCRC32(0, page->PageData(), PageDataSize()));
    // Enciphered into a copy, so the cached page stays plain and nothing
    // half-enciphered can reach the file.
    std::vector<uint8_t> copy(buffer, buffer + PageSize());
    if (!RunCipher(true, password_.CryptoAlgorithm, password_.Password, copy.data() + PageHeaderSize(),
                   PageDataSize())) {
      throw EZORException(err::kDiskPageManagerEncryptPageFailed, {page->PageNo()});
    }
    database_file_->WriteBuffer(copy.data(), PageSize(), offset, err::kDiskPageManagerWritePage);
  } else {
    database_file_->WriteBuffer(buffer, PageSize(), offset, err::kDiskPageManagerWritePage);
  }
  // Written whole, a page cut short is whole again.
  if (page->PageNo() == cut_page_) cut_page_ = -1;
}

bool TZORDiskPageManager::HoldsNoPage(int32_t page_no) {
  uint8_t head[kDiskPageHeaderSize];
  // A place past the end of a file cut short holds no page either.
  if (GetPageOffset(page_no) + kDiskPageHeaderSize > database_file_->GetSize()) return true;
  ReadPageRegion(head, page_no, 0, kDiskPageHeaderSize);
  return std::memcmp(head + page_header::kSignature, kPageSignature, 4) != 0 ||
         ReadInt32(head + page_header::kState) == kFreedPageState;
}

int32_t TZORDiskPageManager::InternalReadPageState(int32_t page_no) {
  try {
    uint8_t bytes[4];
    database_file_->ReadBuffer(bytes, 4, GetPageOffset(page_no) + page_header::kState,
                               err::kDiskPageManagerReadPageState);
    return ReadInt32(bytes);
  } catch (const EZORException&) {
    // A state that cannot be read (the page lies beyond the end of a file
    // that another process shrank) counts as freed: synchronisation then
    // keeps the cached page as it is instead of reading a page that is gone.
    return kFreedPageState;
  }
}

void TZORDiskPageManager::InternalWritePageState(int32_t page_no, int32_t page_state) {
  uint8_t bytes[4];
  WriteInt32(bytes, page_state);
  database_file_->WriteBuffer(bytes, 4, GetPageOffset(page_no) + page_header::kState,
                              err::kDiskPageManagerWritePageState);
}

TZORPage* TZORDiskPageManager::GetPage(int32_t session_id, int32_t page_no, uint16_t page_type,
                                       bool synchronize_allowed) {
  FreeSpace().CheckPageNoForSystemPages(page_no);
  return TZORPageManager::GetPage(session_id, page_no, page_type, synchronize_allowed);
}

void TZORDiskPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  FreeSpace().CheckPageNoForSystemPages(page_no);
  TZORPageManager::RemovePage(session_id, page_no);
}

bool TZORDiskPageManager::IsCachedPageValid(int32_t session_id, TZORPage* page) {
  if (!MultiUser()) return true;
  // Trusted only while the session knows the table's current state and the
  // page was stamped under that same state for this session.
  int32_t work_state = 0, page_state = 0;
  return table_pages_cache_manager_->GetWorkTableState(session_id, work_state) &&
         page->GetTableState(session_id, page_state) && page_state == work_state;
}

void TZORDiskPageManager::StampPageTableState(int32_t session_id, TZORPage* page) {
  if (!MultiUser()) return;
  int32_t work_state = 0;
  if (table_pages_cache_manager_->GetWorkTableState(session_id, work_state)) page->SetTableState(session_id, work_state);
}

void TZORDiskPageManager::SynchronizePage(TZORPage* page) {
  if (!MultiUser()) return;
  const int32_t stored = InternalReadPageState(page->PageNo());
  if (stored == kFreedPageState || stored == page->State()) {
    page->SetState(stored);
    return;
  }
  InternalReadPage(page);
}

// --- Commit -----------------------------------------------------------------

void TZORDiskPageManager::ApplyChanges(int32_t session_id) {
  if (!HasPendingChanges(session_id)) return;
  CheckSessionPagesReleased(session_id);
  if (!TryWithRetries(retry::kFileAreaLock, [this] { return LockDBHeader(); }, sleeper_)) {
    RaiseDatabaseLocked(err::kDiskPageManagerCommitLocked);
  }
  try {
    // A save of this connection that could neither finish nor be undone,
    // or a flag left at "writing" (by a writer that died, or by a save whose
    // flag could not be put back), says that the file may hold a mix of old
    // and new pages: a save now could only be reported done while the file
    // says that it needs a repair. It writes nothing. Only a repair's own
    // saves go on, in its work copy of such a file.
    if (!unfinished_commit_) ReadDBHeader();
    const uint8_t found_flag = db_header_.WriteChangesState;
    if (unfinished_commit_ || (found_flag != kWriteChangesDone && !FreeSpace().SuppressDBHeaderErrors()))
      throw EZORException(err::kDiskPageManagerCommitRefusedNeedsRepair, {database_file_->FileName()});
    // Every page the commit writes has its disk space before the flag says
    // "writing": a full disk fails the commit here, with the file as it was
    // (pages of files written before extensions reserved space may still be
    // holes).
    ReserveCommitSpace(session_id);
    TZORSessionPageInfo& session = *FindSessionMutable(session_id);
    const std::vector<TZORPage*> pages = PagesInWriteOrder(session);
    // What the file holds where the commit writes, so that a commit that
    // cannot write all its pages can put the file back as it was.
    const TZORReplacedPages before = ReadWhatPagesReplace(session, pages);
    db_header_.WriteChangesState = kWriteChangesWriting;
    try {
      WriteDBHeader(true);
      database_file_->FlushFileBuffers();
    } catch (...) {
      // No page is written yet: the file is still the last committed one.
      PutFlagBack(found_flag);
      throw;
    }
    WritePagesOrUndo(pages, before, found_flag);
    // From here on the file holds every page of the commit: it is done,
    // whatever the steps below meet. Pages given back that cannot be
    // stamped or mapped free only stay allocated (space, not data).
    try {
      ApplyRemovals(session);
    } catch (const EZORException&) {
      ForgetRemovals(session);
    }
    session.AddedPageNumbers.SetSize(0);
    for (TZORPage* page : pages) SettleWrittenPage(session, page);
    FinishCommit(found_flag);
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
}

std::vector<TZORPage*> TZORDiskPageManager::PagesInWriteOrder(TZORSessionPageInfo& session) const {
  std::vector<TZORPage*> pages;
  std::vector<TZORPage*> data_pages;
  const TZORSortedPageList& dirty = session.DirtyPages;
  for (int32_t i = 0; i < dirty.Count(); ++i) {
    TZORPage* page = dirty.Item(i);
    CheckWritable(page);
    bool removed = false;
    for (int32_t r = 0; r < session.RemovedPageNumbers.ItemCount() && !removed; ++r)
      removed = session.RemovedPageNumbers[r] == page->PageNo();
    if (removed) continue;
    (page->PageType() == ptTableRecord ? data_pages : pages).push_back(page);
  }
  // The records of a table are what a repair takes from the file: they go
  // last, so a commit cut off earlier leaves no record of its own behind.
  pages.insert(pages.end(), data_pages.begin(), data_pages.end());
  return pages;
}

TZORDiskPageManager::TZORReplacedPages TZORDiskPageManager::ReadWhatPagesReplace(
    const TZORSessionPageInfo& session, const std::vector<TZORPage*>& pages) {
  std::vector<int32_t> added;
  for (int32_t i = 0; i < session.AddedPageNumbers.ItemCount(); ++i) added.push_back(session.AddedPageNumbers[i]);
  std::sort(added.begin(), added.end());
  // The pages rewritten in place, in page order. A page this session
  // allocated was no page of anything: undone, it only needs the freed
  // State again (nothing to read).
  std::vector<std::pair<int32_t, size_t>> rewritten;  // page number, place among `pages`
  for (size_t i = 0; i < pages.size(); ++i)
    if (!std::binary_search(added.begin(), added.end(), pages[i]->PageNo())) rewritten.emplace_back(pages[i]->PageNo(), i);
  std::sort(rewritten.begin(), rewritten.end());
  TZORReplacedPages before(pages.size(), rewritten.size(), PageSize());
  // A commit of many pages mostly rewrites neighbours: a run of them is read
  // at once (a read per page would cost a commit of thousands of pages more
  // than its writes).
  constexpr size_t kMostPagesPerRead = 256;
  const int64_t page_size = PageSize();
  // Past the end of a file that lost its tail (a repair writes there) is
  // nothing: zeros, which hold no page.
  const int64_t size = database_file_->GetSize();
  for (size_t first = 0; first < rewritten.size();) {
    size_t end = first + 1;
    while (end < rewritten.size() && end - first < kMostPagesPerRead &&
           rewritten[end].first == rewritten[end - 1].first + 1)
      ++end;
    uint8_t* bytes = before.bytes_.get() + int64_t(first) * page_size;
    const int64_t wanted = int64_t(end - first) * page_size;
    const int64_t at = GetPageOffset(rewritten[first].first);
    const int64_t count = std::clamp<int64_t>(size - at, 0, wanted);
    if (count > 0) database_file_->ReadBuffer(bytes, count, at, err::kDiskPageManagerReadBeforeCommit);
    std::memset(bytes + count, 0, static_cast<size_t>(wanted - count));
    for (size_t k = first; k < end; ++k) before.at_[rewritten[k].second] = int64_t(k) * page_size;
    first = end;
  }
  return before;
}

void TZORDiskPageManager::PutFlagBack(uint8_t found_flag) {
  db_header_.WriteChangesState = found_flag;
  try {
    WriteDBHeader(false);
  } catch (...) {
    // The flag stays at "writing"; the next open offers a repair.
  }
}

void TZORDiskPageManager::WithRetries(const std::function<void()>& write) {
  for (int32_t attempt = 1;; ++attempt) {
    try {
      write();
      return;
    } catch (const EZORException&) {
      if (attempt >= retry::kCommitWrite.TryCount) throw;
    }
    sleeper_.SleepMs(static_cast<uint32_t>(retry::kCommitWrite.DelayMs));
  }
}

void TZORDiskPageManager::WritePagesOrUndo(const std::vector<TZORPage*>& pages, const TZORReplacedPages& before,
                                           uint8_t found_flag) {
  size_t reached = 0;  // pages[0 .. reached] may differ from `before` in the file
  try {
    for (; reached < pages.size(); ++reached) WithRetries([&] { InternalWritePage(pages[reached]); });
    // Part of the pages' writing, and never tried again: after a failed
    // flush the system may have dropped pages it could not write and marked
    // them clean, so a second flush would succeed without them on the disk.
    // The undo writes every page again, which its own flush then confirms.
    database_file_->FlushFileBuffers();
    return;
  } catch (const EZORException& failure) {
    // Undone while the header lock keeps every other writer out, so the
    // old bytes never land on a later commit's pages.
    try {
      std::vector<uint8_t> now(PageSize());
      for (size_t i = 0; i <= reached && i < pages.size(); ++i) {
        const int32_t page_no = pages[i]->PageNo();
        const uint8_t* old = before.Of(i);
        if (old == nullptr) {
          if (i == reached && HoldsNoPage(page_no)) continue;
          WithRetries([&] { InternalWritePageState(page_no, kFreedPageState); });
          continue;
        }
        const int64_t at = GetPageOffset(page_no);
        // The refused write may have left its place as it was (a place the
        // device keeps refusing would refuse its undo as well).
        if (i == reached && database_file_->ReadBuffer(now.data(), PageSize(), at) &&
            std::memcmp(now.data(), old, PageSize()) == 0)
          continue;
        WithRetries([&] { database_file_->WriteBuffer(old, PageSize(), at, err::kDiskPageManagerWritePage); });
      }
      database_file_->FlushFileBuffers();
      db_header_.WriteChangesState = found_flag;
      WithRetries([&] { WriteDBHeader(false); });
    } catch (const EZORException&) {
      // Neither done nor undone: the file holds a mix that only a repair
      // sorts out (its records are the old ones: they are written last).
      // This connection reads the file as it is from now on.
      for (const TZORPage* page : pages) DropSharedCopy(page->PageNo());
      LeaveCommitUnfinished(failure);
    }
    throw;
  }
}

void TZORDiskPageManager::FinishCommit(uint8_t found_flag) {
  // The pages are in the file and flushed, but only the flag tells the next
  // opener that they are all there. A flag the device refuses even after a
  // few tries stays at "writing": the next opening offers the repair, which
  // keeps every page written, and the commit is not reported done.
  try {
    db_header_.State = db_header_.State == INT32_MAX ? 0 : db_header_.State + 1;
    db_header_.WriteChangesState = found_flag;
    // The pages this connection allocated are written: it leaves the count
    // of unsettled allocations with the same header write.
    if (!HasAddedPages()) FreeSpace().SettleAllocations();
    WithRetries([&] { WriteDBHeader(false); });
  } catch (const EZORException& failure) {
    LeaveCommitUnfinished(failure);
  }
}

void TZORDiskPageManager::LeaveCommitUnfinished(const EZORException& failure) {
  unfinished_commit_ = std::string(failure.Text());
  throw EZORException(err::kDiskPageManagerCommitNeitherDoneNorUndone,
                      {database_file_->FileName(), ": " + *unfinished_commit_});
}

void TZORDiskPageManager::CancelChanges(int32_t session_id) {
  TZORPageManager::CancelChanges(session_id);
  if (free_space_manager_ == nullptr || !free_space_manager_->HoldsUnsettledAllocations() || HasAddedPages()) return;
  // One try: a count left behind costs only a later reclaim that finds
  // nothing.
  if (!LockDBHeader()) return;
  try {
    ReadDBHeader();
    free_space_manager_->SettleAllocations();
    WriteDBHeader(false);
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
}

int32_t TZORDiskPageManager::ReclaimUnsettledPages(const std::function<bool()>& alone) {
  if (free_space_manager_ == nullptr || ReadOnly() || !LockDBHeader()) return 0;
  int32_t reclaimed = 0;
  try {
    ReadDBHeader();
    if (db_header_.UnsettledAllocations > 0 && db_header_.WriteChangesState == kWriteChangesDone && alone()) {
      reclaimed = free_space_manager_->ReclaimPages([&](int32_t page_no) { return HoldsNoPage(page_no); });
      db_header_.UnsettledAllocations = 0;
      WriteDBHeader(false);
      database_file_->FlushFileBuffers();
    }
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  return reclaimed;
}

// --- Byte locks -------------------------------------------------------------

bool TZORDiskPageManager::LockTables() {
  return database_file_->LockByte(offset_to_locked_bytes_ + TZORLockedBytes::kTablesByte, 1);
}
bool TZORDiskPageManager::UnlockTables() {
  return database_file_->UnlockByte(offset_to_locked_bytes_ + TZORLockedBytes::kTablesByte, 1);
}

bool TZORDiskPageManager::LockDBHeader() {
  if (lock_db_header_count_ == 0 &&
      !database_file_->LockByte(offset_to_locked_bytes_ + TZORLockedBytes::kDBHeaderByte, 1)) {
    return false;
  }
  ++lock_db_header_count_;
  return true;
}

bool TZORDiskPageManager::UnlockDBHeader() {
  if (lock_db_header_count_ <= 0) return false;
  if (--lock_db_header_count_ > 0) return true;
  return database_file_->UnlockByte(offset_to_locked_bytes_ + TZORLockedBytes::kDBHeaderByte, 1);
}

bool TZORDiskPageManager::LockLastObjectID() { return database_file_->LockByte(offset_to_last_object_id_, 1); }
bool TZORDiskPageManager::UnlockLastObjectID() { return database_file_->UnlockByte(offset_to_last_object_id_, 1); }

bool TZORDiskPageManager::LockPageByte(int32_t page_no, int32_t offset) {
  return database_file_->LockByte(GetPageOffset(page_no) + offset, 1);
}
bool TZORDiskPageManager::UnlockPageByte(int32_t page_no, int32_t offset) {
  return database_file_->UnlockByte(GetPageOffset(page_no) + offset, 1);
}
bool TZORDiskPageManager::IsPageByteLocked(int32_t page_no, int32_t offset) {
  return database_file_->IsByteLocked(GetPageOffset(page_no) + offset);
}
bool TZORDiskPageManager::IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count) {
  return database_file_->IsRegionLocked(GetPageOffset(page_no) + offset, count);
}

// --- Object ids -------------------------------------------------------------

int32_t TZORDiskPageManager::GetNextObjectID(int32_t, int32_t) {
  CheckFileOpened(err::kDiskPageManagerNextObjectIDNotOpened);
  // A read-only file could not store the id it hands out, so a second
  // object could get the same one.
  if (ReadOnly()) throw EZORException(err::kDiskPageManagerNextObjectIDReadOnly);
  if (!TryWithRetries(retry::kFileAreaLock, [this] { return LockLastObjectID(); }, sleeper_)) {
    throw EZORException(err::kDiskPageManagerNextObjectIDLocked);
  }
  int32_t id = 0;
  try {
    uint8_t bytes[4];
    database_file_->ReadBuffer(bytes, 4, offset_to_last_object_id_, err::kDiskPageManagerReadNextObjectID);
    const int32_t last = ReadInt32(bytes);
    if (last == INT32_MAX || last < 0) RaiseInvalidFormat();
    id = last + 1;
    WriteInt32(bytes, id);
    database_file_->WriteBuffer(bytes, 4, offset_to_last_object_id_, err::kDiskPageManagerWriteNextObjectID);
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
  UnlockLastObjectID();
  return id;
}

void TZORDiskPageManager::InitObjectID(int32_t, int32_t) {
  if (!TryWithRetries(retry::kFileAreaLock, [this] { return LockLastObjectID(); }, sleeper_)) return;
  try {
    if (!ReadOnly()) {
      const uint8_t zero[4] = {0, 0, 0, 0};
      database_file_->WriteBuffer(zero, 4, offset_to_last_object_id_, err::kDiskPageManagerResetNextObjectID);
    }
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
  UnlockLastObjectID();
}

}  // namespace zor
