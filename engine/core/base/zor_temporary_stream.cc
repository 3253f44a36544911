/*
 * Forwards each stream operation to one inner stream, chosen by Current(): the file once there is
 * one, the memory stream before that. Only Write checks the limit and triggers the move, which
 * goes one way. Afterwards memory_stream_ is null, so access has to go through Current().
 */
#include "engine/core/base/zor_temporary_stream.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/os/file_system.h"
#include "platform/os/folders.h"
#include "platform/os/os_error.h"

namespace zor {

TZORTemporaryStream::TZORTemporaryStream(bool disable_temp_files)
    : disable_temp_files_(disable_temp_files), memory_stream_(std::make_unique<TZORMemoryStream>()) {}

// A reference obtained while in memory dangles once a Write moves the content.
TZORStream& TZORTemporaryStream::Current() {
  if (file_stream_) return *file_stream_;
  return *memory_stream_;
}

int32_t TZORTemporaryStream::Read(void* buffer, int32_t count) { return Current().Read(buffer, count); }

int64_t TZORTemporaryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Current().Seek(offset, origin);
}

void TZORTemporaryStream::SetSize(int64_t new_size) { Current().SetSize(new_size); }

int64_t TZORTemporaryStream::GetSize() { return Current().GetSize(); }

int64_t TZORTemporaryStream::MaxSize() {
  const int64_t in_memory = Current().MaxSize();
  if (!InMemory() || disable_temp_files_) return in_memory;
  try {
    const uint64_t free = zet::FreeDiskSpace(zet::TemporaryFolder());
    return free > static_cast<uint64_t>(in_memory) ? static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX))
                                                   : in_memory;
  } catch (const zet::OsError&) {
    return in_memory;
  }
}

int32_t TZORTemporaryStream::Write(const void* buffer, int32_t count) {
  // The test adds count to the size, not the position, so overwriting counts as growth: 1000 bytes
  // written at 0 into 1048000 exceed the default limit.
  if (InMemory() && !disable_temp_files_ && memory_stream_->GetSize() + count > memory_limit_) {
    MoveToFile();
  }
  return Current().Write(buffer, count);
}

void TZORTemporaryStream::MoveToFile() {
  std::unique_ptr<TZORFileStream> file = TZORFileStream::CreateTemporary();
  const int64_t position = memory_stream_->Position();
  file->LoadFromStream(*memory_stream_);
  // LoadFromStream put the file back at its own earlier position, so the memory stream's must be
  // set explicitly.
  file->SetPosition(position);
  // Only a complete copy replaces the memory content.
  file_stream_ = std::move(file);
  memory_stream_.reset();
}

}  // namespace zor
