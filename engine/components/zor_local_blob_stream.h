// TZORLocalBLOBStream: the engine-side stream a table data hands a cursor
// for one BLOB column of its current record, and the BLOB stream services
// through which the storage makes it.
//
// The stream works on a private working copy of the value: a compressed
// BLOB stream (the column's compression, mode and block size) over a
// temporary container holding the value's stored form. Nothing reaches the
// table before the cursor closes the stream (the table data's
// WriteBLOBFieldToRecordBuffer takes the working copy into the cursor's
// record buffer) and the record is posted; a stream dropped without that
// leaves the stored value as it was.
//
// Writing: a stream opened for reading refuses writes (10115 "Cannot write
// to read only stream") and size changes (10116); a working copy that takes
// fewer bytes than given (its container failed) raises 41918. A stream
// never answers a write it could not do with a short count. Writes inside a
// compressed value are refused by the working copy (10084): a value is
// rewritten by cutting it (SetSize) and appending. A write of more than 0
// bytes and every size change mark the stream Modified, which is what the
// table data asks before it stores the working copy.
//
// Ownership: the stream owns the working copy and its container (the copy
// is freed first, it uses the container). The cursor that opened it owns
// the stream (its list of BLOB streams); UserBLOBStream is the component
// stream using it, if any (not owned).
//
// A stream belongs to one cursor and one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_stream.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/services/zor_blob_stream_services.h"

namespace zor {

class TZORBLOBStream;
class TZORCursor;

class TZORLocalBLOBStream : public TZORStream {
 public:
  TZORLocalBLOBStream(std::unique_ptr<TZORStream> temporary_stream, std::unique_ptr<TZORStream> container,
                      TZORCursor* cursor, TZORBLOBOpenMode open_mode, int32_t field_no);
  ~TZORLocalBLOBStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t new_size) override;
  int64_t GetSize() override;

  TZORBLOBOpenMode OpenMode() const { return open_mode_; }
  int32_t FieldNo() const { return field_no_; }
  TZORCursor* Cursor() const { return cursor_; }
  // The working copy: a compressed BLOB stream over the container.
  TZORStream& TemporaryStream() const { return *temporary_stream_; }
  // Bytes of the value's stored form (the container's size).
  int64_t CompressedSize() const { return container_->Size(); }

  TZORBLOBStream* UserBLOBStream = nullptr;  // not owned

 private:
  std::unique_ptr<TZORStream> container_;
  std::unique_ptr<TZORStream> temporary_stream_;
  TZORCursor* cursor_;
  TZORBLOBOpenMode open_mode_;
  int32_t field_no_;
};

// The component layer's side of zor_blob_stream_services.h.
class TZORLocalBLOBStreamServices : public TZORBLOBStreamServices {
 public:
  std::unique_ptr<TZORStream> NewLocalBLOBStream(std::unique_ptr<TZORStream> working_copy,
                                                 std::unique_ptr<TZORStream> container, TZORCursor& cursor,
                                                 TZORBLOBOpenMode open_mode, int32_t field_no) override;
  TZORStream* WorkingCopyOf(TZORStream& stream) override;
};

// The one instance EngineInit installs.
TZORLocalBLOBStreamServices& LocalBLOBStreamServices();

}  // namespace zor
