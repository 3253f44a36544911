// TZORFileStream: a stream on a file, or on a temporary file that cannot
// outlive the stream.
//
// The open modes (fmOpenRead ..., zor_stream.h) choose access and sharing:
// fmCreate makes a new, empty file (replacing an unused one) opened for
// reading and writing by nobody else; any other mode opens an existing file
// with its access (read, write, read-write) and sharing (exclusive and
// compatibility modes deny every other open; deny-write, deny-read and
// deny-none admit other sharing opens).
//
// A temporary file stream never leaves a file behind: its file is unlinked
// the moment it exists, so the system frees it when the stream closes it,
// also when the process dies. CreateTemporary() takes a fresh "ZOR" file in
// the temporary folder; the constructor with is_temporary does the same for
// a name the caller chose.
//
// Reads and writes at the stream's position; a failing system call reports 0
// bytes (the checked operations of zor_stream.h turn that into the caller's
// error). A seek to a negative position is refused (-1, position kept).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/zor_stream.h"
#include "platform/os/file.h"

namespace zor {

class TZORFileStream : public TZORStream {
 public:
  // `file_name` is UTF-8. fmCreate failures raise 10104 "Cannot create file.
  // FileName = %s", open failures 10105 "Cannot open file. FileName = %s,
  // Mode = %d".
  TZORFileStream(const std::string& file_name, uint16_t mode, bool is_temporary = false);
  // A new, empty, read-write file in the temporary folder, already
  // unlinked. Raises 10104 when the folder does not allow one.
  static std::unique_ptr<TZORFileStream> CreateTemporary();
  ~TZORFileStream() override = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Cuts or extends the file (zeros). A position past the new end moves to
  // it. A system failure raises zet::OsError.
  void SetSize(int64_t new_size) override;
  int64_t GetSize() override;
  // The file's size plus the free space of its file system; INT64_MAX when
  // the system cannot tell.
  int64_t MaxSize() override;

  const std::string& FileName() const { return file_name_; }
  uint16_t Mode() const { return mode_; }
  bool IsTemporary() const { return is_temporary_; }
  zet::File& Handle() { return file_; }

 private:
  explicit TZORFileStream(zet::File file);

  zet::File file_;
  std::string file_name_;
  uint16_t mode_ = fmCreate;
  bool is_temporary_ = false;
  bool can_read_ = true;
  int64_t position_ = 0;
};

}  // namespace zor
