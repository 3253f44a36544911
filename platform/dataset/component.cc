// TComponent: owner lists, name checks and the notification fan-out.
//
// Free notifications are kept on both sides (each of the two components
// lists the other), so whichever of them dies first unlinks itself from the
// other and no list ever holds a dangling pointer.
#include "platform/dataset/component.h"

#include <algorithm>
#include <cassert>

#include "platform/dataset/db_error.h"
#include "platform/text/collation.h"

namespace zetdb {
namespace {

bool IsIdentifier(std::string_view s) {
  if (s.empty()) return true;
  auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s) {
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

void Erase(std::vector<TComponent*>& list, TComponent* c) {
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // Case maps 1252 characters one to one, so equal names have equal length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) {
      // Letters beyond ASCII ("H\xF6he", "H\xD6HE") need the case tables.
      return zet::CompareAnsi(a, b, zet::CaseSensitivity::kInsensitive) == 0;
    }
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone that asked, then forget them.
  std::vector<TComponent*> notifies;
  notifies.swap(free_notifies_);
  for (TComponent* c : notifies) {
    Erase(c->free_notifies_, this);
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (HasState(csDestroying)) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetName(const zet::AnsiString& name) {
  if (name == name_) return;
  if (!IsIdentifier(name)) DatabaseErrorFmt(msg::kInvalidName, {name});
  if (!name.empty() && owner_ != nullptr) {
    TComponent* other = owner_->FindComponent(name);
    if (other != nullptr && other != this) DatabaseErrorFmt(msg::kDuplicateName, {name});
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameName(c->name_, name)) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  assert(component != nullptr && component != this);
  if (component->owner_ == this) return;
  if (!component->name_.empty() && FindComponent(component->name_) != nullptr) {
    DatabaseErrorFmt(msg::kDuplicateName, {component->name_});
  }
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->owner_ != this) return;
  Notification(component, opRemove);
  Erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // Each delete removes the component from components_ through its owner.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
    free_notifies_.push_back(component);
  }
  if (std::find(component->free_notifies_.begin(), component->free_notifies_.end(), this) ==
      component->free_notifies_.end()) {
    component->free_notifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  Erase(free_notifies_, component);
  Erase(component->free_notifies_, this);
}

void TComponent::DropFreeNotifier(TComponent* component) { Erase(free_notifies_, component); }

void TComponent::SetLoading(bool loading) {
  if (loading) {
    state_ |= csLoading | csReading;
  } else {
    state_ &= ~static_cast<uint32_t>(csLoading | csReading);
  }
}

void TComponent::Loaded() { state_ &= ~static_cast<uint32_t>(csLoading | csReading); }

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) DropFreeNotifier(component);
  NotifyAll(component, operation);
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
  // A receiver may remove components while we walk: walk by index from the
  // end and re-clamp, as the list may shrink under us.
  size_t i = components_.size();
  while (i > 0) {
    --i;
    TComponent* c = components_[i];
    if (c != component) c->Notification(component, operation);
    if (i > components_.size()) i = components_.size();
  }
}

}  // namespace zetdb
