// Keys of the B-trees: building them from records and ordering them.
//
// A part compares through CompareKeyValues with both value sizes given, so
// a cut or damaged text value without its terminator is never read past
// its part. The probe of a cut part (is the compare length still inside
// the stored prefix?) works on a private copy of the first key, so the
// caller's buffer is never changed, not even for a moment.
#include "engine/storage/btree/zor_btree_key.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_compare.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/text/collation.h"

namespace zor {

// Builds index keys from records and orders them. A record key exists in two forms: the short one
// may hold just a prefix of a long column, the full one holds the whole value, and both put a null
// flag byte before each part. The parts are laid out first, then keys are filled from a record
// buffer, and comparisons walk the first compare_field_count_ parts. When short keys tie on a cut
// part, the full keys are rebuilt from the records to decide. Page-number keys are a plain 4-byte
// variant without flags or record access.
void TZORBTreeKeyRef::SetCompareFieldCount(int32_t count) {
  compare_field_count_ = std::clamp(count, 0, PartCount());
}

// A negative count becomes zero. compare_field_count_ is not adjusted here, so set it again after
// shrinking, or the comparisons index past the end of Parts.
void TZORBTreeKeyRef::SetPartCount(int32_t count) { Parts.resize(static_cast<size_t>(std::max(count, 0))); }

// A reference of page-id size is ordered by signed page number, then by item number, so page 2
// item 9 comes before page 3 item 1. Other sizes compare byte by byte from the front.
int32_t TZORBTreeKeyRef::CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size) {
  if (size == kPageItemIDSize) {
    const int32_t p1 = ReadInt32(reference1), p2 = ReadInt32(reference2);
    if (p1 != p2) return p1 < p2 ? -1 : 1;
    const uint16_t i1 = ReadUInt16(reference1 + 4), i2 = ReadUInt16(reference2 + 4);
    if (i1 != i2) return i1 < i2 ? -1 : 1;
    return 0;
  }
  for (int32_t i = 0; i < size; ++i)
    if (reference1[i] != reference2[i]) return reference1[i] < reference2[i] ? -1 : 1;
  return 0;
}

// ---------------------------------------------------------------------------

void TZORRecordKeyRef::SetPartCount(int32_t count) {
  TZORBTreeKeyRef::SetPartCount(count);
  // One length per part, where -1 means no limit. Resetting them here drops earlier partial
  // lengths, so SetPartialCompare has to come after the layout.
  compare_lengths_.assign(Parts.size(), -1);
}

void TZORRecordKeyRef::Assign(const TZORIndexDef& index_def, TZORTableData* table_data) {
  table_data_ = table_data;
  SetPartCount(index_def.ColumnCount());
  compare_field_count_ = index_def.ColumnCount();
  short_key_size_ = 0;
  full_key_size_ = 0;
  if (table_data == nullptr || !table_data->FieldManager()) throw EZORException(err::kRecordKeyNilIndex);
  const TZORFieldDefs& defs = table_data->FieldManager()->FieldDefs;
  if (defs.Count() == 0) throw EZORException(err::kRecordKeyNilTableData);
  int32_t short_offset = 0, full_offset = 0;
  for (int32_t i = 0; i < index_def.ColumnCount(); ++i) {
    const TZORIndexColumn& column = index_def.GetIndexColumn(i);
    TZORKeyPart& part = Parts[static_cast<size_t>(i)];
    part.OffsetInShortKeyBuffer = short_offset;
    part.OffsetInFullKeyBuffer = full_offset;
    const TZORFieldDef* field = defs.GetFieldDefByName(column.FieldName);
    if (field == nullptr) throw EZORException(err::kRecordKeyIndexFieldNotFound, {column.FieldName});
    const TZORBaseFieldType type = field->BaseFieldType();
    // The record buffer holds just an id and a cache handle for these columns, not the value, so
    // there is nothing here to build a key from.
    if (type == bftBlob || type == bftClob || type == bftWideClob)
      throw EZORException(err::kRecordKeyBlobField, {column.FieldName});
    part.OffsetInRecordBuffer = field->MemoryOffset();
    part.FieldNo = 0;
    // FieldNo is the position in the definitions, found by pointer identity, and is later used to
    // test the record's null flags.
    for (int32_t f = 0; f < defs.Count(); ++f)
      if (defs.GetDef(f) == field) part.FieldNo = f;
    const int32_t size = field->MemoryDataSize();
    // For a 101-byte field indexed to 20 bytes, ShortSize is 23: the null flag, 20 prefix bytes
    // and 2 added bytes. FullSize is 102. A 4-byte field that is not cut gets 5 for both, and
    // AddedSize 0 marks it as whole.
    if (column.MaxIndexedSize < size) {
      part.AddedSize = 2;
      part.ShortSize = column.MaxIndexedSize + 3;
    } else {
      part.AddedSize = 0;
      part.ShortSize = size + 1;
    }
    part.FullSize = size + 1;
    short_offset += part.ShortSize;
    full_offset += part.FullSize;
    short_key_size_ += part.ShortSize;
    full_key_size_ += part.FullSize;
    part.DataType = type;
    part.Descending = column.Descending;
    part.CaseInsensitive = column.CaseInsensitive;
  }
}

