// The named objects of a session: one owned list, looked up by name or by
// object id; an object replaces the one of the same identity.
#include "engine/core/tables/zor_session.h"

#include <algorithm>

#include "platform/text/case_map.h"

namespace zor {

namespace {
// Keeps a session's named objects in one vector searched from front to back; SetObject is the only
// way in, and it evicts the object of the same identity before it appends the new one.
constexpr size_t kMaxNameLength = 255;
}

TZORSessionNamedObject::TZORSessionNamedObject(std::string_view name)
    : Name(name.substr(0, std::min(name.size(), kMaxNameLength))) {}

TZORSessionNamedObject::TZORSessionNamedObject(int32_t object_id) : ObjectID(object_id) {}

void TZORBaseSession::SetObject(std::unique_ptr<TZORSessionNamedObject> value) {
  if (!value) return;
  const bool by_name = value->ObjectID == -1;
  // The key is folded once, before the search, and each stored name is folded the same way, so a
  // new "Seq" replaces a stored "SEQ".
  const zet::AnsiString key = by_name ? zet::AnsiUpperCase(value->Name) : zet::AnsiString();
  auto same = std::find_if(objects_.begin(), objects_.end(), [&](const auto& object) {
    return by_name ? zet::AnsiUpperCase(object->Name) == key : object->ObjectID == value->ObjectID;
  });
  // Erasing frees the old object, so a pointer to it from GetObjectByName or GetObjectByID ends
  // here. Pointers to other objects stay valid, since the vector moves only the owning handles.
  if (same != objects_.end()) objects_.erase(same);
  objects_.push_back(std::move(value));
}

TZORSessionNamedObject* TZORBaseSession::GetObjectByName(std::string_view object_name) const {
  const zet::AnsiString key = zet::AnsiUpperCase(object_name);
  for (const auto& object : objects_)
    if (zet::AnsiUpperCase(object->Name) == key) return object.get();
  return nullptr;
}

TZORSessionNamedObject* TZORBaseSession::GetObjectByID(int32_t id) const {
  for (const auto& object : objects_)
    if (object->ObjectID == id) return object.get();
  return nullptr;
}

void TZORBaseSession::DeleteObject(int32_t id) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& object) { return object->ObjectID == id; });
  if (it != objects_.end()) objects_.erase(it);
}

}  // namespace zor
