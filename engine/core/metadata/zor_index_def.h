// TZORIndexDef: one index of a table with its columns, and TZORIndexDefs:
// the table's indexes in order, with the search for an index that can serve
// a given list of columns.
//
// Temporary indexes are made for one session (SessionID) and are never
// stored: a saved list holds only the other indexes, and a loaded index is
// never temporary.
//
// Stream forms, codes save / load:
//   index column:  1 byte name length L (10354 / 10358), L bytes FieldName
//                  (10355 / 10359), Descending (10356 / 10360),
//                  CaseInsensitive (10357 / 10361), int32 MaxIndexedSize
//                  (20169 / 20168)
//   index:         the definition part, then IndexType (10344 / 10349),
//                  Unique (10345 / 10350), Primary (10346 / 10351), int32
//                  column count (10347 / 10352), int32 RootPageNo (10348 /
//                  10353), then the columns
//   list:          int32 count of non-temporary indexes (10343 / 10159),
//                  then those indexes
// A load refuses an unknown index type, a negative column count or one the
// stream cannot hold, and a negative MaxIndexedSize.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/metadata/zor_meta_object_def.h"
#include "engine/core/tables/zor_session.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORFieldDefs;

enum TZORIndexType : uint8_t { itBTree, itAnotherOne };

struct TZORIndexColumn {
  zet::AnsiString FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
  int32_t MaxIndexedSize = 0;  // characters of a text column the key holds

  void LoadFromStream(TZORStream& stream);
  void SaveToStream(TZORStream& stream) const;
};

class TZORIndexDef : public TZORMetaObjectDef {
 public:
  // Copies every field of another index, the columns by value.
  void Assign(const TZORMetaObjectDef& source) override;
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;

  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // Appends default columns or drops the surplus; a negative count raises
  // 40018.
  void SetColumnCount(int32_t count);
  // 40019 "List index out of bounds (%d)" outside the columns.
  TZORIndexColumn& GetIndexColumn(int32_t index);
  const TZORIndexColumn& GetIndexColumn(int32_t index) const;

  // One column per name, Descending where the order text is exactly
  // "DESC", CaseInsensitive where the case text is exactly "NO_CASE",
  // MaxIndexedSize 20. Lists of different lengths raise "Error - different
  // list lengths. L1 = %d, L2 = %d" with 10278 (names and orders) or 10279
  // (names and cases).
  void AssignByNames(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity);

  TZORIndexType IndexType = itBTree;
  bool Unique = false;
  bool Primary = false;
  int32_t RootPageNo = -1;
  bool Temporary = false;
  int32_t SessionID = kNoSessionID;
  int32_t TableState = 0;
  bool NeedRebuild = false;

 private:
  std::vector<TZORIndexColumn> columns_;
};

class TZORIndexDefs : public TZORDefList<TZORIndexDef> {
 public:
  TZORIndexDef& AddCreated() { return static_cast<TZORIndexDef&>(InternalAddCreated()); }
  TZORIndexDef* GetIndexDef(int32_t index) const { return GetDef(index); }
  void SetIndexDef(int32_t index, std::unique_ptr<TZORIndexDef> def) { SetDef(index, std::move(def)); }
  TZORIndexDef* GetIndexDefByName(std::string_view name) const { return GetDefByName(name); }

  // The ObjectID of the first index that can serve a search on the fields
  // in this order, or -1. An index serves when it is not another session's
  // temporary index, has at least as many columns as there are fields, and
  // for each field i its column i has the field's name (upper case), is
  // ascending for "ASC" and descending for "DESC" (other texts accept
  // both), is case-sensitive for "CASE" when the field is a text column of
  // `field_defs`, and case-insensitive for "NO_CASE". Longer indexes match
  // as prefixes. Lists of different lengths raise "Error - different list
  // lengths. L1 = %d, L2 = %d" with 10276 (names and orders) or 10277
  // (names and cases).
  int32_t FindIndex(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                    const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                    const TZORFieldDefs& field_defs) const;
  bool IsIndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity, int32_t session_id,
                     const TZORFieldDefs& field_defs) const {
    return FindIndex(field_names, asc_desc, case_sensitivity, session_id, field_defs) != -1;
  }

  // Only the indexes that are not temporary.
  void SaveToStream(TZORStream& stream) const override;

 protected:
  std::string_view ClassName() const override { return "TZORIndexDefs"; }
  std::unique_ptr<TZORMetaObjectDef> NewItem() const override { return std::make_unique<TZORIndexDef>(); }
  int64_t MinStreamItemSize() const override;
};

}  // namespace zor
