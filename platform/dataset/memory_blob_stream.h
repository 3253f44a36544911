// The BLOB stream of the in-memory data set: a private copy of one BLOB
// value of one record buffer. bmRead and bmReadWrite start with the value,
// bmWrite starts empty. When a writing stream is released its bytes become
// the buffer's value (empty = null), the field is marked modified and the
// data set is told of the field change; a failure there goes to
// HandleException, never out of the destructor. A stream whose buffer was
// freed meanwhile (the data set closed) keeps working on its copy and
// stores nothing.
#pragma once

#include <string>

#include "platform/dataset/db_types.h"
#include "platform/dataset/stream.h"

namespace zetdb {

class TField;
class TMemoryDataSet;

class TMemoryBlobStream : public TStream {
 public:
  TMemoryBlobStream(TMemoryDataSet* dataset, TField* field, TRecordBuffer buffer, TBlobStreamMode mode,
                    std::string initial);
  ~TMemoryBlobStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return data_.Size(); }

  TRecordBuffer Buffer() const { return buffer_; }
  // The data set forgets the buffer: nothing is stored any more.
  void Detach() { dataset_ = nullptr; }

 private:
  TMemoryDataSet* dataset_;
  TField* field_;
  TRecordBuffer buffer_;
  TBlobStreamMode mode_;
  TMemoryStream data_;
  bool modified_;
};

}  // namespace zetdb
