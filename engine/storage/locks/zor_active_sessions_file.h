// TZORActiveSessionsFile: the connection slots of a disk database.
//
// A direct internal file with one byte per slot; a connection owns slot i by
// holding a byte-range lock on byte i, and i is its session id in every lock
// table. Locks belong to the file handle, so a process that ends or loses
// its handle frees its slots without any cleanup. A single-user connection
// locks every byte, which shuts all other connections out.
//
// Every operation takes the file's own lock around its search
// (retry::kFileAreaLock) and goes on without it when it cannot be had: slot bytes are
// taken atomically by the system, so no slot can be handed out twice, and a
// single-user connect that does not get every byte gives back what it took
// and answers False. The file lock is released only when it was taken.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/catalog/zor_direct_internal_file.h"

namespace zor {

class TZORDiskPageManager;

class TZORActiveSessionsFile {
 public:
  explicit TZORActiveSessionsFile(TZORDiskPageManager* page_manager);
  ~TZORActiveSessionsFile();
  TZORActiveSessionsFile(const TZORActiveSessionsFile&) = delete;
  TZORActiveSessionsFile& operator=(const TZORActiveSessionsFile&) = delete;

  int32_t StartPageNo() const { return handle_ ? handle_->StartPageNo() : -1; }
  int32_t MaxSessionCount() const { return max_session_count_; }

  // Creates the file for max_session_count slots under the engine's session and
  // returns its start page; the file is closed again (it reaches the
  // database file with the next commit of the engine's session).
  int32_t CreateFile(int32_t max_session_count);
  void OpenFile(int32_t start_page_no);
  void CloseFile();

  // The first free slot, kept locked; 0 without touching the file when the
  // page manager is not multi-user. 20094 when every slot is taken.
  int32_t MultiUserConnect();
  // 20095 when the slot cannot be released.
  void MultiUserDisconnect(int32_t session_id);
  // Takes every slot when none is in use; False otherwise.
  bool SingleUserConnect();
  void SingleUserDisconnect();
  // Slots in use by anyone, this process included.
  int32_t GetDBFileConnectionsCount();

 private:
  TZORInternalDBDirectAccessFile& Handle(const char* operation);
  // Runs body under the file lock (taken when possible); unlock_error_code
  // is raised when a taken lock cannot be released.
  template <class Body>
  auto UnderFileLock(const ZORError& unlock_error_code, Body body) -> decltype(body());

  TZORDiskPageManager* page_manager_;
  std::unique_ptr<TZORInternalDBDirectAccessFile> handle_;
  int32_t max_session_count_ = 0;
};

}  // namespace zor
