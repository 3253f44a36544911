// TZORBLOBStream: the component-level stream over a BLOB field of an engine
// data set, which the data set hands out from CreateBlobStream; and
// TZORBLOBStreamOwner, what such a stream asks of its data set.
//
// The stream obtains a local BLOB stream (zor_local_blob_stream.h) through
// the data set and its cursor, forwards every read, write, seek and size
// change to it, and when it is freed closes the BLOB through the data set,
// which stores a written value in the cursor's record buffer; posting the
// record then writes it to the table.
//
// Opening: a mode other than bmRead on a read-only data set raises 10106
// "Dataset is in read only mode". bmWrite starts empty even when the field
// had a value; bmRead and bmReadWrite start with the value. When the data
// set gives no local stream (the record is gone, a shared table lock was
// refused) the stream stays empty: it reads nothing, and a write or a size
// change raises 41919, as on a stream already closed: no write is answered
// with a count of 0 as if it had been done.
//
// Closing (Close, or the destructor): the local stream's Modified flag is
// taken over, the local stream is unlinked and the data set closes the
// BLOB; when the value was modified, the field is marked modified and the
// data set told of the field change. An exception of that notification is
// handed to the data set's exception handler instead of leaving; in the
// destructor so is any other failure of closing. When the cursor closes
// the local stream while the user still holds this one (the record is
// posted or cancelled, the table closed), it calls LocalStreamClosed: the
// stream is left empty as if closed, without a call back into the data
// set, whose fields may be gone by then. Each side is released once.
//
// A stream belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <exception>

#include "engine/core/cursor/zor_navigation_info.h"
#include "platform/dataset/db_types.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/stream.h"

namespace zor {

class TZORLocalBLOBStream;

// The engine data set's side of a component BLOB stream.
class TZORBLOBStreamOwner {
 public:
  virtual ~TZORBLOBStreamOwner() = default;
  virtual bool IsReadOnly() const = 0;
  // A local BLOB stream on the data set's field of the field's name, in
  // the mode, made through the cursor (which keeps it); null when the
  // cursor gives none.
  virtual TZORLocalBLOBStream* OpenBlob(zetdb::TField& field, TZORBLOBOpenMode mode) = 0;
  // The cursor stores what the field's written streams hold and frees them.
  virtual void CloseBlob(zetdb::TField& field) = 0;
  // A field change of the field for the data set's links.
  virtual void FieldChanged(zetdb::TField& field) = 0;
  // The application's exception handler.
  virtual void HandleException(std::exception_ptr error) noexcept = 0;
};

class TZORBLOBStream : public zetdb::TStream {
 public:
  TZORBLOBStream(zetdb::TBlobField& field, TZORBLOBStreamOwner& data_set, zetdb::TBlobStreamMode mode);
  ~TZORBLOBStream() override;
  TZORBLOBStream(const TZORBLOBStream&) = delete;
  TZORBLOBStream& operator=(const TZORBLOBStream&) = delete;

  // 0 without a local stream.
  int64_t Read(void* buffer, int64_t count) override;
  // 41919 without a local stream; errors of the local stream pass on.
  int64_t Write(const void* buffer, int64_t count) override;
  // 0 without a local stream; EStreamError "Invalid stream position" for a
  // position the local stream refuses (nothing moved).
  int64_t Seek(int64_t offset, zetdb::TSeekOrigin origin) override;
  // 41919 without a local stream.
  void SetSize(int64_t size) override;
  int64_t Size() override;
  // Size := the current position.
  void Truncate();
  // Bytes of the working copy's stored form; 0 without a local stream.
  int64_t CompressedSize() const;

  // Closes the BLOB as the destructor does, failures passed on; the stream
  // is then empty.
  void Close();
  // The cursor closed the local stream itself: the stream is empty from
  // now on (reads nothing, refuses writes) and closes nothing.
  void LocalStreamClosed() { local_ = nullptr; }
  bool HasLocalStream() const { return local_ != nullptr; }
  TZORLocalBLOBStream* LocalStream() const { return local_; }

 private:
  zetdb::TBlobField& field_;
  TZORBLOBStreamOwner& data_set_;
  TZORLocalBLOBStream* local_ = nullptr;  // the cursor's
};

}  // namespace zor
