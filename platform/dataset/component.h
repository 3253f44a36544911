// TComponent: the light component model that data sets, fields, data
// sources and the engine's sessions and databases share.
//
// Ownership. A component created with an owner belongs to it: the owner
// deletes it when the owner is destroyed, so an owned component must be made
// with `new` and must not be deleted by anyone else except through `delete`
// (which removes it from its owner first). A component without owner is
// owned by whoever created it (a local, a std::unique_ptr).
//
// Notification. Inserting a component into an owner sends
// Notification(component, opInsert) to the owner, which by default passes it
// on to every component it owns (so siblings learn of each other). Removing
// or destroying one sends opRemove the same way, and also to every component
// that asked for a free notification (FreeNotification). A receiver of
// opRemove must only compare the pointer and drop its reference: the
// component is being destroyed and its derived parts are already gone.
//
// Names are unique among the components of one owner (compared ignoring
// case); an empty name is always allowed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetdb {

class TFiler;

enum TOperation : uint8_t { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 1,
  csReading = 2,
  csDesigning = 4,
  csDestroying = 8,
};

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const zet::AnsiString& Name() const { return name_; }
  // Refuses a name that is not an identifier or that a sibling bears.
  virtual void SetName(const zet::AnsiString& name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // The owned component of that name (ignoring ASCII case), or null.
  TComponent* FindComponent(std::string_view name) const;

  // Takes `component` into this owner (removing it from a previous one).
  void InsertComponent(TComponent* component);
  // Releases `component` without deleting it; it has no owner afterwards.
  void RemoveComponent(TComponent* component);
  // Deletes every owned component.
  void DestroyComponents();

  // `component` receives opRemove when this component is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  uint32_t ComponentState() const { return state_; }
  bool HasState(TComponentStateFlag flag) const { return (state_ & flag) != 0; }
  void SetLoading(bool loading);
  // Called when loading has finished; clears csLoading.
  virtual void Loaded();

  virtual zet::AnsiString ClassName() const { return "TComponent"; }

  // Names the stored properties of the component that a TWriter writes and
  // a TReader reads (filer.h); none by default.
  virtual void DefineProperties(TFiler& filer) {}

 protected:
  virtual void Notification(TComponent* component, TOperation operation);

  // Marks this component and its owned ones as being destroyed. Derived
  // destructors that run their own teardown may call it first.
  void Destroying();

 private:
  void NotifyAll(TComponent* component, TOperation operation);
  void DropFreeNotifier(TComponent* component);

  TComponent* owner_ = nullptr;
  zet::AnsiString name_;
  std::vector<TComponent*> components_;
  // Components to notify when this one goes, and those that notify us.
  std::vector<TComponent*> free_notifies_;
  uint32_t state_ = 0;
};

// True when the two names are equal ignoring case (the comparator's
// case-insensitive equality of 1252 text); component, field, parameter and
// index names are compared this way.
bool SameName(std::string_view a, std::string_view b);

}  // namespace zetdb