// Recomputes offsets and totals from part sizes that are already set, without an index definition.
// Short sizes of 5 and 23 give offsets 0 and 5 and a total of 28. All parts take part in
// comparisons again, without length limits.
void TZORRecordKeyRef::LayOutParts() {
  short_key_size_ = full_key_size_ = 0;
  for (TZORKeyPart& part : Parts) {
    part.OffsetInShortKeyBuffer = short_key_size_;
    part.OffsetInFullKeyBuffer = full_key_size_;
    short_key_size_ += part.ShortSize;
    full_key_size_ += part.FullSize;
  }
  compare_field_count_ = PartCount();
  compare_lengths_.assign(Parts.size(), -1);
}

void TZORRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* record_buffer, uint8_t* key_buffer) {
  // Keeps the pointer, not a copy. CompareShortKeys reads this record again when key 1 has no
  // reference, so the buffer must stay alive and unchanged until those comparisons are done.
  record_buffer_ = record_buffer;
  for (const TZORKeyPart& part : Parts) {
    const bool is_null = IsNullField(record_buffer, part.FieldNo);
    key_buffer[part.OffsetInShortKeyBuffer] = is_null ? 1 : 0;
    // Copies the prefix alone. The added bytes, and the value bytes of a null part, keep whatever
    // the caller's buffer held.
    if (!is_null)
      std::memcpy(key_buffer + part.OffsetInShortKeyBuffer + 1, record_buffer + part.OffsetInRecordBuffer,
                  static_cast<size_t>(part.ShortSize - part.AddedSize - 1));
  }
}

// Unlike the short form, this does not remember the record buffer, so it can be used in the middle
// of a comparison without changing which record stands for key 1.
void TZORRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* record_buffer, uint8_t* key_buffer) const {
  for (const TZORKeyPart& part : Parts) {
    const bool is_null = IsNullField(record_buffer, part.FieldNo);
    key_buffer[part.OffsetInFullKeyBuffer] = is_null ? 1 : 0;
    if (!is_null)
      std::memcpy(key_buffer + part.OffsetInFullKeyBuffer + 1, record_buffer + part.OffsetInRecordBuffer,
                  static_cast<size_t>(part.FullSize - 1));
  }
}

void TZORRecordKeyRef::MakeFullKeyFromRecordID(const TZORPageItemID& record_id, uint8_t* key_buffer,
                                               int32_t session_id) {
  if (table_data_ == nullptr || !table_data_->FieldManager() || !table_data_->RecordManager())
    throw EZORException(err::kRecordKeyRecordUnreadable);
  const int32_t size = table_data_->FieldManager()->FieldDefs.GetMemoryRecordBufferSize();
  // At least one byte, so that data() points to real storage even for a record size of zero.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(size, 1)), 0);
  TZORNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = record_id;
  info.RecordBuffer = record.data();
  info.FirstPosition = false;
  info.LastPosition = false;
  table_data_->RecordManager()->GetRecordBuffer(session_id, info);
  // A record that cannot be fetched raises an error, because a key built from the zeroed buffer
  // would give a false order.
  if (info.GetRecordResult != grrOK) throw EZORException(err::kRecordKeyRecordUnreadable);
  MakeFullKeyFromRecordBuffer(record.data(), key_buffer);
}

