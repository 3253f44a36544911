// TZORStream: the byte stream every engine format reader and writer goes
// through, and the three checked operations they call.
//
// The stream has the common stream shape (read, write, seek, size,
// position) and adds what the engine needs on top: a block size, a progress
// event and block-wise copying between streams, so that a BLOB or a file of
// any size is copied through one buffer of BlockSize() bytes and never has
// to be in memory at once. Descendants: TZORMemoryStream (one engine memory
// block), TZORFileStream (a file, possibly a self-deleting temporary one),
// TZORTemporaryStream (memory up to a limit, then a temporary file), and
// the BLOB streams of the storage and component layers.
//
// Counts are int32, as every caller of the engine passes them; positions
// and sizes int64 (the memory stream keeps them within int32).
//
// Reads and writes report what they moved and never raise for a short
// transfer. Code that needs the whole count uses ReadStreamBuffer,
// WriteStreamBuffer and SeekStreamPosition, which raise EZORException with
// the caller's native code, so the code tells which field of which format
// failed.
//
// Thread safety: a stream is used by one thread at a time. Lock() and
// Unlock() serialise callers that share one stream; no engine code needs
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/base/zor_error_codes.h"

namespace zor {

// Seek origins, with the ordinals callers pass (0 beginning, 1 current,
// 2 end).
enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// The open modes of a file stream, with the values callers pass (low
// nibble access, high nibble sharing; fmCreate alone creates a new, empty
// file).
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFF00;

class TZORStream {
 public:
  static constexpr int32_t kDefaultBlockSize = 102400;

  // Sender and percentage done (0 to 100).
  using TZORProgressEvent = std::function<void(TZORStream& sender, double percent_done)>;

  TZORStream() = default;
  virtual ~TZORStream() = default;
  TZORStream(const TZORStream&) = delete;
  TZORStream& operator=(const TZORStream&) = delete;

  // Copies up to `count` bytes at the position into `buffer` and advances;
  // returns the number copied (0 at the end, or for count < 1).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes `count` bytes at the position and advances; returns the number
  // written (fewer than count only on failure).
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position and returns the new one; -1 when the stream refuses
  // the move (the position is then unchanged).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Cuts or extends the stream.
  virtual void SetSize(int64_t new_size) = 0;
  // The size; by default found by seeking to the end and back.
  virtual int64_t GetSize();
  // The largest size the stream could take, as far as it knows: the memory
  // stream's int32 sizes, a file's size plus the free space of its file
  // system; INT64_MAX by default. Writers that would fill a gap up to a
  // size ask first, so that a size no stream can hold is refused before any
  // work instead of failing after a long one.
  virtual int64_t MaxSize() { return INT64_MAX; }

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size() { return GetSize(); }

  // Serialise users of one stream.
  virtual void Lock() { cs_.lock(); }
  virtual void Unlock() { cs_.unlock(); }

  int32_t BlockSize() const { return block_size_; }
  void SetBlockSize(int32_t block_size) { block_size_ = block_size; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  const TZORProgressEvent& OnProgress() const { return on_progress_; }
  void SetOnProgress(TZORProgressEvent handler) { on_progress_ = std::move(handler); }

  // Copies this whole stream into `dest` at dest's position, block by block.
  // Both positions are restored afterwards. Raises 10418 for a block size of
  // 0, 10146 for a short read and 10147 for a short write; a failure leaves
  // the positions where the copy stopped.
  void SaveToStream(TZORStream& dest);
  // Replaces this stream's content by `stream_size` bytes of `source` from
  // `from_position`. Raises 10419 for a block size of 0, 10148 for a short
  // read (also when source ends early) and 10149 for a short write.
  void LoadFromStreamWithPosition(TZORStream& source, int64_t from_position, int64_t stream_size);
  // The whole of source.
  void LoadFromStream(TZORStream& source);
  // Through a TZORFileStream on the file (UTF-8 path): read-only with
  // writers denied, or created anew.
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name);

 protected:
  void DoProgress(double percent_done) {
    if (on_progress_) on_progress_(*this, percent_done);
  }

 private:
  std::recursive_mutex cs_;
  int32_t block_size_ = kDefaultBlockSize;
  bool modified_ = false;
  TZORProgressEvent on_progress_;
};

// Writes `count` bytes at the stream's position. When fewer were written,
// raises `native_error` "Cannot write to stream. Position = %d, Stream size
// = %d, Block size = %d, Bytes Write = %d" (position before the write, size
// after it, count, bytes written).
void WriteStreamBuffer(const void* buffer, int32_t count, TZORStream& stream, const ZORError& native_error);
// The same for reading: "Cannot read from stream. Position = %d, Stream size
// = %d, Block size = %d, Bytes Read = %d".
void ReadStreamBuffer(void* buffer, int32_t count, TZORStream& stream, const ZORError& native_error);
// Sets the position; when the stream does not then report it, raises
// `native_error` "Cannot set stream position to %d. Position = %d, Size =
// %d" (the wanted position, the position before, the size).
void SeekStreamPosition(TZORStream& stream, const ZORError& native_error, int64_t new_position);

}  // namespace zor
