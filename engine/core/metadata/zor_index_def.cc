// Indexes and the index search.
#include "engine/core/metadata/zor_index_def.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

// Name length, the three other bytes and MaxIndexedSize.
constexpr int64_t kMinIndexColumnStreamSize = 1 + 1 + 1 + 4;

// FindIndex and AssignByNames walk their three lists with one shared position, so they call this
// first; with equal lengths, no position valid in the names can run past the end of the other
// list.
void CheckListLengths(size_t names, size_t other, const ZORError& native_error) {
  if (names != other) {
    throw EZORException(native_error, {static_cast<int64_t>(names), static_cast<int64_t>(other)});
  }
}

}  // namespace

// The stream holds no field tags, so the reads must keep the order of the writes in SaveToStream.
// A change to one needs the same change in the other.
void TZORIndexColumn::LoadFromStream(TZORStream& stream) {
  FieldName = ReadShortName(stream, err::kIndexColumnLoadFieldNameLength, err::kIndexColumnLoadFieldNameChars);
  Descending = ReadStreamBool(stream, err::kIndexColumnLoadDescending);
  CaseInsensitive = ReadStreamBool(stream, err::kIndexColumnLoadCaseInsensitive);
  MaxIndexedSize = ReadStreamInt32(stream, err::kIndexColumnLoadMaxIndexedSize);
  // The value is already stored when it is refused. TZORIndexDef::LoadFromStream reads into a
  // local column, so such a column never reaches the index.
  if (MaxIndexedSize < 0) RaiseInvalidStreamValue(stream, MaxIndexedSize, err::kIndexColumnLoadMaxIndexedSize);
}

void TZORIndexColumn::SaveToStream(TZORStream& stream) const {
  WriteShortName(stream, FieldName, err::kIndexColumnSaveFieldNameLength, err::kIndexColumnSaveFieldNameChars);
  WriteStreamBool(stream, Descending, err::kIndexColumnSaveDescending);
  WriteStreamBool(stream, CaseInsensitive, err::kIndexColumnSaveCaseInsensitive);
  WriteStreamInt32(stream, MaxIndexedSize, err::kIndexColumnSaveMaxIndexedSize);
}

void TZORIndexDef::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  // The pointer form of the cast gives null for a source of another class instead of throwing.
  // Such a source has then handed over only the base fields, and the index settings and columns
  // here stay as they were.
  const auto* index = dynamic_cast<const TZORIndexDef*>(&source);
  if (index == nullptr) return;
  IndexType = index->IndexType;
  Unique = index->Unique;
  Primary = index->Primary;
  RootPageNo = index->RootPageNo;
  Temporary = index->Temporary;
  SessionID = index->SessionID;
  TableState = index->TableState;
  NeedRebuild = index->NeedRebuild;
  columns_ = index->columns_;
}

void TZORIndexDef::SetColumnCount(int32_t count) {
  if (count < 0) throw EZORException(err::kIndexDefInvalidColumnCount, {count});
  // Going from 3 columns to 1 keeps column 0. Added columns have an empty name and MaxIndexedSize
  // 0, not the 20 that AssignByNames sets. Growing can move the storage, so references from
  // GetIndexColumn must not be kept across this call.
  columns_.resize(static_cast<size_t>(count));
}

TZORIndexColumn& TZORIndexDef::GetIndexColumn(int32_t index) {
  if (index < 0 || index >= ColumnCount()) throw EZORException(err::kIndexDefColumnOutOfBounds, {index});
  return columns_[static_cast<size_t>(index)];
}

const TZORIndexColumn& TZORIndexDef::GetIndexColumn(int32_t index) const {
  // Casting const away is sound here because the other overload only checks the position and
  // returns a reference, which becomes const again on return.
  return const_cast<TZORIndexDef*>(this)->GetIndexColumn(index);
}

void TZORIndexDef::AssignByNames(const std::vector<zet::AnsiString>& field_names,
                                 const std::vector<zet::AnsiString>& asc_desc,
                                 const std::vector<zet::AnsiString>& case_sensitivity) {
  // Both checks come before the clear, so lists of unequal length leave the old columns in place.
  CheckListLengths(field_names.size(), asc_desc.size(), err::kIndexDefAssignOrderListLength);
  CheckListLengths(field_names.size(), case_sensitivity.size(), err::kIndexDefAssignCaseListLength);
  columns_.clear();
  for (size_t i = 0; i < field_names.size(); ++i) {
    TZORIndexColumn column;
    column.FieldName = field_names[i];
    // The comparison is exact, so "desc" or an empty text gives an ascending column. In the same
    // way, a case text other than "NO_CASE" gives a case-sensitive one.
    column.Descending = asc_desc[i] == "DESC";
    column.CaseInsensitive = case_sensitivity[i] == "NO_CASE";
    column.MaxIndexedSize = 20;
    columns_.push_back(std::move(column));
  }
}

// Temporary, SessionID, TableState and NeedRebuild are not written. A load sets Temporary to false
// and leaves the other three at the values the object already had.
void TZORIndexDef::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  WriteStreamUInt8(stream, IndexType, err::kIndexDefSaveIndexType);
  WriteStreamBool(stream, Unique, err::kIndexDefSaveUnique);
  WriteStreamBool(stream, Primary, err::kIndexDefSavePrimary);
  WriteStreamInt32(stream, ColumnCount(), err::kIndexDefSaveColumnCount);
  WriteStreamInt32(stream, RootPageNo, err::kIndexDefSaveRootPageNo);
  for (const TZORIndexColumn& column : columns_) column.SaveToStream(stream);
}

