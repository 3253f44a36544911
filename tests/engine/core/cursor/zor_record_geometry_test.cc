// The cursor's record geometry is made whole or not at all, and the
// cursor frees only the buffers it made itself.
#include "engine/core/cursor/zor_record_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace {

using namespace zor;

TEST(RecordGeometry, FollowsFromTheFirstColumnAndTheRecordSize) {
  const struct {
    int32_t field_values_offset, record_size;
    int32_t bookmark, key_buffer, record;
  } cases[] = {
      {1, 28, 28, 34, 35},
      {0, 0, 0, 6, 7},  // a table without columns
      {2, 2, 2, 8, 9},
      {0, INT32_MAX - 7, INT32_MAX - 7, INT32_MAX - 1, INT32_MAX},
  };
  for (const auto& c : cases) {
    const TZORRecordGeometry g(c.field_values_offset, c.record_size);
    EXPECT_EQ(g.FieldValuesOffset(), c.field_values_offset);
    EXPECT_EQ(g.BookmarkOffset(), c.bookmark);
    EXPECT_EQ(g.KeyOffset(), c.bookmark);
    EXPECT_EQ(g.KeyBufferSize(), c.key_buffer);
    EXPECT_EQ(g.RecordSize(), c.record);
    EXPECT_EQ(g.RecordBufferSize(), c.record);
    EXPECT_EQ(g.CalculatedFieldsOffset(), c.record);
  }
  EXPECT_EQ(TZORRecordGeometry().RecordBufferSize(), 0);
}

TEST(RecordGeometry, PairsThatAreNoGeometryAreRefused) {
  const struct {
    int32_t field_values_offset, record_size;
  } cases[] = {{-1, 10}, {11, 10}, {0, -7}, {0, INT32_MAX - 6}, {0, INT32_MAX}};
  for (const auto& c : cases) {
    try {
      TZORRecordGeometry(c.field_values_offset, c.record_size);
      ADD_FAILURE() << c.field_values_offset << "/" << c.record_size;
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), 40041);
    }
  }
}

// Under AddressSanitizer: a buffer the caller points the cursor at is never
// freed by the cursor, and the cursor's own buffers follow a new geometry.
TEST(RecordGeometry, TheCursorFreesOnlyItsOwnBuffers) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  zortest::AddField(fields, "A", aftInteger);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  std::vector<uint8_t> callers(static_cast<size_t>(cursor->RecordBufferSize()));
  uint8_t* own_current = cursor->CurrentRecordBuffer;
  cursor->EditRecordBuffer = callers.data();

  cursor->InitRecordGeometry(1, 100);
  EXPECT_NE(cursor->CurrentRecordBuffer, nullptr);
  EXPECT_NE(cursor->CurrentRecordBuffer, own_current);  // made again, and followed
  std::memset(cursor->CurrentRecordBuffer, 0xAB, static_cast<size_t>(cursor->RecordBufferSize()));
  std::memset(cursor->KeyBuffer, 0xAB, static_cast<size_t>(cursor->KeyBufferSize()));
  EXPECT_EQ(cursor->EditRecordBuffer, callers.data());  // the caller's stays

  cursor->CurrentRecordBuffer = callers.data();
  cursor.reset();
  callers[0] = 1;  // still the caller's
}

// A value written into a column holds the column's bytes afterwards, also
// when it is of the column's own type and its bytes are the column's (a
// value linked to the record it is written to), and a value of another type
// is converted on the way.
TEST(RecordGeometry, ValuesWrittenIntoTheirOwnColumn) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  zortest::AddField(fields, "N", aftInteger);
  zortest::AddField(fields, "S", aftString, 20);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  uint8_t* record = cursor->CurrentRecordBuffer;
  const auto text_of = [&] {
    TZORVariant read;
    cursor->GetFieldValue(read, 1, true);
    return read.AsAnsiString();
  };
  TZORVariant text;
  text.SetAsAnsiString("Zettelon receipts");
  WriteFieldValue(cursor->FieldDefs, 1, text, record);
  EXPECT_EQ(text_of(), "Zettelon receipts");

  const TZORFieldDef& column = *cursor->FieldDefs.GetDef(1);
  TZORVariant linked;
  linked.SetData(record + column.MemoryOffset(), column.MemoryDataSize(), column.BaseFieldType(), false);
  WriteFieldValue(cursor->FieldDefs, 1, linked, record);
  EXPECT_EQ(text_of(), "Zettelon receipts");
  TZORVariant tail;
  tail.SetData(record + column.MemoryOffset() + 9, column.MemoryDataSize() - 9, column.BaseFieldType(), false);
  WriteFieldValue(cursor->FieldDefs, 1, tail, record);
  EXPECT_EQ(text_of(), "receipts");

  TZORVariant number;
  number.SetAsInteger(42);
  WriteFieldValue(cursor->FieldDefs, 1, number, record);
  EXPECT_EQ(text_of(), "42");
  TZORVariant digits;
  digits.SetAsAnsiString("17");
  WriteFieldValue(cursor->FieldDefs, 0, digits, record);
  TZORVariant read;
  cursor->GetFieldValue(read, 0, true);
  EXPECT_EQ(read.AsInteger(), 17);
  TZORVariant too_long;
  too_long.SetAsAnsiString("a text longer than the twenty characters");
  EXPECT_THROW(WriteFieldValue(cursor->FieldDefs, 1, too_long, record), EZORException);
  EXPECT_EQ(text_of(), "42");
}

}  // namespace
