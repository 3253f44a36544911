/*
 * Presents a cursor as a record source by forwarding each call to it. Nothing is cached, so a new
 * current record buffer or alias in the cursor shows at the next call. The factory tests for a
 * null cursor once, and the methods then dereference it unchecked.
 */
#include "engine/sql/expressions/zor_cursor_record_source.h"

#include <cstdint>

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
  // An empty list is reported as null, not as a list without fields.
  const TZORFieldDefs* VisibleFieldDefs() const override {
    return cursor_->VisibleFieldDefs.Count() > 0 ? &cursor_->VisibleFieldDefs : nullptr;
  }
  uint8_t* CurrentRecordBuffer() const override { return cursor_->CurrentRecordBuffer; }
  bool AnswersTo(std::string_view qualifier, TZORQualifierMatch match) const override {
    const zet::AnsiString wanted = zet::AnsiUpperCase(qualifier);
    if (!cursor_->SQLAlias.empty() && zet::AnsiUpperCase(cursor_->SQLAlias) == wanted) return true;
    // With table Orders under alias o, "orders" stops here for kAliasFirst but matches below for
    // kAliasOrName. Without an alias the table name decides in both modes.
    if (!cursor_->SQLAlias.empty() && match == TZORQualifierMatch::kAliasFirst) return false;
    return zet::AnsiUpperCase(cursor_->TableName) == wanted;
  }
  int32_t RecordBufferSize() const override { return cursor_->RecordBufferSize(); }

  // A value holds at most INT32_MAX bytes: a longer one is refused (43100).
  std::string ReadBlob(uint8_t* buffer, int32_t field_no) override {
    return cursor_->ReadBlobBytes(field_no, buffer, static_cast<size_t>(INT32_MAX));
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
