// Connection slots. See the header for why the slot search may run without
// the file lock.
#include "engine/storage/locks/zor_active_sessions_file.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"

namespace zor {

// Hands out connection slots as byte locks on an internal file reached through handle_. OpenFile
// must come before any slot operation that touches the file, and the slot number MultiUserConnect
// returns is what MultiUserDisconnect later needs. Connects, disconnects and the count run their
// loops inside UnderFileLock, which pairs the file lock with its release on both normal and
// exceptional exits. The page manager is borrowed, not owned, and must outlive this object.
TZORActiveSessionsFile::TZORActiveSessionsFile(TZORDiskPageManager* page_manager) : page_manager_(page_manager) {}

TZORActiveSessionsFile::~TZORActiveSessionsFile() = default;

// Turns a missing handle into an error that carries the name of the attempted operation, so
// callers can use the reference unchecked.
TZORInternalDBDirectAccessFile& TZORActiveSessionsFile::Handle(const char* operation) {
  if (handle_ == nullptr) {
    throw EZORException(err::kDirectFileClosed, {std::string(operation)});
  }
  return *handle_;
}

// Works on a local file object and leaves handle_ alone, so creating the slots does not open them
// for connecting.
int32_t TZORActiveSessionsFile::CreateFile(int32_t max_session_count) {
  max_session_count_ = max_session_count;
  TZORInternalDBDirectAccessFile file(page_manager_, ptActiveSessionList);
  file.CreateFile(max_session_count);
  return file.StartPageNo();
}

void TZORActiveSessionsFile::OpenFile(int32_t start_page_no) {
  auto file = std::make_unique<TZORInternalDBDirectAccessFile>(page_manager_, ptActiveSessionList);
  file->OpenFile(start_page_no);
  // The smaller size bounds every slot loop, so none reaches past either one.
  max_session_count_ = std::min(file->StoredSize(), file->FileSize());
  // Stored last: if opening throws, the previous handle and slot count remain in place.
  handle_ = std::move(file);
}

void TZORActiveSessionsFile::CloseFile() { handle_.reset(); }

template <class Body>
auto TZORActiveSessionsFile::UnderFileLock(const ZORError& unlock_error_code, Body body) -> decltype(body()) {
  auto& file = Handle("LockFile");
  // False after the retries is not an error; it only means there is nothing to release later.
  const bool locked =
      TryWithRetries(retry::kFileAreaLock, [&] { return file.LockFile(); }, page_manager_->Sleeper());
  auto release = [&] {
    if (locked && !file.UnlockFile()) throw EZORException(unlock_error_code);
  };
  try {
    // A void body has no result to keep, so it needs its own branch.
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      release();
    } else {
      // The result is held until the lock is released, because a failed release must raise instead
      // of returning it.
      auto result = body();
      release();
      return result;
    }
  } catch (...) {
    // Also reached when release() itself threw, which makes this a second attempt. Its answer is
    // ignored so that the first error is the one passed on.
    if (locked) file.UnlockFile();
    throw;
  }
}

int32_t TZORActiveSessionsFile::MultiUserConnect() {
  if (!page_manager_->MultiUser()) return 0;
  auto& file = Handle("LockByte");
  // Kept outside the body so the handler below can still see a slot that was locked before the
  // file lock failed to release.
  int32_t slot = -1;
  try {
    return UnderFileLock(err::kActiveSessionsMultiConnectUnlock, [&] {
      for (int32_t i = 0; i < max_session_count_; ++i) {
        // A refused lock means the slot is in use, so the search moves on: with 0 and 1 held
        // elsewhere, the caller gets 2.
        if (file.LockByte(i)) {
          slot = i;
          return i;
        }
      }
      throw EZORException(err::kActiveSessionsCannotConnect);
    });
  } catch (...) {
    // A connect that fails takes no slot.
    if (slot >= 0) file.UnlockByte(slot);
    throw;
  }
}

void TZORActiveSessionsFile::MultiUserDisconnect(int32_t session_id) {
  if (!page_manager_->MultiUser()) return;
  auto& file = Handle("UnlockByte");
  UnderFileLock(err::kActiveSessionsMultiDisconnectUnlock, [&] {
    // The range is tested first, so an id outside 0 to max_session_count_ - 1 never reaches
    // UnlockByte.
    if (session_id < 0 || session_id >= max_session_count_ || !file.UnlockByte(session_id)) {
      throw EZORException(err::kActiveSessionsCannotDisconnect);
    }
  });
}

bool TZORActiveSessionsFile::SingleUserConnect() {
  auto& file = Handle("IsRegionLocked");
  return UnderFileLock(err::kActiveSessionsSingleConnectUnlock, [&] {
    // Testing the whole range first avoids briefly occupying free slots when somebody is already
    // connected.
    if (file.IsRegionLocked(0, max_session_count_)) return false;
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < max_session_count_; ++i) {
      if (file.LockByte(i)) taken.push_back(i);
    }
    // Only a full set counts: 9 of 10 slots are given back and the answer is False.
    if (static_cast<int32_t>(taken.size()) == max_session_count_) return true;
    // Someone connected between the test and the locks: this is not a
    // single-user connection, and it must not keep half the slots.
    for (int32_t i : taken) file.UnlockByte(i);
    return false;
  });
}

void TZORActiveSessionsFile::SingleUserDisconnect() {
  auto& file = Handle("UnlockByte");
  UnderFileLock(err::kActiveSessionsSingleDisconnectUnlock, [&] {
    for (int32_t i = 0; i < max_session_count_; ++i) file.UnlockByte(i);
  });
}

// Counts locked bytes, not connections as such: a single-user connection holding all of 10 slots
// counts as 10.
int32_t TZORActiveSessionsFile::GetDBFileConnectionsCount() {
  auto& file = Handle("IsByteLocked");
  return UnderFileLock(err::kActiveSessionsCountUnlock, [&] {
    int32_t count = 0;
    for (int32_t i = 0; i < max_session_count_; ++i) {
      if (file.IsByteLocked(i)) ++count;
    }
    return count;
  });
}

}  // namespace zor
