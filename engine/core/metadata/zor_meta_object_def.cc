// Definitions and lists. A list load creates each item on its own before
// appending it, so a damaged item is freed and the list keeps exactly the
// items read in full.
#include "engine/core/metadata/zor_meta_object_def.h"

#include <utility>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

[[noreturn]] void RaiseIndexOutOfBounds(int32_t index, const ZORError& native_error) {
  throw EZORException(native_error, {index});
}

}  // namespace

// Overrides call this first and then add their own fields. ObjectID is copied too, so the copy
// carries the same id as its source.
void TZORMetaObjectDef::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  Name = source.Name;
  ObjectID = source.ObjectID;
  SchemaName = source.SchemaName;
  SchemaID = source.SchemaID;
}

// Overrides call this before reading their own fields, because this part opens each stored item.
// SchemaName and SchemaID keep whatever values they had before the load.
void TZORMetaObjectDef::LoadFromStream(TZORStream& stream) {
  Name = ReadShortName(stream, err::kMetaObjectDefLoadNameLength, err::kMetaObjectDefLoadNameChars);
  ObjectID = ReadStreamInt32(stream, err::kMetaObjectDefLoadObjectID);
}

void TZORMetaObjectDef::SaveToStream(TZORStream& stream) const {
  WriteShortName(stream, Name, err::kMetaObjectDefSaveNameLength, err::kMetaObjectDefSaveNameChars);
  WriteStreamInt32(stream, ObjectID, err::kMetaObjectDefSaveObjectID);
}

TZORMetaObjectDef& TZORMetaObjectDefs::InternalAddCreated() {
  std::unique_ptr<TZORMetaObjectDef> def = NewItem();
  // The reference is taken before the move, which leaves `def` null. It stays valid while the list
  // grows, because the list stores pointers and the object itself does not move.
  TZORMetaObjectDef& added = *def;
  AddItem(std::move(def));
  return added;
}

std::unique_ptr<TZORMetaObjectDef> TZORMetaObjectDefs::NewItem() const {
  throw EZORException(err::kMetaObjectDefsNewItemNotOverridden, {"InternalAddCreated", ClassName()});
}

void TZORMetaObjectDefs::LoadFromStream(TZORStream& stream) {
  // The list is emptied before the count is read, so a load that fails on the count leaves no old
  // items behind.
  Clear();
  const int32_t count = ReadStreamInt32(stream, err::kDefListLoadCount);
  CheckStreamItemCount(stream, count, MinStreamItemSize(), err::kDefListLoadCount);
  // The count is recorded once it is accepted but before the items are read. If the third of 5
  // items is damaged, LoadedItemCount gives 5 while Count gives 2. A refused count leaves the
  // former value.
  loaded_item_count_ = count;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TZORMetaObjectDef> def = NewItem();
    def->LoadFromStream(stream);
    AddItem(std::move(def));
  }
}

void TZORMetaObjectDefs::SaveToStream(TZORStream& stream) const {
  WriteStreamInt32(stream, Count(), err::kDefListSaveCount);
  for (const auto& def : items_) def->SaveToStream(stream);
}

void TZORMetaObjectDefs::Assign(const TZORMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) {
    // The name is looked up among the items copied so far, ignoring case, so a source holding "Id"
    // and "ID" fails at the second. The check precedes the creation, so no blank item is left in
    // the list.
    if (GetDefNumberByName(item->Name) >= 0) throw EZORException(err::kMetaObjectDefsDuplicateName, {item->Name});
    InternalAddCreated().Assign(*item);
  }
}

void TZORMetaObjectDefs::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaiseIndexOutOfBounds(index, err::kMetaObjectDefsDeleteOutOfBounds);
  // Later items move down one position. Pointers to them stay valid; only the deleted object is
  // gone.
  items_.erase(items_.begin() + index);
}

void TZORMetaObjectDefs::Move(int32_t current_index, int32_t new_index) {
  if (current_index < 0 || current_index >= Count())
    RaiseIndexOutOfBounds(current_index, err::kMetaObjectDefsMoveOutOfBounds);
  if (new_index < 0 || new_index >= Count()) RaiseIndexOutOfBounds(new_index, err::kMetaObjectDefsMoveOutOfBounds);
  if (current_index == new_index) return;
  std::unique_ptr<TZORMetaObjectDef> def = std::move(items_[static_cast<size_t>(current_index)]);
  items_.erase(items_.begin() + current_index);
  // `new_index` is the position in the finished list. Moving 0 to 2 in A, B, C, D first leaves B,
  // C, D and then gives B, C, A, D. After the erase the list is one shorter, so the highest
  // allowed `new_index` means its end, which insert accepts.
  items_.insert(items_.begin() + new_index, std::move(def));
}

// LoadedItemCount is not reset here and still reports the last load.
void TZORMetaObjectDefs::Clear() { items_.clear(); }

void TZORMetaObjectDefs::RaiseGetOutOfBounds(int32_t index) {
  RaiseIndexOutOfBounds(index, err::kMetaObjectDefsGetOutOfBounds);
}

// The key is converted once, but each item's name is converted again on each search, so the cost
// grows with the list.
int32_t TZORMetaObjectDefs::GetDefNumberByName(std::string_view name) const {
  const zet::AnsiString key = zet::AnsiUpperCase(name);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (zet::AnsiUpperCase(items_[i]->Name) == key) return static_cast<int32_t>(i);
  }
  return -1;
}

// The list still owns the result, so the pointer must not be used after the item is deleted,
// replaced or cleared.
TZORMetaObjectDef* TZORMetaObjectDefs::GetDefByName(std::string_view name) const {
  const int32_t index = GetDefNumberByName(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

// Items that have not been given an id all hold -1, so a search for -1 finds the first of them.
int32_t TZORMetaObjectDefs::GetDefNumberByObjectId(int32_t object_id) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->ObjectID == object_id) return static_cast<int32_t>(i);
  }
  return -1;
}

TZORMetaObjectDef* TZORMetaObjectDefs::GetDefByObjectId(int32_t object_id) const {
  const int32_t index = GetDefNumberByObjectId(object_id);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

int32_t TZORMetaObjectDefs::AddItem(std::unique_ptr<TZORMetaObjectDef> def) {
  // Refusing null here and in the insert and set operations lets the searches, saves and copies
  // use each item without a test.
  if (def == nullptr) throw EZORException(err::kMetaObjectDefsNilItem);
  items_.push_back(std::move(def));
  return Count() - 1;
}

void TZORMetaObjectDefs::InsertItem(int32_t index, std::unique_ptr<TZORMetaObjectDef> def) {
  if (def == nullptr) throw EZORException(err::kMetaObjectDefsNilItem);
  // Unlike the other operations, a position equal to Count is allowed and appends the item.
  if (index < 0 || index > Count()) RaiseIndexOutOfBounds(index, err::kMetaObjectDefsInsertOutOfBounds);
  items_.insert(items_.begin() + index, std::move(def));
}

void TZORMetaObjectDefs::SetItem(int32_t index, std::unique_ptr<TZORMetaObjectDef> def) {
  if (def == nullptr) throw EZORException(err::kMetaObjectDefsNilItem);
  if (index < 0 || index >= Count()) RaiseIndexOutOfBounds(index, err::kMetaObjectDefsSetOutOfBounds);
  // The assignment frees the old item at once, so pointers to it become invalid. If a check above
  // raises, the new item is freed and the old one stays.
  items_[static_cast<size_t>(index)] = std::move(def);
}

}  // namespace zor
