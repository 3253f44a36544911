// The component BLOB stream: forwarding to the local stream, and closing.
#include "engine/components/zor_blob_stream.h"

#include <algorithm>
#include <limits>

#include "engine/components/zor_local_blob_stream.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/db_error.h"

namespace zor {

namespace {

// bmReadWrite leaves the switch and shares the last return, so a value outside the enumeration
// opens for reading and writing too.
TZORBLOBOpenMode OpenModeOf(zetdb::TBlobStreamMode mode) {
  switch (mode) {
    case zetdb::bmRead:
      return bomRead;
    case zetdb::bmWrite:
      return bomWrite;
    case zetdb::bmReadWrite:
      break;
  }
  return bomReadWrite;
}

TSeekOrigin OriginOf(zetdb::TSeekOrigin origin) {
  return origin == zetdb::soBeginning ? soBeginning : origin == zetdb::soCurrent ? soCurrent : soEnd;
}

[[noreturn]] void RaiseClosed() { throw EZORException(err::kComponentBlobStreamClosed); }

// The engine streams move at most int32 bytes a call.
constexpr int64_t kStep = std::numeric_limits<int32_t>::max();

}  // namespace

TZORBLOBStream::TZORBLOBStream(zetdb::TBlobField& field, TZORBLOBStreamOwner& data_set, zetdb::TBlobStreamMode mode)
    : field_(field), data_set_(data_set) {
  // Tested before OpenBlob, so a refused stream leaves nothing open in the cursor.
  if (mode != zetdb::bmRead && data_set.IsReadOnly()) throw EZORException(err::kBlobStreamDataSetReadOnly);
  local_ = data_set.OpenBlob(field, OpenModeOf(mode));
  if (local_ == nullptr) return;
  // Through this link the cursor can reach the stream when it closes the local one itself. It must
  // be cleared wherever this object gives the local stream up.
  local_->UserBLOBStream = this;
  if (mode == zetdb::bmWrite) {
    try {
      Truncate();
    } catch (...) {
      // The destructor does not run when a constructor throws, so the link and the opened BLOB are
      // undone here.
      local_->UserBLOBStream = nullptr;
      local_ = nullptr;
      data_set.CloseBlob(field);
      throw;
    }
  }
}

TZORBLOBStream::~TZORBLOBStream() {
  try {
    Close();
  } catch (...) {
    data_set_.HandleException(std::current_exception());
  }
}

void TZORBLOBStream::Close() {
  if (local_ == nullptr) return;
  // Read first, because CloseBlob lets the cursor free the local stream together with its flag.
  const bool modified = local_->Modified();
  local_->UserBLOBStream = nullptr;
  // Cleared before CloseBlob, so that a second Close, or the destructor after a failed one,
  // returns at once.
  local_ = nullptr;
  data_set_.CloseBlob(field_);
  if (!modified) return;
  field_.SetModified(true);
  try {
    data_set_.FieldChanged(field_);
  } catch (...) {
    data_set_.HandleException(std::current_exception());
  }
}

int64_t TZORBLOBStream::Read(void* buffer, int64_t count) {
  if (local_ == nullptr || count <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // 3,000,000,000 bytes are asked for as 2,147,483,647 and then 852,516,353. A result of 0 or
    // less ends the loop, and what was read so far is returned.
    const int32_t got = local_->Read(bytes + done, static_cast<int32_t>(std::min(count - done, kStep)));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int64_t TZORBLOBStream::Write(const void* buffer, int64_t count) {
  if (local_ == nullptr) RaiseClosed();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // The local stream raises rather than write less.
    done += local_->Write(bytes + done, static_cast<int32_t>(std::min(count - done, kStep)));
  }
  // A write of zero bytes leaves the flag alone, so it alone does not make Close report a changed
  // field.
  if (done > 0) local_->SetModified(true);
  return done;
}

int64_t TZORBLOBStream::Seek(int64_t offset, zetdb::TSeekOrigin origin) {
  if (local_ == nullptr) return 0;
  const int64_t position = local_->Seek(offset, OriginOf(origin));
  // A position the working copy refuses (its container could not hold it)
  // is refused as the framework's streams refuse one.
  if (position < 0) throw zetdb::EStreamError(zetdb::msg::kInvalidStreamPosition);
  return position;
}

void TZORBLOBStream::SetSize(int64_t size) {
  if (local_ == nullptr) RaiseClosed();
  local_->SetSize(size);
  // Marks a change only when the local stream has really taken the requested size.
  if (local_->GetSize() == size) local_->SetModified(true);
}

int64_t TZORBLOBStream::Size() { return local_ != nullptr ? local_->GetSize() : 0; }

void TZORBLOBStream::Truncate() { SetSize(Position()); }

int64_t TZORBLOBStream::CompressedSize() const { return local_ != nullptr ? local_->CompressedSize() : 0; }

}  // namespace zor
