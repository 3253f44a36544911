// The in-memory data set's BLOB stream.
#include "platform/dataset/memory_blob_stream.h"

#include <exception>

#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/memory_dataset.h"

namespace zetdb {

// A bmWrite stream counts as modified from the start, so opening and releasing one without writing
// still replaces the old value with an empty one.
TMemoryBlobStream::TMemoryBlobStream(TMemoryDataSet* dataset, TField* field, TRecordBuffer buffer,
                                     TBlobStreamMode mode, std::string initial)
    : dataset_(dataset), field_(field), buffer_(buffer), mode_(mode), data_(std::move(initial)),
      modified_(mode == bmWrite) {
  dataset_->streams_.insert(this);
}

// A detached stream must return before it touches the data set. The value is stored before the
// event is sent, so handlers see the new content. The catch is essential because an exception
// leaving a destructor would end the program.
TMemoryBlobStream::~TMemoryBlobStream() {
  if (dataset_ == nullptr) return;
  dataset_->streams_.erase(this);
  if (mode_ == bmRead || !modified_) return;
  try {
    dataset_->StoreBlob(buffer_, field_, data_.TakeBytes());
    if (auto* blob = dynamic_cast<TBlobField*>(field_)) blob->SetModified(true);
    dataset_->DataEvent(deFieldChange, {field_, 0});
  } catch (...) {
    HandleException(std::current_exception());
  }
}

int64_t TMemoryBlobStream::Read(void* buffer, int64_t count) { return data_.Read(buffer, count); }

int64_t TMemoryBlobStream::Write(const void* buffer, int64_t count) {
  if (mode_ == bmRead) throw EStreamError("Cannot write to read only stream");
  const int64_t n = data_.Write(buffer, count);
  if (n > 0) modified_ = true;
  return n;
}

int64_t TMemoryBlobStream::Seek(int64_t offset, TSeekOrigin origin) { return data_.Seek(offset, origin); }

// Any resize counts as a change, even to the same size, whereas Write marks the stream only if
// bytes were written.
void TMemoryBlobStream::SetSize(int64_t size) {
  if (mode_ == bmRead) throw EStreamError("Cannot write to read only stream");
  data_.SetSize(size);
  modified_ = true;
}

}  // namespace zetdb
