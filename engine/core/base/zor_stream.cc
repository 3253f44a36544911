// Block copies between streams and the checked operations.
//
// A copy goes through one engine buffer of BlockSize() bytes; the buffer is
// released on every path out, the positions are restored only after a
// complete copy (a failed copy leaves them where it stopped, which is what
// the caller's error message describes).
#include "engine/core/base/zor_stream.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_file_stream.h"
#include "engine/core/base/zor_memory.h"

namespace zor {
namespace {

// One engine memory block, released when the scope ends.
class CopyBuffer {
 public:
  explicit CopyBuffer(int32_t size) : data_(MemoryManager().GetMem(size)) {}
  ~CopyBuffer() {
    try {
      MemoryManager().FreeMem(data_);
    } catch (...) {
      // The block came from the manager a moment ago; a release cannot fail
      // unless memory was trampled, which the manager has already reported.
    }
  }
  // A copied object would hold the same pointer, and the block would be freed twice.
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  void* data() const { return data_; }

 private:
  void* data_;
};

}  // namespace

// A descendant whose soEnd seek itself asks for Size() must override this, or the two call each
// other without end.
int64_t TZORStream::GetSize() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TZORStream::SaveToStream(TZORStream& dest) {
  // With a block size of 0 every n below would be 0 and the loop would never end, so it is refused
  // before either stream is touched.
  if (block_size_ == 0) throw EZORException(err::kStreamSaveZeroBlockSize);
  const int64_t own_position = Position();
  const int64_t dest_position = dest.Position();
  SetPosition(0);
  DoProgress(0);
  const int64_t size = Size();
  if (size > 0) {
    CopyBuffer buffer(block_size_);
    int64_t copied = 0;
    while (copied < size) {
      // The last block is the remainder: 250000 bytes in blocks of 102400 go as 102400, 102400 and
      // 45200. The minimum never exceeds block_size_, so the cast to int32 loses nothing.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(block_size_, size - copied));
      ReadStreamBuffer(buffer.data(), n, *this, err::kStreamSaveRead);
      WriteStreamBuffer(buffer.data(), n, dest, err::kStreamSaveWrite);
      copied += n;
      DoProgress(static_cast<double>(copied) / static_cast<double>(size) * 100.0);
    }
  }
  SetPosition(own_position);
  // This puts dest back in front of the copied bytes; a caller that wants to append after them
  // must seek first.
  dest.SetPosition(dest_position);
  DoProgress(100);
}

void TZORStream::LoadFromStreamWithPosition(TZORStream& source, int64_t from_position,
                                            int64_t stream_size) {
  if (block_size_ == 0) throw EZORException(err::kStreamLoadZeroBlockSize);
  const int64_t own_position = Position();
  const int64_t source_position = source.Position();
  source.SetPosition(from_position);
  // The old content is dropped before the first read, so a load that fails later does not bring it
  // back.
  SetSize(0);
  SetPosition(0);
  DoProgress(0);
  // A negative stream_size counts as 0: end equals from_position, the loop is skipped and this
  // stream stays empty.
  const int64_t end = from_position + std::max<int64_t>(stream_size, 0);
  if (source.Position() < end) {
    CopyBuffer buffer(block_size_);
    const int64_t source_size = source.Size();
    int64_t at = source.Position();
    while (at < end) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(block_size_, end - at));
      ReadStreamBuffer(buffer.data(), n, source, err::kStreamLoadRead);
      WriteStreamBuffer(buffer.data(), n, *this, err::kStreamLoadWrite);
      // The source's own position drives the loop. From 1000 with 150000 bytes, end is 151000: the
      // first block brings at to 103400, and the second takes the remaining 47600.
      at = source.Position();
      // The percentage is of the whole source, not of the requested range: loading the first
      // 102400 bytes of a 409600-byte source reports 25 here, then the closing 100.
      if (source_size > 0) DoProgress(static_cast<double>(at) / static_cast<double>(source_size) * 100.0);
    }
  }
  // Taken before the content was replaced, so after a shorter load this position can lie past the
  // new end.
  SetPosition(own_position);
  source.SetPosition(source_position);
  DoProgress(100);
}

void TZORStream::LoadFromStream(TZORStream& source) {
  LoadFromStreamWithPosition(source, 0, source.Size());
}

void TZORStream::LoadFromFile(const std::string& file_name) {
  TZORFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TZORStream::SaveToFile(const std::string& file_name) {
  TZORFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

void WriteStreamBuffer(const void* buffer, int32_t count, TZORStream& stream, const ZORError& native_error) {
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written < count) {
    throw EZORException(native_error,
                        "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        {position, stream.Size(), count, written});
  }
}

void ReadStreamBuffer(void* buffer, int32_t count, TZORStream& stream, const ZORError& native_error) {
  // Read advances even when it falls short, so the position is taken first. At 100 in a 120-byte
  // stream, a request for 50 reports position 100, size 120, count 50 and 20 bytes read.
  const int64_t position = stream.Position();
  const int32_t read = stream.Read(buffer, count);
  if (read < count) {
    throw EZORException(native_error,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {position, stream.Size(), count, read});
  }
}

void SeekStreamPosition(TZORStream& stream, const ZORError& native_error, int64_t new_position) {
  const int64_t position = stream.Position();
  stream.SetPosition(new_position);
  // SetPosition discards Seek's result, so a refused move shows only by asking again. Passing does
  // not prove the position lies inside the data, since a memory stream accepts one past its end.
  if (stream.Position() != new_position) {
    throw EZORException(native_error, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {new_position, position, stream.Size()});
  }
}

}  // namespace zor
