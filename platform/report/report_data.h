// The data a report reads: named report data sets.
//
// A template addresses data by a data set's name and a field name
// ([dbReport."Nr"]); the data set itself is either a database data set over
// a TDataSet of the data-set framework or a user data set whose values a
// handler supplies. The program registers its data sets under their
// component path ("frep.dbReport"); a template may name a data set by that
// path or by its user name ("dbReport").
//
// Outside a data band a template reads the current record. A data band
// walks its data set from the first record to the end (First, then Next
// until Eof); the OnFirst and OnNext events tell the program the report has
// moved, so values computed per row (net amounts, VAT) follow the row.
//
// The registry does not own the data sets; they must outlive every report
// run that reads them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/report/report_expression.h"

namespace zetreport {

class TrpxDataSet {
 public:
  explicit TrpxDataSet(zet::WideString user_name) : user_name_(std::move(user_name)) {}
  TrpxDataSet(const TrpxDataSet&) = delete;
  TrpxDataSet& operator=(const TrpxDataSet&) = delete;
  virtual ~TrpxDataSet() = default;

  const zet::WideString& UserName() const { return user_name_; }

  // Iteration of a data band. First and Next raise the events after moving.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // How many records a data band walks, for its progress; -1 when unknown.
  virtual int RecordCount() { return -1; }
  // The field of the current record; null when the field does not exist.
  virtual TrpxValue Value(const zet::WideString& field) = 0;

  // Around a report run: the position the program had is put back after the
  // report walked the data (the grid on screen keeps its record). Between
  // the two the program's controls over the data do not follow the walk.
  virtual void SavePosition() {}
  virtual void RestorePosition() noexcept {}

  std::function<void()> OnFirst;
  std::function<void()> OnNext;

 private:
  zet::WideString user_name_;
};

// Over a data set of the data-set framework (not owned).
class TrpxDBDataset : public TrpxDataSet {
 public:
  TrpxDBDataset(zet::WideString user_name, zetdb::TDataSet* dataset)
      : TrpxDataSet(std::move(user_name)), dataset_(dataset) {}

  zetdb::TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(zetdb::TDataSet* ds) { dataset_ = ds; }

  void First() override;
  void Next() override;
  bool Eof() override;
  int RecordCount() override;
  // Numbers, dates and Booleans keep their kind; text and memo fields give
  // their text; BLOB fields give their bytes, one character per byte.
  TrpxValue Value(const zet::WideString& field) override;
  void SavePosition() override;
  void RestorePosition() noexcept override;

 private:
  zetdb::TDataSet* dataset_;
  zetdb::TBookmark saved_;
  // The data set whose controls SavePosition disabled, until RestorePosition.
  zetdb::TDataSet* disabled_ = nullptr;
};

// Values supplied by a handler: a fixed list of declared fields and, for a
// data band, a number of rows (RangeEndCount).
class TrpxUserDataSet : public TrpxDataSet {
 public:
  using TGetValueEvent = std::function<void(const zet::WideString& name, TrpxValue& value)>;

  explicit TrpxUserDataSet(zet::WideString user_name) : TrpxDataSet(std::move(user_name)) {}

  std::vector<zet::WideString> Fields;  // the declared names
  int RangeEndCount = 1;
  // Called for a declared name with an empty value to fill in; a handler
  // that leaves it alone gives an empty value. Names that are not declared
  // are empty without asking.
  TGetValueEvent OnGetValue;

  void First() override;
  void Next() override;
  bool Eof() override { return row_ >= RangeEndCount; }
  int RecordCount() override { return RangeEndCount; }
  TrpxValue Value(const zet::WideString& field) override;
  int RecNo() const { return row_; }

 private:
  int row_ = 0;
};

class TrpxDataSets {
 public:
  // Registers `dataset` under its component path (not owned).
  void Add(zet::WideString path, TrpxDataSet* dataset);
  void Clear() { entries_.clear(); }
  // By component path, else by user name; null when neither matches.
  TrpxDataSet* Find(std::u16string_view name) const;
  // Every registered data set once, in registration order.
  std::vector<TrpxDataSet*> All() const;

 private:
  std::vector<std::pair<zet::WideString, TrpxDataSet*>> entries_;
};

}  // namespace zetreport
