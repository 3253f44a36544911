// The base of a table's metadata: one named definition with an object id,
// and an ordered list of owned definitions.
//
// A table's metadata is three such lists (columns, indexes, constraints;
// zor_field_def.h, zor_index_def.h, zor_constraint_def.h). The storage
// engines write them into each table's metadata file and read them back, so
// every load treats its stream as untrusted (zor_stream_fields.h): a damaged
// stream raises the code of the field that is wrong, and items read before
// it stay in the list.
//
// Stream form of the definition part that starts every definition:
//   1 byte   name length L            (save 10164 / load 10166)
//   L bytes  the name, ANSI           (10165 / 10167)
//   int32    ObjectID                 (10168 / 10169)
// SchemaName and SchemaID are not stored.
//
// Lists own their items. Positions are checked: a position outside the list
// raises "List index out of bounds (%d)" with a code per operation, and a
// missing item 40016 "Nil pointer occured".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_stream.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORMetaObjectDef {
 public:
  TZORMetaObjectDef() = default;
  virtual ~TZORMetaObjectDef() = default;
  TZORMetaObjectDef(const TZORMetaObjectDef&) = delete;
  TZORMetaObjectDef& operator=(const TZORMetaObjectDef&) = delete;

  // Copies the fields of `source` that this class and its bases have in
  // common with it.
  virtual void Assign(const TZORMetaObjectDef& source);
  virtual void LoadFromStream(TZORStream& stream);
  virtual void SaveToStream(TZORStream& stream) const;

  zet::AnsiString Name;  // at most 255 characters can be stored
  int32_t ObjectID = -1;
  zet::AnsiString SchemaName;
  int32_t SchemaID = -1;
};

class TZORMetaObjectDefs {
 public:
  TZORMetaObjectDefs() = default;
  virtual ~TZORMetaObjectDefs() = default;
  TZORMetaObjectDefs(const TZORMetaObjectDefs&) = delete;
  TZORMetaObjectDefs& operator=(const TZORMetaObjectDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The count read by the last load.
  int32_t LoadedItemCount() const { return loaded_item_count_; }

  // Creates, appends and returns an item of the list's own class. The base
  // list has none: 30339 "The method '%s' is not overrided in class '%s'".
  TZORMetaObjectDef& InternalAddCreated();

  // Clears the list, then: count (int32, load 10159), then each item as it
  // is created, read and appended.
  virtual void LoadFromStream(TZORStream& stream);
  // Count (int32, 10158), then each item.
  virtual void SaveToStream(TZORStream& stream) const;
  // Clears the list, then copies each source item in order into a new item
  // of this list's class; an item whose name is already in the list raises
  // 10424 "Duplicate field name %s" (the items before it stay).
  virtual void Assign(const TZORMetaObjectDefs& source);

  void Delete(int32_t index);                      // frees the item; 40011
  void Move(int32_t current_index, int32_t new_index);  // 40012
  void Clear();

  // 40013 outside the list. Inline: record conversions call it per column.
  TZORMetaObjectDef* GetDef(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(items_.size())) RaiseGetOutOfBounds(index);
    return items_[static_cast<size_t>(index)].get();
  }
  // Position of the first item whose name equals `name` in upper case (the
  // user's case tables), or -1.
  int32_t GetDefNumberByName(std::string_view name) const;
  TZORMetaObjectDef* GetDefByName(std::string_view name) const;
  int32_t GetDefNumberByObjectId(int32_t object_id) const;
  TZORMetaObjectDef* GetDefByObjectId(int32_t object_id) const;

 protected:
  // Class name for messages.
  virtual std::string_view ClassName() const { return "TZORMetaObjectDefs"; }
  // A new item of the list's class, not yet in the list (base: 30339).
  virtual std::unique_ptr<TZORMetaObjectDef> NewItem() const;
  // The fewest stream bytes one item takes, to refuse impossible counts.
  virtual int64_t MinStreamItemSize() const { return 5; }

  // Untyped item operations for the typed lists below.
  int32_t AddItem(std::unique_ptr<TZORMetaObjectDef> def);
  void InsertItem(int32_t index, std::unique_ptr<TZORMetaObjectDef> def);  // 40014
  void SetItem(int32_t index, std::unique_ptr<TZORMetaObjectDef> def);     // 40015; frees the old item
  const std::vector<std::unique_ptr<TZORMetaObjectDef>>& Items() const { return items_; }
  void SetLoadedItemCount(int32_t count) { loaded_item_count_ = count; }

 private:
  [[noreturn]] static void RaiseGetOutOfBounds(int32_t index);

  std::vector<std::unique_ptr<TZORMetaObjectDef>> items_;
  int32_t loaded_item_count_ = 0;
};

// A list whose items are all of class T.
template <class T>
class TZORDefList : public TZORMetaObjectDefs {
 public:
  T* GetDef(int32_t index) const { return static_cast<T*>(TZORMetaObjectDefs::GetDef(index)); }
  T* GetDefByName(std::string_view name) const {
    return static_cast<T*>(TZORMetaObjectDefs::GetDefByName(name));
  }
  T* GetDefByObjectId(int32_t object_id) const {
    return static_cast<T*>(TZORMetaObjectDefs::GetDefByObjectId(object_id));
  }
  // Appends and returns the position.
  int32_t AddDef(std::unique_ptr<T> def) { return AddItem(std::move(def)); }
  void Insert(int32_t index, std::unique_ptr<T> def) { InsertItem(index, std::move(def)); }
  void SetDef(int32_t index, std::unique_ptr<T> def) { SetItem(index, std::move(def)); }
};

}  // namespace zor