void TZORIndexDef::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  const uint8_t type = ReadStreamUInt8(stream, err::kIndexDefLoadIndexType);
  // The byte is checked before the cast, so only 0 and 1 can become an IndexType. A new enumerator
  // at the end of the enum must also move this limit.
  if (type > itAnotherOne) RaiseInvalidStreamValue(stream, type, err::kIndexDefLoadIndexType);
  IndexType = static_cast<TZORIndexType>(type);
  Unique = ReadStreamBool(stream, err::kIndexDefLoadUnique);
  Primary = ReadStreamBool(stream, err::kIndexDefLoadPrimary);
  const int32_t count = ReadStreamInt32(stream, err::kIndexDefLoadColumnCount);
  RootPageNo = ReadStreamInt32(stream, err::kIndexDefLoadRootPageNo);
  // RootPageNo lies between the count and the columns, so the check waits until it has been read
  // and the bytes left are those from the first column on. A column takes at least 7 bytes: with
  // 20 left, 20 / 7 = 2, and a count of 3 is refused.
  CheckStreamItemCount(stream, count, kMinIndexColumnStreamSize, err::kIndexDefLoadColumnCount);
  Temporary = false;
  columns_.clear();
  // This relies on the count check above. A negative count would turn into a huge size_t, and a
  // damaged large one would ask for memory the stream could never fill.
  columns_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TZORIndexColumn column;
    column.LoadFromStream(stream);
    columns_.push_back(std::move(column));
  }
}

// Indexes are tried in list order and the first match wins, even if a later one has fewer surplus
// columns. With no fields at all, the first index that is not another session's temporary one
// matches.
int32_t TZORIndexDefs::FindIndex(const std::vector<zet::AnsiString>& field_names,
                                 const std::vector<zet::AnsiString>& asc_desc,
                                 const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                                 const TZORFieldDefs& field_defs) const {
  CheckListLengths(field_names.size(), asc_desc.size(), err::kIndexDefsFindIndexOrderListLength);
  CheckListLengths(field_names.size(), case_sensitivity.size(), err::kIndexDefsFindIndexCaseListLength);
  std::vector<zet::AnsiString> upper_names;
  std::vector<bool> is_text;
  for (const zet::AnsiString& name : field_names) {
    upper_names.push_back(zet::AnsiUpperCase(name));
    // A name that `field_defs` does not know counts as not text, so "CASE" places no demand on its
    // column. The name itself must still match the index column.
    const TZORFieldDef* field = field_defs.GetFieldDefByName(name);
    is_text.push_back(field != nullptr && IsStringBaseFieldType(field->BaseFieldType()));
  }
  for (const auto& item : Items()) {
    const auto& index = static_cast<const TZORIndexDef&>(*item);
    // Besides rejecting short indexes, this keeps GetIndexColumn below from raising on a position
    // past the last column.
    if (static_cast<size_t>(index.ColumnCount()) < field_names.size()) continue;
    if (index.Temporary && index.SessionID != session_id) continue;
    bool match = true;
    for (size_t i = 0; i < field_names.size() && match; ++i) {
      const TZORIndexColumn& column = index.GetIndexColumn(static_cast<int32_t>(i));
      // For an index on A ascending, B descending, the fields a, b with "ASC", "DESC" match. With
      // "DESC", "ASC" the first column already fails, since reading an index backwards is not
      // considered. "NO_CASE" demands a case-insensitive column even for fields that are not text,
      // while "CASE" restricts text fields only.
      match = zet::AnsiUpperCase(column.FieldName) == upper_names[i] &&
              !(asc_desc[i] == "ASC" && column.Descending) && !(asc_desc[i] == "DESC" && !column.Descending) &&
              !(is_text[i] && case_sensitivity[i] == "CASE" && column.CaseInsensitive) &&
              !(case_sensitivity[i] == "NO_CASE" && !column.CaseInsensitive);
    }
    if (match) return index.ObjectID;
  }
  return -1;
}

void TZORIndexDefs::SaveToStream(TZORStream& stream) const {
  int32_t stored = 0;
  // The count goes out before the items, so a first pass must apply the same test as the writing
  // loop. Of three indexes with one temporary, 2 is written and two follow; a mismatch would make
  // the load read past or stop short of the list.
  for (const auto& item : Items()) stored += static_cast<const TZORIndexDef&>(*item).Temporary ? 0 : 1;
  WriteStreamInt32(stream, stored, err::kIndexDefsSaveCount);
  for (const auto& item : Items()) {
    const auto& index = static_cast<const TZORIndexDef&>(*item);
    if (!index.Temporary) index.SaveToStream(stream);
  }
}

// The sum is 16, the size of an index with no columns. With 40 bytes left, a list load accepts a
// count of at most 2.
int64_t TZORIndexDefs::MinStreamItemSize() const {
  // Definition part with an empty name, three bytes, column count, root.
  return 1 + 4 + 3 + 4 + 4;
}

}  // namespace zor
