// The shared part of an index object, and the installed index factory.
#include "engine/core/managers/zor_index.h"

#include <algorithm>
#include <atomic>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_compare.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_record_buffer.h"

namespace zor {

namespace {
// Only the pointer is atomic. A factory must stay alive while a caller may still use a pointer it
// loaded earlier, because a later store does not wait for it.
std::atomic<TZORIndexFactory*> g_index_factory{nullptr};
}

void TZORIndex::CreateIndex(TZORCursor& /*cursor*/, const TZORIndexDef& index_def) { OpenIndex(index_def); }

void TZORIndex::OpenIndex(const TZORIndexDef& index_def) {
  // When the caller passes this index's own definition there is nothing to copy, and replacing
  // IndexDef would destroy the object that index_def refers to.
  if (IndexDef.get() == &index_def) return;
  auto copy = std::make_unique<TZORIndexDef>();
  copy->Assign(index_def);
  IndexDef = std::move(copy);
}

int32_t TZORIndex::CompareConditions(TZORSearchCondition condition1, TZORSearchCondition /*condition2*/) {
  switch (condition1) {
    case scGreater:
    case scGreaterEqual:
      return -1;
    case scLower:
    case scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

int32_t CompareRecordsByIndexColumns(const TZORIndexDef& index_def, const TZORFieldDefs& field_defs,
                                     const uint8_t* record1, const uint8_t* record2, int32_t field_count,
                                     bool partial) {
  // A field_count above the index's column count is cut down to it, so 5 on a 3-column index
  // compares 3; 0 or less compares nothing and returns 0.
  const int32_t count = std::min(field_count, index_def.ColumnCount());
  for (int32_t c = 0; c < count; ++c) {
    const TZORIndexColumn& column = index_def.GetIndexColumn(c);
    const int32_t number = field_defs.GetDefNumberByName(column.FieldName);
    if (number < 0) throw EZORException(err::kIndexCompareFieldNotFound, {column.FieldName});
    const TZORFieldDef& def = *field_defs.GetDef(number);
    const uint8_t* v1 = record1 + def.MemoryOffset();
    const uint8_t* v2 = record2 + def.MemoryOffset();
    // Stays -1, meaning no prefix limit, unless this is a partial comparison against a non-NULL
    // text key.
    int32_t length = -1;
    if (partial && IsStringBaseFieldType(def.BaseFieldType()) && !IsNullField(record2, number)) {
      // The key's own length in characters.
      length = 0;
      // The size bounds the scan when text fills the column without a terminator. A 10-byte wide
      // column holding two characters stops at bytes 4 and 5 with length 2; a full one gives 5.
      const int32_t size = def.MemoryDataSize();
      if (IsWideStringBaseFieldType(def.BaseFieldType())) {
        while ((length + 1) * 2 <= size && (v2[length * 2] != 0 || v2[length * 2 + 1] != 0)) ++length;
      } else {
        while (length < size && v2[length] != 0) ++length;
      }
    }
    int r = CompareKeyValues(v1, v2, def.BaseFieldType(), def.BaseFieldType(), IsNullField(record1, number),
                             IsNullField(record2, number), length, column.CaseInsensitive, def.MemoryDataSize(),
                             def.MemoryDataSize());
    // The flip also covers NULLs, so they sort last in a descending column.
    if (column.Descending) r = -r;
    if (r != 0) return r;
  }
  // Equality here covers only the compared columns; ordering such entries by record id is left to
  // the caller.
  return 0;
}

void InstallIndexFactory(TZORIndexFactory* factory) { g_index_factory.store(factory); }

TZORIndexFactory* InstalledIndexFactory() { return g_index_factory.load(); }

}  // namespace zor
