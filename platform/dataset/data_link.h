// Data links: how a control or a detail data set follows a data source.
//
// TDataLink tracks whether its source's data set is active and editing,
// keeps its own window of BufferCount records inside the data set's ring
// (FirstRecord, ActiveRecord, RecordCount) and turns data events into the
// virtual notifications below. A link does not own its data source; it
// detaches itself when destroyed, and a data source that goes away
// detaches its links.
//
// TDetailDataLink is the kind of link a detail data set holds.
// TMasterDataLink binds a detail data set to the fields of its master
// (FieldNames, ";"-separated) and calls OnMasterChange whenever the
// master's record or any of those fields changes, OnMasterDisable when the
// master closes or the link loses its fields.
#pragma once

#include <functional>
#include <vector>

#include "platform/dataset/db_types.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(TDataSource* source);
  // The data set of the source, or null.
  TDataSet* DataSet() const;

  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  bool VisualControl() const { return visual_control_; }
  void SetVisualControl(bool v) { visual_control_ = v; }

  // The active record's index inside this link's window (0 in set-key).
  int ActiveRecord() const;
  void SetActiveRecord(int index);
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);
  // Records of the window this link can show.
  int RecordCount() const;
  int FirstRecord() const { return first_record_; }

  // Asks the source to edit (AutoEdit); true when the link is editing then.
  bool Edit();
  // Lets the link write its pending data (UpdateData) without feedback.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent event, TDataEventInfo info);
  void UpdateState();
  void UpdateRange();
  void SetActive(bool active);
  void SetEditing(bool editing);

  TDataSource* data_source_ = nullptr;
  int first_record_ = 0;
  int buffer_count_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
  bool read_only_ = false;
  bool visual_control_ = false;
};

class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

class TMasterDataLink;
using TMasterLinkEvent = std::function<void(TMasterDataLink*)>;

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* dataset) : dataset_(dataset) {}

  const zet::AnsiString& FieldNames() const { return field_names_; }
  void SetFieldNames(const zet::AnsiString& names);
  // The master's fields named by FieldNames (empty while inactive).
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* GetDetailDataSet() const override { return dataset_; }

  TMasterLinkEvent OnMasterChange;
  TMasterLinkEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* dataset_;
  zet::AnsiString field_names_;
  std::vector<TField*> fields_;
};

}  // namespace zetdb
