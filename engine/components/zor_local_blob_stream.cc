// The local BLOB stream: the working copy behind the mode checks.
#include "engine/components/zor_local_blob_stream.h"

#include "engine/core/base/zor_except.h"

namespace zor {

// Ownership of both streams passes in before the check in the body, so a refused pair is still
// freed. The members are then destroyed in reverse order of declaration, working copy before
// container, as in the destructor.
TZORLocalBLOBStream::TZORLocalBLOBStream(std::unique_ptr<TZORStream> temporary_stream,
                                         std::unique_ptr<TZORStream> container, TZORCursor* cursor,
                                         TZORBLOBOpenMode open_mode, int32_t field_no)
    : container_(std::move(container)),
      temporary_stream_(std::move(temporary_stream)),
      cursor_(cursor),
      open_mode_(open_mode),
      field_no_(field_no) {
  if (!temporary_stream_ || !container_) throw EZORException(err::kLocalBlobStreamNoWorkingCopy);
}

TZORLocalBLOBStream::~TZORLocalBLOBStream() {
  // The working copy writes into the container: it goes first.
  temporary_stream_.reset();
  container_.reset();
}

int32_t TZORLocalBLOBStream::Read(void* buffer, int32_t count) { return temporary_stream_->Read(buffer, count); }

int32_t TZORLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (open_mode_ == bomRead) throw EZORException(err::kLocalBlobStreamWriteReadOnly);
  // Comes after the mode check: a stream opened for reading raises even for 0 bytes, while a
  // writable one returns 0 and stays unmodified.
  if (count <= 0) return 0;
  // Taken before the write moves it, so the error below reports where the failing write began.
  const int64_t position = temporary_stream_->Position();
  const int32_t written = temporary_stream_->Write(buffer, count);
  // Marked before the short-write check: if 60 of 100 bytes were taken, the stream counts as
  // Modified and then raises with 100 and 60 as the last two arguments.
  if (written > 0) SetModified(true);
  if (written != count)
    throw EZORException(err::kLocalBlobStreamShortWrite, {position, temporary_stream_->GetSize(), int64_t{count}, int64_t{written}});
  return written;
}

int64_t TZORLocalBLOBStream::Seek(int64_t offset, TSeekOrigin origin) { return temporary_stream_->Seek(offset, origin); }

void TZORLocalBLOBStream::SetSize(int64_t new_size) {
  if (open_mode_ == bomRead) throw EZORException(err::kLocalBlobStreamSetSizeReadOnly);
  temporary_stream_->SetSize(new_size);
  // Set after the size change, so a SetSize that raises leaves the mark as it was.
  SetModified(true);
}

int64_t TZORLocalBLOBStream::GetSize() { return temporary_stream_->GetSize(); }

std::unique_ptr<TZORStream> TZORLocalBLOBStreamServices::NewLocalBLOBStream(std::unique_ptr<TZORStream> working_copy,
                                                                            std::unique_ptr<TZORStream> container,
                                                                            TZORCursor& cursor,
                                                                            TZORBLOBOpenMode open_mode,
                                                                            int32_t field_no) {
  return std::make_unique<TZORLocalBLOBStream>(std::move(working_copy), std::move(container), &cursor, open_mode,
                                               field_no);
}

// Gives nullptr for a stream of another class. The pointer is borrowed; the working copy stays
// owned by the stream.
TZORStream* TZORLocalBLOBStreamServices::WorkingCopyOf(TZORStream& stream) {
  auto* local = dynamic_cast<TZORLocalBLOBStream*>(&stream);
  return local != nullptr ? &local->TemporaryStream() : nullptr;
}

TZORLocalBLOBStreamServices& LocalBLOBStreamServices() {
  static TZORLocalBLOBStreamServices services;
  return services;
}

}  // namespace zor
