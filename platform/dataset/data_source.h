// TDataSource: the connector between one data set and the data links of
// the controls and detail data sets that show it.
//
// The data set sends every data event to its data sources; a data source
// passes it to its links, non-visual links (detail data sets) first, then
// the visual ones (controls), each group from the most recently added link
// back, and then fires OnDataChange (record, scroll and layout events; the
// field for field changes) or OnUpdateData. State changes reach the links
// first and then OnStateChange; leaving the inactive state also fires
// OnDataChange. A disabled data source reports the inactive state.
#pragma once

#include <functional>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/db_types.h"

namespace zetdb {

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

using TNotifyDataSourceEvent = std::function<void(TDataSource*)>;
using TDataChangeEvent = std::function<void(TDataSource*, TField* field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;
  zet::AnsiString ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataset_; }
  // Refuses a data set whose master chain leads back here ("Circular
  // datalinks are not allowed").
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool v) { auto_edit_ = v; }
  TDataSetState State() const { return state_; }

  // Puts a browsing data set into edit state when AutoEdit is on.
  void Edit();
  // True when `dataset` is (through its masters) linked to this source.
  bool IsLinkedTo(const TDataSet* dataset) const;

  TNotifyDataSourceEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyDataSourceEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, TDataEventInfo info);
  void UpdateState();
  void SetState(TDataSetState state);
  void NotifyDataLinks(TDataEvent event, TDataEventInfo info);
  void NotifyLinkTypes(TDataEvent event, TDataEventInfo info, bool visual);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataset_ = nullptr;
  std::vector<TDataLink*> links_;
  TDataSetState state_ = dsInactive;
  bool enabled_ = true;
  bool auto_edit_ = true;
};

}  // namespace zetdb
