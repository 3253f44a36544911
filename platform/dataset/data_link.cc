// Data links: state tracking, the link's window in the data set's ring and
// the master-detail link.
#include "platform/dataset/data_link.h"

#include <algorithm>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

namespace zetdb {

// Follows a data source on behalf of a control or a detail data set. The source calls DataEvent;
// state events go through UpdateState to the active and editing flags, while other events reach an
// active link, move its window if needed and call a virtual notification. The window is
// first_record_ plus buffer_count_ and lies over the data set's own buffers, so indexes are
// converted by adding or subtracting first_record_. The master-detail link builds on this by
// resolving its field names when activity changes and firing its master events.
TDataLink::~TDataLink() {
  if (data_source_ != nullptr) {
    // No notifications from a half-destroyed link: leave quietly.
    TDataSource* s = data_source_;
    // The link leaves the list before the data set updates its buffer count, so that update no
    // longer finds this link.
    s->links_.erase(std::remove(s->links_.begin(), s->links_.end(), this), s->links_.end());
    data_source_ = nullptr;
    if (s->DataSet() != nullptr) s->DataSet()->UpdateBufferCount();
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == data_source_) return;
  if (data_source_ != nullptr) data_source_->RemoveDataLink(this);
  if (source != nullptr) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return data_source_ != nullptr ? data_source_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool v) {
  if (read_only_ == v) return;
  read_only_ = v;
  UpdateState();
}

int TDataLink::ActiveRecord() const {
  const TDataSet* ds = DataSet();
  if (ds == nullptr || data_source_->State() == dsSetKey) return 0;
  return ds->active_record_ - first_record_;
}

void TDataLink::SetActiveRecord(int index) {
  TDataSet* ds = DataSet();
  if (ds == nullptr || data_source_->State() == dsSetKey) return;
  // A target outside the loaded records is ignored and the active record stays where it was.
  const int target = index + first_record_;
  if (target >= 0 && target < ds->record_count_) ds->active_record_ = target;
}

void TDataLink::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (buffer_count_ == count) return;
  buffer_count_ = count;
  if (active_) {
    // The window is fitted once against the old ring and again after the data set has updated its
    // buffer count, because UpdateRange reads that count.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  const TDataSet* ds = DataSet();
  if (ds == nullptr) return 0;
  if (data_source_->State() == dsSetKey) return 1;
  return std::min(ds->record_count_, buffer_count_);
}

bool TDataLink::Edit() {
  if (!read_only_ && data_source_ != nullptr) data_source_->Edit();
  // The source's Edit reports back through a state event that sets editing_, so the result shows
  // whether editing really began.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  // The guard clears the flag even if UpdateData throws; otherwise DataEvent would go on ignoring
  // field and record changes.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  UpdateData();
}

void TDataLink::UpdateState() {
  SetActive(data_source_ != nullptr && data_source_->State() != dsInactive);
  // The state is read again because ActiveChanged, run by SetActive, may have altered it.
  const TDataSetState s = data_source_ != nullptr ? data_source_->State() : dsInactive;
  SetEditing((s == dsEdit || s == dsInsert || s == dsSetKey) && !read_only_);
}

void TDataLink::UpdateRange() {
  const TDataSet* ds = DataSet();
  if (ds == nullptr) return;
  // The active record must stay inside the window. With active record 7, a ring of 10 and a window
  // of 5, min is 3 and max is 5, so a first record of 0 becomes 3.
  int min = std::max(ds->active_record_ - buffer_count_ + 1, 0);
  int max = std::max(ds->buffer_count_ - buffer_count_, 0);
  max = std::min(max, ds->active_record_);
  if (first_record_ < min) first_record_ = min;
  if (first_record_ > max) first_record_ = max;
  // Moves back one record per call while the active record is not on the last row: first record 5
  // in that case becomes 4.
  if (first_record_ != 0 && ds->active_record_ - first_record_ < buffer_count_ - 1) --first_record_;
  if (first_record_ < 0) first_record_ = 0;
}

void TDataLink::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    UpdateRange();
  } else {
    first_record_ = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(info.field);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      const TDataSet* ds = DataSet();
      if (ds != nullptr && data_source_->State() != dsSetKey) {
        const int active = ds->active_record_;
        // A scroll first shifts the window with the ring, then count brings the active record back
        // into view. With first record 2, distance -1, window 5 and active record 6, the window
        // becomes 1 to 5, count is 1 and the first record ends at 2.
        const int first = first_record_ + (event == deDataSetScroll ? info.distance : 0);
        const int last = first + buffer_count_ - 1;
        if (active > last) {
          count = active - last;
        } else if (active < first) {
          count = active - first;
        }
        first_record_ = first + count;
      }
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        DataSetScrolled(count);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(info.field);
      break;
    default:
      break;
  }
}

// ---- master-detail ----------------------------------------------------------

void TMasterDataLink::SetFieldNames(const zet::AnsiString& names) {
  if (field_names_ == names) return;
  field_names_ = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    try {
      fields_ = DataSet()->GetFieldList(field_names_);
    } catch (...) {
      // A name that cannot be resolved leaves the list empty, so RecordChanged stays silent.
      fields_.clear();
      throw;
    }
  }
  if (dataset_->Active() && !dataset_->HasState(csDestroying)) {
    if (Active() && !fields_.empty()) {
      if (OnMasterChange) OnMasterChange(this);
    } else if (OnMasterDisable) {
      OnMasterDisable(this);
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (dataset_->Active()) dataset_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed and always matches; a named field must be one of
  // the linked ones.
  if (DataSource()->State() != dsSetKey && dataset_->Active() && !fields_.empty() &&
      (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) && OnMasterChange) {
    OnMasterChange(this);
  }
}

}  // namespace zetdb
