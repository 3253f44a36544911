// The byte streams the coding routines read and write.
//
// TProtection::CodeStream and THash::CalcStream work on any ByteStream: a
// sequence of bytes with a position that reads and writes move forward.
// The library brings two: MemoryStream (bytes in memory; CodeString codes
// through one) and FileStream (a file of the operating-system layer;
// CodeFile and CalcFile code through one).
//
// Contract of every stream: Read returns fewer bytes than asked only at the
// end of the stream, and throws for a failure, so a short read is never
// mistaken for the end; Write writes every byte or throws. A position past
// the end is allowed; a write there fills the gap with zero bytes. Sizes
// and positions are never negative: asking for a negative one throws
// zorcrypto::Exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file.h"

namespace zorcrypto {

class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  virtual ~ByteStream() = default;

  // Up to `count` bytes from the position into `buffer`; returns how many
  // (0 at or past the end) and advances by them.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // All `count` bytes at the position, extending the stream as needed;
  // advances by them.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;
  // Cuts or extends (with zero bytes) the stream to `size` bytes; the
  // position stays where it was.
  virtual void SetSize(int64_t size) = 0;
};

// Bytes in memory. The bytes are wiped when the stream dies, since they
// may be a plain text or a key on its way through a cipher.
class MemoryStream final : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  ~MemoryStream() override;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  void SetPosition(int64_t position) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t size) override;

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

// A file. Failures are the file layer's: zet::OsError naming the operation,
// the file and the system's reason.
class FileStream final : public ByteStream {
 public:
  explicit FileStream(zet::File file) : file_(std::move(file)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override;
  int64_t Size() const override { return file_.Size(); }
  void SetSize(int64_t size) override { file_.SetSize(size); }

  zet::File& File() { return file_; }

 private:
  zet::File file_;
  int64_t position_ = 0;
};

}  // namespace zorcrypto