int32_t TZORRecordKeyRef::ComparePart(const TZORKeyPart& part, const uint8_t* key1, const uint8_t* key2,
                                      int32_t offset, int32_t value_size, int32_t length) const {
  const bool null1 = key1[offset] == 1;
  const bool null2 = key2[offset] == 1;
  // Whole 32- and 64-bit integers compare as numbers; that is what the
  // general comparison does for them, without its way through the types.
  if (!null1 && !null2 && value_size >= 4) {
    if (part.DataType == bftSignedInt32 && value_size == 4) {
      const int32_t a = ReadInt32(key1 + offset + 1), b = ReadInt32(key2 + offset + 1);
      // Compared rather than subtracted, since 2147483647 minus -1 would overflow.
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (part.DataType == bftSignedInt64 && value_size == 8) {
      int64_t a, b;
      std::memcpy(&a, key1 + offset + 1, 8);
      std::memcpy(&b, key2 + offset + 1, 8);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
  }
  const int r = CompareKeyValues(key1 + offset + 1, key2 + offset + 1, part.DataType, part.DataType, null1, null2,
                                 length, part.CaseInsensitive, value_size, value_size);
  // Reduced to -1, 0 or 1, so callers can negate the result for descending parts.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The first part that differs decides, after its sign is turned for a descending column. The
// lengths set by SetPartialCompare apply here too.
int32_t TZORRecordKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  for (int32_t i = 0; i < compare_field_count_; ++i) {
    const TZORKeyPart& part = Parts[static_cast<size_t>(i)];
    int32_t r = ComparePart(part, key1, key2, part.OffsetInFullKeyBuffer, part.FullSize - 1,
                            compare_lengths_[static_cast<size_t>(i)]);
    if (part.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

bool TZORRecordKeyRef::CutTextPart(const TZORKeyPart& part) {
  const bool text = part.DataType == bftChar || part.DataType == bftVarchar || part.DataType == bftWideChar ||
                    part.DataType == bftWideVarchar;
  return text && part.AddedSize > 0;
}

// Looks only at the parts being compared, so the answer can change with SetCompareFieldCount.
bool TZORRecordKeyRef::ComparesCutText() const {
  for (int32_t i = 0; i < compare_field_count_; ++i)
    if (CutTextPart(Parts[static_cast<size_t>(i)])) return true;
  return false;
}

int32_t TZORRecordKeyRef::CompareBaseLetterPart(const TZORKeyPart& part, int32_t part_no, const uint8_t* key1,
                                                const uint8_t* key2) const {
  const int32_t offset = part.OffsetInShortKeyBuffer;
  const bool null1 = key1[offset] == 1, null2 = key2[offset] == 1;
  // Nulls sort before values. The result is not yet turned for a descending part; the caller does
  // that.
  if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
  // Wide text is not weighed here. The 0 means undecided, not equal.
  if (part.DataType == bftWideChar || part.DataType == bftWideVarchar) return 0;
  // Every character of the code page has a base letter (the comparator's
  // tests check it), so a prefix of n characters holds n base weights at
  // least, and only that many are compared.
  const size_t prefix = static_cast<size_t>(part.ShortSize - part.AddedSize - 1);
  const auto text = [&](const uint8_t* key) {
    const char* value = reinterpret_cast<const char*>(key + offset + 1);
    return std::string_view(value, static_cast<size_t>(std::find(value, value + prefix, '\0') - value));
  };
  std::string_view text1 = text(key1);
  const int32_t length = compare_lengths_[static_cast<size_t>(part_no)];
  // The partial length shortens the first key's text only, so the search value must be key 1.
  if (length >= 0) text1 = text1.substr(0, static_cast<size_t>(length));
  return zet::CompareAnsiBaseLetters(text1, text(key2), prefix);
}

int32_t TZORRecordKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, bool may_use_full_keys,
                                           int32_t session_id, const uint8_t* reference1,
                                           const uint8_t* reference2) {
  for (int32_t i = 0; i < compare_field_count_; ++i) {
    const TZORKeyPart& part = Parts[static_cast<size_t>(i)];
    // In this mode a cut text part can settle the order only by a difference in base letters. On a
    // tie between values the later parts must not be consulted, because the unseen rest of this
    // part ranks before them.
    if (base_letter_bounds_ && CutTextPart(part)) {
      const int32_t r = CompareBaseLetterPart(part, i, key1, key2);
      if (r != 0) return part.Descending ? -r : r;
      // Two NULLs are equal; any other tie leaves the order open.
      if (key1[part.OffsetInShortKeyBuffer] == 1 && key2[part.OffsetInShortKeyBuffer] == 1) continue;
      return 0;
    }
    // The cap is one more than the prefix, so that the probe below can notice a comparison running
    // past it. With ShortSize 23 and AddedSize 2 it is 21: a length of 30 becomes 21, 12 stays 12,
    // and -1 stays -1.
    const int32_t length = std::min(compare_lengths_[static_cast<size_t>(i)], part.ShortSize - part.AddedSize);
    const int32_t offset = part.OffsetInShortKeyBuffer;
    int32_t r = ComparePart(part, key1, key2, offset, part.ShortSize - 1, length);
    if (r == 0 && part.AddedSize > 0) {
      // Equal prefixes do not prove equal values, so without full keys the comparison ends as a
      // tie and later parts are ignored.
      if (!may_use_full_keys) return 0;
      // Without a reference there is no record to load for key 2, so the cut part counts as equal
      // and the next part decides.
      if (reference2 == nullptr) continue;
      // Does the comparison reach past the stored prefix? Mark the first
      // added byte of a copy of key 1 and see whether the result moves.
      TZORKeyBuffer probe(key1, key1 + short_key_size_);
      // For a part at offset 0 with a 20-byte prefix this is byte 21, just behind the prefix. If
      // the result is still 0, the comparison ended earlier, the tie is real, and no record has to
      // be read.
      probe[static_cast<size_t>(offset + part.ShortSize - part.AddedSize)] = 1;
      if (ComparePart(part, probe.data(), key2, offset, part.ShortSize - 1, length) == 0) continue;
      // Key 1 comes from its stored record when it has a reference, otherwise from the buffer last
      // passed to MakeShortKeyFromRecordBuffer. Key 2 is always read through its reference.
      TZORKeyBuffer full1 = AllocFullKeyBuffer(), full2 = AllocFullKeyBuffer();
      if (reference1 != nullptr)
        MakeFullKeyFromRecordID({ReadInt32(reference1), ReadUInt16(reference1 + 4)}, full1.data(), session_id);
      else if (record_buffer_ != nullptr)
        MakeFullKeyFromRecordBuffer(record_buffer_, full1.data());
      else
        throw EZORException(err::kRecordKeyRecordUnreadable);
      MakeFullKeyFromRecordID({ReadInt32(reference2), ReadUInt16(reference2 + 4)}, full2.data(), session_id);
      // Starts again at the first part and applies descending order itself, so the result must not
      // be negated here.
      return CompareFullKeys(full1.data(), full2.data());
    }
    if (part.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Takes the compare length of each text part from the search record, in characters: "Sm" gives 2
// in both narrow and wide columns. Null and non-text parts get -1 and compare whole.
void TZORRecordKeyRef::SetPartialCompare(const uint8_t* record_buffer, bool partial_compare) {
  for (size_t i = 0; i < Parts.size(); ++i) {
    const TZORKeyPart& part = Parts[i];
    int32_t length = -1;
    if (partial_compare && !IsNullField(record_buffer, part.FieldNo)) {
      const uint8_t* value = record_buffer + part.OffsetInRecordBuffer;
      // The size of the field in the record, which stops both scans when the text has no
      // terminator.
      const int32_t size = part.FullSize - 1;
      if (part.DataType == bftChar || part.DataType == bftVarchar) {
        length = 0;
        while (length < size && value[length] != 0) ++length;
      } else if (part.DataType == bftWideChar || part.DataType == bftWideVarchar) {
        length = 0;
        while (2 * length + 1 < size && (value[2 * length] | value[2 * length + 1]) != 0) ++length;
      }
    }
    // Written for every part, so a call with partial_compare false clears the earlier limits.
    compare_lengths_[i] = length;
  }
}

// ---------------------------------------------------------------------------

TZORPageKeyRef::TZORPageKeyRef() {
  // The sizes are set by hand: 4 bytes without a null flag, and a 2-byte reference.
  SetPartCount(1);
  TZORKeyPart& part = Parts[0];
  part.ShortSize = part.FullSize = 4;
  part.DataType = bftSignedInt32;
  short_key_size_ = full_key_size_ = 4;
  reference_size_ = 2;
  compare_field_count_ = 1;
}

// Short and full keys are the same 4 bytes, so there is never a record to fetch and the other
// arguments are ignored.
int32_t TZORPageKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, bool, int32_t, const uint8_t*,
                                         const uint8_t*) {
  return CompareFullKeys(key1, key2);
}

int32_t TZORPageKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  const int32_t a = ReadInt32(key1), b = ReadInt32(key2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Demands strictly rising page numbers: 5 then 9 passes, while 5 then 5 fails as a duplicate.
bool TZORPageKeyRef::NeighboursSound(const uint8_t* earlier, const uint8_t* later, int32_t, bool) const {
  return ReadInt32(earlier) < ReadInt32(later);
}

bool TZORPageKeyRef::LeafReferenceSound(const uint8_t* reference) const {
  const int32_t value = ReadUInt16(reference);
  // Zero is never valid, and a max_value_ of zero or less turns the upper limit off. With a limit
  // of 100, 1 and 100 pass and 101 fails.
  return value >= 1 && (max_value_ <= 0 || value <= max_value_);
}

// The general check rejects only neighbours whose entry_size bytes are identical; it does not test
// their order.
bool TZORBTreeKeyRef::NeighboursSound(const uint8_t* earlier, const uint8_t* later, int32_t entry_size, bool) const {
  return std::memcmp(earlier, later, static_cast<size_t>(entry_size)) != 0;
}

}  // namespace zor
