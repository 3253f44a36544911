#include "engine/sql/expressions/zor_cursor_record_source.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

class TZORCursorRecordSource : public TZORRecordSource {
 public:
  explicit TZORCursorRecordSource(TZORCursor* cursor) : cursor_(cursor) {}

  const TZORFieldDefs& FieldDefs() const override { return cursor_->FieldDefs; }
  const TZORFieldDefs* VisibleFieldDefs() const override {
    return cursor_->VisibleFieldDefs.Count() > 0 ? &cursor_->VisibleFieldDefs : nullptr;
  }
  uint8_t* CurrentRecordBuffer() const override { return cursor_->CurrentRecordBuffer; }
  bool AnswersTo(std::string_view qualifier) const override {
    const zet::AnsiString& name = cursor_->SQLAlias.empty() ? cursor_->TableName : cursor_->SQLAlias;
    return zet::AnsiUpperCase(name) == zet::AnsiUpperCase(qualifier);
  }
  int32_t RecordBufferSize() const override { return cursor_->RecordBufferSize(); }

  // The cursor opens BLOB streams on its current record buffer, so the
  // record in question is made current for the time it takes to read.
  std::string ReadBlob(uint8_t* buffer, int32_t field_no) override {
    uint8_t* const saved = cursor_->CurrentRecordBuffer;
    struct Restore {
      TZORCursor* cursor;
      uint8_t* buffer;
      ~Restore() { cursor->CurrentRecordBuffer = buffer; }
    } restore{cursor_, saved};
    cursor_->CurrentRecordBuffer = buffer;
    std::unique_ptr<TZORStream> stream = cursor_->InternalCreateBlobStream(false, false, field_no, bomRead, false);
    std::string bytes;
    if (stream == nullptr) return bytes;
    char block[4096];
    for (;;) {
      const int32_t n = stream->Read(block, static_cast<int32_t>(sizeof block));
      if (n <= 0) break;
      bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
  }

 private:
  TZORCursor* cursor_;
};

}  // namespace

std::unique_ptr<TZORRecordSource> MakeCursorRecordSource(TZORCursor* cursor) {
  if (cursor == nullptr) throw EZORException(err::kSqlNoCursor);
  return std::make_unique<TZORCursorRecordSource>(cursor);
}

}  // namespace zor
