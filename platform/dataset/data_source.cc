// TDataSource: state tracking and the fan-out of data events to links.
#include "platform/dataset/data_source.h"

#include <algorithm>

#include "platform/dataset/data_link.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"

namespace zetdb {

// Connects a data set to its links by mirroring the data set's state and passing its events on.
// The state is cached in state_, and a change is stored before links and handlers hear of it. The
// data set pointer and the link list are kept in step with the matching pointers on the other
// side, so attaching and detaching go through the methods here. Links may come and go during a
// notification.
TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// The state and data handlers are dropped first, so detaching cannot call them. RemoveDataLink
// shrinks the list on each pass, which ends the loop.
TDataSource::~TDataSource() {
  Destroying();
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  SetDataSet(nullptr);
  while (!links_.empty()) RemoveDataLink(links_.back());
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  // Checked before anything changes, so a refused data set leaves the old connection intact. Null
  // passes, as it has no master chain.
  if (IsLinkedTo(dataset)) DatabaseError(msg::kCircularDataLink, this);
  if (dataset_ != nullptr) {
    TDataSet* old = dataset_;
    dataset_ = nullptr;
    old->RemoveDataSource(this);
  }
  if (dataset != nullptr) {
    dataset_ = dataset;
    dataset->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateState();
}

void TDataSource::Edit() {
  // Only the browse state leads to an edit; a data set already editing or inserting is left as it
  // is.
  if (auto_edit_ && state_ == dsBrowse && dataset_ != nullptr) dataset_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataset) const {
  for (int guard = 0; dataset != nullptr && guard < 1000; ++guard) {
    const TDataSource* source = dataset->GetDataSource();
    if (source == nullptr) return false;
    if (source == this) return true;
    dataset = source->DataSet();
  }
  // Still having a data set after 1000 steps means the chain loops without meeting this source,
  // and that counts as linked.
  return dataset != nullptr;
}

void TDataSource::UpdateState() {
  SetState(enabled_ && dataset_ != nullptr ? dataset_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState state) {
  if (state_ == state) return;
  const TDataSetState prior = state_;
  state_ = state;
  NotifyDataLinks(deUpdateState, {});
  if (HasState(csDestroying)) return;
  if (OnStateChange) OnStateChange(this);
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) {
        OnDataChange(this, event == deFieldChange || event == deRecordChange ? info.field : nullptr);
      }
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, TDataEventInfo info) {
  // Detail data sets first, so they follow their master before any control
  // repaints.
  NotifyLinkTypes(event, info, false);
  NotifyLinkTypes(event, info, true);
}

void TDataSource::NotifyLinkTypes(TDataEvent event, TDataEventInfo info, bool visual) {
  // Iterates over a copy because a notified link may add or remove links, which would invalidate
  // iterators into links_.
  const std::vector<TDataLink*> links = links_;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    TDataLink* link = *it;
    // A link may have left (or been destroyed) while an earlier one ran.
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
    if (link->VisualControl() == visual) link->DataEvent(event, info);
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->data_source_ = this;
  // The buffer count is brought up to date before the link's state, since a link that becomes
  // active computes its window from it.
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // With the pointer cleared first, UpdateState finds no source and turns the link inactive.
  link->data_source_ = nullptr;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->UpdateState();
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

}  // namespace zetdb
