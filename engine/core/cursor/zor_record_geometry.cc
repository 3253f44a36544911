/*
 * Derives every published offset and size of a cursor record buffer from two numbers, testing the
 * pair before any member is set.
 */
#include "engine/core/cursor/zor_record_geometry.h"

#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

namespace {

// The bookmark: the record id and its flag byte.
constexpr int32_t kBookmarkSize = kPageItemIDSize + 1;

}  // namespace

TZORRecordGeometry::TZORRecordGeometry(int32_t field_values_offset, int32_t record_size) {
  // Testing against INT32_MAX - kBookmarkSize keeps the additions below from overflowing.
  if (field_values_offset < 0 || record_size < field_values_offset || record_size > INT32_MAX - kBookmarkSize) {
    throw EZORException(err::kCursorInvalidRecordGeometry, {field_values_offset, record_size});
  }
  field_values_offset_ = field_values_offset;
  bookmark_offset_ = record_size;
  key_buffer_size_ = record_size + kPageItemIDSize;
  record_size_ = record_size + kBookmarkSize;
}

}  // namespace zor
