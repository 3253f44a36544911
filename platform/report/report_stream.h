// Output streams of the export filters.
//
// An export filter writes its file front to back through a TrpxStream; it
// never seeks back, and the only thing it asks of the stream besides writing
// is its position (a PDF records where each object begins). Streams are
// either memory streams (content being collected, tests, callers that keep
// the bytes) or the file streams that the output transport hands out.
//
// Every failure is an exception: a short write is an error, never a success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zetreport {

// A report stream's errors.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// "Cannot create file "%s". %s"
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Stream write error" (with the system's reason appended when there is one)
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TrpxStream {
 public:
  TrpxStream() = default;
  TrpxStream(const TrpxStream&) = delete;
  TrpxStream& operator=(const TrpxStream&) = delete;
  virtual ~TrpxStream() = default;

  // Appends `size` bytes at the current position. Throws EWriteError.
  virtual void Write(const void* data, std::size_t size) = 0;
  // Bytes written so far (plus whatever the stream held when it was given).
  virtual std::uint64_t Position() const = 0;

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
};

// A growing buffer in memory.
class TrpxMemoryStream final : public TrpxStream {
 public:
  TrpxMemoryStream() = default;
  explicit TrpxMemoryStream(std::string initial) : bytes_(std::move(initial)) {}

  void Write(const void* data, std::size_t size) override;
  std::uint64_t Position() const override { return bytes_.size(); }

  const std::string& Bytes() const { return bytes_; }
  // Hands the collected bytes over and leaves the stream empty.
  std::string TakeBytes();
  void Clear() { bytes_.clear(); }
  bool Empty() const { return bytes_.empty(); }

 private:
  std::string bytes_;
};

}  // namespace zetreport
