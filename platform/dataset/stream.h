// TStream: the byte stream through which BLOB fields are read and written.
//
// A data set hands out streams from CreateBlobStream; the engine implements
// this interface with its own streams, the in-memory data set with
// TMemoryStream-like streams over its record buffers. Read and Write move
// at most `count` bytes and return how many they moved; ReadBuffer and
// WriteBuffer insist on the full count (EStreamError "Stream read error" /
// "Stream write error"). Positions and sizes are 64-bit and never negative.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zetdb {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position; a position before 0 is refused (EStreamError).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Copies `count` bytes from the source's position; count 0 copies the
  // whole source from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // Convenience: everything from the start, and replacing the content.
  std::string ReadAll();
  void WriteAll(std::string_view bytes);
};

// A stream over an owned byte string.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::string& Bytes() const { return data_; }
  std::string TakeBytes();
  void Clear();

 private:
  std::string data_;
  int64_t pos_ = 0;
};

}  // namespace zetdb
