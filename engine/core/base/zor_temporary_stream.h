// TZORTemporaryStream: a scratch stream that stays in memory up to a limit
// and then moves to a temporary file.
//
// Sorting, query results and BLOB containers write into it without knowing
// how large they will grow. The first write that would take the memory
// content past MemoryLimit() copies the content into a fresh temporary file
// (TZORFileStream::CreateTemporary, so no file survives the stream or the
// process) and continues there; the position is carried over. A failed move
// raises and leaves the stream in memory with its content. With temporary
// files disabled the stream never leaves memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/zor_file_stream.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORTemporaryStream : public TZORStream {
 public:
  static constexpr int32_t kDefaultMemoryLimit = 1048576;

  explicit TZORTemporaryStream(bool disable_temp_files = false);
  ~TZORTemporaryStream() override = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t new_size) override;
  int64_t GetSize() override;
  // In a file, the file's; in memory, the memory stream's, or the free space
  // of the temporary folder when the stream may move there and that is more.
  int64_t MaxSize() override;

  int32_t MemoryLimit() const { return memory_limit_; }
  void SetMemoryLimit(int32_t limit) { memory_limit_ = limit; }
  bool InMemory() const { return file_stream_ == nullptr; }
  bool DisableTempFiles() const { return disable_temp_files_; }
  // The temporary file's name (for messages; the name no longer exists on
  // disk); empty while in memory.
  std::string FileName() const { return file_stream_ ? file_stream_->FileName() : std::string(); }
  // The current inner stream.
  TZORStream& Current();

 private:
  void MoveToFile();

  int32_t memory_limit_ = kDefaultMemoryLimit;
  bool disable_temp_files_;
  std::unique_ptr<TZORMemoryStream> memory_stream_;
  std::unique_ptr<TZORFileStream> file_stream_;
};

}  // namespace zor
